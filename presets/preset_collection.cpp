/*
 * Keeps lists of presets in text files and in memory, and tells listeners when one of those files
 * changes on disk. Bytes pass through read_file and parse into the entries; edits change the
 * entries, and save writes the whole list back through to_text. Two flags tie these directions
 * together: the first edit must follow a read, and a failed read blocks writing. The group holds
 * the collections and reloads the one whose file changed before it emits that collection's name.
 */
#include "presets/preset_collection.h"

#include "core/file_helper.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "presets/preset_info.h"

#include <vector>

namespace tlvn
{

namespace preset_collection_detail
{
namespace
{
// One UTF-8 sequence at `s` (of `n` bytes left): its code point and length, or 0 when it is
// malformed, overlong, a surrogate or beyond U+10FFFF.
int decode_one (const uint8_t* s, size_t n, juce::juce_wchar& out)
{
    // Read without a length check, so `n` must be at least 1; parse calls this only while bytes
    // are left.
    const uint8_t lead = s[0];

    if (lead < 0x80)
    {
        out = lead;
        return 1;
    }

    int extra = 0;
    juce::uint32 value = 0, min = 0;

    // 0xc0 and 0xc1 could only begin overlong forms, 0x80 to 0xbf are continuation bytes, and
    // leads above 0xf4 lie beyond U+10FFFF, so none of them starts a sequence.
    if (lead >= 0xc2 && lead <= 0xdf)
        extra = 1, value = lead & 0x1f, min = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        extra = 2, value = lead & 0x0f, min = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        extra = 3, value = lead & 0x07, min = 0x10000;
    else
        return 0;

    // Must come before the loop, which reads up to s[extra]: a sequence cut off by the end of the
    // data counts as malformed.
    if (n < size_t (extra) + 1)
        return 0;

    for (int k = 1; k <= extra; ++k)
    {
        if ((s[k] & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        value = (value << 6) | (s[k] & 0x3f);
    }

    // The lead byte alone doesn't rule these out: E0 80 80 decodes to 0, below its minimum of
    // 0x800, and F4 90 80 80 to 0x110000.
    if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;

    out = juce::juce_wchar (value);
    return extra + 1;
}
} // namespace
} // namespace preset_collection_detail

PresetCollection::PresetCollection (juce::String name, juce::File file)
    : _file (std::move (file))
    , _name (std::move (name))
{
}

juce::StringArray PresetCollection::parse (const void* data, size_t num_bytes)
{
    juce::StringArray entries;
    if (data == nullptr || num_bytes == 0)
        return entries;

    const auto* bytes = static_cast<const uint8_t*> (data);
    std::vector<juce::juce_wchar> line;

    const auto end_line = [&]
    {
        // CharPointer_UTF32 reads up to a zero, so the line needs its own terminator before it
        // becomes a string.
        line.push_back (0);
        entries.add (juce::String (juce::CharPointer_UTF32 (line.data())));
        line.clear();
    };

    for (size_t i = 0; i < num_bytes;)
    {
        if (bytes[i] == '\r' || bytes[i] == '\n')
        {
            // CR LF is one line end.
            i += (bytes[i] == '\r' && i + 1 < num_bytes && bytes[i + 1] == '\n') ? 2 : 1;
            end_line();
            continue;
        }

        juce::juce_wchar c = 0;
        const int length = preset_collection_detail::decode_one (bytes + i, num_bytes - i, c);

        // A 0 byte would end the text early; it cannot be part of a path.
        line.push_back (length == 0 || c == 0 ? juce::juce_wchar (0xfffd) : c);
        // A malformed sequence advances by one byte only, so the loop always moves on and the
        // bytes after it get their own chance: E2 41 gives U+FFFD and then "A".
        i += size_t (juce::jmax (1, length));
    }

    // Runs even when the data ended in a line end, so a blank last entry, which to_text writes as
    // a trailing CR LF, is read back.
    end_line();
    return entries;
}

juce::StringArray PresetCollection::read_file (const juce::File& file, bool* readable)
{
    if (readable != nullptr)
        *readable = true;

    // A missing file still counts as readable, which lets save() create the file of a new
    // collection.
    if (! file.existsAsFile())
        return {};

    const auto unreadable = [readable] {
        if (readable != nullptr)
            *readable = false;
        return juce::StringArray();
    };

    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        TheLog::log_static_msg ("Can't read collection file " + file.getFullPathName());
        return unreadable();
    }

    juce::MemoryBlock bytes;
    // One byte more than allowed is requested: a file of exactly max_file_bytes passes, while a
    // larger one shows itself without being loaded whole.
    in.readIntoMemoryBlock (bytes, max_file_bytes + 1);

    if (in.getStatus().failed() || juce::int64 (bytes.getSize()) > max_file_bytes)
    {
        TheLog::log_static_msg ("Collection file unreadable or too large: " + file.getFullPathName());
        return unreadable();
    }

    return parse (bytes.getData(), bytes.getSize());
}

juce::String PresetCollection::to_text (const juce::StringArray& entries)
{
    return entries.joinIntoString ("\r\n");
}

bool PresetCollection::update_earlier_entries (juce::StringArray& entries)
{
    int num_updated = 0;

    for (auto& entry : entries)
    {
        // Empty lines and full paths of files under no root stay as they are.
        if (entry.isEmpty() || juce::File::isAbsolutePath (entry))
            continue;

        // The earlier form ends in an upper-case name: an entry with a lower-case letter there
        // is of the current form, found without a look at the disk.
        const auto last = entry.fromLastOccurrenceOf (":", false, false).upToLastOccurrenceOf (".", false, false);
        // In "FACTORY:Bass:Deep.ext" this compares "Deep" with "DEEP" and skips the entry. A
        // current entry whose name happens to be all upper case goes on to the disk checks below.
        if (last != last.toUpperCase())
            continue;

        // An entry of the current form of a file that exists stays.
        if (PresetLocation::file_of_universal_path (entry).existsAsFile())
            continue;

        // Only a path that names one file stands for it; one that several share stays as it
        // was, naming none of them.
        const auto files = PresetLocation::files_of_earlier_universal_path (entry, 2);
        if (files.size() != 1)
            continue;

        // Written through the loop's reference, so the entry keeps its place in the list.
        entry = PresetLocation::as_universal_path (files.getFirst());
        ++num_updated;
    }

    return num_updated > 0;
}

// Replaces the whole list, so edits made without saving are lost here, while the unsaved patch's
// membership stays. _unreadable is set anew by each read: a later good read allows saving again.
// It has to be set before the save() below, which consults it. After a failed read the list is
// empty, so nothing is updated and no save is tried.
const juce::StringArray& PresetCollection::reload()
{
    bool readable = true;
    _entries = read_file (_file, &readable);
    _read = true;
    _unreadable = ! readable;

    if (update_earlier_entries (_entries))
    {
        TheLog::log_static_msg ("Collection " + _name + " names its presets in the current form now");
        save();
    }

    return _entries;
}

void PresetCollection::read_before_first_edit()
{
    // Only the first edit reads; later ones work on the list in memory, so several edits can be
    // made with `save_now` false and written together by the last.
    if (! _read)
        reload();
}

bool PresetCollection::save() const
{
    if (_unreadable)
    {
        TheLog::log_static_error ("Can't save collection " + _name + " - its file " + _file.getFullPathName()
                                  + " could not be read and is left as it is");
        return false;
    }

    const auto text = to_text (_entries);
    juce::String failed_step, error;

    const bool ok = FileHelper::write_replacing (
        _file, [&text] (juce::OutputStream& out) { out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); },
        failed_step, error);

    if (! ok)
        TheLog::log_static_error ("Can't save collection " + _name + " - failed to " + failed_step + " "
                                  + _file.getFullPathName() + ": " + error);

    return ok;
}

void PresetCollection::add (const juce::File& preset, bool save_now)
{
    read_before_first_edit();

    // The patch that was never saved has no path to list, so only the flag changes; with
    // `save_now` the file is still rewritten with its unchanged entries.
    if (preset.getFullPathName().isEmpty())
    {
        _unsaved_member = true;
    }
    else
    {
        const auto path = PresetLocation::as_universal_path (preset);
        // The comparison is exact, on the universal path rather than the file's full path.
        if (! _entries.contains (path))
            _entries.add (path);
    }

    if (save_now)
        save();
}

void PresetCollection::remove (const juce::File& preset, bool save_now)
{
    read_before_first_edit();

    if (preset.getFullPathName().isEmpty())
        _unsaved_member = false;
    else
        _entries.removeString (PresetLocation::as_universal_path (preset));

    if (save_now)
        save();
}

// Each call reads the file, and through reload may also write it, so a check of many presets is
// cheaper against get_entries().
bool PresetCollection::is_in_collection (const juce::File& preset)
{
    reload();

    if (preset.getFullPathName().isEmpty())
        return _unsaved_member;

    return _entries.contains (PresetLocation::as_universal_path (preset));
}

PresetCollectionGroup::PresetCollectionGroup (Atom<bool>* stop_flag)
    : _observer (stop_flag)
{
    _observer.add_folder (TheVST::get_collections_dir());
    _observer.on_file_changed.connect (this, [this] (juce::File file) { handle_file_changed (file); });
}

// Members are destroyed in reverse order of declaration, so `_observer` goes before
// `_collections`; keep that order in the class.
PresetCollectionGroup::~PresetCollectionGroup()
{
    // No report is handled from here on; the observer then stops and joins in its destructor.
    unlink_from_all();
}

void PresetCollectionGroup::add_collection (const juce::String& name)
{
    if (get_collection (name) != nullptr)
        return;

    _collections.add (
        std::make_shared<PresetCollection> (name, TheVST::get_collections_dir().getChildFile (name + ".txt")));
}

void PresetCollectionGroup::add_product_collections()
{
    // In a group that starts empty this order fixes the indices used by the browser's collection
    // filter: 0 for "FAVED", 4 for "SET 4".
    for (const auto* name : { "FAVED", "SET 1", "SET 2", "SET 3", "SET 4" })
        add_collection (name);
}

std::shared_ptr<PresetCollection> PresetCollectionGroup::get_collection (const juce::String& name) const
{
    for (const auto& collection : _collections)
        if (collection->get_name() == name)
            return collection;

    return nullptr;
}

void PresetCollectionGroup::remove_preset (const juce::File& preset)
{
    // Every collection writes its file, even one that didn't list the preset; one not read so far
    // is read first, so its members survive the rewrite.
    for (const auto& collection : _collections)
        collection->remove (preset, true);
}

void PresetCollectionGroup::handle_file_changed (const juce::File& file)
{
    // Copied first: a slot may add collections.
    const auto collections = _collections;

    for (const auto& collection : collections)
    {
        if (collection->get_file() != file)
            continue;

        collection->reload();
        // On a true result the function returns at once, without touching this object again.
        if (collection_changed.emit (collection->get_name()))
            return;
    }
}

} // namespace tlvn
