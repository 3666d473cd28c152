/*
 * Checks the VTHelpers functions that give value trees their ids, walk them, store them in files
 * and turn named value sets into arrays and back. Trees are built in memory, and bytes_of supplies
 * their stored form, both as the expected size of a saved file and as raw material for damaged
 * ones. Functions that report through an ok flag or a message are mostly called with the opposite
 * value already in place, so that a result left unwritten shows up as a failure. Error lines are
 * read from a log capture that lives only as long as one test or one case.
 */
#include "state/vt_helpers.h"

#include "support/forked_child.h"
#include "state/ids.h"
#include "presets/preset_metadata.h"

#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <regex>

namespace tlvn
{
namespace vt_helpers_test
{

// The whole text has to match: 32 hex digits in lower case. Dashes, capitals or an empty text are
// refused.
bool is_object_id (const juce::String& text)
{
    return std::regex_match (text.toStdString(), std::regex ("[0-9a-f]{32}"));
}

// Gives the tree's binary form in memory, with the type's name at the front.
juce::MemoryBlock bytes_of (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    return block;
}

juce::var array (std::initializer_list<juce::var> items)
{
    return juce::Array<juce::var> (items);
}

// Some constants differ from their texts, such as PARAM_ID with "id" and UNSAVED_STATE with
// "dirty". Trees are looked up by the text, so a changed text would no longer find what was stored
// under the old one.
TEST (StateIds, KeysAreTheStoredTexts)
{
    EXPECT_EQ (juce::Identifier ("MODS"), ID::MODULATIONS_TREE);
    EXPECT_EQ (ID::APVTS_PARAM.toString(), "PARAM");
    EXPECT_EQ (ID::PARAM_ID.toString(), "id");
    EXPECT_EQ (ID::UNSAVED_STATE.toString(), "dirty");
    EXPECT_EQ (ID::MOD_SRC_TREE.toString(), "mod_strip");
    EXPECT_EQ (ID::CHANNELEQ_TYPE_ID.toString(), "CHANNEL EQ");
    EXPECT_EQ (ID::PB_WHEEL_TYPE_ID.toString(), "PB WHEEL");
    EXPECT_EQ (ID::KELB_SPECIFIC_STATE.toString(), "KELB_SPECIFIC_STATE");
}

TEST (VTHelpers, ObjectIdsAreFreshLowerCaseHex)
{
    const auto a = VTHelpers::make_unique_value_tree (ID::PARTS);
    const auto b = VTHelpers::make_unique_value_tree (ID::PARTS);
    EXPECT_EQ (a.getType(), ID::PARTS);
    EXPECT_TRUE (is_object_id (VTHelpers::get_object_id_as_string (a))) << VTHelpers::get_object_id_as_string (a);
    EXPECT_NE (VTHelpers::get_object_id_as_string (a), VTHelpers::get_object_id_as_string (b));

    // A tree without an id and an invalid tree both give an empty text, so callers need no check
    // beforehand.
    EXPECT_EQ (VTHelpers::get_object_id_as_string (juce::ValueTree ("X")), "");
    EXPECT_EQ (VTHelpers::get_object_id_as_string (juce::ValueTree()), "");

    // Every node of a copied template gets an id of its own, replacing the copied one.
    auto tree = VTHelpers::make_unique_value_tree ("CFO");
    // The added nodes are plain trees without an id. The call below must therefore add missing ids
    // as well as replace the one on the root.
    tree.appendChild (juce::ValueTree ("DYN_PARAM"), nullptr);
    tree.getChild (0).appendChild (juce::ValueTree ("LEAF"), nullptr);
    tree.appendChild (juce::ValueTree ("DYN_PARAM"), nullptr);
    const auto old_root_id = VTHelpers::get_object_id_as_string (tree);

    VTHelpers::assign_fresh_uuid_recursively (tree);

    juce::StringArray ids;
    // The walk starts with the tree itself, so ids[0] belongs to the root and four ids are
    // expected: the root, two DYN_PARAM nodes and one LEAF.
    VTHelpers::apply_to_all_childs_recursively (tree, [&] (juce::ValueTree node) {
        ids.add (VTHelpers::get_object_id_as_string (node));
    });
    ASSERT_EQ (ids.size(), 4);
    for (const auto& id : ids)
        EXPECT_TRUE (is_object_id (id)) << id;
    // The count stays at four only if no two nodes share an id.
    ids.removeDuplicates (false);
    EXPECT_EQ (ids.size(), 4);
    EXPECT_NE (ids[0], old_root_id);
}

TEST (VTHelpers, WalksAndCollectsInTreeOrder)
{
    juce::ValueTree root ("ROOT");
    juce::ValueTree outer ("DYN_PARAM");
    outer.setProperty ("type_id", "outer", nullptr);
    juce::ValueTree inner ("DYN_PARAM");
    inner.setProperty ("type_id", "inner", nullptr);
    // Nested inside a node of the same type, to show that get_values and the full walk treat it
    // differently.
    outer.appendChild (inner, nullptr);
    juce::ValueTree strip ("STRIP");
    juce::ValueTree later ("DYN_PARAM");
    later.setProperty ("type_id", "later", nullptr);
    strip.appendChild (later, nullptr);
    strip.appendChild (juce::ValueTree ("DYN_PARAM"), nullptr);
    root.appendChild (outer, nullptr);
    root.appendChild (strip, nullptr);

    // The search goes down through STRIP but not into a node that matches, so "inner" is missing.
    // A matching node without the property still gives an entry, the empty text at the end, so
    // entries line up with the nodes found.
    EXPECT_EQ (VTHelpers::get_values (root, ID::DYN_PARAM, ID::PARAM_TYPE_ID),
               juce::StringArray ({ "outer", "later", "" }));
    EXPECT_TRUE (VTHelpers::get_values (juce::ValueTree(), ID::DYN_PARAM, ID::PARAM_TYPE_ID).isEmpty());
    EXPECT_TRUE (VTHelpers::get_values (root, ID::MODULATION_TYPE_ID, ID::VALUE).isEmpty());

    juce::StringArray visited;
    VTHelpers::apply_to_all_childs_recursively (root, [&] (juce::ValueTree node) {
        visited.add (node.getType().toString() + node.getProperty ("type_id").toString());
    });
    // Parents come before their children and siblings keep their order. Unlike get_values, this
    // walk also reaches the inner node.
    EXPECT_EQ (visited.joinIntoString (" "), "ROOT DYN_PARAMouter DYN_PARAMinner STRIP DYN_PARAMlater DYN_PARAM");
}

TEST (VTHelpers, ReadFromFileReportsEachFailure)
{
    test::TempFolder temp;
    // The stream is closed when the lambda returns, so the bytes are in the file before anyone
    // reads it. Give each file a name of its own, because a FileOutputStream opened on an existing
    // file adds to its end.
    const auto write = [&] (const char* name, const juce::MemoryBlock& bytes) {
        const auto file = temp.file (name);
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.write (bytes.getData(), bytes.getSize()));
        return file;
    };

    const auto valid = bytes_of (juce::ValueTree (ID::LFO_TYPE_ID).setProperty ("a", 1, nullptr));
    // The type's name stands at the front and survives the cut, so only the missing end can give
    // this file away.
    auto truncated = valid;
    truncated.setSize (valid.getSize() - 3);
    const juce::MemoryBlock garbage ("\x05\xff\xff\xff\xff\x7f", 6);
    // The length is passed explicitly because the data contains a zero byte, where a plain C
    // string would end.
    const juce::MemoryBlock forged_count ("T\0\x04\xff\xff\xff\x7f", 7);

    struct Case
    {
        juce::File file;
        const char* message;
    };

    // Covers the outcomes in the order a read can meet them: no such file, unreadable content,
    // then a sound tree of another type. A folder counts as a file that does not exist. Each
    // message is a prefix, and the full path follows it.
    const std::vector<Case> cases {
        { temp.file ("missing.lfo"), "File does not exist: " },
        { temp.get(), "File does not exist: " },
        { write ("empty.lfo", {}), "Corrupt file format: " },
        { write ("garbage.lfo", garbage), "Corrupt file format: " },
        { write ("truncated.lfo", truncated), "Corrupt file format: " },
        { write ("forged.lfo", forged_count), "Corrupt file format: " },
        { write ("other.lfo", bytes_of (juce::ValueTree ("MSEG"))), "Wrong file format: " },
    };

    for (const auto& c : cases)
    {
        // Starts as true, so a failure that forgets to write the flag is caught.
        bool ok = true;
        juce::String message;
        const auto tree = VTHelpers::read_from_file (c.file, ID::LFO_TYPE_ID, ok, message);
        EXPECT_FALSE (ok) << c.message;
        EXPECT_FALSE (tree.isValid()) << c.message;
        EXPECT_EQ (message, c.message + c.file.getFullPathName());
    }

    // The other way round: success must set the flag and also clear a message left by an earlier
    // call.
    bool ok = false;
    juce::String message = "left over from before";
    const auto tree = VTHelpers::read_from_file (write ("good.lfo", valid), ID::LFO_TYPE_ID, ok, message);
    EXPECT_TRUE (ok);
    EXPECT_EQ (message, "");
    EXPECT_EQ (tree.getType(), ID::LFO_TYPE_ID);
    EXPECT_EQ (int (tree.getProperty ("a")), 1);
}

TEST (VTHelpers, ReadFromFileRefusesAFifoWithoutWaitingForAWriter)
{
    test::TempFolder temp;
    const auto fifo = temp.file ("waiting.lfo");
    ASSERT_TRUE (test::make_fifo (fifo));

    // Opening a FIFO for reading normally blocks until a writer appears. The read runs in a child
    // process so that such a wait does not hold up this one. The lambda folds its checks into one
    // bool, since a failed EXPECT in the child would not be recorded here.
    EXPECT_TRUE (test::passes_in_child (
        [&]
        {
            bool ok = true;
            juce::String message;
            const auto tree = VTHelpers::read_from_file (fifo, ID::LFO_TYPE_ID, ok, message);
            return ! ok && ! tree.isValid() && message == "Could not open file: " + fifo.getFullPathName();
        }));
}

TEST (VTHelpers, SaveAndReadRoundTripReplacingALongerFile)
{
    test::TempFolder temp;
    const auto file = temp.file ("shape.lfo");
    // Puts 4000 bytes in place, more than the small tree needs. Writing over them without
    // shortening the file would leave a tail, which the size check below finds even if a reader
    // would ignore it.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 1000)));

    auto tree = VTHelpers::make_unique_value_tree (ID::LFO_TYPE_ID);
    tree.setProperty (ID::SNAP_TYPE_ID, 4, nullptr);
    juce::ValueTree child ("POINT");
    child.setProperty ("x", 0.25, nullptr);
    // A property holding an array of mixed types has to survive the file as well, not just single
    // values.
    child.setProperty ("curve", array ({ 1, "two", 3.5 }), nullptr);
    tree.appendChild (child, nullptr);

    ASSERT_TRUE (VTHelpers::save_as_file (tree, file));
    EXPECT_EQ (file.getSize(), juce::int64 (bytes_of (tree).getSize())) << "nothing of the old content remains";

    bool ok = false;
    juce::String message;
    const auto read = VTHelpers::read_from_file (file, ID::LFO_TYPE_ID, ok, message);
    ASSERT_TRUE (ok) << message;
    // Compares type, properties and children by content, so the id made above must also have come
    // back.
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

TEST (VTHelpers, AFailedSaveIsLoggedAndKeepsWhatWasThere)
{
    test::TempFolder temp;
    const test::LogCapture log;
    const auto tree = VTHelpers::make_unique_value_tree (ID::LFO_TYPE_ID);

    // The parent folder does not exist, and saving is expected to fail rather than create it.
    const auto in_missing_folder = temp.file ("missing/shape.lfo");
    EXPECT_FALSE (VTHelpers::save_as_file (tree, in_missing_folder));
    const auto errors = log.static_errors();
    // Each failed save writes two error lines: one with the path, then a reason whose wording is
    // left open here.
    ASSERT_EQ (errors.size(), 2);
    EXPECT_EQ (errors[0], "Can't save current state - failed to open " + in_missing_folder.getFullPathName());
    EXPECT_TRUE (errors[1].isNotEmpty());

    const auto folder = temp.file ("taken");
    // Creating the inner file also creates the folder, so the target path is now taken by a folder
    // that is not empty.
    ASSERT_TRUE (folder.getChildFile ("inside.txt").create().wasOk());
    EXPECT_FALSE (VTHelpers::save_as_file (tree, folder));
    EXPECT_TRUE (folder.getChildFile ("inside.txt").existsAsFile());
    // The capture keeps counting: two lines from the first failure and two from this one.
    EXPECT_EQ (log.static_errors().size(), 4);
}

TEST (VTHelpers, NamedValueArrays)
{
    struct Case
    {
        juce::var input;
        bool ok;
        juce::StringArray entries; // name=value
        juce::StringArray logged;
    };

    // Names and values alternate in a flat array. Input that is no array or has an odd length is
    // refused as a whole. A bad name only costs its own pair: { "a", 1, 2, 3 } logs the name 2,
    // keeps a=1 and still reports success. When a name comes twice, the later value wins.
    const std::vector<Case> cases {
        { array ({}), true, {}, {} },
        { array ({ "gain", 0.5, "name", "lead" }), true, { "gain=0.5", "name=lead" }, {} },
        { array ({ "a", 1, "a", 2 }), true, { "a=2" }, {} },
        { "abc", false, {}, { "Cant create NamedValueSet from var - is no array nvs=abc" } },
        { juce::var(), false, {}, { "Cant create NamedValueSet from var - is no array nvs=" } },
        { array ({ "a", 1, "b" }), false, {}, { "Cant create NamedValueSet from var - invalid size nvs=[Array]" } },
        { array ({ "a", 1, 2, 3 }), true, { "a=1" },
          { "Invalid entry while creating NamedValueSet from var - not a string name=2 nvs=[Array]" } },
        { array ({ "", 1, "b", 2 }), true, { "b=2" },
          { "Invalid entry while creating NamedValueSet from var - empty name nvs=[Array]" } },
    };

    for (const auto& c : cases)
    {
        const test::LogCapture log;
        // Set to the opposite of the expected result, so the call has to write it in both cases.
        bool ok = ! c.ok;
        const auto set = VTHelpers::create_named_value_set_from_var (c.input, ok);

        juce::StringArray entries;
        for (const auto& entry : set)
            entries.add (entry.name.toString() + "=" + entry.value.toString());

        EXPECT_EQ (ok, c.ok) << c.input.toString();
        EXPECT_EQ (entries, c.entries) << c.input.toString();
        EXPECT_EQ (log.static_errors(), c.logged) << c.input.toString();
    }
}

TEST (VTHelpers, NamedValueSetsRoundTripThroughVars)
{
    juce::NamedValueSet set;
    set.set ("gain", 0.5);
    set.set ("name", "lead");
    set.set ("steps", array ({ 1, 2 }));

    const auto v = VTHelpers::create_var_from_named_value_set (set);
    ASSERT_TRUE (v.isArray());
    // Three entries give six items. The array under "steps" stays a single item; flattening it
    // would give seven.
    EXPECT_EQ (v.size(), 6);
    EXPECT_EQ (v[0].toString(), "gain");

    bool ok = false;
    EXPECT_EQ (VTHelpers::create_named_value_set_from_var (v, ok), set);
    EXPECT_TRUE (ok);

    // An empty set must become an empty array rather than a void var, because reading a void var
    // back fails as "is no array".
    const auto empty = VTHelpers::create_var_from_named_value_set ({});
    EXPECT_TRUE (empty.isArray());
    EXPECT_EQ (empty.size(), 0);
}

} // namespace
} // namespace tlvn
