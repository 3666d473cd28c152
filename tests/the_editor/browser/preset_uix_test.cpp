/*
 * Drives the preset page of a real editor over a small library of files on disk, and checks what
 * the widgets show and what reaches the browser, the model and the collection files. A test
 * usually writes its presets, then calls open(), which rescans the disk, opens the editor and
 * fetches the page. Actions go in through the page's methods, the widgets' signals or the actions
 * of menu items. Results are read back from labels, lists, files, the message line and the log.
 * Mouse signals and typed text act later, so tests that use them run the message loop before they
 * look.
 */
#include "the_editor/browser/preset_uix.h"

#include "core/desktop_actions.h"
#include "core/the_vst.h"
#include "presets/preset_browser.h"
#include "presets/preset_collection.h"
#include "presets/preset_fixtures.h"
#include "presets/the_presets.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/desktop_recorder.h"
#include "support/editor_fixture.h"
#include "support/forked_child.h"
#include "support/log_capture.h"
#include "support/open_menu.h"
#include "support/preset_page_layout.h"
#include "the_editor/header/save_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace preset_uix_test
{

using test::factory_root;
using test::packs_root;
using test::user_root;
using test::write_preset;

/** The product editor of a real instance on a layout with every widget of the preset page,
    over a library written into the test's own folders before the editor opens. */
class PresetPageWindow : public ::testing::Test
{
protected:
    // Only the layout is chosen here. The editor stays closed, so that a test can write its
    // library, or choose another layout, before open() builds the page.
    void SetUp() override
    {
        // The skip returns from SetUp and keeps the test body from running, but TearDown still
        // runs, so closing must cope with an editor that was never opened.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        editor.use_layout_script (test::preset_page_layout());
    }

    void TearDown() override
    {
        // The editor goes first, so that no page is open over the folder while it is removed. The
        // folder has to go because tests check exact counts, such as 4 PRESETS SELECTED, and files
        // left behind would change them in the next test.
        editor.close();
        UserFolders::data_home().getChildFile ("Tolvane").deleteRecursively();
    }

    /** The library as it is on disk now, in the browser, then the editor with the page. */
    void open()
    {
        // The scan comes before the editor, so that the page is filled from the files just
        // written. The function has to return void, as the ASSERT macros leave it without a value.
        rescan();
        ASSERT_NE (editor.open(), nullptr);
        page = editor.page<PresetUix>();
        ASSERT_NE (page, nullptr);
        // Drops whatever opening the editor reported, so that errors_shown() holds only what the
        // test itself causes.
        editor.messages.clear();
    }

    void rescan()
    {
        // The reset has to come before the refilter: the other way round, the shown list would be
        // made from the records of the earlier scan.
        browser().get_all_presets().reset();
        browser().update_filtered();
    }

    TheModel& model() { return editor.instance.model(); }
    PresetBrowser& browser() { return *model()._preset_browser; }
    PresetCollection& faved() { return *model()._collection_group->get_collection ("FAVED"); }

    // Looks the name up in the open editor's kit on each call, so a pointer that a test keeps is
    // good only until the editor is closed.
    template <typename T>
    T* widget (const juce::String& name)
    {
        return component_as<T> (editor.kit()->_try_get_as_component (name));
    }

    // Dereferences the lookup without a check, as do the two readers below, so it needs an open
    // editor and a layout that has the widget.
    PresetListWidget& list() { return *widget<PresetListWidget> ("preset_list"); }
    juce::String text_of (const juce::String& label) { return widget<TextLabel> (label)->getText(); }
    // Gives the colour's name and not its value, so the tests do not depend on what the look
    // paints for that name.
    juce::String colour_of (const juce::String& label) { return widget<TextLabel> (label)->_text_clr._name; }

    // The names come from the records, which give them in upper case here: Warm.gravok is listed
    // as WARM. Tests therefore look for "WARM".
    static juce::StringArray names (const juce::Array<PresetInfo>& presets)
    {
        juce::StringArray out;
        for (const auto& p : presets)
            out.add (p.name());
        return out;
    }

    /** The patch file as a load or a save leaves it. */
    void set_patch_file (const juce::String& path)
    {
        // Tree listeners are called before setProperty returns, so a test can check the marked row
        // on its next line. With no undo manager passed, the change is not undoable.
        model()._state->get_parts_tree().setProperty (ID::PATCH_FILENAME, path, nullptr);
    }

    /** A preset file the instance can load: the live patch saved under `name`. */
    juce::File save_real_preset (const juce::String& name)
    {
        const auto file = user_root().getChildFile (name + TheVST::_save_preset_suffix);
        // A test may save before it has written any preset, so the folder may have to be made
        // first.
        user_root().createDirectory();
        EXPECT_TRUE (model()._state->save_state_as_file (file, false));
        return file;
    }

    // Gives -1 for a name that is not listed, and the first row when two presets share a name. The
    // match is exact, letter case included.
    int row_of (const juce::String& name) { return names (list().presets).indexOf (name); }

    /** The menu's item texts as the look draws them; separators as "-". */
    static juce::StringArray texts_of (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        // The iterator does not go into submenus here, so a submenu would count as one text. The
        // read() call takes the text apart from the drawing marks stored with it.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "-" : PopupItemText::read (it.getItem().text).text);
        return texts;
    }

    /** Runs the action of the menu item drawn as `text`; false when there is none. */
    static bool pick (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator && PopupItemText::read (it.getItem().text).text == text)
            {
                // Calls the item's action directly, with no menu on screen, and stops at the first
                // item with that text. The effect is there when pick() returns, unless the action
                // itself posts its work.
                it.getItem().action();
                return true;
            }
        return false;
    }

    /** A small library: user presets in and out of sub-folders and factory presets. */
    void write_library()
    {
        // Numbers in many tests rest on this set: four presets, three of them the user's, the
        // authors ANN, BO and CY, and PADS as the only sub-folder. A preset added here changes the
        // expected counts, orders and chips.
        write_preset (user_root().getChildFile ("Pads/Warm.gravok"), "ann", { "PAD", "WARM" }, "soft");
        write_preset (user_root().getChildFile ("Pads/Cold.gravok"), "bo", { "PAD", "DARK" });
        write_preset (user_root().getChildFile ("Bass.gravok"), "bo", { "BASS" });
        write_preset (factory_root().getChildFile ("Init.gravok"), "cy", {});
    }

    // Holds the instance with its model, the window and the message line, so the model can be used
    // while the editor is closed.
    test::EditorFixture editor;
    // Not owned. It is set by open() and has to be fetched again after the editor was closed and
    // reopened.
    PresetUix* page = nullptr;
};

// ---- The list ------------------------------------------------------------------------------------

TEST_F (PresetPageWindow, TheListShowsTheSelectionCountsItAndMarksTheRowOfThePatchFile)
{
    write_library();
    open();

    // The widget keeps the records and the drawn texts side by side. Both must follow the
    // browser's order, since one row number is used for both.
    EXPECT_EQ (names (list().presets), names (browser().get_shown()));
    EXPECT_EQ (list().items, names (browser().get_shown()));
    EXPECT_EQ (text_of ("preset_cnt"), "4 PRESETS SELECTED");

    const auto cold = user_root().getChildFile ("Pads/Cold.gravok");
    // The table is built after open(), so row_of() can read the expected row from the list as
    // sorted, with no row number written down.
    const struct
    {
        const char* what;
        juce::String path;
        int row;
    } cases[] {
        { "the file of a row", cold.getFullPathName(), row_of ("COLD") },
        // Linux tells letter cases apart: that is another file.
        { "another letter case", user_root().getChildFile ("Pads/COLD.gravok").getFullPathName(), -1 },
        { "a file outside the selection", packs_root().getChildFile ("X/Cold.gravok").getFullPathName(), -1 },
        { "no file", {}, -1 },
    };

    for (const auto& c : cases)
    {
        set_patch_file (c.path);
        EXPECT_EQ (list().selected_row, c.row) << c.what;
        // The list keeps the path even when no row has it: for X/Cold.gravok the row is -1, while
        // current_file still names that file.
        EXPECT_EQ (list().current_file.getFullPathName(), c.path) << c.what;
    }
    // Guards the first case. If COLD were not listed, row_of() would give -1 and the comparison in
    // the loop would pass with no row marked.
    EXPECT_GE (row_of ("COLD"), 0);

    // A search that finds nothing: no rows, no row marked, no count at all.
    set_patch_file (cold.getFullPathName());
    // Writing the text straight into the browser shows nothing yet; the update_filtered() call
    // after it applies the text and refreshes the page.
    browser().text_search.text = "NOTHING LIKE IT";
    browser().update_filtered();
    EXPECT_TRUE (list().presets.isEmpty());
    EXPECT_EQ (list().getNumRows(), 0);
    // The patch file still names Cold.gravok, so it is the empty list that takes the mark away and
    // not an empty path.
    EXPECT_EQ (list().selected_row, -1);
    EXPECT_EQ (text_of ("preset_cnt"), "");
}

TEST_F (PresetPageWindow, AnUnchangedRefreshNeitherRebuildsNorScrollsANewOrderRebuilds)
{
    // Sixty rows are more than fit into the list. Without that overflow the viewport could not be
    // scrolled, and the ASSERT_GT below would end the test.
    for (int i = 0; i < 60; ++i)
        write_preset (user_root().getChildFile ("Many/P" + juce::String (i) + ".gravok"));
    open();
    ASSERT_EQ (list().presets.size(), 60);

    // The patch file lies outside the selection: no row is current, nothing asks to scroll.
    set_patch_file (packs_root().getChildFile ("Elsewhere.gravok").getFullPathName());
    list().list_box.getViewport()->setViewPosition (0, 200);
    // The address of the first element stands for the whole array. Comparing contents could not
    // tell a rebuild with equal rows from no rebuild.
    const auto* rows_before = list().presets.begin();
    // Read back instead of taken as 200, because a viewport limits the position to what its
    // content allows.
    const auto scroll_before = list().list_box.getViewport()->getViewPositionY();
    ASSERT_GT (scroll_before, 0);

    browser().update_filtered();
    EXPECT_EQ (list().presets.begin(), rows_before);
    EXPECT_EQ (list().list_box.getViewport()->getViewPositionY(), scroll_before);

    // The same presets in another order.
    browser().sorter.by_name = false;
    // Name and sub-folder are the two sort keys that are on by default. With both off, the sixty
    // presets, all in one sub-folder, no longer come in name order.
    browser().sorter.by_subfolder = false;
    browser().update_filtered();
    EXPECT_NE (list().presets.begin(), rows_before);
    EXPECT_EQ (names (list().presets), names (browser().get_shown()));

    // The current row is scrolled into view, once it is in the list.
    const auto last = browser().get_shown().getLast().file();
    // The file was taken from the new order, so its row is the last of sixty, number 59, which
    // lies outside the part in view.
    set_patch_file (last.getFullPathName());
    EXPECT_EQ (list().selected_row, 59);
    // A ListBox keeps components only for rows in or near its visible part, so one for row 59
    // shows that the list was scrolled there.
    EXPECT_NE (list().list_box.getComponentForRowNumber (59), nullptr);
}

TEST_F (PresetPageWindow, AClickedRowLoadsAndBecomesCurrentAVanishedOneIsAnError)
{
    write_library();
    // Saved before open(), so that the scan finds it and it gets a row to click.
    const auto file = save_real_preset ("Clicked");
    open();
    // Empties the patch file, so that the name checked after the click can only come from the
    // click.
    set_patch_file ({});

    const int row = row_of ("CLICKED");
    ASSERT_GE (row, 0);
    list()._on_preset_clicked.emit (list().presets[row], row);
    EXPECT_EQ (model()._state->get_patch_file_name(), file.getFullPathName());
    // The row is looked up again, because loading may refresh the list and move the preset.
    EXPECT_EQ (list().selected_row, row_of ("CLICKED"));
    EXPECT_TRUE (editor.errors_shown().isEmpty());

    // Gone before its click: the message line says so, the patch stays.
    const int warm = row_of ("WARM");
    // The message loop does not run between the delete and the click, so the list has had no
    // chance to notice and still holds the row.
    ASSERT_TRUE (user_root().getChildFile ("Pads/Warm.gravok").deleteFile());
    test::LogCapture log;
    list()._on_preset_clicked.emit (list().presets[warm], warm);
    const auto path = user_root().getChildFile ("Pads/Warm.gravok").getFullPathName();
    // The message line gives the bare file name, while the log line checked below has the full
    // path.
    EXPECT_EQ (editor.errors_shown(), juce::StringArray ("Can't load file \"Warm.gravok\": the file is missing"));
    EXPECT_EQ (model()._state->get_patch_file_name(), file.getFullPathName());
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Can't load file " + path));
}

TEST_F (PresetPageWindow, TheStarOfARowTogglesTheFavouriteAndWritesItEachTime)
{
    write_library();
    open();
    const auto faved_file = faved().get_file();
    const int row = row_of ("COLD");
    // A copy of the record, so both clicks work on the same preset even if the first one refreshes
    // the list.
    const auto info = list().presets[row];
    const auto before = PresetCollection::read_file (faved_file);

    // Tells whether the click wrote the file. The time stamp is first put back to January 2001
    // (months count from 0), so a write moves it past 2002 with no need to wait for the clock. On
    // the first click there may be no file to stamp yet; a file that is still missing afterwards
    // has a time of 1970 and gives false.
    const auto click = [&] {
        if (faved_file.existsAsFile())
            faved_file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
        list()._on_fav_clicked.emit (info, row);
        return faved_file.getLastModificationTime() > juce::Time (2002, 0, 1, 0, 0);
    };

    EXPECT_TRUE (click());
    EXPECT_TRUE (PresetCollection::read_file (faved_file).contains (info.universal_path()));
    EXPECT_TRUE (list().is_favourite (row));

    EXPECT_TRUE (click());
    // The second click takes out exactly what the first put in, so the entries on disk equal those
    // read before either click.
    EXPECT_EQ (PresetCollection::read_file (faved_file), before);
    EXPECT_FALSE (list().is_favourite (row));
}

// Another instance writes the favourites; the group reports the file as its observer does, and
// the page refilters without a click.
TEST_F (PresetPageWindow, AFavouriteWrittenElsewhereRefiltersTheFavouritesOnlyList)
{
    write_library();
    open();
    // Nothing is a favourite yet, so the filter leaves an empty list, and a row that appears later
    // must come from the change on disk.
    page->toggle_favourites_only();
    ASSERT_TRUE (list().presets.isEmpty());

    // This object shares only the file with the model's own collection, so what the page shows
    // afterwards was read from disk. It plays the part of the other instance.
    PresetCollection other ("FAVED", faved().get_file());
    other.add (user_root().getChildFile ("Bass.gravok"), true);
    model()._collection_group->handle_file_changed (faved().get_file());

    EXPECT_EQ (names (list().presets), juce::StringArray ("BASS"));
}

TEST_F (PresetPageWindow, ThePatchBarStarAddsThePatchOrMarksTheNeverSavedOne)
{
    write_library();
    open();
    auto* star = widget<SvgToggleButton> ("fav_icon");
    ASSERT_NE (star, nullptr);

    // A patch with a file: the file joins and leaves the favourites.
    const auto bass = user_root().getChildFile ("Bass.gravok");
    set_patch_file (bass.getFullPathName());
    EXPECT_FALSE (star->getToggleState());
    // A real click flips the button before its handler runs. The state is set by hand and without
    // notification, so that the handler runs once, by the call below.
    star->setToggleState (true, juce::dontSendNotification);
    page->fav_icon_clicked();
    // Entries are kept in the universal path form, so the file has to be turned into that form
    // before it is looked for.
    EXPECT_TRUE (PresetCollection::read_file (faved().get_file()).contains (PresetLocation::as_universal_path (bass)));

    // A patch never saved: only the flag in memory, which the star then follows.
    set_patch_file ({});
    // The star belongs to the current patch: Bass stays a favourite, but the patch without a file
    // is not one yet.
    EXPECT_FALSE (star->getToggleState());
    // Read after Bass was added, so the comparison below finds any entry that the unsaved patch
    // would add or remove.
    const auto on_disk = PresetCollection::read_file (faved().get_file());
    star->setToggleState (true, juce::dontSendNotification);
    page->fav_icon_clicked();
    EXPECT_TRUE (faved().has_unsaved_member());
    EXPECT_EQ (PresetCollection::read_file (faved().get_file()), on_disk);
    // The star was switched on by hand above. Only after this refresh does its state come from the
    // collection.
    page->update_collection_icons_in_ui();
    EXPECT_TRUE (star->getToggleState());

    set_patch_file (bass.getFullPathName());
    EXPECT_TRUE (star->getToggleState());
}

// ---- The browse tab ------------------------------------------------------------------------------

TEST_F (PresetPageWindow, TheTabShowsTheBrowsersColumnsSwitchesAndSearch)
{
    write_library();
    open();

    const juce::StringArray headings { "PACK", "SUBDIR", "TYPE", "TONE" };
    for (int n = 0; n < 4; ++n)
    {
        // A slot holds the name of the filter that its column shows, and the filter itself is
        // found in the map by that name.
        const auto filter = browser().get_filters()[browser().get_slots()[n]];
        auto* chips = widget<TagListWidget> (PresetUix::column_widget ("browse_col_", n));
        EXPECT_EQ (text_of (PresetUix::column_widget ("browse_label_", n)), headings[n]);
        EXPECT_EQ (colour_of (PresetUix::column_widget ("browse_label_", n)), "filter_label");
        EXPECT_EQ (chips->items, filter->get_options()) << n;
        for (int i = 0; i < chips->labels.size(); ++i)
            EXPECT_EQ (chips->is_selected (i), filter->selection.contains (chips->label_text (i))) << n << " " << i;
    }
    EXPECT_EQ (widget<TagListWidget> ("browse_col_0")->items, juce::StringArray ({ "USER", "FACTORY" }));

    // The defaults: names searched, sorted by folder and name, everything listed.
    const struct
    {
        const char* label;
        const char* colour;
    } colours[] {
        { "use_name_switch", "text_search_on" },  { "use_notes_switch", "text_search_off" },
        { "use_author_switch", "text_search_off" }, { "use_tags_switch", "text_search_off" },
        { "sort_by_fav", "text_search_off" },     { "sort_by_pack", "text_search_off" },
        { "sort_by_subfolder", "text_search_on" }, { "sort_by_name", "text_search_on" },
        { "fav_only_label", "fav_icon_off" },
    };
    for (const auto& c : colours)
        EXPECT_EQ (colour_of (c.label), c.colour) << c.label;
    EXPECT_FALSE (widget<SvgToggleButton> ("fav_only")->getToggleState());
    EXPECT_EQ (widget<Layoutable> ("search_word_frame")->_frame_clr._name, "shade5");
    EXPECT_EQ (*widget<Layoutable> ("clear_search_word")->_named_strings.get ("cross_clr"), "shade5");
    EXPECT_FALSE (widget<Layoutable> ("search_field_area")->_grayed_out);

    // Each of the switches, and the favourites only, through their clicks.
    for (int i = 1; i < 4; ++i)
        page->toggle_sort_switch (i);
    // Names were the only search switch that was on. Once it is off none is left, and the whole
    // search field greys out.
    page->toggle_search_switch (0);
    page->toggle_favourites_only();
    EXPECT_EQ (colour_of ("sort_by_pack"), "text_search_on");
    EXPECT_EQ (colour_of ("sort_by_name"), "text_search_off");
    EXPECT_EQ (colour_of ("use_name_switch"), "text_search_off");
    EXPECT_TRUE (widget<Layoutable> ("search_field_area")->_grayed_out);
    EXPECT_TRUE (widget<SvgToggleButton> ("fav_only")->getToggleState());
    EXPECT_EQ (colour_of ("fav_only_label"), "fav_icon");

    // All search switches off: the text filters nothing.
    widget<TextLabel> ("search_word")->_on_text_changed.emit ("ZZZ");
    EXPECT_EQ (widget<Layoutable> ("search_word_frame")->_frame_clr._name, "acc_2");
    EXPECT_EQ (*widget<Layoutable> ("clear_search_word")->_named_strings.get ("cross_clr"), "remove_cross_active");
    // Nothing is a favourite here, so the favourites filter has to be off again before the count
    // can tell anything. All 4 presets listed with ZZZ in the field show that the text is ignored.
    page->toggle_favourites_only();
    EXPECT_EQ (list().presets.size(), 4);
}

TEST_F (PresetPageWindow, AChipTogglesItsValueASoloClickLeavesItAlone)
{
    write_library();
    open();
    bool solo = false;
    // Puts the test's own answer in place of the page's check for a solo click, so no key has to
    // be held down. The variable is captured by reference, so each case below can change it.
    page->_is_solo_click = [&solo] { return solo; };
    auto pack = browser().get_filter ("PACK");
    auto* chips = widget<TagListWidget> ("browse_col_0");

    // A plain click removes a selected value or appends one that is not: FACTORY alone, then a
    // click on USER, gives FACTORY, USER in that order. A solo click leaves just the clicked
    // value, whether or not it was selected before.
    const struct
    {
        juce::StringArray selected;
        const char* value;
        bool solo;
        juce::StringArray expected;
    } cases[] {
        { { "USER", "FACTORY" }, "USER", false, { "FACTORY" } },
        { { "FACTORY" }, "USER", false, { "FACTORY", "USER" } },
        { { "USER", "FACTORY" }, "FACTORY", true, { "FACTORY" } },
        { { "USER" }, "FACTORY", true, { "FACTORY" } },
    };

    for (const auto& c : cases)
    {
        pack->selection = c.selected;
        browser().update_filtered();
        solo = c.solo;
        // The index is taken after the refilter, as the chips may have been rebuilt by then.
        const int index = chips->items.indexOf (c.value);
        ASSERT_GE (index, 0);
        // The same true is passed whether the chip goes on or off, so the outcome has to come from
        // the filter's selection.
        chips->_on_toggled.emit (index, true);
        EXPECT_EQ (pack->selection, c.expected) << c.value << (c.solo ? " solo" : "");
        EXPECT_EQ (chips->is_selected (chips->items.indexOf (c.value)), c.expected.contains (c.value));
    }

    // A chip of an empty column changes nothing.
    browser().change_slot (3, {});
    const auto slots = browser().get_slots();
    // Called directly, because an empty column has no chip that could send the signal.
    page->column_toggled (3, 0);
    EXPECT_EQ (browser().get_slots(), slots);
}

TEST_F (PresetPageWindow, TheColumnMenusSelectEmptyAndFillColumns)
{
    write_library();
    open();
    const juce::StringArray free_filters { "CHARACTER", "TIMBRE", "MOOD", "MOTION", "SHAPE", "AUTHOR" };
    ASSERT_EQ (browser().get_free_filter_names(), free_filters);

    // The pack and folder columns only select.
    for (int n : { 0, 1 })
        EXPECT_EQ (texts_of (page->make_click_to_add_menu (n)), juce::StringArray ({ "SELECT ALL", "DESELECT ALL" }));

    // Selecting all keeps the order of what was selected.
    auto subdir = browser().get_filter ("SUBDIR");
    // PADS is selected first, so selecting all must keep it in front and append the missing value,
    // which gives PADS, <NO SUBDIRS>.
    subdir->selection = { "PADS" };
    EXPECT_TRUE (pick (page->make_click_to_add_menu (1), "SELECT ALL"));
    EXPECT_EQ (subdir->selection, juce::StringArray ({ "PADS", "<NO SUBDIRS>" }));
    EXPECT_TRUE (pick (page->make_click_to_add_menu (1), "DESELECT ALL"));
    EXPECT_TRUE (subdir->selection.isEmpty());

    // A column that has a filter offers the selection items, then NO FILTER, then the filters that
    // no column is using.
    juce::StringArray column_3 { "SELECT ALL", "DESELECT ALL", "-", "NO FILTER", "-" };
    column_3.addArray (free_filters);
    EXPECT_EQ (texts_of (page->make_click_to_add_menu (3)), column_3);

    // An emptied column asks to be filled, and its menu offers the free filters.
    EXPECT_TRUE (pick (page->make_click_to_add_menu (3), "NO FILTER"));
    EXPECT_EQ (text_of ("browse_label_3"), "CLICK TO ADD");
    EXPECT_EQ (colour_of ("browse_label_3"), "empty_filter_slot");
    EXPECT_TRUE (widget<Layoutable> ("browse_frame_3")->_grayed_out);
    EXPECT_TRUE (widget<TagListWidget> ("browse_col_3")->items.isEmpty());
    // Emptying the column has set TONE free, so it joins the six that were free before.
    juce::StringArray now_free { "TONE" };
    now_free.addArray (free_filters);
    now_free.sort (false);
    auto offered = texts_of (page->make_click_to_add_menu (3));
    // The order is compared with the browser's own first. Both lists are then sorted to compare
    // just the members, so the test leaves open at which place TONE comes back.
    EXPECT_EQ (offered, browser().get_free_filter_names());
    offered.sort (false);
    EXPECT_EQ (offered, now_free);

    EXPECT_TRUE (pick (page->make_click_to_add_menu (3), "AUTHOR"));
    EXPECT_EQ (text_of ("browse_label_3"), "AUTHOR");
    EXPECT_FALSE (widget<Layoutable> ("browse_frame_3")->_grayed_out);
    auto authors = widget<TagListWidget> ("browse_col_3")->items;
    // Sorted, because the order of the author chips is not what this test checks.
    authors.sort (false);
    EXPECT_EQ (authors, juce::StringArray ({ "ANN", "BO", "CY" }));
}

TEST_F (PresetPageWindow, TheSearchFieldSearchesTrimmedTextAndTheCrossClearsIt)
{
    write_library();
    open();
    auto* field = widget<TextLabel> ("search_word");

    // The expected lists follow sub-folder, then name: BASS and INIT lie in no sub-folder and come
    // first, then COLD and WARM from Pads. The text A is found in BASS and WARM, and text of
    // blanks alone searches for nothing and lists everything.
    const struct
    {
        const char* typed;
        const char* searched;
        juce::StringArray listed;
    } cases[] {
        { "  CO ", "CO", { "COLD" } },
        { "   ", "", { "BASS", "INIT", "COLD", "WARM" } },
        { "A", "A", { "BASS", "WARM" } },
    };
    for (const auto& c : cases)
    {
        // Typed into the field's editor, as the keyboard does.
        field->showEditor();
        auto* typing = field->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (c.typed, true);
        // The text editor posts its change message, so the browser gets the new text only while
        // the message loop runs.
        test::run_message_loop_until ([&] { return browser().text_search.text == c.searched; });
        // Runs the loop a little longer, so that anything still posted gets its turn. The editor
        // must keep the blanks as typed, although the search uses the trimmed text.
        test::run_message_loop_for (20);
        EXPECT_EQ (browser().text_search.text, c.searched) << c.typed;
        EXPECT_EQ (names (list().presets), c.listed) << c.typed;
        EXPECT_EQ (typing->getText(), c.typed);
        // The frame follows the trimmed text: three blanks count as an empty search and give
        // shade5.
        EXPECT_EQ (widget<Layoutable> ("search_word_frame")->_frame_clr._name,
                   juce::String (c.searched).isEmpty() ? "shade5" : "acc_2");
    }

    // The cross is a click: it acts after the mouse event.
    widget<Layoutable> ("clear_search_word")->_observer._on_mouse_down.emit();
    EXPECT_EQ (browser().text_search.text, "A");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return browser().text_search.text.isEmpty(); }));
    EXPECT_EQ (field->getText(), "");
    EXPECT_EQ (list().presets.size(), 4);
}

TEST_F (PresetPageWindow, TheTabMenuPutsTheWholeListInOrOutOfACollection)
{
    write_library();
    open();

    juce::StringArray expected;
    for (const auto* name : { "FAVED", "SET 1", "SET 2", "SET 3", "SET 4" })
        expected.add (juce::String ("REMOVE FROM ") + name);
    expected.add ("-");
    for (const auto* name : { "FAVED", "SET 1", "SET 2", "SET 3", "SET 4" })
        expected.add (juce::String ("ADD TO ") + name);
    EXPECT_EQ (texts_of (page->make_browse_tab_menu()), expected);

    auto set_2 = model()._collection_group->get_collection ("SET 2");
    // The cases build on one another. All four presets go in; a search for O then lists only COLD,
    // as authors such as bo are not searched by default, and takes it out; the empty list at the
    // end leaves the other three.
    const struct
    {
        const char* search;
        const char* item;
        int count;
        juce::StringArray members;
    } cases[] {
        { "", "ADD TO SET 2", 4, { "BASS", "COLD", "INIT", "WARM" } },
        { "O", "REMOVE FROM SET 2", 1, { "BASS", "INIT", "WARM" } },
        // Nothing listed: the file is written as it was.
        { "NOTHING LIKE IT", "ADD TO SET 2", 0, { "BASS", "INIT", "WARM" } },
    };

    for (const auto& c : cases)
    {
        browser().text_search.text = c.search;
        browser().update_filtered();
        test::LogCapture log;
        // Built before the time stamp is put back, so that the new time shows a write by the
        // item's action and not by the making of the menu.
        const auto menu = page->make_browse_tab_menu();
        if (set_2->get_file().existsAsFile())
            set_2->get_file().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
        ASSERT_TRUE (pick (menu, c.item));

        // Holds for the case with nothing listed too: the action writes the file even when its
        // members stay the same.
        EXPECT_GT (set_2->get_file().getLastModificationTime(), juce::Time (2002, 0, 1, 0, 0)) << c.item;
        juce::StringArray members;
        // Cuts an entry down to the bare preset name: one that ends in ":Cold.gravok" becomes
        // COLD.
        for (const auto& entry : PresetCollection::read_file (set_2->get_file()))
            members.add (entry.fromLastOccurrenceOf (":", false, false).upToLastOccurrenceOf (".", false, false).toUpperCase());
        members.sort (false);
        EXPECT_EQ (members, c.members) << c.item;

        const auto verb = juce::String (c.item).startsWith ("ADD") ? "added " : "removed ";
        // The list of log texts is searched for a whole entry, so the count must match exactly,
        // including "added 0 many presets" for the empty list.
        EXPECT_TRUE (log.texts().contains (verb + juce::String (c.count) + " many presets from collection SET 2"))
            << log.texts().joinIntoString ("\n");
    }
}

// Clicks of labels and switches are posted: the handler runs after the mouse event.
TEST_F (PresetPageWindow, ClicksOfSwitchesAndHeadingsActAfterTheirMouseEvent)
{
    write_library();
    open();

    widget<Layoutable> ("use_notes_switch")->_observer._on_mouse_down.emit();
    widget<Layoutable> ("sort_by_pack")->_observer._on_mouse_down.emit();
    widget<Layoutable> ("fav_only_label")->_observer._on_mouse_up.emit();
    // Read before the message loop has run: a handler that acted inside the mouse event would
    // already have changed these three.
    EXPECT_FALSE (browser().text_search.in_notes);
    EXPECT_FALSE (browser().sorter.by_pack);
    EXPECT_TRUE (browser().collection_filter.active.isEmpty());

    // The favourites click was sent last, so waiting for it gives the two sent before it their
    // turn as well.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return browser().collection_filter.active.contains (0); }));
    EXPECT_TRUE (browser().text_search.in_notes);
    EXPECT_TRUE (browser().sorter.by_pack);
    EXPECT_EQ (colour_of ("use_notes_switch"), "text_search_on");
}

// Presets written or deleted by another program show or go within the observer's period.
TEST_F (PresetPageWindow, TheListFollowsTheFoldersWithoutAClick)
{
    write_library();
    open();

    // There is no rescan() in this test. Running the message loop is what lets the page learn of
    // the new file.
    write_preset (user_root().getChildFile ("Pads/Fresh.gravok"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return row_of ("FRESH") >= 0; }));
    EXPECT_EQ (text_of ("preset_cnt"), "5 PRESETS SELECTED");

    ASSERT_TRUE (user_root().getChildFile ("Bass.gravok").deleteFile());
    EXPECT_TRUE (test::run_message_loop_until ([&] { return row_of ("BASS") < 0; }));
    EXPECT_EQ (text_of ("preset_cnt"), "4 PRESETS SELECTED");
}

// ---- Bad input -------------------------------------------------------------------------------------

// Names as users and other programs write them are listed as stored, whole, and a name that
// looks like a menu marker stays text; a hidden file is not listed.
TEST_F (PresetPageWindow, OddNamesAreListedAsStored)
{
    // The name has 200 characters, 207 with the suffix, which still fits into the 255 bytes that
    // the usual Linux file systems allow for a file name.
    const auto long_name = juce::String::repeatedString ("LONG", 50);
    // The bytes are spelled out and wrapped in CharPointer_UTF8, because juce::String expects a
    // plain char literal to be ASCII.
    const juce::StringArray odd { juce::CharPointer_UTF8 ("\xc3\x84\xc3\x96 \xe9\x9b\xa8"), long_name, "50% MIX$",
                                 juce::CharPointer_UTF8 ("\xc2\xa7 SECT"), "$ CASH" };
    for (const auto& name : odd)
        write_preset (user_root().getChildFile (name + ".gravok"), juce::CharPointer_UTF8 ("50% \xc2\xa7$"), { "PAD" });
    write_preset (user_root().getChildFile ("   .gravok"));
    write_preset (user_root().getChildFile (".hidden.gravok"));
    open();

    for (const auto& name : odd)
    {
        // The row is searched for by file and not by name, since the record of the long name holds
        // a shortened one.
        int row = -1;
        for (int i = 0; i < list().presets.size(); ++i)
            if (list().presets[i].file() == user_root().getChildFile (name + ".gravok"))
                row = i;
        ASSERT_GE (row, 0) << name;
        // The record's name is the file's made a valid file name: a very long one is cut to its
        // legal length, any other stays whole.
        const auto& stored = list().presets[row].name();
        EXPECT_EQ (list().items[row], stored);
        EXPECT_TRUE (name == long_name ? stored.isNotEmpty() && long_name.startsWith (stored) : stored == name)
            << stored;
    }
    EXPECT_EQ (list().presets.size(), odd.size() + 1); // the name of blanks too, not the hidden one
    for (const auto& p : list().presets)
        EXPECT_FALSE (p.file().getFileName().startsWith (".")) << p.file().getFullPathName();

    // The author column shows the author as stored, and its menus keep texts as typed.
    browser().change_slot (3, "AUTHOR");
    // The percent, section and dollar signs must come through unchanged, as the chip's text is the
    // value that the filter compares.
    EXPECT_TRUE (widget<TagListWidget> ("browse_col_3")->items.contains (juce::CharPointer_UTF8 ("50% \xc2\xa7$")))
        << widget<TagListWidget> ("browse_col_3")->items.joinIntoString ("|");
    const auto menu = page->make_click_to_add_menu (2);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        EXPECT_FALSE (PopupItemText::read (it.getItem().text).is_option) << it.getItem().text;
}

// A file that cannot be loaded is an error on the message line and in the log; the patch stays.
TEST_F (PresetPageWindow, PresetsThatCannotBeLoadedSayWhy)
{
    write_library();
    const auto good = save_real_preset ("Good");
    juce::MemoryBlock bytes;
    // The bytes of a preset that loads are needed, so that half of them makes a file that starts
    // out right and then breaks off.
    ASSERT_TRUE (good.loadFileAsData (bytes));
    const auto truncated = user_root().getChildFile ("Truncated.gravok");
    truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto garbage = user_root().getChildFile ("Garbage.gravok");
    garbage.replaceWithText ("not a preset");
    open();
    // Names a patch that is already in place, so that each failed load can be checked to leave it
    // alone.
    set_patch_file (good.getFullPathName());

    // Three ways to fail: a file cut in half, a text that never was a preset, and a path with no
    // file behind it.
    for (const auto& file : { truncated, garbage, user_root().getChildFile ("Gone.gravok") })
    {
        SCOPED_TRACE (file.getFileName());
        // Messages are cleared for each file, so that the count of exactly one error holds for
        // every case.
        editor.messages.clear();
        test::LogCapture log;
        page->load_clicked (ThePresets::extract_preset_info (file));
        // The record of such a file may be empty: the click still names the file it came from.
        const auto shown = editor.errors_shown();
        ASSERT_EQ (shown.size(), 1);
        EXPECT_TRUE (shown[0].startsWith ("Can't load file")) << shown[0];
        EXPECT_EQ (model()._state->get_patch_file_name(), good.getFullPathName());
        EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Can't load file"));
    }
}

// The favourites cannot be written: the message line says so, the log has the reason, and the
// members in memory are those of the disk, so no star shows that a restart would lose.
TEST_F (PresetPageWindow, PresetsThatCannotBeReadAreReportedOnceAndTheMenuLeavesThemOutAsTheListDoes)
{
    write_library();
    std::vector<uint8_t> noise (2048);
    // The constant seed gives the same 2048 bytes on each run, so a failure can be repeated.
    juce::Random random (11);
    for (auto& byte : noise)
        byte = uint8_t (random.nextInt (256));
    test::write_bytes (user_root().getChildFile ("Noise.gravok"), noise);
    const auto whole = user_root().getChildFile ("Bass.gravok").loadFileAsString();
    user_root().getChildFile ("Cut.gravok").replaceWithText (whole.substring (0, whole.length() / 2));
    // Opening a FIFO waits for a writer: the scan must pass it by unopened.
    ASSERT_TRUE (test::make_fifo (user_root().getChildFile ("Pipe.gravok")));

    // The capture starts before the rescan, because the scan writes the log lines about the
    // presets it skips.
    test::LogCapture log;
    rescan();
    editor.messages.clear();
    // Opened here without the open() helper, which clears the message line at its end and would
    // drop the very report this test checks.
    ASSERT_NE (editor.open(), nullptr);
    page = editor.page<PresetUix>();
    ASSERT_NE (page, nullptr);

    const auto shown = editor.errors_shown();
    // Three unreadable files give one message, which names all three, and not one message each.
    ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n");
    EXPECT_TRUE (shown[0].startsWith ("3 presets could not be read: ")) << shown[0];
    for (const auto* name : { "\"Noise.gravok\"", "\"Cut.gravok\"", "\"Pipe.gravok\"" })
        EXPECT_TRUE (shown[0].contains (name)) << shown[0];
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains (
        "Skipped preset " + user_root().getChildFile ("Pipe.gravok").getFullPathName() + ": not a regular file"));

    // Once per scan: a refresh of the page, or another editor on the same library, says nothing more.
    editor.messages.clear();
    browser().update_filtered();
    page->update_preset_list_in_ui();
    editor.close();
    ASSERT_NE (editor.open(), nullptr);
    // The page belonged to the editor that was closed, so the pointer has to be fetched anew.
    page = editor.page<PresetUix>();
    EXPECT_TRUE (editor.errors_shown().isEmpty()) << editor.errors_shown().joinIntoString ("\n");

    // The menu offers what the list shows.
    const auto unreadable = browser().get_all_presets().get_unreadable();
    juce::StringArray offered;
    const auto menu = SaveUix::make_presets_menu ({}, {}, unreadable);
    // The second argument makes the iterator go into submenus, where presets in sub-folders can
    // sit. Headers and separators are left out, so just the presets remain.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
            offered.add (PopupItemText::read (it.getItem().text).text);
    // Both lists are sorted, as the menu and the page may arrange the same presets differently.
    offered.sort (false);
    auto listed = names (browser().get_shown());
    listed.sort (false);
    EXPECT_EQ (offered, listed);

    // A broken file copied in later is a new set, told once more.
    editor.messages.clear();
    // One more broken file makes four. The message counts the whole new set and not just the file
    // that was added.
    test::write_bytes (user_root().getChildFile ("Later.gravok"), std::vector<uint8_t> { 1, 2, 3 });
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! editor.errors_shown().isEmpty(); }));
    EXPECT_TRUE (editor.errors_shown()[0].startsWith ("4 presets could not be read: ")) << editor.errors_shown()[0];
    ASSERT_TRUE (user_root().getChildFile ("Pipe.gravok").deleteFile());
}

TEST_F (PresetPageWindow, AFavouriteThatCannotBeWrittenIsReportedAndNothingIsLost)
{
    write_library();
    open();
    const auto bass = user_root().getChildFile ("Bass.gravok");
    const auto folder = TheVST::get_collections_dir();

    // Each case makes the write fail in its own way: in the first a folder stands where the file
    // belongs, in the second a plain file stands where the folder belongs.
    const struct
    {
        const char* what;
        std::function<void()> spoil;
    } cases[] {
        { "the collection's file is a folder", [&] { faved().get_file().deleteFile(); faved().get_file().createDirectory(); } },
        { "the collections folder is a file", [&] { folder.deleteRecursively(); folder.replaceWithText ("in the way"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Undoes what the case before left, a folder in place of the file or a file in place of
        // the folder, so that the add below can write.
        folder.deleteRecursively();
        folder.createDirectory();
        // Bass becomes a favourite while writing still works, so there is a member that the failed
        // writes could leave out of step with the disk.
        faved().add (bass, true);
        ASSERT_TRUE (faved().is_in_collection (bass));
        c.spoil();
        editor.messages.clear();
        test::LogCapture log;

        const int row = row_of ("COLD");
        list()._on_fav_clicked.emit (list().presets[row], row);
        set_patch_file (bass.getFullPathName());
        widget<SvgToggleButton> ("fav_icon")->setToggleState (false, juce::dontSendNotification);
        page->fav_icon_clicked();
        // The menu is built and dropped without a pick. Had that tried to write, there would be a
        // fourth message below.
        page->make_browse_tab_menu(); // building a menu writes nothing
        EXPECT_TRUE (pick (page->make_browse_tab_menu(), "ADD TO FAVED"));

        // One message for each failed write: the star of the row, the star of the patch bar, and
        // the menu item, which pick() still finds and runs.
        EXPECT_EQ (editor.errors_shown(), juce::StringArray ({ "Can't save collection FAVED", "Can't save collection FAVED",
                                                               "Can't save collection FAVED" }));
        EXPECT_TRUE (log.static_errors().joinIntoString ("\n").contains ("Can't save collection FAVED"));
        EXPECT_FALSE (list().is_favourite (row));
        // Memory is compared with whatever the disk yields now, so the check needs no fixed list
        // of members for the two kinds of failure.
        EXPECT_EQ (faved().get_entries(), PresetCollection::read_file (faved().get_file()));
        // The star was switched off by hand before the click. It must end up showing what the
        // collection holds and not what was clicked.
        EXPECT_EQ (widget<SvgToggleButton> ("fav_icon")->getToggleState(), faved().is_in_collection (bass));
    }
    folder.deleteRecursively();
}

// A page on a layout without its widgets logs each missing one and does the rest.
TEST_F (PresetPageWindow, MissingWidgetsAreLoggedAndSkipped)
{
    // Replaces the layout chosen in SetUp, so it has to come before open() builds the page from
    // it.
    editor.use_layout_script (test::EditorFixtureResources::script);
    write_library();
    // Starts before open(), since the missing widgets are logged while the page is being built.
    test::LogCapture log;
    open();

    EXPECT_TRUE (log.static_errors().contains ("UixSet failed"));
    page->update_browser_tab_from_state();
    page->toggle_search_switch (1);
    page->fav_icon_clicked();
    // Switch 1 is the one for notes. The search state changes although there is no label to show
    // it.
    EXPECT_TRUE (browser().text_search.in_notes);
}

// ---- The preset menu -----------------------------------------------------------------------------

TEST_F (PresetPageWindow, OnlyUserPresetsOfferRenameAndDelete)
{
    write_library();
    // This preset lies in a pack of its own, which gives the test a third kind of origin beside
    // the user's and the factory's.
    write_preset (packs_root().getChildFile ("Deep Strings/Leads/Saw.gravok"), "di", {});
    open();
    // Names all three packs, so that the list has a row for each preset whose menu is checked.
    browser().get_filter ("PACK")->selection = juce::StringArray ({ "USER", "FACTORY", "DEEP STRINGS" });
    browser().update_filtered();

    // These items are common to all three presets; the user's own gets the rename and delete items
    // after them.
    const juce::StringArray three { "LOAD", "-", "REVEAL IN DIR", "MAKE THIS THE INIT PATCH" };
    auto user = three;
    user.addArray ({ "RENAME PATCH", "-", "DELETE PATCH" });
    for (const auto& [name, expected] : { std::pair { "BASS", user }, std::pair { "INIT", three }, std::pair { "SAW", three } })
    {
        const auto row = row_of (name);
        ASSERT_GE (row, 0) << name;
        EXPECT_EQ (texts_of (page->create_preset_menu (list().presets[row])), expected) << name;
    }
}

TEST_F (PresetPageWindow, PresetMenuActionsLoadRevealRenameAndDelete)
{
    write_library();
    open();
    // Records the targets that the page asks the desktop to open, so the test can read them back.
    test::DesktopRecorder desktop;
    const auto bass = user_root().getChildFile ("Bass.gravok");
    const auto menu_of = [this] (const juce::String& name) { return page->create_preset_menu (list().presets[row_of (name)]); };

    // A file gone before the right click: one log line, no menu.
    const auto cold = list().presets[row_of ("COLD")];
    // The record was copied before the file is deleted, so it still gives the path for the menu
    // call and the log check.
    cold.file().deleteFile();
    test::LogCapture log;
    page->show_preset_menu (cold, row_of ("COLD"));
    EXPECT_TRUE (test::open_menu_texts().isEmpty());
    EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Can't load patch " + cold.file().getFullPathName() + " as file not exists."));

    EXPECT_TRUE (pick (menu_of ("BASS"), "REVEAL IN DIR"));
    // The recorded target is the folder that holds the preset, not the preset file.
    EXPECT_EQ (desktop.targets(), juce::StringArray { user_root().getFullPathName() });

    // Made a favourite here, so that the delete further down can be seen to take it out of the
    // collection too.
    faved().add (bass, true);
    EXPECT_TRUE (pick (menu_of ("BASS"), "RENAME PATCH"));
    auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getTextEditorContents ("PATCH_NAME"), "BASS");
    // Ends the window with -1 in place of a button's result. The window's callback comes through
    // the message loop, so the loop runs before the file is checked to be still there under its
    // name.
    window->exitModalState (-1);
    test::run_message_loop_for (20);
    EXPECT_TRUE (bass.existsAsFile());

    EXPECT_TRUE (pick (menu_of ("BASS"), "DELETE PATCH"));
    EXPECT_FALSE (bass.exists());
    // Deleting moves the file into the files folder of the desktop trash, so the preset can be
    // brought back from there.
    EXPECT_TRUE (DesktopActions::trash_folder().getChildFile ("files/Bass.gravok").existsAsFile());
    EXPECT_FALSE (faved().is_in_collection (bass));
    // Emptied by hand, so that a Bass.gravok left in the trash cannot satisfy the check above in
    // another run.
    DesktopActions::trash_folder().deleteRecursively();
}

TEST_F (PresetPageWindow, LoadFromThePresetMenuKeepsThePresetInTheList)
{
    open();
    const auto lead = save_real_preset ("LEAD");
    // The preset was saved after the editor opened, so the library has to be scanned again to know
    // it.
    rescan();
    // Leaves the user's pack out of the selection, so that LEAD is in the library but not in the
    // list when it is loaded.
    browser().get_filter ("PACK")->selection = juce::StringArray ("FACTORY");
    browser().update_filtered();

    // The record is made by hand, because the filtered list has no row to take it from.
    const auto info = PresetInfo::make (lead, {}, {}, {});
    EXPECT_TRUE (pick (page->create_preset_menu (info), "LOAD"));
    EXPECT_EQ (model()._state->get_patch_file_name(), lead.getFullPathName());
    // Loading adds the preset's pack to the selection and keeps what was selected, so FACTORY has
    // to be there as well.
    EXPECT_TRUE (browser().get_filter ("PACK")->selection.contains ("USER"));
    EXPECT_TRUE (browser().get_filter ("PACK")->selection.contains ("FACTORY"));
}

TEST_F (PresetPageWindow, TheInitMenuOpensAtInit)
{
    open();
    page->show_init_menu();
    // The menu appears through the message loop, so its texts can be read only after the loop has
    // run.
    ASSERT_TRUE (test::run_message_loop_until ([] { return ! test::open_menu_texts().isEmpty(); }));
    EXPECT_EQ (test::open_menu_texts(), juce::StringArray { "MAKE CURRENT PATCH THE INIT PRESET" });
    // Closes the open menu, so that it does not outlive the test and its editor.
    juce::PopupMenu::dismissAllActiveMenus();
}

} // namespace preset_uix_test
} // namespace tlvn
