/*
 * Checks the text files that hold lists of preset paths, from single edits and raw parsing up to
 * the group that owns several lists. The tests point a PresetCollection at a file in the
 * collections folder, edit it, and compare the bytes on disk with what the object reports, because
 * the two can part when a write fails or the file is not readable. Later tests go through
 * PresetCollectionGroup, which removes a preset from its collections in one call and announces
 * files changed from outside. The fixture starts from deleted product folders, so a collection
 * file exists only once a test or an edit has written it.
 */
#include "presets/preset_collection.h"
#include "presets/preset_fixtures.h"
#include "presets/preset_info.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace preset_collection_test
{

using test::user_root;

class PresetCollectionTest : public test::FreshProductFolders
{
protected:
    // Must give the same path the group derives from a collection's name, since tests write files
    // here and expect the group to find them; the group test compares the two for "SET 3".
    juce::File collection_file (const juce::String& name) const
    {
        return TheVST::get_collections_dir().getChildFile (name + ".txt");
    }

    // Loads the data unparsed so that line ends can be compared exactly. A missing file also gives
    // an empty string, so existence needs its own check.
    juce::String bytes_of (const juce::File& file) const
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toString();
    }

    // Groups get the address of this flag. As a member of the fixture it outlives the groups,
    // which are locals of the test bodies.
    Atom<bool> stop { false };
};

TEST_F (PresetCollectionTest, FileHoldsOnePathPerLineWithCrLfBetween)
{
    PresetCollection faved ("FAVED", collection_file ("FAVED"));
    const auto a = user_root().getChildFile ("Keys/Warm pad.gravok");
    const auto b = test::packs_root().getChildFile ("Deep/Bass.gravok");
    const auto c = user_root().getChildFile ("Lead.gravok");

    faved.add (a, false);
    faved.add (a, false); // once only
    faved.add (b, false);
    faved.add (c, true);
    // CR LF stands between entries and not after the last one: a trailing line end would read back
    // as one more, empty entry. The second add of the same file leaves no second line.
    EXPECT_EQ (bytes_of (faved.get_file()), "USER:Keys:Warm pad.gravok\r\nPACKS:Deep:Bass.gravok\r\nUSER:Lead.gravok");
    EXPECT_TRUE (faved.is_in_collection (b));

    faved.remove (a, true);
    faved.remove (b, true);
    EXPECT_EQ (bytes_of (faved.get_file()), "USER:Lead.gravok");

    // The last member removed leaves an empty file.
    faved.remove (c, true);
    // File::getSize() gives 0 for a missing file too, so the size check below proves an empty file
    // only together with this one.
    EXPECT_TRUE (faved.get_file().existsAsFile());
    EXPECT_EQ (faved.get_file().getSize(), 0);
    EXPECT_FALSE (faved.is_in_collection (c));
    EXPECT_TRUE (faved.get_entries().isEmpty());
}

TEST_F (PresetCollectionTest, ReadsEveryLineEndAndKeepsBlankEntries)
{
    // Each break ends an entry, so "A, LF, B, LF" gives three entries with an empty last one,
    // while empty input gives none. In the malformed row the stray byte and the 0 byte each become
    // U+FFFD; in the cut row the two bytes left of the sequence give one U+FFFD each. The expected
    // literal is split before "b" because the compiler would otherwise take that letter as part of
    // the hex escape.
    const struct
    {
        const char* what;
        // A std::string rather than a C string, because one row holds a 0 byte in the middle and
        // parse() is given the length.
        std::string bytes;
        juce::StringArray entries;
    } cases[] {
        { "empty", "", {} },
        { "LF with a trailing line feed", "USER:A.gravok\nUSER:B.gravok\n", { "USER:A.gravok", "USER:B.gravok", "" } },
        { "lone CR and a blank line", "USER:A.gravok\r\rUSER:B.gravok", { "USER:A.gravok", "", "USER:B.gravok" } },
        { "CR LF", "USER:A.gravok\r\nUSER:B.gravok", { "USER:A.gravok", "USER:B.gravok" } },
        { "blanks are kept", " x \n", { " x ", "" } },
        { "malformed UTF-8 and a 0 byte",
          std::string ("a\xff") + std::string (1, '\0') + "b\xc3\xa4",
          { juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd\xef\xbf\xbd"
                                                  "b\xc3\xa4")) } },
        { "a sequence cut at the end",
          "ok\n\xe2\x99",
          { "ok", juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xef\xbf\xbd")) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetCollection::parse (c.bytes.data(), c.bytes.size()), c.entries) << c.what;

    // Membership works through a hand-written file.
    PresetCollection set ("SET 1", collection_file ("SET 1"));
    ASSERT_TRUE (set.get_file().replaceWithText ("USER:A.gravok\nUSER:b.gravok\n"));
    EXPECT_TRUE (set.is_in_collection (user_root().getChildFile ("b.gravok")));
    EXPECT_FALSE (set.is_in_collection (user_root().getChildFile ("C.gravok")));
    // Two paths and the empty entry after the final line end.
    EXPECT_EQ (set.get_entries().size(), 3);
}

// A default juce::File stands for the patch that has no file yet. It has no path to write, so
// membership is held beside the entries and would not survive a new object reading the same file.
TEST_F (PresetCollectionTest, TheUnsavedPatchIsAFlagInMemory)
{
    PresetCollection faved ("FAVED", collection_file ("FAVED"));
    faved.add (juce::File(), true);

    EXPECT_TRUE (faved.has_unsaved_member());
    EXPECT_TRUE (faved.is_in_collection (juce::File()));
    // Nothing reaches the file although the add was made with true, as for the saved edits
    // elsewhere.
    EXPECT_EQ (faved.get_file().getSize(), 0);

    faved.remove (juce::File(), false);
    EXPECT_FALSE (faved.is_in_collection (juce::File()));
}

TEST_F (PresetCollectionTest, BadFilesReadAsNoMembersAndFailedWritesAreLogged)
{
    PresetCollection faved ("FAVED", collection_file ("FAVED"));
    // The file does not exist yet; that counts as a collection without members.
    EXPECT_FALSE (faved.is_in_collection (user_root().getChildFile ("A.gravok")));

    // Stays open over both halves of the test, so the count of static errors further down covers
    // the oversized read as well.
    const test::LogCapture log;
    // One byte over the limit, zero-filled, to hit the boundary itself.
    juce::MemoryBlock big (size_t (PresetCollection::max_file_bytes) + 1, true);
    ASSERT_TRUE (faved.get_file().replaceWithData (big.getData(), big.getSize()));
    // An explicit reload, since the membership question above came before the big file was there.
    EXPECT_TRUE (faved.reload().isEmpty());
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Collection file unreadable or too large: "
                                                             + faved.get_file().getFullPathName()));

    // A folder where the file belongs: the write fails, is logged, and the folder stays.
    PresetCollection set ("SET 2", collection_file ("SET 2"));
    ASSERT_TRUE (set.get_file().createDirectory());
    set.add (user_root().getChildFile ("A.gravok"), true);
    EXPECT_TRUE (set.get_file().isDirectory());
    // The failed write does not undo the edit: the entry stays in memory while the disk has no
    // such file.
    EXPECT_EQ (set.get_entries(), juce::StringArray ("USER:A.gravok"));
    // One error from two problems: the oversized read above shows up among the log texts but not
    // as a static error, the failed write does.
    EXPECT_EQ (log.static_errors().size(), 1);
    EXPECT_TRUE (log.static_errors()[0].contains (set.get_file().getFullPathName()));
}

TEST_F (PresetCollectionTest, AnEditOfACollectionNeverReadKeepsItsMembersOnDisk)
{
    const auto a = user_root().getChildFile ("A.gravok");
    const auto b = user_root().getChildFile ("B.gravok");
    const auto c = user_root().getChildFile ("C.gravok");
    ASSERT_TRUE (collection_file ("FAVED").replaceWithText ("USER:A.gravok\r\nUSER:B.gravok"));

    // Another instance's favourites, edited here before this instance ever read them.
    PresetCollection faved ("FAVED", collection_file ("FAVED"));
    // The first access is an edit. It has to read the file before writing, or the result would be
    // C alone and A and B would be lost.
    faved.add (c, true);
    EXPECT_EQ (bytes_of (faved.get_file()), "USER:A.gravok\r\nUSER:B.gravok\r\nUSER:C.gravok");

    // Deleting a preset takes it out of every collection of a new group, and only it.
    PresetCollectionGroup group (&stop);
    group.add_collection ("FAVED");
    group.remove_preset (a);
    // The group was given only the name, so the check goes through the shared file and not through
    // the list that `faved` holds in memory.
    EXPECT_EQ (bytes_of (faved.get_file()), "USER:B.gravok\r\nUSER:C.gravok");

    // A file too large to read is never replaced by an edit.
    const test::LogCapture log;
    juce::MemoryBlock big (size_t (PresetCollection::max_file_bytes) + 1, true);
    ASSERT_TRUE (collection_file ("SET 1").replaceWithData (big.getData(), big.getSize()));
    PresetCollection set ("SET 1", collection_file ("SET 1"));
    set.add (c, true);
    // An unchanged size shows that the edit was not written. Reading such a file gives no members,
    // so writing the list back would leave just C in it.
    EXPECT_EQ (set.get_file().getSize(), juce::int64 (big.getSize()));
    ASSERT_EQ (log.static_errors().size(), 1);
    EXPECT_TRUE (log.static_errors()[0].contains (set.get_file().getFullPathName()));
}

TEST_F (PresetCollectionTest, GroupHoldsTheProductsCollections)
{
    PresetCollectionGroup group (&stop);
    // Set before the collections are added: the flag keeps neither their creation nor the edits
    // below from working.
    stop = true;
    group.add_product_collections();
    group.add_collection ("FAVED");

    juce::StringArray names;
    for (const auto& collection : group.get_collections())
        names.add (collection->get_name());
    // FAVED is listed once although it is also added by name after the product's own collections.
    EXPECT_EQ (names, juce::StringArray ({ "FAVED", "SET 1", "SET 2", "SET 3", "SET 4" }));
    EXPECT_EQ (group.get_collection ("SET 3")->get_file(), collection_file ("SET 3"));
    // Names are compared with their case.
    EXPECT_EQ (group.get_collection ("set 3"), nullptr);

    const auto a = user_root().getChildFile ("A.gravok");
    group.get_collection ("FAVED")->add (a, true);
    group.get_collection ("SET 4")->add (a, true);
    // Takes no save argument; both files are expected to be empty straight after the call.
    group.remove_preset (a);
    EXPECT_EQ (collection_file ("FAVED").getSize(), 0);
    EXPECT_EQ (collection_file ("SET 4").getSize(), 0);
}

// Collections written before paths kept the names on disk still name their presets: an entry
// that stands for one file is read as that file's and written back in the current form; one
// that several files share names none of them.
TEST_F (PresetCollectionTest, EntriesOfTheEarlierFormStillNameTheirFile)
{
    // The presets must exist on disk, because an earlier entry is matched against the files that
    // are there.
    const auto lead = test::write_preset (user_root().getChildFile ("Keys/Warm pad.gravok"));
    const auto bass = test::write_preset (test::packs_root().getChildFile ("Deep/Bass.gravok"));
    const auto loose = test::write_preset (test::packs_root().getChildFile ("Loose.gravok"));
    const auto deep =
        test::write_preset (user_root().getChildFile ("x:y/Far/" + juce::String::repeatedString ("n", 45) + ".gravok"));
    const auto pad = test::write_preset (user_root().getChildFile ("pad.gravok"));
    test::write_preset (user_root().getChildFile ("PAD?.gravok"));
    const auto current = test::write_preset (user_root().getChildFile ("Now.gravok"));

    // The earlier form wrote the name in upper case, cut it to 40 characters, dropped characters
    // such as "?" and left a colon in a folder name bare. So "pad.gravok" and "PAD?.gravok" both
    // became "USER:PAD.gravok", and the 45 letters of the deep preset became 40. A preset directly
    // in the packs folder had PACKS twice.
    const juce::StringArray stored {
        "USER:Keys:WARM PAD.gravok",                                          // one file: updated
        "PACKS:Deep:BASS.gravok",                                             // one file: updated
        "PACKS:PACKS:LOOSE.gravok",                                           // one file: updated
        "USER:x:y:Far:" + juce::String::repeatedString ("N", 40) + ".gravok", // cut name: updated
        "USER:PAD.gravok",                                                    // two files: kept
        "USER:Now.gravok",                                                    // current form: kept
        "USER:GONE.gravok",                                                   // no file: kept
        "",
        "/elsewhere/Lone.gravok",
    };
    ASSERT_TRUE (collection_file ("SET 1").replaceWithText (PresetCollection::to_text (stored)));

    PresetCollection set ("SET 1", collection_file ("SET 1"));
    // Updated entries keep their position. The deep one, for instance, becomes "USER:x%3Ay:Far:"
    // with all 45 letters, its colon now escaped.
    const juce::StringArray expected {
        PresetLocation::as_universal_path (lead),
        PresetLocation::as_universal_path (bass),
        PresetLocation::as_universal_path (loose),
        PresetLocation::as_universal_path (deep),
        "USER:PAD.gravok",
        "USER:Now.gravok",
        "USER:GONE.gravok",
        "",
        "/elsewhere/Lone.gravok",
    };
    EXPECT_EQ (set.reload(), expected);
    // No edit lies between the reload and this check, so reading alone brings the file up to date.
    EXPECT_EQ (bytes_of (set.get_file()), PresetCollection::to_text (expected));

    EXPECT_TRUE (set.is_in_collection (lead));
    EXPECT_TRUE (set.is_in_collection (deep));
    EXPECT_TRUE (set.is_in_collection (current));
    EXPECT_FALSE (set.is_in_collection (pad));

    // Removing one of the files that shared a path leaves the other's membership alone.
    set.add (pad, true);
    // The add stores pad's own path, "USER:pad.gravok", beside the ambiguous "USER:PAD.gravok",
    // which still counts for neither file.
    EXPECT_TRUE (set.is_in_collection (pad));
    EXPECT_FALSE (set.is_in_collection (user_root().getChildFile ("PAD?.gravok")));
    set.remove (pad, true);
    EXPECT_FALSE (set.is_in_collection (pad));
}

// Through the group's own observer: an edit made outside the program is read and announced.
TEST_F (PresetCollectionTest, AnExternalEditIsReported)
{
    // Written before the group exists, so that the group has an older state of the file to compare
    // with.
    ASSERT_TRUE (collection_file ("SET 2").replaceWithText ("USER:OLD.gravok"));
    PresetCollectionGroup group (&stop);
    group.add_product_collections();

    Receiver receiver;
    // The callback fills this list by reference, so it has to live as long as announcements can
    // arrive.
    juce::StringArray reported;
    group.collection_changed.connect (&receiver, [&] (juce::String name) { reported.add (name); });

    // A changed file that is no collection's is not announced.
    group.handle_file_changed (TheVST::get_collections_dir().getChildFile ("other.txt"));
    EXPECT_TRUE (reported.isEmpty());

    // Written with a later modification time than the one recorded.
    ASSERT_TRUE (collection_file ("SET 2").replaceWithText ("USER:NEW.gravok"));
    // Two writes in quick succession can carry the same time on a file system with coarse time
    // stamps; five seconds ahead makes the change visible.
    collection_file ("SET 2").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));

    // The announcement comes through the message loop, so the test has to run that loop instead of
    // just waiting.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! reported.isEmpty(); }));
    EXPECT_EQ (reported, juce::StringArray ("SET 2"));
    // The new entries are already in place once the name has been announced.
    EXPECT_EQ (group.get_collection ("SET 2")->get_entries(), juce::StringArray ("USER:NEW.gravok"));
    stop = true;
}

} // namespace
} // namespace tlvn
