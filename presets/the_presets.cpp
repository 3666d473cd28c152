/*
 * Lists the preset roots, tells preset files from others and turns one file into the record the
 * browser shows. extract_preset_info tries the cheap way first: quick_read_file loads the head of
 * the file, and the rest only if the head was cut off, while quick_read_head looks for the three
 * metadata keys in the root. When that gives nothing, the whole tree is parsed instead. Apart from
 * the root list and its start time, guarded by a mutex, no changing state is kept between calls.
 */
#include "presets/the_presets.h"

#include "core/file_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/to_string.h"
#include "core/var_converter.h"
#include "presets/preset_metadata.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "state/vt_helpers.h"

#include <mutex>

namespace tlvn
{

namespace the_presets_detail
{
namespace
{
// Enough for the head of any preset the product writes (the metadata leads the root's
// properties); a head that runs past it is read again from the whole file.
constexpr size_t head_bytes = 64 * 1024;

// Writes author, notes and tags only after all three keys were found, so on false the caller's
// values are as they were and another way of reading can fill them.
bool quick_read_head (const void* data, size_t num_bytes, juce::String& author, juce::String& notes,
                      juce::StringArray& tags, bool& ran_out)
{
    static const juce::Array<juce::Identifier> wanted { ID::Q_TAGS, ID::Q_NOTES, ID::Q_AUTHOR };

    CheckedTreeReader::RootHead head;
    juce::String why;
    const bool ok = CheckedTreeReader::read_root_head (data, num_bytes, wanted, wanted.size(), head, why);
    // Set before any return, because quick_read_file needs it on failure to tell a head that was
    // cut off from one that lacks the keys.
    ran_out = head.ran_out;

    if (! ok || head.num_properties < wanted.size())
        return false;

    for (const auto& key : wanted)
        if (! head.values.contains (key))
            return false;

    tags = VarConverter<juce::StringArray>::from_var (head.values[ID::Q_TAGS]);
    notes = var_text (head.values[ID::Q_NOTES]);
    author = var_text (head.values[ID::Q_AUTHOR]);
    return true;
}

// The quick read of a file: its head first, the whole file only when the head ran past it.
bool quick_read_file (const juce::File& file, juce::String& author, juce::String& notes, juce::StringArray& tags)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;

    const auto total = in.getTotalLength();
    const auto max_bytes = CheckedTreeReader::Limits {}.max_bytes;
    // An empty file and one above the reader's limit are turned away before any buffer is filled.
    if (total <= 0 || total > juce::int64 (max_bytes))
        return false;

    juce::MemoryBlock bytes;
    // A 200 KB file gives its first 65536 bytes here, a 10 KB file all of its bytes.
    in.readIntoMemoryBlock (bytes, juce::int64 (juce::jmin (head_bytes, size_t (total))));
    if (in.getStatus().failed())
        return false;

    bool ran_out = false;
    if (quick_read_head (bytes.getData(), bytes.getSize(), author, notes, tags, ran_out))
        return true;

    // A second try helps only if the head ran past the buffer and the file has more bytes; a
    // malformed head, or one without the keys, would fail the same way again.
    if (! ran_out || juce::int64 (bytes.getSize()) >= total)
        return false;

    // Appends the rest, still never beyond the size the reader accepts.
    in.readIntoMemoryBlock (bytes, juce::int64 (max_bytes) - juce::int64 (bytes.getSize()));
    if (in.getStatus().failed())
        return false;

    return quick_read_head (bytes.getData(), bytes.getSize(), author, notes, tags, ran_out);
}
} // namespace
} // namespace the_presets_detail

juce::Array<PresetFolder> ThePresets::main_preset_locations()
{
    static std::mutex mutex;
    static juce::Array<PresetFolder> folders;
    static juce::int64 first_call_ms = -1;

    // Held until the returned copy is made, so no other thread can clear the list while it is
    // being copied.
    const std::lock_guard<std::mutex> lock (mutex);
    const auto now = juce::Time::currentTimeMillis();

    // Set once and never refreshed: after the first second every call rebuilds the list, so
    // folders the user removes come back.
    if (first_call_ms < 0)
        first_call_ms = now;

    // With the first call at 0 ms, a call at 900 ms gets the stored list, while one at 1001 ms and
    // all later ones empty it and fall into the rebuild below.
    if (now - first_call_ms > 1000)
        folders.clearQuick();

    if (folders.isEmpty())
    {
        folders.add ({ "USER", TheVST::get_user_presets_dir() });
        folders.add ({ "FACTORY", TheVST::get_plugin_factory_dir().getChildFile ("FACTORY") });
        folders.add ({ "PACKS", TheVST::get_packs_dir() });
    }

    return folders;
}

bool ThePresets::is_preset_file (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! FileHelper::is_regular_file (file))
        return false;

    // StringArray::contains compares exactly; the suffix test is case-sensitive.
    return TheVST::_valid_load_preset_suffixes.contains (file.getFileExtension());
}

bool ThePresets::is_preset_file (const juce::StringArray& paths)
{
    // juce::File expects an absolute path, so the test comes before one is built from the dropped
    // text.
    if (paths.isEmpty() || ! juce::File::isAbsolutePath (paths[0]))
        return false;

    return is_preset_file (juce::File (paths[0]));
}

bool ThePresets::contains_presets (const juce::File& folder, bool look_into_sub_folders)
{
    for (const auto& file : FileHelper::find_child_files (folder, false, false))
        if (is_preset_file (file))
            return true;

    // The recursive call passes false, which is what ends the search one level down. The folder's
    // own files are tested first, so sub-folders are listed only when none of those is a preset.
    if (look_into_sub_folders)
        for (const auto& sub : FileHelper::find_child_dirs (folder, false, false))
            if (contains_presets (sub, false))
                return true;

    return false;
}

juce::Array<juce::File> ThePresets::get_all_pack_dirs (bool factory_last)
{
    const auto factory = TheVST::get_plugin_factory_dir().getChildFile ("FACTORY");

    juce::Array<juce::File> folders;
    folders.add (TheVST::get_user_presets_dir());

    if (! factory_last)
        folders.add (factory);

    folders.addArray (FileHelper::find_child_dirs (TheVST::get_packs_dir(), false, true));

    if (factory_last)
        folders.add (factory);

    return folders;
}

juce::String ThePresets::remove_leading_two_digits (const juce::String& name)
{
    // The third character is dropped without being tested, as the separator: "_1 KEYS" gives
    // "KEYS". The length test ensures that at least one character remains, so "01 " stays as it
    // is.
    if (name.length() > 3 && name.substring (0, 2).containsOnly ("0123456789_"))
        return name.substring (3);

    return name;
}

bool ThePresets::quick_read (const void* data, size_t num_bytes, juce::String& author, juce::String& notes,
                             juce::StringArray& tags)
{
    bool ran_out = false;
    // The flag is dropped because there is no file here to read more bytes from; a head that runs
    // out is simply a false.
    return the_presets_detail::quick_read_head (data, num_bytes, author, notes, tags, ran_out);
}

PresetInfo ThePresets::extract_preset_info (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! FileHelper::is_regular_file (file))
        return PresetInfo::empty_record();

    juce::String author, notes;
    juce::StringArray tags;

    // The slow path runs for files without the three root keys as well as for those the quick read
    // could not open or parse; the full read then decides and logs the reason.
    if (! the_presets_detail::quick_read_file (file, author, notes, tags))
    {
        const auto path = file.getFullPathName();
        bool ok = false;
        juce::String message;
        const auto tree = VTHelpers::read_from_file (file, TheVST::_preset_format_id, ok, message);

        if (! ok)
        {
            TheLog::log_static_msg ("File has invalid format: " + path);
            return PresetInfo::empty_record();
        }

        // The metadata lies two levels down, in the KELB_SPECIFIC_STATE child of PARTS. Each level
        // is tested by itself so that the log says which one was absent.
        const auto parts = tree.getChildWithName (ID::PARTS);
        if (! parts.isValid())
        {
            TheLog::log_static_msg ("File has invalid data: " + path);
            return PresetInfo::empty_record();
        }

        const auto metadata = parts.getChildWithName (ID::KELB_SPECIFIC_STATE);
        if (! metadata.isValid())
        {
            TheLog::log_static_msg ("File does not contain metadata: " + path);
            return PresetInfo::empty_record();
        }

        tags = PresetMetadata::get_tags (metadata);
        // The default author can come only from here, since the quick read refuses a root without
        // Q_AUTHOR.
        author = PresetMetadata::get_author_name (metadata);
        notes = PresetMetadata::get_preset_notes (metadata);
    }

    return PresetInfo::make (file, author, notes, tags);
}

} // namespace tlvn
