/*
 * Keeps the user and factory presets of one block type, each list backed by a JSON file holding a
 * magic number, the block type id and the named presets. The lists hold presets in their stored
 * form; block_preset_from_var() decodes them whenever they are listed or compared. read_all()
 * fills both lists, and add_user_preset() rewrites the whole user file from the list in memory. So
 * read_all() must run before the first add, or the presets already on disk would be missing from
 * the new file. Refused input is logged and leaves the lists as they were.
 */
#include "blocks/block_preset_set.h"

#include "core/file_helper.h"
#include "core/json_text.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/to_string.h"
#include "core/var_reading.h"
#include "state/vt_helpers.h"

namespace tlvn
{

namespace block_preset_set_detail
{

/** A dump in a log line stays readable and cheap whatever a file holds. */
constexpr int max_shown_chars = 2000;

// The whole dump is made first and then cut, so a long value gives 2000 characters plus " ...".
juce::String shown (const juce::var& value)
{
    auto text = detail::dump (value).trimEnd();
    if (text.length() > max_shown_chars)
        text = text.substring (0, max_shown_chars) + " ...";
    return text;
}

// Overload resolution prefers this plain function over the template for a juce::var, so vars get
// the length limit while other types go through the template unshortened.
juce::String item (const char* label, const juce::var& value)
{
    return to_string_wo_space (label, "=", shown (value));
}

template <typename T>
juce::String item (const char* label, const T& value)
{
    return to_string_wo_space (label, "=", value);
}

void log_error (std::initializer_list<juce::String> parts)
{
    LogHelper::log_err (__merge (parts));
}

} // namespace block_preset_set_detail

// Decodes the array of magic number, name, parameters and properties that block_preset_to_var()
// makes. Every failed check returns the preset with its name still empty, which is what is_valid()
// tests, so callers need no separate error flag. An empty string as the stored name passes the
// checks without a log line but also gives an invalid preset.
BlockPreset block_preset_from_var (const juce::var& stored)
{
    using namespace block_preset_set_detail;
    BlockPreset preset;

    const auto* array = stored.getArray();
    if (array == nullptr)
    {
        log_error ({ "cant create BlockPreset from var - var is not an array", item ("block_preset", stored) });
        return preset;
    }
    if (array->size() != 4)
    {
        log_error ({ "cant create BlockPreset from var - size is not correct", item ("arr->size()", array->size()) });
        return preset;
    }
    const int mid = VarReading::to_int (array->getReference (0));
    if (mid != preset._magic_id)
    {
        log_error ({ "cant create BlockPreset from var - wrong magic_id", item ("mid", mid) });
        return preset;
    }
    const auto& preset_name_var = array->getReference (1);
    // Checked by type because toString() would also turn a number into a text: a stored 12 would
    // pass as the name "12".
    if (! preset_name_var.isString())
    {
        log_error ({ "cant create BlockPreset from var - expected name", item ("preset_name_var", preset_name_var) });
        return preset;
    }

    bool ok = false;
    auto named_params = VTHelpers::create_named_value_set_from_var (array->getReference (2), ok);
    if (! ok)
    {
        log_error ({ "cant create BlockPreset from var - not a NamedValeuSet", item ("named_params", array->getReference (2)) });
        return preset;
    }
    auto properties = VTHelpers::create_named_value_set_from_var (array->getReference (3), ok);
    if (! ok)
    {
        log_error ({ "cant create BlockPreset from var - not a NamedValeuSet", item ("properties", array->getReference (3)) });
        return preset;
    }

    // Filled in only after both sets were read, so a refused preset never carries half of its
    // settings.
    preset._named_params = std::move (named_params);
    preset._properties = std::move (properties);
    preset._preset_name = preset_name_var.toString();
    return preset;
}

// The order and the count of four elements must stay in step with the checks in
// block_preset_from_var(), or stored presets become unreadable.
juce::var block_preset_to_var (const BlockPreset& preset)
{
    return juce::Array<juce::var> { preset._magic_id,
                                    preset._preset_name,
                                    VTHelpers::create_var_from_named_value_set (preset._named_params),
                                    VTHelpers::create_var_from_named_value_set (preset._properties) };
}

BlockPresetSet::BlockPresetSet (juce::String block_tid)
    : _block_tid (std::move (block_tid))
{
}

juce::File BlockPresetSet::user_file() const
{
    return TheVST::block_preset_user (_block_tid);
}

juce::File BlockPresetSet::factory_file() const
{
    // getChildFile() only builds the path; it neither creates the folder nor checks that the file
    // exists.
    return TheVST::get_plugin_factory_dir().getChildFile ("BLOCK_PRESETS").getChildFile (_block_tid + ".bps");
}

void BlockPresetSet::read_all()
{
    if (_block_tid.isEmpty())
        return;

    // The two reads are independent: a user file that is refused doesn't keep the factory presets
    // from loading.
    _read_all (user_file(), _user_presets);

    // Only read: the factory folder is made by whoever first writes there.
    _read_all (factory_file(), _factory_presets);
}

// The list is replaced in the last step only. Each earlier return leaves it untouched, so reading
// again after the file has become unreadable keeps the presets read before.
void BlockPresetSet::_read_all (const juce::File& file, juce::NamedValueSet& list) const
{
    using namespace block_preset_set_detail;

    // A FIFO or device would block the read or never end it.
    if (file.getFullPathName().isEmpty() || ! FileHelper::is_regular_file (file))
        return;

    // Checked before loading, so an oversized file never gets into memory. A file of exactly
    // max_file_bytes is accepted, the same bound add_user_preset() applies when writing.
    if (file.getSize() > max_file_bytes)
    {
        log_error ({ "Cant read block presets as file is too big", item ("file", file),
                     item ("size", file.getSize()) });
        return;
    }

    // Nested too deep or no JSON at all: void, which the first check reports.
    juce::var all;
    JsonText::parse_bounded (file.loadFileAsString(), max_json_depth, all);

    const auto* arr = all.getArray();
    if (arr == nullptr)
    {
        log_error ({ "Cant read block presets as content is not an array", item ("all", all) });
        return;
    }
    if (arr->size() != 3)
    {
        log_error ({ "Cant read block presets as array has invalid size", item ("all", all),
                     item ("arr->size()", arr->size()) });
        return;
    }
    const int mid = VarReading::to_int (arr->getReference (0));
    if (mid != _magic_id)
    {
        log_error ({ "Cant read block presets as magic value is wrong", item ("mid", mid), item ("all", all) });
        return;
    }
    const auto file_block_type = VarReading::to_string (arr->getReference (1));
    // The type id inside the file must match as well as the file name, so the presets of
    // "AnalogFil" copied to "MidiArp.bps" are refused.
    if (file_block_type != _block_tid)
    {
        log_error ({ "Cant read block presets as block_type does not match", item ("file_block_type", file_block_type),
                     item ("_block_tid", _block_tid) });
        return;
    }

    // Checked before the list reader runs, which logs every bad entry it meets.
    const auto& entries = arr->getReference (2);
    // The limit counts array elements, not presets: if max_presets were 100, 200 elements would
    // pass and 201 would be refused. A value that is no array skips this check and is left to the
    // list reader.
    if (const auto* entry_array = entries.getArray(); entry_array != nullptr && entry_array->size() > 2 * max_presets)
    {
        log_error ({ "Cant read block presets as there are too many", item ("file", file),
                     item ("entries", entry_array->size()) });
        return;
    }

    bool ok = false;
    auto read = VTHelpers::create_named_value_set_from_var (entries, ok);
    if (! ok)
    {
        log_error ({ "Cant read block preset as content is not a NamedValueSet", item ("arr->getUnchecked( 2 )", entries) });
        return;
    }
    // Single presets aren't decoded here. One that block_preset_from_var() refuses stays in the
    // list, counts towards max_presets and is written back by add_user_preset(); listing and
    // searching pass over it.
    list = std::move (read);
}

// Returns the names the entries are listed under, not the names stored inside the presets. An
// invalid entry usually gives two log lines: the reason from block_preset_from_var(), then its
// name from here.
juce::StringArray BlockPresetSet::_get_all_presets (const juce::NamedValueSet& list) const
{
    using namespace block_preset_set_detail;
    juce::StringArray names;
    for (const auto& entry : list)
    {
        if (block_preset_from_var (entry.value).is_valid())
            names.add (entry.name.toString());
        else
            log_error ({ "Ignored preset because its invalid", item ("name", entry.name), item ("prs", entry.value) });
    }
    return names;
}

// Compares settings and ignores names; the first match wins, and -1 means none.
int BlockPresetSet::_find_idx_of_block_preset (const juce::NamedValueSet& list, const BlockPreset& preset) const
{
    int i = 0;
    for (const auto& entry : list)
    {
        const auto candidate = block_preset_from_var (entry.value);
        if (! candidate.is_valid())
            continue;
        if (candidate._properties == preset._properties && candidate._named_params == preset._named_params)
            return i;
        // Only valid presets are counted, so the index fits the names from _get_all_presets().
        // With A valid, B invalid and C valid, a match on C gives 1, not 2.
        ++i;
    }
    return -1;
}

bool BlockPresetSet::add_user_preset (const BlockPreset& preset, juce::String& message)
{
    using namespace block_preset_set_detail;

    // Gives every failure the same ending: the line is logged, handed to the caller and turned
    // into the false result. On success `message` keeps its old content.
    const auto fail = [&message] (const juce::String& line)
    {
        LogHelper::log_err (line);
        message = line;
        return false;
    };

    if (! preset.is_valid())
        return fail (__merge ({ "Can't add block_preset as it is invalid",
                                item ("block_preset._preset_name", preset._preset_name) }));

    // Made after the validity check because a juce::Identifier must not be empty. A full list
    // still accepts a name it already holds, since that replaces an entry instead of adding one.
    const juce::Identifier name (preset._preset_name);
    if (! _user_presets.contains (name) && _user_presets.size() >= max_presets)
        return fail (__merge ({ "Cant add block_preset as there are too many", item ("_block_tid", _block_tid),
                                item ("count", _user_presets.size()) }));

    // Without a block type id the name would be ".bps", a file no block reads.
    const auto user = _block_tid.isEmpty() ? juce::File() : user_file();
    if (user.getFullPathName().isEmpty())
        return fail (__merge ({ "Cant save user presets as file is invalid", item ("_block_tid", _block_tid),
                                item ("user.getFullPathName()", user.getFullPathName()) }));

    // The change is made on a copy, so any failure below leaves the list in memory matching what
    // it was before the call.
    auto updated = _user_presets;
    updated.set (name, block_preset_to_var (preset));

    const juce::var file_value (juce::Array<juce::var> { _magic_id, _block_tid,
                                                         VTHelpers::create_var_from_named_value_set (updated) });
    juce::MemoryOutputStream text;
    // Must be set before the JSON is written, as the line breaks are taken from the stream.
    // Writing to memory first gives the size before the file on disk is touched.
    text.setNewLineString ("\r\n");
    juce::JSON::writeToStream (text, file_value, false, 15);

    // A file the reader would refuse would hide every preset it holds.
    if (juce::int64 (text.getDataSize()) > max_file_bytes)
        return fail (__merge ({ "Cant save user presets as file would be too big", item ("_block_tid", _block_tid),
                                item ("size", juce::int64 (text.getDataSize())) }));

    juce::String failed_step, error;
    const bool written = FileHelper::write_replacing (user,
                                                      [&text] (juce::OutputStream& out)
                                                      { out.write (text.getData(), text.getDataSize()); },
                                                      failed_step, error);
    // Blanks in the error text become underscores, so it stays one word after its label: "Access
    // denied" is shown as "Access_denied".
    if (! written)
        return fail (__merge ({ "Cant save user presets as file could not be written", item ("_block_tid", _block_tid),
                                item ("user.getFullPathName()", user.getFullPathName()), item ("step", failed_step),
                                item ("error", error.replaceCharacter (' ', '_')) }));

    // Taken over only once the file is written, so the list never shows a preset that failed to
    // save.
    _user_presets = std::move (updated);
    return true;
}

} // namespace tlvn
