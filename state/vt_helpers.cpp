/*
 * Creates, identifies, searches, loads and stores value trees, and turns named value sets into
 * plain arrays and back. Loading is a chain of checks: read_from_file makes sure of a regular file
 * of bounded size, then hands the bytes to read_from_memory, which decodes them and compares the
 * root's type. Both report through the same flag and message, with details going to the log. The
 * two functions for named value sets mirror each other's layout of alternating names and values.
 */
#include "state/vt_helpers.h"

#include "core/file_helper.h"
#include "core/string_utils.h"
#include "core/to_string.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"

namespace tlvn
{

juce::ValueTree VTHelpers::make_unique_value_tree (const juce::Identifier& type)
{
    juce::ValueTree tree (type);
    tree.setProperty (ID::OBJECT_ID, juce::Uuid().toString(), nullptr);
    return tree;
}

// The old ids are lost, and properties elsewhere that refer to them are not updated.
void VTHelpers::assign_fresh_uuid_recursively (juce::ValueTree tree)
{
    apply_to_all_childs_recursively (tree, [] (juce::ValueTree node) {
        node.setProperty (ID::OBJECT_ID, juce::Uuid().toString(), nullptr);
    });
}

juce::String VTHelpers::get_object_id_as_string (const juce::ValueTree& tree)
{
    return var_text (tree.getProperty (ID::OBJECT_ID));
}

juce::StringArray VTHelpers::get_values (const juce::ValueTree& tree, const juce::Identifier& node_type,
                                         const juce::Identifier& property)
{
    juce::StringArray values;

    if (! tree.isValid())
        return values;

    if (tree.getType() == node_type)
    {
        // A matching node without the property still adds an entry, so the list has one text per
        // matching node.
        values.add (var_text (tree.getProperty (property)));
        return values;
    }

    for (const auto& child : tree)
        values.addArray (get_values (child, node_type, property));

    return values;
}

juce::ValueTree VTHelpers::read_from_file (const juce::File& file, const juce::Identifier& expected_type, bool& ok,
                                           juce::String& message)
{
    // Set first, so that each early return below reports failure without doing it itself.
    ok = false;
    const auto path = file.getFullPathName();

    if (! file.existsAsFile())
    {
        message = "File does not exist: " + path;
        return {};
    }

    // Opening a FIFO would wait for a writer for ever; a device never ends.
    if (! FileHelper::is_regular_file (file))
    {
        LogHelper::log_err ("Not a regular file: " + path);
        message = "Could not open file: " + path;
        return {};
    }

    juce::FileInputStream in (file);
    if (in.failedToOpen())
    {
        message = "Could not open file: " + path;
        return {};
    }

    // Never more than the largest tree the reader accepts, even from a file that keeps growing
    // or a device that never ends.
    const auto max_bytes = CheckedTreeReader::Limits {}.max_bytes;
    // Stays empty when the file is too long from the start; the size test further down then
    // refuses it.
    juce::MemoryBlock bytes;

    if (in.getTotalLength() <= juce::int64 (max_bytes))
        in.readIntoMemoryBlock (bytes, juce::int64 (max_bytes) + 1);

    if (in.getStatus().failed())
    {
        message = "Could not read file: " + path;
        return {};
    }

    // The second half catches a file that grew after the first length test: one byte more than the
    // limit was asked for, so a full read ends above max_bytes.
    if (in.getTotalLength() > juce::int64 (max_bytes) || bytes.getSize() > max_bytes)
    {
        LogHelper::log_err ("Tree file too large: " + path);
        message = "Corrupt file format: " + path;
        return {};
    }

    return read_from_memory (bytes.getData(), bytes.getSize(), path, expected_type, ok, message);
}

juce::ValueTree VTHelpers::read_from_memory (const void* data, size_t num_bytes, const juce::String& source,
                                             const juce::Identifier& expected_type, bool& ok, juce::String& message)
{
    ok = false;

    // The reader's reason goes to the log only; the caller gets the general message.
    juce::String why;
    auto tree = CheckedTreeReader::read (data, num_bytes, why);
    if (! tree.isValid())
    {
        LogHelper::log_err ("Unreadable tree in " + source + ": " + why);
        message = "Corrupt file format: " + source;
        return {};
    }

    // The bytes did hold a tree here, so this is told apart from a corrupt file and is not logged.
    if (tree.getType() != expected_type)
    {
        message = "Wrong file format: " + source;
        return {};
    }

    message = {};
    ok = true;
    return tree;
}

bool VTHelpers::save_as_file (juce::ValueTree tree, juce::File file)
{
    // failed_step is worded to complete the sentence "failed to ..." in the log line.
    juce::String failed_step, error;
    const bool written = FileHelper::write_replacing (
        file, [&tree] (juce::OutputStream& out) { tree.writeToStream (out); }, failed_step, error);

    if (! written)
    {
        LogHelper::log_err ("Can't save current state - failed to " + failed_step + " " + file.getFullPathName());
        LogHelper::log_err (error);
    }

    return written;
}

juce::NamedValueSet VTHelpers::create_named_value_set_from_var (juce::var nvs, bool& ok)
{
    ok = false;
    juce::NamedValueSet set;

    const auto* array = nvs.getArray();
    if (array == nullptr)
    {
        LogHelper::log_err (__merge ({ "Cant create NamedValueSet from var - is no array", SHOW (nvs) }));
        return set;
    }

    // Names and values alternate, so an odd count means a name without its value. The check also
    // keeps the access to i + 1 in the loop within the array.
    if (array->size() % 2 != 0)
    {
        LogHelper::log_err (__merge ({ "Cant create NamedValueSet from var - invalid size", SHOW (nvs) }));
        return set;
    }

    for (int i = 0; i < array->size(); i += 2)
    {
        const auto& name = array->getReference (i);

        // A bad pair is skipped with its value and does not fail the whole: ok still becomes true
        // at the end.
        if (! name.isString())
        {
            LogHelper::log_err (__merge ({ "Invalid entry while creating NamedValueSet from var - not a string",
                                           SHOW (name), SHOW (nvs) }));
            continue;
        }

        // Not a usable identifier: no tree property or parameter can carry an empty name.
        if (name.toString().isEmpty())
        {
            LogHelper::log_err (__merge ({ "Invalid entry while creating NamedValueSet from var - empty name",
                                           SHOW (nvs) }));
            continue;
        }

        // A repeated name replaces the earlier value: a, 1, b, 2, a, 3 gives a = 3 and b = 2.
        set.set (juce::Identifier (name.toString()), array->getReference (i + 1));
    }

    ok = true;
    return set;
}

juce::var VTHelpers::create_var_from_named_value_set (juce::NamedValueSet set)
{
    juce::Array<juce::var> pairs;
    pairs.ensureStorageAllocated (set.size() * 2);

    for (const auto& entry : set)
    {
        // Stored as text, because the function above accepts only strings as names.
        pairs.add (entry.name.toString());
        pairs.add (entry.value);
    }

    return juce::var (std::move (pairs));
}

} // namespace tlvn
