/*
 * Exercises ThePresets on real files written into fresh product folders: reading metadata, naming
 * where a preset lives, and answering the file and folder queries. Reading has two paths behind
 * extract_preset_info: quick_read parses three Q_ keys from the serialized root's header, and when
 * that gives nothing the full tree is read and the state part under PARTS supplies the values. The
 * tests tell the paths apart by making both sources disagree, by leaving one out, and by watching
 * the log. A LogCapture is therefore created after the file is written and before the call under
 * test. metadata_part and with_parts build well-formed trees, while Enc and q_keys write header
 * bytes by hand for malformed input.
 */
#include "core/the_vst.h"
#include "core/user_folders.h"
#include "presets/preset_fixtures.h"
#include "presets/preset_metadata.h"
#include "presets/the_presets.h"
#include "state/ids.h"
#include "support/log_capture.h"
#include "support/tree_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace tlvn
{
namespace the_presets_test
{

using test::Bytes;
using test::Enc;

using test::factory_root;
using test::packs_root;
using test::strings;
using test::user_root;
using test::write_bytes;
using test::write_tree;

// An empty author leaves the property out altogether instead of storing an empty string, which is
// how the full-read cases reach the fallback author name. Notes and tags are written even when
// empty.
juce::ValueTree metadata_part (const juce::String& author, const juce::String& notes, const juce::StringArray& tags)
{
    juce::ValueTree part (ID::KELB_SPECIFIC_STATE);
    if (author.isNotEmpty())
        part.setProperty (ID::AUTHOR_NAME, author, nullptr);
    part.setProperty (ID::PRESET_INFO, notes, nullptr);
    part.setProperty (ID::TAG_LIST, strings (tags), nullptr);
    return part;
}

// A ValueTree is a handle to shared data, so the PARTS child is added to the caller's tree as
// well, and the returned root is that same tree.
juce::ValueTree with_parts (juce::ValueTree root, juce::ValueTree part)
{
    juce::ValueTree parts (ID::PARTS);
    // An invalid part leaves PARTS present but empty, which differs from having no PARTS child at
    // all.
    if (part.isValid())
        parts.appendChild (part, nullptr);
    root.appendChild (parts, nullptr);
    return root;
}

// The three metadata keys as a head carries them.
test::Enc& q_keys (test::Enc& e)
{
    // Appends to the encoder passed in and returns it, so calls can be chained on either side. The
    // property count is not written here; the caller must have put it in the head already.
    e.text ("Q_TAGS").count (2 + 5 + 6).raw ({ 7 }).count (1).string_var ("PAD");
    e.text ("Q_NOTES").string_var ("n");
    // The author goes last, so a cut at the end of the bytes damages this value and leaves the
    // other two keys whole.
    return e.text ("Q_AUTHOR").string_var ("a");
}

using ThePresetsTest = test::FreshProductFolders;

// Quick read: the metadata comes from the root header alone, in any order among other
// properties; the tree after it is never built (its state part here says otherwise, and the
// bytes after the header are cut, so a full read would log and fail).
TEST_F (ThePresetsTest, QuickReadTakesTheRootHeaderAndSkipsTheFullRead)
{
    juce::ValueTree root (TheVST::_preset_format_id);
    root.setProperty ("version", 3, nullptr);
    root.setProperty (ID::Q_AUTHOR, "Ada", nullptr);
    // A binary value between two keys makes the quick read step over a property it does not want
    // by its stored size; a wrong step would lose the tags and notes behind it.
    root.setProperty ("blob", juce::var (juce::MemoryBlock (100, true)), nullptr);
    root.setProperty (ID::Q_TAGS, strings ({ "Dark", "PAD" }), nullptr);
    root.setProperty (ID::Q_NOTES, "Low and slow", nullptr);
    root.setProperty ("ratio", 0.5, nullptr);
    root = with_parts (root, metadata_part ("Someone Else", "other", { "X" }));

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    // The ten bytes dropped come from the end of the state part, which is serialized after the
    // root's own properties, so the header stays whole.
    const auto file =
        write_bytes (user_root().getChildFile ("Keys/Warm pad.gravok"), out.getData(), out.getDataSize() - 10);

    const test::LogCapture log;
    const auto info = ThePresets::extract_preset_info (file);

    ASSERT_TRUE (info.is_valid());
    // The name is the file name without its extension, in upper case. Author, pack and subfolder
    // are upper-cased too, while notes, tags and the universal path keep their case.
    EXPECT_EQ (info.name(), "WARM PAD");
    EXPECT_EQ (info.author(), "ADA");
    EXPECT_EQ (info.notes(), "Low and slow");
    EXPECT_EQ (info.tags(), juce::StringArray ({ "Dark", "PAD" }));
    EXPECT_EQ (info.pack(), "USER");
    EXPECT_EQ (info.subfolder(), "KEYS");
    EXPECT_EQ (info.file(), file);
    EXPECT_EQ (info.universal_path(), "USER:Keys:Warm pad.gravok");
    EXPECT_TRUE (log.texts().isEmpty()) << log.texts().joinIntoString ("\n");
}

// Without all three keys in the header, the full read decides, and it alone logs.
TEST_F (ThePresetsTest, FullReadWhenTheHeaderLacksAKey)
{
    // The first case has three root properties, none of them a key, so the count alone cannot
    // satisfy the quick read. The second has two of the three keys, and its "quick" notes and "Q"
    // tag must not leak into the result, which has to come wholly from the state part. The last
    // three fail at different points of the full read, each with its own message.
    const struct
    {
        const char* what;
        juce::ValueTree tree;
        const char* log_line; // nullptr: readable
    } cases[] {
        { "state part only, no author",
          with_parts (juce::ValueTree (TheVST::_preset_format_id, { { "a", 1 }, { "b", 2 }, { "c", 3 } }),
                      metadata_part ({}, "From the part", { "Keys" })),
          nullptr },
        { "two root properties",
          with_parts (juce::ValueTree (TheVST::_preset_format_id,
                                       { { ID::Q_TAGS, strings ({ "Q" }) }, { ID::Q_NOTES, "quick" } }),
                      metadata_part ({}, "From the part", { "Keys" })),
          nullptr },
        { "no PARTS", juce::ValueTree (TheVST::_preset_format_id, { { "a", 1 } }), "File has invalid data: " },
        { "no state part", with_parts (juce::ValueTree (TheVST::_preset_format_id), juce::ValueTree ("OTHER")),
          "File does not contain metadata: " },
        { "another root type", with_parts (juce::ValueTree ("Other_Plugin"), metadata_part ("A", "", {})),
          "File has invalid format: " },
    };

    for (const auto& c : cases)
    {
        const auto file = write_tree (user_root().getChildFile ("p.gravok"), c.tree);
        const test::LogCapture log;
        const auto info = ThePresets::extract_preset_info (file);

        if (c.log_line == nullptr)
        {
            ASSERT_TRUE (info.is_valid()) << c.what;
            // The readable cases store no author, so this is the name given in its place.
            EXPECT_EQ (info.author(), "UNKNOWN HEROINE") << c.what;
            EXPECT_EQ (info.notes(), "From the part") << c.what;
            EXPECT_EQ (info.tags(), juce::StringArray ("Keys")) << c.what;
            EXPECT_TRUE (log.texts().isEmpty()) << c.what;
        }
        else
        {
            EXPECT_FALSE (info.is_valid()) << c.what;
            // A failed read still hands back a record, only an empty one without a file, so
            // has_record() cannot be used to tell whether reading worked.
            EXPECT_TRUE (info.has_record()) << c.what;
            EXPECT_TRUE (info.file().getFullPathName().isEmpty()) << c.what;
            // Only the last entry is compared. With an empty log the index is -1, for which
            // StringArray gives an empty string, so the check fails instead of reading out of
            // range.
            EXPECT_EQ (log.texts()[log.texts().size() - 1], c.log_line + file.getFullPathName()) << c.what;
        }
    }
}

// Heads from outside: each gives nothing from the quick read, so the full read decides; none
// crashes, hangs or allocates what it declares.
TEST_F (ThePresetsTest, MalformedHeadsGiveNothingFromTheQuickRead)
{
    const juce::String type = "Kelb_Plugin";
    // The auto return type makes this return the encoder by value, so nothing refers to the
    // temporary Enc once the lambda ends.
    const auto head = [&] (int num_properties) { return Enc().text (type.toStdString()).count (num_properties); };

    // Several heads are sound except for one fault, so that fault alone must cause the refusal.
    // With a count of 0x7fffffff or -3 all three keys are present and readable, yet finding them
    // is not enough: the declared count must fit the data as well. An empty name ends the list, so
    // a Q_AUTHOR behind it counts as missing.
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] {
        { "garbage", Enc().raw ({ 0xff, 0x13, 0x37, 0x00, 0x99 }).bytes },
        { "empty root type", q_keys (Enc().raw ({ 0 }).count (3)).bytes },
        { "no terminator", Enc().raw ({ 'K', 'e', 'l', 'b' }).bytes },
        { "truncated in the keys",
          [&]
          {
              // q_keys takes a non-const reference, which cannot bind to the value head returns,
              // hence the named encoder.
              auto e = head (3);
              auto b = q_keys (e).bytes;
              // Three bytes less cuts into the value of Q_AUTHOR, the last thing q_keys wrote.
              b.resize (b.size() - 3);
              return b;
          }() },
        { "huge string size", head (3).text ("Q_TAGS").count (0x7fffffff).raw ({ 5, 'x', 0 }).bytes },
        { "huge binary size", head (3).text ("Q_TAGS").count (0x7fffffff).raw ({ 8, 1, 2 }).bytes },
        { "huge array count", head (3).text ("Q_TAGS").count (10).raw ({ 7 }).count (0x7fffffff).bytes },
        { "negative value size", head (3).text ("Q_TAGS").count (-5).raw ({ 5 }).bytes },
        { "property count beyond the data",
          [&]
          {
              auto e = head (0x7fffffff);
              return q_keys (e).bytes;
          }() },
        { "negative property count",
          [&]
          {
              auto e = head (-3);
              return q_keys (e).bytes;
          }() },
        { "oversized integer", q_keys (head (3).raw ({ 0x05, 1, 1, 1, 1, 1 })).bytes },
        { "a key missing", head (3)
                               .text ("Q_NOTES")
                               .string_var ("n")
                               .text ("Q_AUTHOR")
                               .string_var ("a")
                               .text ("x")
                               .string_var ("y")
                               .bytes },
        { "empty name before the last key", head (3)
                                                .text ("Q_TAGS")
                                                .string_var ("t")
                                                .text ("Q_NOTES")
                                                .string_var ("n")
                                                .raw ({ 0 })
                                                .text ("Q_AUTHOR")
                                                .string_var ("a")
                                                .bytes },
    };

    for (const auto& c : cases)
    {
        // Declared inside the loop so that no case starts with values left by the one before.
        juce::String author, notes;
        juce::StringArray tags;
        // quick_read works on plain memory, so it is checked alone first; the same bytes then go
        // through a file to show that the fallback refuses them too.
        EXPECT_FALSE (ThePresets::quick_read (c.bytes.data(), c.bytes.size(), author, notes, tags)) << c.what;

        const auto file = write_bytes (user_root().getChildFile ("bad.gravok"), c.bytes);
        const test::LogCapture log;
        EXPECT_FALSE (ThePresets::extract_preset_info (file).is_valid()) << c.what;
        // The tree reader names what it refused; the library's own line follows.
        EXPECT_EQ (log.texts()[log.texts().size() - 1], "File has invalid format: " + file.getFullPathName())
            << c.what << ": " << log.texts().joinIntoString (" / ");
    }
}

TEST_F (ThePresetsTest, QuickReadKeepsTheLastOfRepeatedKeysAndStopsAtAnEmptyName)
{
    // Four counted properties: the keys, a repeat, then an empty name ends the list early
    // (the garbage after it is never looked at).
    Enc e;
    // The head declares six properties, but only the three keys and one repeat come before the
    // zero byte. The read must therefore succeed by stopping at the empty name, not by reaching
    // the count.
    const auto bytes =
        q_keys (e.text ("Kelb_Plugin").count (6)).text ("Q_AUTHOR").string_var ("Second").raw ({ 0, 0xff, 0xff }).bytes;

    juce::String author, notes;
    juce::StringArray tags;
    ASSERT_TRUE (ThePresets::quick_read (bytes.data(), bytes.size(), author, notes, tags));
    // The repeat replaces the earlier "a". The text comes back as stored; the upper case seen in
    // info.author() is applied after quick_read.
    EXPECT_EQ (author, "Second");
    EXPECT_EQ (notes, "n");
    EXPECT_EQ (tags, juce::StringArray ("PAD"));
}

// A header longer than the first read of a file is still read quickly from the whole file.
TEST_F (ThePresetsTest, QuickReadOfAHeaderBeyondTheFirstBlock)
{
    juce::ValueTree root (TheVST::_preset_format_id);
    // These 307,200 bytes come before the keys, pushing all three past the first block.
    root.setProperty ("sample", juce::var (juce::MemoryBlock (300 * 1024, true)), nullptr);
    root.setProperty (ID::Q_TAGS, strings ({ "BASS" }), nullptr);
    // A key with an empty value still counts as present.
    root.setProperty (ID::Q_NOTES, "", nullptr);
    root.setProperty (ID::Q_AUTHOR, "bob", nullptr);
    // Without PARTS a full read would reject the file, so a valid result can only come from the
    // quick read.
    const auto file = write_tree (factory_root().getChildFile ("Big.gravok"), root); // no PARTS

    const test::LogCapture log;
    const auto info = ThePresets::extract_preset_info (file);
    ASSERT_TRUE (info.is_valid());
    EXPECT_EQ (info.author(), "BOB");
    EXPECT_EQ (info.pack(), "FACTORY");
    EXPECT_EQ (info.subfolder(), "<NO SUBDIRS>");
    EXPECT_TRUE (log.texts().isEmpty());
}

// Under the packs root the first folder names the pack and the next one the subfolder; a file
// lying directly in a root takes the root's own name as its pack. The universal path starts with
// the root's name and joins the remaining parts with colons.
TEST_F (ThePresetsTest, RecordLocationFollowsTheRootsWithExactCase)
{
    juce::ValueTree root (TheVST::_preset_format_id,
                          { { ID::Q_TAGS, strings ({}) }, { ID::Q_NOTES, "" }, { ID::Q_AUTHOR, "x" } });

    const struct
    {
        juce::File file;
        const char* pack;
        const char* subfolder;
        juce::String universal;
    } cases[] {
        { user_root().getChildFile ("Lead.gravok"), "USER", "<NO SUBDIRS>", "USER:Lead.gravok" },
        { packs_root().getChildFile ("Bright Keys/Pads/Soft.gravok"), "BRIGHT KEYS", "PADS",
          "PACKS:Bright Keys:Pads:Soft.gravok" },
        { packs_root().getChildFile ("Loose.gravok"), "PACKS", "<NO SUBDIRS>", "PACKS:Loose.gravok" },
        // Paths compare as the file system does: exact case on Linux, so this lies under no root.
        { user_root().getParentDirectory().getChildFile ("user presets/Odd.gravok"), "", "<NO SUBDIRS>", {} },
    };

    for (const auto& c : cases)
    {
        write_tree (c.file, root);
        const auto info = ThePresets::extract_preset_info (c.file);
        ASSERT_TRUE (info.is_valid()) << c.file.getFullPathName();
        EXPECT_EQ (info.pack(), c.pack) << c.file.getFullPathName();
        EXPECT_EQ (info.subfolder(), c.subfolder) << c.file.getFullPathName();
        // A file under no root has no portable form, so its full path is expected instead.
        EXPECT_EQ (info.universal_path(), c.universal.isEmpty() ? c.file.getFullPathName() : c.universal);
    }
}

// Unlike malformed content, a path that is no regular file is not reported: the result is the
// empty record and the log stays empty.
TEST_F (ThePresetsTest, NothingToReadGivesTheEmptyRecordSilently)
{
    const auto folder = user_root().getChildFile ("folder.gravok");
    folder.createDirectory();
    const auto fifo = user_root().getChildFile ("pipe.gravok");
    // Opening a pipe for reading blocks until a writer appears, so the file's kind must be checked
    // before it is opened, or this test would hang.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const test::LogCapture log;
    for (const auto& file : { juce::File(), user_root().getChildFile ("missing.gravok"), folder, fifo })
    {
        const auto info = ThePresets::extract_preset_info (file);
        EXPECT_TRUE (info.has_record());
        EXPECT_FALSE (info.is_valid());
        EXPECT_TRUE (info.name().isEmpty() && info.tags().isEmpty() && info.universal_path().isEmpty());
    }
    EXPECT_TRUE (log.texts().isEmpty());
}

// The order is part of the contract checked here: user, factory, packs.
TEST_F (ThePresetsTest, RootsInOrder)
{
    const auto roots = ThePresets::main_preset_locations();
    ASSERT_EQ (roots.size(), 3);
    EXPECT_EQ (roots[0].name, "USER");
    EXPECT_EQ (roots[0].folder, user_root());
    EXPECT_EQ (roots[1].name, "FACTORY");
    EXPECT_EQ (roots[1].folder, factory_root());
    EXPECT_EQ (roots[2].name, "PACKS");
    EXPECT_EQ (roots[2].folder, packs_root());

    // The getters behind it made the user and packs folders, not "FACTORY".
    EXPECT_TRUE (user_root().isDirectory());
    EXPECT_TRUE (packs_root().isDirectory());
    EXPECT_FALSE (factory_root().exists());
}

// The one-byte contents show that only the path and the kind of file count: it must exist, be a
// regular file and end in ".gravok" in exactly that case.
TEST_F (ThePresetsTest, PresetFileTest)
{
    const auto folder = user_root();
    const auto preset = write_bytes (folder.getChildFile ("a.gravok"), Bytes { 1 });
    write_bytes (folder.getChildFile ("b.GRAVOK"), Bytes { 1 });
    write_bytes (folder.getChildFile ("c.gravok.bak"), Bytes { 1 });
    folder.getChildFile ("d.gravok").createDirectory();

    const struct
    {
        const char* name;
        bool expected;
    } files[] { { "a.gravok", true },
                { "b.GRAVOK", false },
                { "c.gravok.bak", false },
                { "d.gravok", false },
                { "e.gravok", false } };

    for (const auto& f : files)
        EXPECT_EQ (ThePresets::is_preset_file (folder.getChildFile (f.name)), f.expected) << f.name;
    EXPECT_FALSE (ThePresets::is_preset_file (juce::File()));

    const auto other = folder.getChildFile ("b.GRAVOK").getFullPathName();
    // For a list the first entry decides: the same two paths give true or false depending on their
    // order, and an empty list gives false.
    EXPECT_TRUE (ThePresets::is_preset_file (juce::StringArray { preset.getFullPathName(), other }));
    EXPECT_FALSE (ThePresets::is_preset_file (juce::StringArray { other, preset.getFullPathName() }));
    EXPECT_FALSE (ThePresets::is_preset_file (juce::StringArray()));
    // A bare name is refused although a file called that exists in the user folder.
    EXPECT_FALSE (ThePresets::is_preset_file (juce::StringArray ("a.gravok")));
}

// The second argument extends the search to subfolders. Top itself holds only c.txt, so it answers
// true with the flag and false without it, while One has a preset of its own and needs no flag. A
// missing folder gives false.
TEST_F (ThePresetsTest, ContainsPresetsLooksOneLevelDeep)
{
    const auto top = user_root().getChildFile ("Top");
    write_bytes (top.getChildFile ("One/a.gravok"), Bytes { 1 });
    write_bytes (top.getChildFile ("Two/Deeper/b.gravok"), Bytes { 1 });
    write_bytes (top.getChildFile ("c.txt"), Bytes { 1 });

    EXPECT_TRUE (ThePresets::contains_presets (top, true));
    EXPECT_FALSE (ThePresets::contains_presets (top, false));
    EXPECT_TRUE (ThePresets::contains_presets (top.getChildFile ("One"), false));
    EXPECT_FALSE (ThePresets::contains_presets (top.getChildFile ("Two"), false));
    EXPECT_FALSE (ThePresets::contains_presets (top.getChildFile ("Missing"), true));
}

TEST_F (ThePresetsTest, PackDirsForTheMenus)
{
    // Created out of order, so the expected order has to come from sorting by name.
    for (const auto* name : { "b pack", "A pack", "c pack" })
        packs_root().getChildFile (name).createDirectory();

    const juce::Array<juce::File> packs { packs_root().getChildFile ("A pack"), packs_root().getChildFile ("b pack"),
                                          packs_root().getChildFile ("c pack") };

    // Array copies its elements, so these insertions leave packs unchanged for the second half.
    // With true the factory folder comes after the packs.
    auto expected = packs;
    expected.insert (0, user_root());
    expected.add (factory_root());
    EXPECT_EQ (ThePresets::get_all_pack_dirs (true), expected);

    expected = packs;
    // Both go in at index 0, so the later one ends up first: user, factory, then the packs.
    expected.insert (0, factory_root());
    expected.insert (0, user_root());
    EXPECT_EQ (ThePresets::get_all_pack_dirs (false), expected);
}

TEST_F (ThePresetsTest, RemoveLeadingTwoDigits)
{
    // The prefix goes only when two characters, each a digit or an underscore, are followed by a
    // space: "01 BASS" loses three characters, "123" has no space and stays whole, and "A1" and
    // "1A" each have one character that does not qualify.
    const std::pair<const char*, const char*> cases[] {
        { "01 BASS", "BASS" },    { "__ X", "X" },          { "123", "123" },
        { "A1 BASS", "A1 BASS" }, { "1A BASS", "1A BASS" }, { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (ThePresets::remove_leading_two_digits (in), out) << in;
}

} // namespace
} // namespace tlvn
