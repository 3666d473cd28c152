/*
 * Tests how BlockPresetSet saves, reads, matches and refuses block presets, using real files in
 * the user and factory BLOCK_PRESETS folders. Some tests save through add_user_preset and read the
 * file back with a second set; others write JSON by hand, call read_all and look at the lists and
 * the log. The helpers build that JSON from BlockPreset values, so a broken file differs from a
 * good one only in a chosen spot. The tests share these folders on disk, so the fixture clears
 * them around each test, and tests running at the same time on the same directories would disturb
 * each other.
 */
#include "blocks/block_preset_set.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace block_preset_set_test
{

// The two numbers differ, so putting one where the other belongs gives well-formed JSON that fails
// on the magic check alone.
constexpr int file_magic = 38123123;
constexpr int preset_magic = 11278379;

// Mix is fixed at 0.25, so two presets made here have equal settings exactly when drive and mode
// agree. The matching tests rely on this and pass throwaway names.
BlockPreset preset (const juce::String& name, double drive, const juce::String& mode = "soft")
{
    BlockPreset p;
    p._preset_name = name;
    p._named_params.set ("Drive", drive);
    p._named_params.set ("Mix", 0.25);
    p._properties.set ("mode", mode);
    return p;
}

/** The JSON of a ".bps" file with the given entries: [name, stored preset, ...]. */
juce::String file_text (const juce::String& tid, const juce::String& entries, int magic = file_magic)
{
    // Nothing is escaped, so tid and the names in entries must hold no quotes or backslashes.
    // Empty entries give a valid file with an empty list, such as [38123123, "Drive", []].
    return "[" + juce::String (magic) + ", \"" + tid + "\", [" + entries + "]]";
}

// The text goes through the same block_preset_to_var that the tests use to fill a set directly, so
// a good entry here follows the real stored form.
juce::String stored_text (const BlockPreset& p)
{
    return juce::JSON::toString (block_preset_to_var (p), true);
}

// The name appears twice, as the key in the flat list and inside the stored preset. One entry
// therefore adds two elements to the list, and an odd count means a name without its value.
juce::String entry (const BlockPreset& p)
{
    return "\"" + p._preset_name + "\", " + stored_text (p);
}

/** Each test starts without block-preset folders, and its log lines never fold into the last
    line of the test before. */
class BlockPresetSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing here as well as in TearDown covers folders left by a run that ended before its
        // TearDown.
        remove_preset_folders();
        TheLog::log_static_msg ("block preset test " + juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { remove_preset_folders(); }

    static void remove_preset_folders()
    {
        TheVST::get_plugin_user_dir().getChildFile ("BLOCK_PRESETS").deleteRecursively();
        TheVST::get_plugin_factory_dir().getChildFile ("BLOCK_PRESETS").deleteRecursively();
    }

    // Goes round BlockPresetSet so that text it would not write itself can be put on disk. A
    // failed ASSERT leaves only this helper, and the test calling it runs on.
    static void write_user (const juce::String& tid, const juce::String& text)
    {
        ASSERT_TRUE (TheVST::block_preset_user (tid).replaceWithText (text));
    }

    // Expects the message to stay empty on success, since callers show it as the reason for a
    // refusal.
    static void save (BlockPresetSet& set, const BlockPreset& p)
    {
        juce::String message;
        ASSERT_TRUE (set.add_user_preset (p, message)) << message;
        EXPECT_TRUE (message.isEmpty());
    }
};

// The writer and the reader are separate sets, so what the reader lists can only have come through
// the file.
TEST_F (BlockPresetSetTest, SavedPresetsReadBackInOrderAndASameNameSaveReplacesInPlace)
{
    BlockPresetSet writer ("Drive");
    save (writer, preset ("WARM", 1.5));
    save (writer, preset ("HOT", 3.0));
    save (writer, preset ("EDGE", 7.25, "hard"));

    const auto text = TheVST::block_preset_user ("Drive").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("["));
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CR LF pair taken out, a line feed left over would be a bare one, so this proves
    // that the file uses CR LF throughout.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains (juce::String (file_magic)));
    EXPECT_TRUE (text.contains (juce::String (preset_magic)));

    BlockPresetSet reader ("Drive");
    reader.read_all();
    EXPECT_EQ (reader._get_all_presets (reader._user_presets), juce::StringArray ({ "WARM", "HOT", "EDGE" }));
    // The name given matches no stored preset, yet the third entry is found, because only the
    // settings are compared.
    EXPECT_EQ (reader._find_idx_of_block_preset (reader._user_presets, preset ("any name", 7.25, "hard")), 2);

    // The same name again keeps its place with the newer settings; a new name goes last.
    save (writer, preset ("HOT", 9.5));
    save (writer, preset ("LAST", 0.5));
    reader.read_all();
    EXPECT_EQ (reader._get_all_presets (reader._user_presets), juce::StringArray ({ "WARM", "HOT", "EDGE", "LAST" }));
    // HOT still sits at index 1 with drive 9.5, and the search for its old 3.0 gives -1, so the
    // save replaced the entry and did not add a second one.
    EXPECT_EQ (reader._find_idx_of_block_preset (reader._user_presets, preset ("x", 9.5)), 1);
    EXPECT_EQ (reader._find_idx_of_block_preset (reader._user_presets, preset ("x", 3.0)), -1);
    EXPECT_TRUE (reader._factory_presets.isEmpty());
}

// Reading must work without a factory folder and must not create one, whether or not the set has a
// block type.
TEST_F (BlockPresetSetTest, ReadsTheFactoryFileAndNeverMakesItsFolder)
{
    const auto factory_folder = TheVST::get_plugin_factory_dir().getChildFile ("BLOCK_PRESETS");
    BlockPresetSet nameless ("");
    nameless.read_all();
    EXPECT_FALSE (factory_folder.exists());

    BlockPresetSet set ("Drive");
    set.read_all();
    EXPECT_FALSE (factory_folder.exists());
    EXPECT_TRUE (set._factory_presets.isEmpty());

    // The test has to make the folder itself, as the read_all calls above left it missing.
    ASSERT_TRUE (factory_folder.createDirectory());
    ASSERT_TRUE (factory_folder.getChildFile ("Drive.bps").replaceWithText (file_text ("Drive", entry (preset ("SHIPPED", 2.0)))));
    // The two files hold different names, so a mix-up of the factory and user lists would show.
    write_user ("Drive", file_text ("Drive", entry (preset ("MINE", 4.0))));
    set.read_all();
    EXPECT_EQ (set._get_all_presets (set._factory_presets), juce::StringArray ("SHIPPED"));
    EXPECT_EQ (set._get_all_presets (set._user_presets), juce::StringArray ("MINE"));
    EXPECT_EQ (set.factory_file(), factory_folder.getChildFile ("Drive.bps"));
}

// Each broken file logs its one line and leaves the list as the good file before made it.
TEST_F (BlockPresetSetTest, BrokenFilesAreRefusedWithOneLineAndTheListKept)
{
    const juce::String good_entries = entry (preset ("KEEP", 1.0));
    // The loop runs up to and including max_presets, so with a limit of 1000 it writes P0 to
    // P1000, one name too many. A plain 0 will do as the value, because reading does not check the
    // stored presets themselves.
    juce::String many;
    for (int i = 0; i <= BlockPresetSet::max_presets; ++i)
        many << (i > 0 ? ", " : "") << "\"P" << i << "\", 0";
    // These 200 brackets are never closed. The parser has to give up on them, and the outcome is
    // the same line as for any other text that is no array.
    juce::String deep;
    for (int i = 0; i < 200; ++i)
        deep << "[";

    const struct
    {
        const char* what;
        // The too big case puts max_file_bytes spaces behind a valid file, so the size alone is
        // wrong. The odd list case adds a name without a value to a good pair, which makes three
        // elements.
        juce::String text;
        // Only the start of the logged line, because what follows can be a path or a dump of the
        // content.
        const char* line;
    } cases[] {
        { "garbage", "{ not json", "Cant read block presets as content is not an array all=" },
        { "an object", "{ \"a\": 1 }", "Cant read block presets as content is not an array all=" },
        { "brackets nested deep", deep, "Cant read block presets as content is not an array all=" },
        { "two elements", "[38123123, \"Drive\"]", "Cant read block presets as array has invalid size all=Array" },
        { "preset magic as file magic", file_text ("Drive", good_entries, preset_magic),
          "Cant read block presets as magic value is wrong mid=11278379 all=Array" },
        { "another block type", file_text ("Drive2", good_entries),
          "Cant read block presets as block_type does not match file_block_type=Drive2 _block_tid=Drive" },
        { "type in other case", file_text ("drive", good_entries),
          "Cant read block presets as block_type does not match file_block_type=drive _block_tid=Drive" },
        { "odd list", file_text ("Drive", good_entries + ", \"ODD\""),
          "Cant read block preset as content is not a NamedValueSet arr->getUnchecked( 2 )=Array" },
        { "list no array", "[38123123, \"Drive\", 5]",
          "Cant read block preset as content is not a NamedValueSet arr->getUnchecked( 2 )=5" },
        { "too many presets", file_text ("Drive", many), "Cant read block presets as there are too many file=" },
        { "too big", file_text ("Drive", good_entries) + juce::String::repeatedString (" ", int (BlockPresetSet::max_file_bytes)),
          "Cant read block presets as file is too big file=" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A good file and a new set for each case, so the kept list comes from this case's own
        // first read and not from an earlier one.
        write_user ("Drive", file_text ("Drive", good_entries));
        BlockPresetSet set ("Drive");
        set.read_all();
        ASSERT_EQ (set._get_all_presets (set._user_presets), juce::StringArray ("KEEP"));

        // Several cases in a row expect the same line. This message stands between them so that
        // they don't fold into one, and it is written before the capture opens to stay out of it.
        TheLog::log_static_msg (juce::String ("case ") + c.what);
        test::LogCapture log;
        write_user ("Drive", c.text);
        set.read_all();
        EXPECT_EQ (set._user_presets.size(), 1);
        EXPECT_TRUE (set._user_presets.contains ("KEEP"));

        // The list reader logs its own line first; ours is the last, and the only one of ours.
        const auto errors = log.static_errors();
        ASSERT_FALSE (errors.isEmpty());
        EXPECT_TRUE (errors[errors.size() - 1].startsWith (c.line)) << errors[errors.size() - 1];
        // The prefix stops before the plural s, so it counts both "Cant read block preset as" and
        // "Cant read block presets as", the two wordings in the table.
        int ours = 0;
        for (const auto& line : errors)
            ours += line.startsWith ("Cant read block preset") ? 1 : 0;
        EXPECT_EQ (ours, 1);
    }
}

// A missing file and a file with an empty list are different cases: the first leaves the presets
// read earlier, the second clears them, and clearing logs no error.
TEST_F (BlockPresetSetTest, EmptyListReadsEmptyAndADeletedFileLeavesTheList)
{
    BlockPresetSet set ("Drive");
    write_user ("Drive", file_text ("Drive", entry (preset ("A", 1.0)) + ", " + entry (preset ("B", 2.0))));
    set.read_all();
    ASSERT_EQ (set._user_presets.size(), 2);

    TheVST::block_preset_user ("Drive").deleteFile();
    set.read_all();
    EXPECT_EQ (set._get_all_presets (set._user_presets), juce::StringArray ({ "A", "B" }));

    test::LogCapture log;
    write_user ("Drive", file_text ("Drive", ""));
    set.read_all();
    EXPECT_TRUE (set._user_presets.isEmpty());
    EXPECT_TRUE (log.static_errors().isEmpty());
}

// Broken entries stay in the list, are left out of the names with a line each, and are not
// counted when a preset is matched.
TEST_F (BlockPresetSetTest, BrokenEntriesAreLeftOutOfNamesAndNotCounted)
{
    // A stored preset is an array of four elements: magic, name, parameters and properties. One
    // more makes the size 5 that the expected line reports.
    auto five = block_preset_to_var (preset ("FIVE", 1.0));
    five.append (0);
    // Swaps the number in the finished text, which works because its digits occur nowhere else in
    // this preset.
    const auto wrong_magic = stored_text (preset ("MAGIC", 1.0)).replace (juce::String (preset_magic), juce::String (file_magic));

    // Each row fails a different check of the preset reader, and the stored text is otherwise kept
    // as sound as the check allows.
    const struct
    {
        const char* name;
        juce::String stored;
        const char* line;
    } broken[] {
        { "FIVE", juce::JSON::toString (five, true), "cant create BlockPreset from var - size is not correct arr->size()=5" },
        { "MAGIC", wrong_magic, "cant create BlockPreset from var - wrong magic_id mid=38123123" },
        { "NOARRAY", "\"text\"", "cant create BlockPreset from var - var is not an array block_preset=text" },
        { "NONAME", "[11278379, 7, [], []]", "cant create BlockPreset from var - expected name preset_name_var=7" },
        { "ODD", "[11278379, \"ODD\", [\"Drive\"], []]", "cant create BlockPreset from var - not a NamedValeuSet named_params=Array" },
        { "PROPS", "[11278379, \"PROPS\", [], 3]", "cant create BlockPreset from var - not a NamedValeuSet properties=3" },
    };

    const auto match = preset ("MATCH", 5.0);
    juce::String entries;
    // The broken entries go in front, so that counting them by mistake would shift the index of
    // every good preset behind them.
    for (const auto& b : broken)
        entries << "\"" << b.name << "\", " << b.stored << ", ";
    entries << entry (preset ("OTHER", 2.0)) << ", " << entry (match);

    write_user ("Drive", file_text ("Drive", entries));
    BlockPresetSet set ("Drive");
    set.read_all();
    // Six broken and two good entries: reading the file keeps them without judging them.
    EXPECT_EQ (set._user_presets.size(), 8);

    // Opened after read_all, so the lines checked below come from _get_all_presets.
    test::LogCapture log;
    EXPECT_EQ (set._get_all_presets (set._user_presets), juce::StringArray ({ "OTHER", "MATCH" }));
    const auto errors = log.static_errors().joinIntoString ("\n");
    for (const auto& b : broken)
    {
        SCOPED_TRACE (b.name);
        EXPECT_TRUE (errors.contains (b.line));
        EXPECT_TRUE (errors.contains (juce::String ("Ignored preset because its invalid name=") + b.name + " prs="));
    }
    // The list reader names what it refused before the preset reader's line.
    EXPECT_LT (errors.indexOf ("Cant create NamedValueSet from var - invalid size"), errors.indexOf ("named_params=Array"));

    // MATCH is the eighth stored entry, at raw index 7, but the result is 1 because only OTHER
    // counts before it. The index thus fits the names from _get_all_presets, not the positions in
    // _user_presets.
    EXPECT_EQ (set._find_idx_of_block_preset (set._user_presets, match), 1);
    // The drive equals that of MATCH and only the mode differs, so the properties must agree as
    // well as the parameters.
    EXPECT_EQ (set._find_idx_of_block_preset (set._user_presets, preset ("M", 5.0, "hard")), -1);
}

// Settings match whatever the names, order of keys or number type.
TEST_F (BlockPresetSetTest, MatchingComparesSettingsByValue)
{
    BlockPresetSet set ("Drive");
    set._user_presets.set ("A", block_preset_to_var (preset ("A", 2.0)));

    BlockPreset reordered;
    reordered._preset_name = "B";
    reordered._named_params.set ("Mix", 0.25);
    reordered._named_params.set ("Drive", 2); // an int equal to the stored double
    reordered._properties.set ("mode", "soft");
    EXPECT_EQ (set._find_idx_of_block_preset (set._user_presets, reordered), 0);

    // The stored settings are still all present and equal, but a key that the stored preset lacks
    // is enough to prevent a match.
    reordered._named_params.set ("Extra", 1.0);
    EXPECT_EQ (set._find_idx_of_block_preset (set._user_presets, reordered), -1);
}

// Each refusal returns false, gives its reason in message and leaves the list in memory as it was,
// so the list never shows a preset that was not saved.
TEST_F (BlockPresetSetTest, RefusedSavesSayWhyAndKeepTheList)
{
    BlockPresetSet set ("Drive");
    save (set, preset ("KEPT", 1.0));
    const auto user = TheVST::block_preset_user ("Drive");

    // A folder standing where the file goes cannot be replaced.
    ASSERT_TRUE (user.deleteFile());
    // Creating a file below the path makes the path itself a folder, and one that is not empty.
    ASSERT_TRUE (user.getChildFile ("inside").create().wasOk());

    test::LogCapture log;
    juce::String message;
    EXPECT_FALSE (set.add_user_preset (preset ("NEW", 2.0), message));
    EXPECT_TRUE (message.startsWith ("Cant save user presets as file could not be written _block_tid=Drive user.getFullPathName()="
                                     + user.getFullPathName()))
        << message;
    EXPECT_TRUE (log.static_errors().contains (message));
    EXPECT_EQ (set._get_all_presets (set._user_presets), juce::StringArray ("KEPT"));
    EXPECT_TRUE (user.isDirectory());

    // A default BlockPreset has an empty name, so the line ends at the equals sign. The message
    // variable is reused, and the exact comparison shows that the old text is replaced, not added
    // to.
    EXPECT_FALSE (set.add_user_preset (BlockPreset(), message));
    EXPECT_EQ (message, "Can't add block_preset as it is invalid block_preset._preset_name=");

    BlockPresetSet nameless ("");
    EXPECT_FALSE (nameless.add_user_preset (preset ("X", 1.0), message));
    EXPECT_TRUE (message.startsWith ("Cant save user presets as file is invalid _block_tid= user.getFullPathName()=")) << message;
    EXPECT_TRUE (nameless._user_presets.isEmpty());
}

// A full list takes no new name, so every file written reads back; a known name still saves.
TEST_F (BlockPresetSetTest, AFullListTakesNoNewName)
{
    // Fills the list in memory, as a thousand saves would write the file each time. Drive equals
    // the index, which gives each preset its own settings.
    BlockPresetSet set ("Drive");
    for (int i = 0; i < BlockPresetSet::max_presets; ++i)
        set._user_presets.set ("P" + juce::String (i), block_preset_to_var (preset ("P" + juce::String (i), double (i))));

    juce::String message;
    EXPECT_FALSE (set.add_user_preset (preset ("ONE MORE", 1.0), message));
    EXPECT_TRUE (message.startsWith ("Cant add block_preset as there are too many _block_tid=Drive count=1000")) << message;
    // The refusal comes before any write, so no file exists yet.
    EXPECT_FALSE (TheVST::block_preset_user ("Drive").exists());

    save (set, preset ("P7", 70.0));
    BlockPresetSet reader ("Drive");
    reader.read_all();
    EXPECT_EQ (reader._user_presets.size(), BlockPresetSet::max_presets);
    // P70 at index 70 also has drive 70, so the answer 7 shows that the first of several equal
    // presets is returned.
    EXPECT_EQ (reader._find_idx_of_block_preset (reader._user_presets, preset ("", 70.0)), 7);
}

} // namespace block_preset_set_test
} // namespace tlvn
