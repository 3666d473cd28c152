#include "presets/preset_browser.h"
#include "presets/preset_fixtures.h"
#include "support/message_slices.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace preset_browser_test
{

using test::factory_root;
using test::packs_root;
using test::user_root;
using test::write_preset;

class PresetBrowserTest : public test::FreshProductFolders
{
protected:
    // A small library: user presets in and out of sub-folders, factory presets and one pack.
    void write_library()
    {
        write_preset (user_root().getChildFile ("Pads/A10.gravok"), "ann", { "PAD", "TENDER" }, "Slow");
        write_preset (user_root().getChildFile ("Pads/A2.gravok"), "ann", { "PAD", "EERIE" });
        write_preset (user_root().getChildFile ("Keys/Bell.gravok"), "bo", { "KEYS", "BRIGHT" }, "a pad-like bell");
        write_preset (user_root().getChildFile ("Loose.gravok"), "", { "LEAD" });
        write_preset (factory_root().getChildFile ("Basses/Sub.gravok"), "cy", { "BASS", "DARK" });
        write_preset (factory_root().getChildFile ("Init.gravok"), "cy", {});
        write_preset (packs_root().getChildFile ("Bright Keys/Pads/Glass.gravok"), "di",
                      { "PAD", "EPIC", "Spadework" });
    }

    std::unique_ptr<PresetBrowser> make_browser (bool configure = true)
    {
        stop = true; // reports come from the tests alone: the observers end after their first pass
        group = std::make_shared<PresetCollectionGroup> (&stop);
        group->add_product_collections();
        auto browser = std::make_unique<PresetBrowser> (group->get_collection ("FAVED"), group, &stop, 4);
        browser->changed.connect (&receiver, [this] { ++emissions; });
        if (configure)
            browser->configure_for_product (*TagGroups::create_product_groups());
        test::run_message_loop_for (100); // the first passes, over unchanged files
        return browser;
    }

    static juce::StringArray names (const juce::Array<PresetInfo>& list)
    {
        juce::StringArray out;
        for (const auto& p : list)
            out.add (p.name());
        return out;
    }

    struct Fields
    {
        bool name, notes, author, tags;
    };

    // The names shown after searching the text in the fields.
    static juce::StringArray search (PresetBrowser& browser, Fields fields, const juce::String& text)
    {
        browser.text_search.in_name = fields.name;
        browser.text_search.in_notes = fields.notes;
        browser.text_search.in_author = fields.author;
        browser.text_search.in_tags = fields.tags;
        browser.text_search.text = text;
        browser.update_filtered();
        return names (browser.get_shown());
    }

    static juce::StringArray slot_names (const PresetBrowser& browser)
    {
        juce::StringArray out;
        for (const int index : browser.get_slots())
            out.add (index < 0 ? "-" : browser.get_filters()[index]->get_name());
        return out;
    }

    Atom<bool> stop { false };
    std::shared_ptr<PresetCollectionGroup> group;
    Receiver receiver;
    int emissions = 0;
};

TEST_F (PresetBrowserTest, AnEmptyLibraryStillAnnouncesEveryRefilter)
{
    auto browser = make_browser (false);
    EXPECT_EQ (browser->get_slots(), juce::Array<int> ({ -1, -1, -1, -1 }));

    browser->update_filtered();
    EXPECT_EQ (emissions, 1);
    EXPECT_TRUE (browser->get_shown().isEmpty());

    browser->collection_filter.toggle (0);
    browser->update_filtered();
    EXPECT_EQ (emissions, 2);
    EXPECT_TRUE (browser->get_shown().isEmpty());
}

TEST_F (PresetBrowserTest, TheProductsConfigurationShowsUserAndFactoryPresetsSorted)
{
    write_library();
    auto browser = make_browser();

    EXPECT_EQ (slot_names (*browser), juce::StringArray ({ "PACK", "SUBDIR", "TYPE", "TONE" }));
    EXPECT_EQ (browser->get_free_filter_names(),
               juce::StringArray ({ "CHARACTER", "TIMBRE", "MOOD", "MOTION", "SHAPE", "AUTHOR" }));
    EXPECT_EQ (browser->get_filter ("PACK")->selection, juce::StringArray ({ "USER", "FACTORY" }));

    // By sub-folder, "<NO SUBDIRS>" first, then by name with numbers as numbers; no pack preset.
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ({ "INIT", "LOOSE", "SUB", "BELL", "A2", "A10" }));

    // The columns right of the pack column see only what it lets through.
    EXPECT_EQ (browser->get_filter ("SUBDIR")->get_options(),
               juce::StringArray ({ "<NO SUBDIRS>", "BASSES", "KEYS", "PADS" }));
    EXPECT_EQ (browser->get_filter ("PACK")->get_options(), juce::StringArray ({ "USER", "FACTORY", "BRIGHT KEYS" }));
}

TEST_F (PresetBrowserTest, ColumnsNarrowLeftToRight)
{
    write_library();
    auto browser = make_browser();

    browser->get_filter ("PACK")->selection = { "FACTORY" };
    browser->update_filtered();
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ({ "INIT", "SUB" }));
    EXPECT_EQ (browser->get_filter ("SUBDIR")->get_options(), juce::StringArray ({ "<NO SUBDIRS>", "BASSES" }));
    EXPECT_EQ (browser->get_filter ("TONE")->get_options(), juce::StringArray ("DARK"));

    browser->get_filter ("TONE")->selection = { "DARK" };
    browser->update_filtered();
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ("SUB"));

    // The last preset of a selected value gone: the column passes everything.
    browser->get_filter ("TONE")->selection = { "WARM" };
    browser->update_filtered();
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ({ "INIT", "SUB" }));
}

TEST_F (PresetBrowserTest, AnInstalledPackShowsOnceSelected)
{
    write_library();
    auto browser = make_browser();
    const auto glass = packs_root().getChildFile ("Bright Keys/Pads/Glass.gravok");
    EXPECT_FALSE (names (browser->get_shown()).contains ("GLASS"));

    browser->ensure_pack_is_selected (glass, true, false);
    EXPECT_EQ (browser->get_filter ("PACK")->selection, juce::StringArray ({ "USER", "FACTORY", "BRIGHT KEYS" }));
    EXPECT_EQ (browser->get_filter ("SUBDIR")->selection, juce::StringArray ("PADS"));
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ({ "A2", "A10", "GLASS" }));

    // A pack the column does not offer selects the packs root; clearing comes first.
    browser->ensure_pack_is_selected (packs_root().getChildFile ("Not Installed/x.gravok"), false, true);
    EXPECT_EQ (browser->get_filter ("PACK")->selection, juce::StringArray ("PACKS"));

    // A file under no root changes nothing, not even a refilter.
    const int before = emissions;
    browser->ensure_pack_is_selected (juce::File ("/elsewhere/x.gravok"), true, true);
    EXPECT_EQ (emissions, before);
    EXPECT_EQ (browser->get_filter ("PACK")->selection, juce::StringArray ("PACKS"));
}

TEST_F (PresetBrowserTest, TextSearch)
{
    write_library();
    auto browser = make_browser();
    browser->get_filter ("PACK")->selection.add ("BRIGHT KEYS");

    const struct
    {
        bool name, notes, author, tags;
        const char* text;
        juce::StringArray shown;
    } cases[] {
        { true, false, false, false, "", { "INIT", "LOOSE", "SUB", "BELL", "A2", "A10", "GLASS" } },
        { true, false, false, false, "a1", { "A10" } },
        { true, false, false, false, "pad", {} },
        { false, false, false, true, "pad", { "A2", "A10", "GLASS" } }, // "Spadework" contains it too
        { true, true, false, false, "PAD", { "BELL" } },
        { false, false, true, false, "Cy", { "INIT", "SUB" } },
        { false, false, false, false, "pad", { "INIT", "LOOSE", "SUB", "BELL", "A2", "A10", "GLASS" } },
    };

    for (const auto& c : cases)
    {
        const auto shown = search (*browser, { c.name, c.notes, c.author, c.tags }, c.text);
        EXPECT_EQ (shown, c.shown) << c.text << " " << shown.joinIntoString (",");
    }
}

TEST_F (PresetBrowserTest, FavouritesOnlyAndMembersFirst)
{
    write_library();
    auto browser = make_browser();
    auto faved = group->get_collection ("FAVED");

    browser->collection_filter.toggle (0);
    browser->update_filtered();
    EXPECT_TRUE (browser->get_shown().isEmpty());

    faved->add (user_root().getChildFile ("Pads/A10.gravok"), true);
    faved->add (factory_root().getChildFile ("Init.gravok"), true);
    browser->update_filtered();
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ({ "INIT", "A10" }));

    // An index past the group counts as holding nothing; switched off again, everything shows.
    browser->collection_filter.toggle (17);
    browser->collection_filter.toggle (0);
    browser->update_filtered();
    EXPECT_TRUE (browser->get_shown().isEmpty());
    browser->collection_filter.toggle (17);
    browser->update_filtered();
    EXPECT_EQ (browser->get_shown().size(), 6);

    browser->sorter.members_first = true;
    browser->update_filtered();
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ({ "INIT", "A10", "LOOSE", "SUB", "BELL", "A2" }));

    // Sorting is off when every switch is: the library's own order.
    browser->sorter = PresetSorter { false, false, false, false, false, faved };
    browser->update_filtered();
    EXPECT_EQ (browser->get_shown().size(), 6);
}

TEST_F (PresetBrowserTest, Slots)
{
    write_library();
    auto browser = make_browser();

    // "AUTHOR" into slot 3, then not also into slot 1.
    browser->change_slot (3, "AUTHOR");
    EXPECT_EQ (slot_names (*browser), juce::StringArray ({ "PACK", "SUBDIR", "TYPE", "AUTHOR" }));
    int before = emissions;
    browser->change_slot (1, "AUTHOR");
    EXPECT_EQ (slot_names (*browser), juce::StringArray ({ "PACK", "SUBDIR", "TYPE", "AUTHOR" }));
    EXPECT_EQ (emissions, before);

    // A slot past the end appends one; a negative slot only refilters.
    browser->change_slot (9, "MOOD");
    EXPECT_EQ (slot_names (*browser), juce::StringArray ({ "PACK", "SUBDIR", "TYPE", "AUTHOR", "MOOD" }));
    before = emissions;
    browser->change_slot (-1, "SHAPE");
    EXPECT_EQ (slot_names (*browser).size(), 5);
    EXPECT_EQ (emissions, before + 1);

    // An unknown name empties the slot, unless another slot is already empty.
    browser->change_slot (2, "NO SUCH FILTER");
    EXPECT_EQ (slot_names (*browser), juce::StringArray ({ "PACK", "SUBDIR", "-", "AUTHOR", "MOOD" }));
    browser->change_slot (4, "NO SUCH FILTER");
    EXPECT_EQ (slot_names (*browser), juce::StringArray ({ "PACK", "SUBDIR", "-", "AUTHOR", "MOOD" }));

    // Registering a second filter of a name changes nothing.
    const int count = browser->get_filters().size();
    browser->register_filter (PresetFilter::create_author_filter ("PACK"));
    EXPECT_EQ (browser->get_filters().size(), count);
}

// Direct handler calls take effect in the library at once; the browser refilters once, after
// the burst, and sorts the new names among the old ones as a fresh browser would.
TEST_F (PresetBrowserTest, LibraryChangesRefilterOnceAfterABurst)
{
    auto browser = make_browser();
    EXPECT_TRUE (browser->get_shown().isEmpty());

    const int before = emissions;
    browser->get_all_presets().handle_file_added (write_preset (user_root().getChildFile ("New.gravok")));
    EXPECT_EQ (emissions, before);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return emissions > before; }));
    EXPECT_EQ (names (browser->get_shown()), juce::StringArray ("NEW"));

    // Names that sort between, before and after the known ones, some in sub-folders.
    const char* const burst[] { "A3.gravok",      "A15.gravok",    "Sub/A1.gravok", "zz.gravok", "A 2.gravok",
                                "Sub/B10.gravok", "Sub/B9.gravok", "New2.gravok",   "a3x.gravok" };
    for (const auto* name : burst)
        browser->get_all_presets().handle_file_added (write_preset (user_root().getChildFile (name)));
    browser->get_all_presets().handle_file_removed (user_root().getChildFile ("New.gravok"));
    ASSERT_TRUE (user_root().getChildFile ("New.gravok").deleteFile());

    EXPECT_EQ (browser->get_all_presets().get_presets().size(), 9);
    EXPECT_EQ (emissions, before + 1);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return browser->get_all_presets().is_settled(); }));
    test::run_message_loop_for (20);
    EXPECT_EQ (emissions, before + 2);

    const auto fresh = std::make_unique<PresetBrowser> (group->get_collection ("FAVED"), group, &stop, 4);
    fresh->configure_for_product (*TagGroups::create_product_groups());
    EXPECT_EQ (names (browser->get_shown()), names (fresh->get_shown()));
    EXPECT_EQ (names (browser->get_shown()).size(), 9);
}

// A pack of presets moved into a large library through the real observer: one refilter for
// the observer's pass, and no message-thread slice long enough to freeze a host's window.
TEST_F (PresetBrowserTest, APackMovedIntoALargeLibraryRefiltersOnceInShortSlices)
{
    constexpr int num_listed = 3000, num_moved = 300;
    for (int i = 0; i < num_listed; ++i)
        write_preset (
            user_root().getChildFile ("Folder " + juce::String (i % 10) + "/Preset " + juce::String (i) + ".gravok"));

    const test::TempFolder staging;
    for (int i = 0; i < num_moved; ++i)
        write_preset (staging.file ("Pack/Sub " + juce::String (i % 3) + "/Moved " + juce::String (i) + ".gravok"));

    group = std::make_shared<PresetCollectionGroup> (&stop);
    group->add_product_collections();
    PresetBrowser browser (group->get_collection ("FAVED"), group, &stop, 4);
    browser.configure_for_product (*TagGroups::create_product_groups());
    browser.changed.connect (&receiver, [this] { ++emissions; });
    ASSERT_EQ (browser.get_shown().size(), num_listed);

    // One rename: the observer's next pass finds every file at once.
    ASSERT_TRUE (staging.file ("Pack").moveFileTo (user_root().getChildFile ("Pack")));

    const auto run =
        test::run_in_slices_until ([&] { return browser.get_shown().size() == num_listed + num_moved; }, 30000);
    ASSERT_TRUE (run.done);
    EXPECT_EQ (emissions, 1);

    // The thread's own time in its longest slice: far above what the work takes, far below
    // reading and refiltering the pack in one go, and blind to a loaded machine's waits.
    EXPECT_LT (run.longest_cpu_ms, 250.0) << run.longest_ms << " ms of wall time";

    // Nothing of the pass is left to announce.
    test::run_message_loop_until ([&] { return browser.get_all_presets().is_settled(); });
    EXPECT_EQ (emissions, 1);
    stop = true;
}

// While the user types, a refilter starts from what the last one worked out. Whatever happens
// between keystrokes (a switch, a column, a favourite written by another instance, a preset
// added or removed without a refilter yet), the list is the one a refilter from scratch gives.
TEST_F (PresetBrowserTest, TypingShowsWhatAFullRefilterShows)
{
    const juce::StringArray words { "Pad", "pad", "Bass", "Glass", "ÄÖ 雨", "Réel", "Sub", "xx", "A", "Evolving" };
    const juce::StringArray tags { "PAD", "BASS", "DARK", "WARM", "EERIE", "KEYS" };
    juce::Random random (4711);
    juce::Array<juce::File> files;

    for (int i = 0; i < 240; ++i)
    {
        const auto root = i % 5 == 0 ? packs_root().getChildFile (i % 2 == 0 ? "Deep" : "Bright Keys")
                                     : (i % 3 == 0 ? factory_root() : user_root());
        const auto folder = i % 4 == 0 ? root : root.getChildFile (words[i % 7]);
        const auto name = words[random.nextInt (words.size())] + " " + juce::String (random.nextInt (40)) + " "
                          + words[random.nextInt (words.size())];
        files.add (write_preset (folder.getChildFile (name + "_" + juce::String (i) + ".gravok"),
                                 words[random.nextInt (words.size())],
                                 { tags[random.nextInt (tags.size())], tags[random.nextInt (tags.size())] },
                                 words[random.nextInt (words.size())] + " notes"));
    }

    auto browser = make_browser();
    auto reference = std::make_unique<PresetBrowser> (group->get_collection ("FAVED"), group, &stop, 4);
    reference->configure_for_product (*TagGroups::create_product_groups());
    auto faved = group->get_collection ("FAVED");

    const auto files_of = [] (const juce::Array<PresetInfo>& list) {
        juce::StringArray out;
        for (const auto& p : list)
            out.add (p.file().getFullPathName());
        return out;
    };

    // The reference copies every setting, then refilters from scratch: a sort switch turned and
    // turned back leaves nothing of its last refilter to start from.
    const auto refilter_from_scratch = [&] {
        reference->text_search.text = browser->text_search.text;
        reference->text_search.in_name = browser->text_search.in_name;
        reference->text_search.in_notes = browser->text_search.in_notes;
        reference->text_search.in_author = browser->text_search.in_author;
        reference->text_search.in_tags = browser->text_search.in_tags;
        reference->collection_filter.active = browser->collection_filter.active;
        reference->sorter.members_first = browser->sorter.members_first;
        reference->sorter.by_pack = browser->sorter.by_pack;
        for (int i = 0; i < browser->get_filters().size(); ++i)
            reference->get_filters()[i]->selection = browser->get_filters()[i]->selection;
        reference->sorter.by_author = ! reference->sorter.by_author;
        reference->update_filtered();
        reference->sorter.by_author = ! reference->sorter.by_author;
        reference->update_filtered();
    };

    const juce::String typed_chars = "aApPdD sS1 2xXäÄ雨éEoO";
    int searches_finding_some = 0;
    juce::String trace;

    for (int step = 0; step < 600; ++step)
    {
        auto& text = browser->text_search.text;
        const int what = random.nextInt (100);
        const auto any_file = files[random.nextInt (files.size())];

        if (what < 45 && text.length() < 3)
            text += juce::String::charToString (typed_chars[random.nextInt (typed_chars.length())]);
        else if (what < 60)
            text = text.dropLastCharacters (1);
        else if (what < 65)
            text = words[random.nextInt (words.size())].substring (0, random.nextInt (4));
        else if (what < 71)
        {
            auto& search = browser->text_search;
            bool* switches[] { &search.in_name, &search.in_notes, &search.in_author, &search.in_tags };
            *switches[random.nextInt (4)] ^= true;
        }
        else if (what < 75)
            browser->collection_filter.toggle (random.nextInt (3));
        else if (what < 79)
            browser->sorter.members_first = ! browser->sorter.members_first;
        else if (what < 82)
            browser->sorter.by_pack = ! browser->sorter.by_pack;
        else if (what < 90)
        {
            // Another instance's favourite: the file changes, no refilter is asked for.
            if (random.nextBool())
                faved->add (any_file, true);
            else
                faved->remove (any_file, true);
        }
        else if (what < 94)
        {
            auto& packs = browser->get_filter ("PACK")->selection;
            if (packs.contains ("DEEP"))
                packs.removeString ("DEEP");
            else
                packs.add ("DEEP");
        }
        else
        {
            // The library changes in both before either refilters.
            for (auto* each : { browser.get(), reference.get() })
            {
                if (what < 97)
                    each->get_all_presets().handle_file_removed (any_file);
                else
                    each->get_all_presets().handle_file_added (any_file);
            }
        }

        browser->update_filtered();
        refilter_from_scratch();

        const int found = browser->text_search.result.size();
        searches_finding_some += text.isNotEmpty() && found > 0 && found < browser->get_all_presets().get_presets().size();

        trace << what << ":" << text << " ";
        ASSERT_EQ (files_of (browser->get_shown()), files_of (reference->get_shown())) << trace;
        ASSERT_EQ (files_of (browser->text_search.result), files_of (reference->text_search.result)) << trace;
        for (int i = 0; i < browser->get_filters().size(); ++i)
            ASSERT_EQ (browser->get_filters()[i]->get_options(), reference->get_filters()[i]->get_options()) << trace;
    }

    // Many steps searched for a text that some presets hold and others not.
    EXPECT_GT (searches_finding_some, 100);
}

// Only the first characters of a search count; a field shorter than the text is skipped.
TEST_F (PresetBrowserTest, TheSearchTextIsCapped)
{
    const auto cap = PresetTextSearchFilter::max_text_length;
    write_preset (user_root().getChildFile ("Long.gravok"), "", {}, juce::String::repeatedString ("x", cap + 40));
    write_preset (user_root().getChildFile ("Short.gravok"), "", {}, juce::String::repeatedString ("x", cap - 1));
    write_preset (user_root().getChildFile ("xx.gravok"), "xx", { "xx" }, "xx");
    auto browser = make_browser();

    const struct
    {
        bool name, notes, author, tags;
        juce::String text;
        juce::StringArray shown;
    } cases[] {
        { false, true, false, false, juce::String::repeatedString ("x", 100000), { "LONG" } },
        { false, true, false, false, juce::String::repeatedString ("x", cap) + "yyy", { "LONG" } },
        { false, true, false, false, juce::String::repeatedString ("x", cap - 1), { "LONG", "SHORT" } },
        { true, false, true, true, juce::String::repeatedString ("x", 100000), {} },
        { true, false, true, true, "xx", { "XX" } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (search (*browser, { c.name, c.notes, c.author, c.tags }, c.text), c.shown)
            << c.text.length() << " characters";
        EXPECT_LE (browser->text_search.text.length(), cap);
    }
}

} // namespace
} // namespace tlvn
