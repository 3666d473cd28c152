#include "presets/all_presets.h"
#include "presets/preset_fixtures.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <set>

namespace tlvn
{
namespace all_presets_test
{

using test::factory_root;
using test::packs_root;
using test::user_root;
using test::write_preset;

class AllPresetsTest : public test::FreshProductFolders
{
protected:
    void connect_counter (AllPresets& library)
    {
        library.changed.connect (&receiver, [this] { ++emissions; });
    }

    juce::StringArray names (const AllPresets& library) const
    {
        juce::StringArray list;
        for (const auto& info : library.get_presets())
            list.add (info.name());
        return list;
    }

    // Runs the message loop until the emission a burst of calls leads to is out.
    static void settle (AllPresets& library)
    {
        ASSERT_TRUE (test::run_message_loop_until ([&] { return library.is_settled(); }));
    }

    Atom<bool> stop { false };
    Receiver receiver;
    int emissions = 0;
};

TEST_F (AllPresetsTest, NoFilesGiveAnEmptyList)
{
    AllPresets library (&stop);
    EXPECT_TRUE (library.get_presets().isEmpty());

    ASSERT_EQ (library.get_folders().size(), 3);
    EXPECT_EQ (library.get_folders()[0].name, "USER");
    EXPECT_EQ (library.get_folders()[1].name, "FACTORY");
    EXPECT_EQ (library.get_folders()[2].name, "PACKS");
    stop = true;
}

TEST_F (AllPresetsTest, FirstScanListsReadablePresetsRootByRoot)
{
    write_preset (packs_root().getChildFile ("Pack/Sub/D.gravok"));
    write_preset (factory_root().getChildFile ("C.gravok"));
    write_preset (user_root().getChildFile ("Sub/B.gravok"));
    write_preset (user_root().getChildFile ("A.gravok"));
    // Two names that differ only in case are two files on Linux, and two entries.
    write_preset (user_root().getChildFile ("Twin.gravok"), "lower");
    write_preset (user_root().getChildFile ("TWIN.gravok"), "upper");

    // Never listed: other suffixes, hidden files, unreadable files.
    write_preset (user_root().getChildFile ("E.GRAVOK"));
    write_preset (user_root().getChildFile ("F.gravok.bak"));
    write_preset (user_root().getChildFile (".Hidden.gravok"));
    test::write_bytes (user_root().getChildFile ("Bad.gravok"), std::vector<uint8_t> { 1, 2, 3 });

    AllPresets library (&stop);
    const auto list = names (library);
    ASSERT_EQ (list.size(), 6) << list.joinIntoString (", ");

    // Root order; within a root the order the folder delivers.
    const std::set<juce::String> user { list[0], list[1], list[2], list[3] };
    EXPECT_EQ (user, (std::set<juce::String> { "A", "B", "TWIN" })) << list.joinIntoString (", ");
    EXPECT_EQ (list[4], "C");
    EXPECT_EQ (list[5], "D");

    std::set<juce::String> twins;
    for (const auto& info : library.get_presets())
        if (info.name() == "TWIN")
            twins.insert (info.author());
    EXPECT_EQ (twins, (std::set<juce::String> { "LOWER", "UPPER" }));
    stop = true;
}

// The handlers called directly: each takes effect at once, and one emission follows each burst.
TEST_F (AllPresetsTest, ReportsKeepTheListCurrent)
{
    const auto a = write_preset (user_root().getChildFile ("A.gravok"));
    const auto b = write_preset (user_root().getChildFile ("B.gravok"));
    stop = true; // the reports below come from the test alone: the observer ends after its first pass
    AllPresets library (&stop);
    test::run_message_loop_for (100); // the first pass, over unchanged files
    connect_counter (library);
    ASSERT_EQ (library.get_presets().size(), 2);

    // A copied-in preset is appended; other suffixes are never listed.
    library.handle_file_added (write_preset (user_root().getChildFile ("Sub/C.gravok")));
    library.handle_file_added (write_preset (user_root().getChildFile ("Sub/C.GRAVOK")));
    EXPECT_EQ (names (library).size(), 3);
    EXPECT_EQ (names (library)[2], "C");
    EXPECT_EQ (emissions, 0);
    settle (library);
    EXPECT_EQ (emissions, 1);

    // A rename is an addition and a removal: the entry moves to the end.
    const auto renamed = user_root().getChildFile ("Z.gravok");
    ASSERT_TRUE (a.moveFileTo (renamed));
    library.handle_file_added (renamed);
    library.handle_file_removed (a);
    EXPECT_EQ (names (library).indexOf ("A"), -1);
    EXPECT_EQ (names (library)[2], "Z");
    EXPECT_EQ (library.get_presets().size(), 3);
    settle (library);
    EXPECT_EQ (emissions, 2);

    // A changed preset is replaced in place; overwritten with garbage it keeps its old record.
    const int index_of_b = names (library).indexOf ("B");
    write_preset (b, "New author");
    library.handle_file_changed (b);
    EXPECT_EQ (library.get_presets()[index_of_b].author(), "NEW AUTHOR");
    settle (library);
    EXPECT_EQ (emissions, 3);

    test::write_bytes (b, std::vector<uint8_t> { 0xff });
    library.handle_file_changed (b);
    settle (library);
    EXPECT_EQ (emissions, 3);
    EXPECT_EQ (library.get_presets()[index_of_b].author(), "NEW AUTHOR");

    // A file unreadable so far is not listed but counted among the unreadable ones, for the
    // browse page to report; it appears once it is repaired.
    EXPECT_TRUE (library.get_unreadable().isEmpty()) << "a listed file that turned unreadable stays listed";
    const auto broken = test::write_bytes (user_root().getChildFile ("Late.gravok"), std::vector<uint8_t> { 0 });
    library.handle_file_changed (broken);
    settle (library);
    EXPECT_EQ (emissions, 4);
    EXPECT_EQ (library.get_unreadable(), juce::Array<juce::File> { broken });
    write_preset (broken);
    library.handle_file_changed (broken);
    settle (library);
    EXPECT_EQ (emissions, 5);
    EXPECT_EQ (names (library).getReference (library.get_presets().size() - 1), "LATE");
    EXPECT_TRUE (library.get_unreadable().isEmpty());

    // Reports of unknown files change nothing; a second report of a listed file replaces it.
    library.handle_file_removed (user_root().getChildFile ("Nothing.gravok"));
    library.handle_file_changed (user_root().getChildFile ("Nothing.gravok"));
    settle (library);
    EXPECT_EQ (emissions, 5);
    const int size = library.get_presets().size();
    library.handle_file_added (renamed);
    EXPECT_EQ (library.get_presets().size(), size);
    settle (library);
    EXPECT_EQ (emissions, 6);
}

// Through the observer itself: its reports arrive on the message loop.
TEST_F (AllPresetsTest, FollowsTheFoldersLive)
{
    write_preset (user_root().getChildFile ("Folder/X.gravok"));
    write_preset (user_root().getChildFile ("Folder/Y.gravok"));
    write_preset (user_root().getChildFile ("Keep.gravok"));

    auto library = std::make_unique<AllPresets> (&stop);
    connect_counter (*library);
    ASSERT_EQ (library->get_presets().size(), 3);

    write_preset (user_root().getChildFile ("Sub/New.gravok"));
    write_preset (user_root().getChildFile ("Sub/Other.txt"));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return emissions == 1; }));
    EXPECT_EQ (library->get_presets().size(), 4);
    EXPECT_EQ (library->get_presets().getLast().name(), "NEW");

    // A name that differs from a listed one only in case is a file of its own.
    write_preset (user_root().getChildFile ("KEEP.gravok"), "twin");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return emissions == 2; }));
    EXPECT_EQ (library->get_presets().size(), 5);
    EXPECT_EQ (library->get_presets().getLast().author(), "TWIN");

    // Deleting a folder removes each of its presets, with one emission for the pass.
    ASSERT_TRUE (user_root().getChildFile ("Folder").deleteRecursively());
    ASSERT_TRUE (test::run_message_loop_until ([&] { return library->get_presets().size() == 3; }));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return emissions == 3; }));
    test::run_message_loop_for (50);
    EXPECT_EQ (emissions, 3);

    // Destroyed while its observer still runs: it stops at once and no report arrives later.
    write_preset (user_root().getChildFile ("Gone.gravok"));
    library.reset();
    test::run_message_loop_for (100);
    EXPECT_EQ (emissions, 3);
    stop = true;
}

} // namespace
} // namespace tlvn
