/*
 * Drives the product editor as a user would, through clicks and typed keys, and checks what then
 * stands on screen, in the model and on disk. The tests of the browse tab first write a library of
 * four presets and only then open the editor, so that the list has known content. Effects of an
 * input arrive through the message loop, so an action is followed by run_message_loop_until on the
 * expected state before the next step builds on it. Tests that look at drawing set the editor size
 * and min_text_px first, then ask for the faults and save a picture. Helpers that use ASSERT
 * macros return void, and a failure in them ends the helper, not the test that called it.
 */
#include "core/author.h"
#include "core/desktop_actions.h"
#include "core/file_helper.h"
#include "core/the_vst.h"
#include "presets/pack_fixtures.h"
#include "presets/preset_browser.h"
#include "presets/preset_collection.h"
#include "presets/the_presets.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/desktop_recorder.h"
#include "support/file_chooser_stand_in.h"
#include "support/log_capture.h"
#include "support/open_menu.h"
#include "support/product_editor_pages.h"
#include "support/product_editor_walk.h"
#include "support/scoped_conditions.h"
#include "support/stand_in_xdg_open.h"
#include "support/test_environment.h"
#include "the_editor/dialogs/save_preset_dialog.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/svg_action_button.h"
#include "widgets/file_exists_dialog.h"
#include "widgets/message_lines.h"
#include "widgets/preset_widgets/preset_list_widget.h"
#include "widgets/preset_widgets/tag_list_widget.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <set>

namespace tlvn
{
namespace product_editor_browse_test
{

using test::PagesWalk;
using test::ProductEditorWalk;


/** One preset of the library the tests browse: its name, its folder under "USER PRESETS" (empty
    for none), its tags and its author. */
struct Preset
{
    // Serves as the file name too: write_library appends the preset suffix to it, and the tests
    // look for the file under that name.
    const char* name;
    const char* folder;
    juce::StringArray tags;
    const char* author;
};

/** What the walks of the browse tab and the save dialog do on the walk's product editor: a
    small library of real presets, and the clicks and typing of a user through the window's peer.
    Each test makes one over its fixture, handing on the fixture's own click and check. */
struct Browsing
{
    // Held by reference, and the tests hand in the two functions below as lambdas that capture the
    // test itself, so a Browsing must not outlive the test that made it.
    test::EditorFixture& fixture;
    std::function<void (juce::Component&)> click;
    std::function<juce::StringArray (const juce::String&)> faults_on_screen;
    // Clock for the events click_at makes up, in milliseconds. It starts 100 seconds ahead of the
    // wall clock and gains 300 for each event. With three events to a click, two presses in a row
    // lie 900 ms apart, more than JUCE's default double-click time of 400 ms, so they count as
    // single clicks.
    juce::int64 _time = juce::Time::currentTimeMillis() + 100000;

    TheModel& model() { return fixture.instance.model(); }
    PresetBrowser& browser() { return *model()._preset_browser; }

    // Gives null when the fixture has no kit to ask, for example before the editor is open. The
    // tests check the result before using it, so that a renamed component fails with a message and
    // not with a crash.
    juce::Component* find (const juce::String& name) const
    {
        auto* kit = fixture.kit();
        return kit != nullptr ? kit->_try_get_as_component (name) : nullptr;
    }

    /** Real presets, saved from the live patch with their own tags and authors, in the browser
        before the editor opens; the live patch keeps its own values. */
    void write_library()
    {
        // The tests rely on how these overlap: PAD is shared by WARM PAD and COLD PAD, the author
        // BO by COLD PAD and DEEP BASS, and GLASS KEYS lies in no folder. Changing a tag, an
        // author or the number of presets changes the lists the tests expect and the count
        // open_on_the_library waits for.
        const Preset library[] = {
            { "WARM PAD", "PADS", { "PAD", "WARM" }, "ANN" },
            { "COLD PAD", "PADS", { "PAD", "COLD" }, "BO" },
            { "DEEP BASS", "BASS", { "BASS", "DARK" }, "BO" },
            { "GLASS KEYS", "", { "KEYS", "BRIGHT" }, "CY" },
        };
        auto& part = *model()._plugin_state;
        // A deep copy, since the loop below overwrites the tags and the author in the live tree.
        // Reading them back from the live tree afterwards would give those of the last preset,
        // GLASS KEYS.
        const auto before = part.get_value_tree().createCopy();
        for (const auto& p : library)
        {
            // The save below takes its content from the live patch, so the tags and the author
            // have to be in place before it.
            part.set_tags (p.tags, "library", false);
            part.set_patch_author (p.author, false);
            auto folder = TheVST::get_user_presets_dir();
            if (juce::String (p.folder).isNotEmpty())
                folder = folder.getChildFile (p.folder);
            // PADS comes up twice in the library; createDirectory also succeeds on a folder that
            // is there already, and it makes missing parents, so the first preset needs no folder
            // prepared.
            folder.createDirectory();
            ASSERT_TRUE (model()._state->save_state_as_file (folder.getChildFile (juce::String (p.name) + TheVST::_save_preset_suffix), false));
        }
        part.set_tags (ThePluginState::get_tags (before), "library", false);
        part.set_patch_author (ThePluginState::get_author_name (before), false);
        // The null undo manager keeps this change out of the undo history, so that a test which
        // looks at the undo steps does not meet one from the set-up.
        model()._state->get_parts_tree().setProperty (ID::PATCH_FILENAME, juce::String(), nullptr);

        // The files were written without the browser taking part. The full set is reset first and
        // the filtered list worked out after it; in the other order the filter would still go by
        // the presets known before.
        browser().get_all_presets().reset();
        browser().update_filtered();
    }

    /** The library written, the editor opened over it and its browse tab pressed, listing the
        whole library; false when a step fails. */
    bool open_on_the_library()
    {
        write_library();
        auto* opened = fixture.open();
        auto* tabs = component_as<TabbedLayout> (find ("main_tabs"));
        auto* button = find ("browse_btn");
        if (opened == nullptr || tabs == nullptr || button == nullptr)
            return false;
        click (*button);
        // Waits for both, the tab and the list, as the tests start reading rows right away. Four
        // is the size of the library in write_library, so a further preset from any other folder
        // makes this false as well.
        return test::run_message_loop_until ([&] { return tabs->getCurrentTabName() == "browse_tab" && listed().size() == 4; });
    }

    /** The names the preset list shows, in order. */
    juce::StringArray listed()
    {
        // Read from the list's data and not from its row components, so presets scrolled out of
        // view count too. A missing list gives an empty array, the same as a list with no presets.
        juce::StringArray names;
        if (auto* list = component_as<PresetListWidget> (find ("preset_list")))
            for (const auto& p : list->presets)
                names.add (p.name());
        return names;
    }

    /** Presses and releases the mouse at `at` in `target`, through the window's peer; with
        `right` the right button. */
    void click_at (juce::Component& target, juce::Point<int> at, bool right = false)
    {
        auto* editor = fixture.editor.get();
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The caller gives the point in the target's own coordinates; the peer is handed it in
        // those of the editor. A point at 10, 5 in a component that sits at 200, 100 in the editor
        // becomes 210, 105.
        const auto where = editor->getLocalPoint (&target, at).toFloat();
        using Mods = juce::ModifierKeys;
        const Mods button (right ? Mods::rightButtonModifier : Mods::leftButtonModifier);
        // A move without a button, the press and the release. The move lets the component under
        // the pointer get its mouse-enter first. JUCE tells a press from a release by how the
        // button flags change from one event to the next, so the final event without flags is what
        // ends the click.
        for (const auto mods : { Mods(), button, Mods() })
        {
            _time += 300;
            // Code that asks for the current modifiers instead of reading the event has to see the
            // same buttons. This is state shared by the whole process, which is why it is cleared
            // after the loop.
            Mods::currentModifiers = mods;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, _time);
        }
        Mods::currentModifiers = {};
    }

    /** The component of `row` in a list, once the list shows it. */
    static juce::Component* row_of (SimpleListBox& list, int row)
    {
        // A JUCE list box has components only for rows in or near view, and makes them when it
        // lays itself out, hence the wait. When the wait runs out the result is null, or a
        // component that is not showing; this function does not scroll to the row.
        juce::Component* found = nullptr;
        test::run_message_loop_until ([&] { return (found = list.list_box.getComponentForRowNumber (row)) != nullptr && found->isShowing(); });
        return found;
    }

    /** Clicks the chip `text` of the tag list `list`; false when the list has no such chip. */
    bool click_chip (TagListWidget& list, const juce::String& text)
    {
        // The row number in the list box is the index of the label, and the text has to match
        // exactly, case included.
        for (int i = 0; i < list.labels.size(); ++i)
            if (list.label_text (i) == text)
                if (auto* chip = row_of (list, i))
                {
                    // Returns straight after the click, so the labels are not read again once the
                    // click may have changed them.
                    click (*chip);
                    return true;
                }
        return false;
    }

    /** Clicks the name (or, with `star`, the favourite mark) of the listed preset `name`. */
    bool click_listed (const juce::String& name, bool star)
    {
        auto* list = component_as<PresetListWidget> (find ("preset_list"));
        const int row = listed().indexOf (name);
        // The index of a name in listed() is also its row in the list box. For a name that is not
        // listed indexOf gives -1, and testing that first avoids waiting in row_of for a row that
        // cannot come.
        auto* item = list != nullptr && row >= 0 ? row_of (*list, row) : nullptr;
        if (item == nullptr)
            return false;
        // _fav_w is a share of the row's width, counted from the left, and the star is clicked in
        // the middle of it. Were it 0.1 in a row 400 pixels wide, the star's click would land at x
        // = 20 and the name's at x = 200.
        const int x = star ? juce::roundToInt (list->_fav_w * (float) item->getWidth() * 0.5f) : item->getWidth() / 2;
        click_at (*item, { x, item->getHeight() / 2 });
        return true;
    }

    /** Types `text` as a user does: a click on the field, one key press after another through
        the window's peer, then Return. */
    void type_into (TextLabel& field, const juce::String& text)
    {
        click (field);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return field.getCurrentTextEditor() != nullptr; }));
        // The label owns this text editor and deletes it when editing ends, so the pointer is good
        // only until the Return at the end of this method.
        auto* editing = field.getCurrentTextEditor();
        // The peer passes key presses to whichever component has the keyboard focus. Keys sent
        // before the focus has arrived would go somewhere else, and the start of the text would be
        // lost.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return editing->hasKeyboardFocus (true); }));
        // With the old text selected the first key replaces it; otherwise the new text would be
        // added to what the field held.
        editing->selectAll();
        auto* peer = fixture.editor->getPeer();
        // Steps through the text by character and not by byte, so a character that takes several
        // bytes in UTF-8 is sent as one key press.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // The last argument is the character the text editor inserts. The key code alone would
            // count as a key press but leave no text.
            peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
        }
        // Return makes the label take over the typed text and close its editor. What follows from
        // the new text may need the message loop, so the tests wait for it after this call.
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    }

    // Asked for anew at each use and not kept. Null means that there is no product editor or that
    // it holds no dialog; dialog_shown and in_dialog both allow for that.
    SavePresetDialog* dialog() const
    {
        auto* ui = fixture.product();
        return ui != nullptr ? ui->_save_dialog : nullptr;
    }

    bool dialog_shown() const { return dialog() != nullptr && dialog()->isShowing(); }

    /** Presses "SAVE" of the patch bar and waits for the dialog. */
    SavePresetDialog* open_dialog()
    {
        // A missing button is not reported here: nothing is clicked, the wait runs out and the
        // result is null, which the tests assert against. A dialog that is already showing ends
        // the wait at once, so the tests close the last one and wait for that before they open the
        // next.
        if (auto* save = find ("save_patch"))
            click (*save);
        return test::run_message_loop_until ([&] { return dialog_shown(); }) ? dialog() : nullptr;
    }

    // Looks in the dialog's own kit, which is separate from the editor's. The name "author" is in
    // both: find gives the field of the patch bar, this one the field of the dialog.
    template <typename T>
    T* in_dialog (const juce::String& name)
    {
        return dialog() != nullptr ? component_as<T> (dialog()->_kit._try_get_as_component (name)) : nullptr;
    }

    /** What is wrong with the dialog alone, the editor under it hidden for the check: every
        component of its kit showing inside its parent, and every fault the walk finds on
        screen. */
    juce::StringArray dialog_faults (const juce::String& where)
    {
        juce::StringArray faults;
        auto* rows = find ("editor_rows");
        if (rows == nullptr || dialog() == nullptr)
            return { where + ": no dialog" };

        // To be called while the dialog shows. Nothing in a closed dialog counts as showing, so
        // every component checked here would be reported.
        for (juce::HashMap<juce::String, juce::Component*>::Iterator i (dialog()->_kit._components); i.next();)
        {
            auto* c = i.getValue();
            // OVERWRITE shows only for a preset that exists.
            if (c == dialog() || i.getKey() == "overwrite" || c->getParentComponent() == nullptr)
                continue;
            // isShowing takes in the parents as well, but it is true for a component without any
            // area, which draws nothing; hence the look at the width and the height. The second
            // check compares bounds in the parent's coordinates, so a button that sticks out by
            // one pixel is already a fault.
            if (! c->isShowing() || c->getWidth() < 1 || c->getHeight() < 1)
                faults.add (where + ": not showing: " + test::path_of (c));
            else if (! c->getParentComponent()->getLocalBounds().contains (c->getBounds()))
                faults.add (where + ": outside its parent: " + test::path_of (c));
        }

        // The walk's check of what shows, without the editor under the dialog, whose widgets
        // it would otherwise report as covered; what is left names the dialog.
        rows->setVisible (false);
        for (const auto& fault : faults_on_screen (where))
            if (fault.contains ("SavePresetDialog"))
                faults.add (fault);
        // The tests go on to use the editor under the dialog, so its rows have to come back before
        // this returns. A return added between the hiding and this line would leave the editor
        // blank for the rest of the test.
        rows->setVisible (true);
        return faults;
    }

    /** The text the editor's message line shows. */
    juce::String message_line()
    {
        // This is the text as shown, which may be shortened to the width of the line;
        // UserMessageWidget::full_text has the whole message. Without a line the result is empty,
        // and a check for a beginning or an end then simply fails.
        auto* line = component_as<juce::Label> (find ("user_message"));
        return line != nullptr ? line->getText() : juce::String();
    }
};

// The steps build on one another. The PAD filter set near the start stays on to the end, so the
// list goes from 4 presets to 2, to 1 while "warm" is searched, back to 2, to 1 with favourites
// only and back to 2. Taking the filter out would change each of the later expectations.
TEST_F (ProductEditorWalk, TheTabFiltersByATagSearchesANameShowsFavouritesOnlyAndLoadsARow)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (b.open_on_the_library()) << b.listed().joinIntoString (", ");
    // GoogleTest evaluates the streamed message only when the expectation fails, so the second
    // search for faults costs nothing in a passing run. The same pattern is used in the other
    // tests.
    EXPECT_TRUE (faults_on_screen ("browse").isEmpty()) << faults_on_screen ("browse").joinIntoString ("\n");

    // Five columns: the four of the browser and one more to choose a filter for.
    const char* const headings[] = { "PACK", "SUBDIR", "TYPE", "TONE", "CLICK TO ADD" };
    // The column number is part of the component names and counts from 0: browse_label_2 is the
    // heading of browse_col_2, the TYPE column, and browse_label_4 that of the column still
    // without a filter.
    for (int column = 0; column < 5; ++column)
    {
        const juce::String heading (headings[column]);
        auto* label = component_as<TextLabel> (find ("browse_label_" + juce::String (column)));
        ASSERT_NE (label, nullptr) << column;
        EXPECT_TRUE (label->isShowing()) << column;
        EXPECT_EQ (label->getText(), heading) << column;
    }

    // A tag of the TYPE column narrows the list and the count says so.
    auto* types = component_as<TagListWidget> (find ("browse_col_2"));
    ASSERT_NE (types, nullptr);
    ASSERT_TRUE (b.click_chip (*types, "PAD"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed() == juce::StringArray { "COLD PAD", "WARM PAD" }; }))
        << b.listed().joinIntoString (", ");
    auto* count = component_as<TextLabel> (find ("preset_cnt"));
    ASSERT_NE (count, nullptr);
    // Read without a wait of its own: once the list shows the two presets, the count has to agree
    // with it.
    EXPECT_EQ (count->getText(), "2 PRESETS SELECTED");
    EXPECT_TRUE (faults_on_screen ("browse filtered").isEmpty()) << faults_on_screen ("browse filtered").joinIntoString ("\n");
    write_screen ("browse_tab_filtered");

    // Typing part of a name keeps the presets whose name holds it.
    auto* search = component_as<TextLabel> (find ("search_word"));
    ASSERT_NE (search, nullptr);
    b.type_into (*search, "warm");
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed() == juce::StringArray { "WARM PAD" }; }))
        << b.listed().joinIntoString (", ");
    // The text was typed as "warm"; the browser holds it in upper case, like the names it is
    // compared with.
    EXPECT_EQ (b.browser().text_search.text, "WARM");
    auto* clear = find ("clear_search_word");
    ASSERT_NE (clear, nullptr);
    click (*clear);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed().size() == 2; })) << b.listed().joinIntoString (", ");

    // The star of a row makes a favourite; the favourites-only switch then keeps it alone.
    ASSERT_TRUE (b.click_listed ("COLD PAD", true));
    // The collection is part of the model, and the reference is used again at the end for the
    // patch bar's star. Membership goes by file, not by name, so the checks ask with the full path
    // below the user presets folder.
    auto& faved = *b.model()._collection_group->get_collection ("FAVED");
    EXPECT_TRUE (test::run_message_loop_until ([&] {
        return faved.is_in_collection (TheVST::get_user_presets_dir().getChildFile ("PADS/COLD PAD.gravok"));
    }));
    auto* only = find ("fav_only");
    ASSERT_NE (only, nullptr);
    click (*only);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed() == juce::StringArray { "COLD PAD" }; }))
        << b.listed().joinIntoString (", ");
    // A second press on the same switch turns it off again. The PAD filter is still on, so two
    // presets come back and not four.
    click (*only);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed().size() == 2; })) << b.listed().joinIntoString (", ");

    // A click on a name loads that preset and marks its row; the patch bar's next steps on
    // through the list.
    ASSERT_TRUE (b.click_listed ("COLD PAD", false));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.model()._state->get_patch_name() == "COLD PAD"; }));
    auto* list = component_as<PresetListWidget> (find ("preset_list"));
    // The row is looked up again on each pass of the wait, because the list may be rebuilt in the
    // meantime and the preset may then stand in another row.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return list->selected_row == b.listed().indexOf ("COLD PAD"); }));
    auto* next = find ("patch_next");
    ASSERT_NE (next, nullptr);
    // The step goes through the list as filtered: COLD PAD is row 0 and WARM PAD row 1, so next
    // leads from the one to the other. Without the PAD filter another preset could lie between
    // them.
    click (*next);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.model()._state->get_patch_name() == "WARM PAD"; }))
        << b.model()._state->get_patch_name();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return list->selected_row == b.listed().indexOf ("WARM PAD"); }));

    // The patch bar's star makes the loaded preset a favourite: its row's star lights.
    auto* star = find ("fav_icon");
    ASSERT_NE (star, nullptr);
    click (*star);
    EXPECT_TRUE (test::run_message_loop_until ([&] {
        return faved.is_in_collection (TheVST::get_user_presets_dir().getChildFile ("PADS/WARM PAD.gravok"));
    }));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return list->is_favourite (b.listed().indexOf ("WARM PAD")); }));
}

TEST_F (ProductEditorWalk, TheFifthColumnTakesAFilterNoOtherColumnShowsAndFiltersWithIt)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (b.open_on_the_library()) << b.listed().joinIntoString (", ");

    auto* heading = component_as<TextLabel> (find ("browse_label_4"));
    ASSERT_NE (heading, nullptr);
    click (*heading);
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains (as_typed ("AUTHOR")); }))
        << test::open_menu_texts().joinIntoString (", ");
    // An empty column offers the free filters only, none of the four shown.
    const auto offered = test::open_menu_texts();
    // Each text is looked for in both spellings, as written here and as as_typed gives it, so that
    // an entry cannot go unnoticed just because the menu spells it the other way.
    for (const char* shown : { "PACK", "SUBDIR", "TYPE", "TONE", "SELECT ALL", "NO FILTER" })
        EXPECT_FALSE (offered.contains (as_typed (shown)) || offered.contains (shown)) << shown;
    ASSERT_TRUE (test::pick_in_open_menu (as_typed ("AUTHOR")));

    EXPECT_TRUE (test::run_message_loop_until ([&] { return heading->getText() == "AUTHOR"; })) << heading->getText();
    auto* authors = component_as<TagListWidget> (find ("browse_col_4"));
    ASSERT_NE (authors, nullptr);
    auto seen = authors->items; // in the order the presets were found
    // Sorted in a copy, because the column's own order depends on the order in which the files
    // were found.
    seen.sort (false);
    EXPECT_EQ (seen, juce::StringArray ({ "ANN", "BO", "CY" })) << authors->items.joinIntoString (", ");
    ASSERT_TRUE (b.click_chip (*authors, "BO"));
    // The order is part of the comparison and is not the alphabet of the names: DEEP BASS from the
    // folder BASS comes before COLD PAD from the folder PADS.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed() == juce::StringArray { "DEEP BASS", "COLD PAD" }; }))
        << b.listed().joinIntoString (", ");
    EXPECT_TRUE (faults_on_screen ("browse by author").isEmpty()) << faults_on_screen ("browse by author").joinIntoString ("\n");
}

TEST_F (ProductEditorWalk, TheTabButtonsMenuPutsTheListedPresetsIntoACollectionAndTakesThemOut)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (b.open_on_the_library()) << b.listed().joinIntoString (", ");
    auto* types = component_as<TagListWidget> (find ("browse_col_2"));
    ASSERT_NE (types, nullptr);
    ASSERT_TRUE (b.click_chip (*types, "PAD"));
    // The menu acts on the presets listed at that moment, so the filter must have taken effect
    // before the menu is opened.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return b.listed().size() == 2; }));

    auto& set = *b.model()._collection_group->get_collection ("SET 1");
    const auto pads = TheVST::get_user_presets_dir().getChildFile ("PADS");
    // One slot for each preset watched, empty while the preset is not in the set, so a single
    // comparison covers all three. DEEP BASS is hidden by the PAD filter and its slot is empty in
    // both steps: that shows the menu takes the listed presets and not the whole library.
    const auto members = [&] {
        return juce::StringArray { set.is_in_collection (pads.getChildFile ("COLD PAD.gravok")) ? "COLD PAD" : "",
                                   set.is_in_collection (pads.getChildFile ("WARM PAD.gravok")) ? "WARM PAD" : "",
                                   set.is_in_collection (TheVST::get_user_presets_dir().getChildFile ("BASS/DEEP BASS.gravok"))
                                       ? "DEEP BASS"
                                       : "" };
    };

    auto* tab = find ("browse_btn");
    ASSERT_NE (tab, nullptr);
    // The order matters: the removal starts from the set that the first step filled. Run first, it
    // would find the set empty and pass without having removed anything.
    for (const auto& step : { std::pair<juce::String, juce::StringArray> { "ADD TO SET 1", { "COLD PAD", "WARM PAD", "" } },
                              std::pair<juce::String, juce::StringArray> { "REMOVE FROM SET 1", { "", "", "" } } })
    {
        // Named, not bound: a lambda cannot capture a structured binding in every compiler the
        // project builds with.
        const auto& item = step.first;
        const auto& expected = step.second;
        SCOPED_TRACE (item);
        // The right button opens the tab button's menu; a left click on the same spot is what
        // switches to the tab.
        b.click_at (*tab, tab->getLocalBounds().getCentre(), true);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return test::open_menu_texts().contains (as_typed (item)); }))
            << test::open_menu_texts().joinIntoString (", ");
        ASSERT_TRUE (test::pick_in_open_menu (as_typed (item)));
        EXPECT_TRUE (test::run_message_loop_until ([&] { return members() == expected; })) << members().joinIntoString (", ");
    }
}

TEST_F (ProductEditorWalk, APresetSavedThroughTheDialogJoinsTheListWithItsTagsAndTheUsersName)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (b.open_on_the_library()) << b.listed().joinIntoString (", ");

    // A new instance's patch carries the user's name, in the patch bar and in the dialog.
    const auto user = b.model()._author.get_name();
    // Were the user's name the same as the default author, the checks below would pass even if the
    // name were never carried over to the patch.
    ASSERT_NE (user, ThePluginState::default_author);
    auto* author = component_as<TextLabel> (find ("author"));
    ASSERT_NE (author, nullptr);
    EXPECT_EQ (author->getText(), user.toUpperCase());

    ASSERT_NE (b.open_dialog(), nullptr);
    auto* dialog_author = b.in_dialog<TextLabel> ("author");
    ASSERT_NE (dialog_author, nullptr);
    EXPECT_EQ (dialog_author->getText(), user.toUpperCase());

    auto* name = b.in_dialog<TextLabel> ("preset");
    ASSERT_NE (name, nullptr);
    b.type_into (*name, "night owl");
    // The name goes into the live patch as soon as it is typed, before any save, and in upper
    // case: "night owl" becomes NIGHT OWL. The file name looked for below follows from it.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return b.model()._state->get_patch_name() == "NIGHT OWL"; }));

    // A tag chosen in the dialog is saved with the preset and leaves no undo step: the first
    // undo after the save takes back the name typed in the dialog, not the tag.
    auto* types = b.in_dialog<TagListWidget> ("tags0");
    ASSERT_NE (types, nullptr);
    ASSERT_TRUE (b.click_chip (*types, "BASS"));
    // Waits until the tag is in the live state, because that is what the save writes; pressed
    // earlier, it could write the file without the tag.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ThePluginState::get_tags (b.model()._plugin_state->get_value_tree()).contains ("BASS"); }));
    write_screen ("save_dialog");

    auto* save = b.in_dialog<juce::Component> ("save");
    ASSERT_NE (save, nullptr);
    click (*save);
    const auto file = TheVST::get_user_presets_dir().getChildFile ("NIGHT OWL.gravok");
    // Both have to hold: the file is written and the dialog has closed. Either alone would also be
    // true of a save that stopped halfway or of a dialog that was merely cancelled.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return file.existsAsFile() && ! b.dialog_shown(); }));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed().contains ("NIGHT OWL"); })) << b.listed().joinIntoString (", ");

    // The row found in listed() is used as an index into the browser's shown presets, so the two
    // must hold the same presets in the same order. The tag and the author checked next come from
    // the browser's entry and not from the live patch.
    const auto saved = b.browser().get_shown()[b.listed().indexOf ("NIGHT OWL")];
    EXPECT_TRUE (saved.tags().contains ("BASS"));
    EXPECT_EQ (saved.author(), user.toUpperCase());

    auto& undo = *b.model().get_undo_manager();
    EXPECT_FALSE (undo.getUndoDescription().containsIgnoreCase ("tag")) << undo.getUndoDescription();
    // Beyond the description of the step, this really undoes it: the tag must still be in the live
    // tree afterwards.
    undo.undo();
    EXPECT_TRUE (ThePluginState::get_tags (b.model()._plugin_state->get_value_tree()).contains ("BASS"));
}

TEST_F (ProductEditorWalk, AFailedSaveKeepsTheDialogOpenAndSaysWhyThereAndOnTheMessageLine)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_NE (fixture.open(), nullptr);
    const auto user_dir = TheVST::get_user_presets_dir();
    // Happens after the editor has opened, so the folder is lost under a running instance. It has
    // to be deleted before the next line can put a file of the same name in its place.
    ASSERT_TRUE (user_dir.deleteRecursively());
    ASSERT_TRUE (user_dir.replaceWithText ("not a folder"));

    ASSERT_NE (b.open_dialog(), nullptr);
    auto* save = b.in_dialog<juce::Component> ("save");
    ASSERT_NE (save, nullptr);
    test::LogCapture log;
    click (*save);

    auto* error = b.in_dialog<TextLabel> ("save_error");
    ASSERT_NE (error, nullptr);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return error->getText().isNotEmpty(); }));
    EXPECT_TRUE (b.dialog_shown());
    EXPECT_TRUE (error->isShowing());
    // The dialog shows the reason in upper case, while the message line keeps it as written. The
    // two texts are therefore checked separately.
    EXPECT_EQ (error->getText(), "NOT SAVED: \"USER PRESETS\" IS A FILE, NOT A FOLDER");
    EXPECT_TRUE (test::run_message_loop_until ([&] {
        // Shortened in the name where the line is short, never in the reason.
        return b.message_line().startsWith ("Can't save preset \"THE")
               && b.message_line().endsWith ("\": \"USER PRESETS\" is a file, not a folder");
    })) << b.message_line();
    // The file standing in the folder's place must come through the failed save unchanged, neither
    // replaced nor removed to make room.
    EXPECT_EQ (user_dir.loadFileAsString(), "not a folder");

    // The reason is as legible as the rest of the dialog.
    const auto faults = b.dialog_faults ("failed save");
    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    write_screen ("save_dialog_failed");

    // The user mends the folder and saves again from the same dialog.
    ASSERT_TRUE (user_dir.deleteFile());
    // The button found before the failure is used again: the dialog has stayed open throughout, so
    // the pointer still holds.
    click (*save);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! b.dialog_shown(); }));
    // Nothing in the test creates the folder again after the file in its place is deleted, so the
    // save has to make it for the preset to be found here.
    EXPECT_TRUE (user_dir.getChildFile (b.model()._state->get_patch_name() + TheVST::_save_preset_suffix).existsAsFile());
}

TEST_F (ProductEditorWalk, TheSaveDialogReadsWellAtTheDefaultSizeAndAtTheSmallest)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);

    struct Size
    {
        int width, height;
        // Given to the walk as min_text_px before it looks for faults. At the smallest size it is
        // 0, so there the height of the text is no fault in itself.
        float min_text;
    };
    // At the smallest size ("SCALE UI SMALL") every caption must still fit.
    constexpr Size sizes[] = { { 1280, 800, 9.0f }, { 896, 560, 0.0f } };
    for (const auto& size : sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        fixture.editor->setSize (size.width, size.height);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return fixture.editor->getWidth() == size.width; })) << where;
        // Belongs to the fixture and is read when the faults are looked for, so it has to be set
        // before dialog_faults and anew for each size.
        min_text_px = size.min_text;
        ASSERT_NE (b.open_dialog(), nullptr) << where;
        const auto faults = b.dialog_faults (where);
        EXPECT_TRUE (faults.isEmpty()) << faults.size() << " faults:\n" << faults.joinIntoString ("\n");
        auto* close = b.in_dialog<juce::Component> ("cancel");
        ASSERT_NE (close, nullptr);
        click (*close);
        // open_dialog returns as soon as a dialog shows. One left open here would be taken for the
        // one of the next size, without having been opened at that size.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! b.dialog_shown(); })) << where;
    }
}

// ---- The preset list's context menu ------------------------------------------------------------

TEST_F (PagesWalk, EveryItemOfAUserPresetsContextMenuActsOnItsFile)
{
    // The steps share one library and follow on from each other: GLASS KEYS is loaded, made the
    // init patch, renamed to CRYSTAL KEYS and finally deleted. Moving or leaving out a step
    // changes which files the later ones find.
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (b.open_on_the_library()) << b.listed().joinIntoString (", ");
    const auto user_dir = TheVST::get_user_presets_dir();
    const auto glass = user_dir.getChildFile ("GLASS KEYS.gravok");
    // A right click on the listed preset through the window; the texts of the menu it opens.
    const auto right_click_listed = [&] (Browsing& browsing, const juce::String& name) {
        // Closes a menu left from an earlier step, so that the texts returned are those of the
        // menu this click opens.
        close_menus();
        auto* list = component_as<PresetListWidget> (browsing.find ("preset_list"));
        const int row = browsing.listed().indexOf (name);
        auto* item = list != nullptr && row >= 0 ? Browsing::row_of (*list, row) : nullptr;
        // An empty result for a preset that is not listed; the comparison or the pick that follows
        // in the test then fails.
        if (item == nullptr)
            return juce::StringArray();
        browsing.click_at (*item, item->getLocalBounds().getCentre(), true);
        return menu_when_shown();
    };
    // Compares sorted copies, so only the set of names counts. A rename may move a preset to
    // another row, and the caller need not know which.
    const auto listed_soon = [&] (const juce::StringArray& names) {
        return test::run_message_loop_until ([&] {
            auto shown = b.listed();
            shown.sort (false);
            auto wanted = names;
            wanted.sort (false);
            return shown == wanted;
        });
    };

    // The whole menu is compared, order included, so a new entry has to be added here. The menu
    // stays open afterwards, and the LOAD below is picked from it without another right click.
    EXPECT_EQ (right_click_listed (b, "GLASS KEYS"),
               juce::StringArray ({ "LOAD", "REVEAL IN DIR", "MAKE THIS THE INIT PATCH", "RENAME PATCH", "DELETE PATCH" }));

    // LOAD
    ASSERT_TRUE (pick_when_shown ("LOAD"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.model()._state->get_patch_name() == "GLASS KEYS"; }))
        << b.model()._state->get_patch_name();

    // REVEAL IN DIR: the platform's own start of a stand-in xdg-open, which gets the folder.
    {
        test::TempFolder temp;
        const auto bin = temp.file ("bin");
        const auto arguments = test::write_stand_in_xdg_open (bin);
        test::PathPrefix path (bin);
        // Setting an empty launcher brings back the platform's own way of starting programs and
        // returns the launcher that was in use, which is put back at the end of the block.
        auto recording = DesktopActions::set_launcher ({});
        right_click_listed (b, "GLASS KEYS");
        ASSERT_TRUE (pick_when_shown ("REVEAL IN DIR"));
        EXPECT_TRUE (test::run_message_loop_until ([&] { return arguments.existsAsFile() && DesktopActions::num_watched() == 0; }));
        // The argument is the folder that holds the preset, not the preset's file.
        EXPECT_EQ (test::read_stand_in_arguments (arguments), juce::StringArray { user_dir.getFullPathName() });
        DesktopActions::set_launcher (std::move (recording));
    }

    // MAKE THIS THE INIT PATCH: INIT then loads it.
    auto& settings = fixture.instance.processor->_settings;
    right_click_listed (b, "GLASS KEYS");
    ASSERT_TRUE (pick_when_shown ("MAKE THIS THE INIT PATCH"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return settings.get_text (ID::INIT_PATCH.toString()) == glass.getFullPathName(); }))
        << settings.get_text (ID::INIT_PATCH.toString());
    // GLASS KEYS is the loaded patch at this point. Another one has to be loaded first, or the
    // check after INIT would be met before the button did anything.
    right_click_listed (b, "WARM PAD");
    ASSERT_TRUE (pick_when_shown ("LOAD"));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return b.model()._state->get_patch_name() == "WARM PAD"; }));
    auto* init = find ("init");
    ASSERT_NE (init, nullptr);
    close_menus();
    click (*init);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.model()._state->get_patch_name() == "GLASS KEYS"; }))
        << b.model()._state->get_patch_name();

    // RENAME PATCH: the file takes the typed name, the list shows it.
    right_click_listed (b, "GLASS KEYS");
    ASSERT_TRUE (pick_when_shown ("RENAME PATCH"));
    ASSERT_TRUE (answer_name_window ("CRYSTAL KEYS", "PATCH_NAME"));
    const auto crystal = user_dir.getChildFile ("CRYSTAL KEYS.gravok");
    // Both sides are checked, as a copy under the new name would leave the old file behind.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return crystal.existsAsFile() && ! glass.exists(); }));
    EXPECT_TRUE (listed_soon ({ "WARM PAD", "COLD PAD", "DEEP BASS", "CRYSTAL KEYS" })) << b.listed().joinIntoString (", ");

    // A rename onto a preset that exists asks first; VERSIONIZE keeps both under their own names.
    const auto pads = user_dir.getChildFile ("PADS");
    // Taken before the rename, to show afterwards that VERSIONIZE left the preset already bearing
    // that name untouched. Had it been overwritten, PADS would hold the content of COLD PAD under
    // the name WARM PAD.
    const auto warm_bytes = pads.getChildFile ("WARM PAD.gravok").loadFileAsString();
    right_click_listed (b, "COLD PAD");
    ASSERT_TRUE (pick_when_shown ("RENAME PATCH"));
    ASSERT_TRUE (answer_name_window ("WARM PAD", "PATCH_NAME"));
    auto& exists = fixture.product()->file_exists_dialog();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return exists.is_showing(); }));
    auto* versionize = exists._kit._try_get_as_component ("versionize");
    ASSERT_NE (versionize, nullptr);
    click (*versionize);
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! pads.getChildFile ("COLD PAD.gravok").exists(); }));
    EXPECT_EQ (pads.getChildFile ("WARM PAD.gravok").loadFileAsString(), warm_bytes);
    // The name given to the renamed preset is left open; what counts is that PADS still has two
    // presets, WARM PAD and the one that was COLD PAD.
    EXPECT_EQ (pads.findChildFiles (juce::File::findFiles, false, "*.gravok").size(), 2);

    // DELETE PATCH: the file goes to the Trash and out of the list.
    right_click_listed (b, "CRYSTAL KEYS");
    ASSERT_TRUE (pick_when_shown ("DELETE PATCH"));
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! crystal.exists(); }));
    // A Trash folder on Linux desktops keeps the deleted files themselves in its subfolder
    // "files", so finding the preset there shows that it was moved and not erased.
    EXPECT_TRUE (DesktopActions::trash_folder().getChildFile ("files/CRYSTAL KEYS.gravok").existsAsFile());
    auto* line = component_as<UserMessageWidget> (find ("user_message"));
    ASSERT_NE (line, nullptr);
    // Compares the whole message and not the text as shown, so it does not depend on whether the
    // line had to shorten it.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return line->full_text() == "Moved \"CRYSTAL KEYS.gravok\" to the Trash"; }))
        << line->full_text();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return ! b.listed().contains ("CRYSTAL KEYS"); })) << b.listed().joinIntoString (", ");
    EXPECT_TRUE (fixture.errors_shown().isEmpty()) << fixture.errors_shown().joinIntoString ("\n");
    close_menus();
    // The deleted preset would otherwise stay in the Trash folder after the test.
    DesktopActions::trash_folder().deleteRecursively();
}

// ---- Packs ----------------------------------------------------------------------------------------

/** The patch bar's main menu opened through the window, `item` picked. */
void pick_in_main_menu (Browsing& b, const juce::String& item, const std::function<void (juce::Component&)>& click)
{
    auto* burger = b.find ("patch_burger");
    ASSERT_NE (burger, nullptr);
    click (*burger);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return test::open_menu_texts().contains (item); }))
        << test::open_menu_texts().joinIntoString (", ");
    ASSERT_TRUE (test::pick_in_open_menu (item));
    // Waits until the menu is gone. A second call opens it anew, and with the old one still there
    // it would find its item in that and pick it too early.
    ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_items().empty(); }));
}

TEST_F (PagesWalk, APackInstalledFromTheMainMenuFillsThePacksFolderAndTheList)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (b.open_on_the_library()) << b.listed().joinIntoString (", ");
    // Answers the file choosers in place of a user, so it has to exist before a menu item that
    // opens one is picked.
    test::FileChooserStandIn chooser;
    test::TempFolder temp;

    // A small pack of two real presets, as a download holds it.
    const auto made = temp.file ("made");
    ASSERT_TRUE (made.createDirectory());
    juce::ZipFile::Builder builder;
    // One preset in a subfolder and one at the top, to see that the installation keeps the layout
    // of the pack.
    for (const auto* name : { "Leads/SHINY LEAD", "SOFT BELL" })
    {
        const auto preset = made.getChildFile (juce::String (name) + TheVST::_save_preset_suffix);
        ASSERT_TRUE (preset.getParentDirectory().createDirectory());
        ASSERT_TRUE (b.model()._state->save_state_as_file (preset, false));
        // The last argument is the path inside the archive, here "Leads/SHINY LEAD.gravok".
        // Without it the entry would bear only the file name and the subfolder would be lost.
        builder.addFile (preset, 7, juce::String (name) + TheVST::_save_preset_suffix);
    }
    const auto pack = temp.file ("Bright Sounds" + TheVST::_pack_identifier);
    {
        // The stream lives in a block of its own, so that it is flushed and closed before the
        // installation reads the file.
        juce::FileOutputStream out (pack);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    chooser.answer_with (pack);
    const auto click_fn = [this] (juce::Component& c) { click (c); };
    pick_in_main_menu (b, "INSTALL PACK ...", click_fn);
    // The count runs on through the whole test: 1 after this install, 3 after CREATE PACK, which
    // asks for a folder and then for a target, and 4 after the second install.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (1); }));
    // The installed folder takes its name from the pack's file name, in upper case and without the
    // ending: "Bright Sounds" becomes BRIGHT SOUNDS.
    const auto installed = TheVST::get_packs_dir().getChildFile ("BRIGHT SOUNDS");
    EXPECT_TRUE (test::run_message_loop_until ([&] {
        return installed.getChildFile ("Leads/SHINY LEAD.gravok").existsAsFile() && installed.getChildFile ("SOFT BELL.gravok").existsAsFile();
    })) << test::files_below (TheVST::get_packs_dir()).joinIntoString (", ");
    // The pack column offers the new pack; picked there, its presets show in the list.
    auto* packs = component_as<TagListWidget> (find ("browse_col_0"));
    ASSERT_NE (packs, nullptr);
    // Asked before each press in the wait below, so a pack already picked is not pressed again,
    // which could take the pick back.
    const auto pack_picked = [&] { return b.browser().get_filter ("PACK")->selection.contains ("BRIGHT SOUNDS"); };
    // The column fills in once the library saw the new folder; a press before it lands on
    // nothing, so it is pressed until the pick holds.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return pack_picked() || (b.click_chip (*packs, "BRIGHT SOUNDS") && pack_picked()); }))
        << b.browser().get_filter ("PACK")->selection.joinIntoString (", ");
    EXPECT_TRUE (test::run_message_loop_until ([&] { return b.listed().contains ("SHINY LEAD") && b.listed().contains ("SOFT BELL"); }))
        << b.listed().joinIntoString (", ");
    EXPECT_TRUE (fixture.errors_shown().isEmpty()) << fixture.errors_shown().joinIntoString ("\n");

    // CREATE PACK ...: the user's folder of pads as a pack where the user put it, which installs
    // again through the same menu.
    const auto target = temp.file ("exported/My Pads" + TheVST::_pack_identifier);
    ASSERT_TRUE (target.getParentDirectory().createDirectory());
    // In the order the choosers open: first the folder to pack, then the file to write. Swapped,
    // the target would be given as the source.
    chooser.answer_in_turn ({ TheVST::get_user_presets_dir().getChildFile ("PADS"), target });
    pick_in_main_menu (b, "CREATE PACK ...", click_fn);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (3); }));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return target.existsAsFile(); }));
    // The entries are relative to the chosen folder, so they carry no "PADS/" in front.
    EXPECT_EQ (test::pack_entries (target), juce::StringArray ({ "COLD PAD.gravok", "WARM PAD.gravok" }));
    EXPECT_TRUE (fixture.errors_shown().isEmpty()) << fixture.errors_shown().joinIntoString ("\n");

    chooser.answer_with (target);
    pick_in_main_menu (b, "INSTALL PACK ...", click_fn);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (4); }));
    const auto reinstalled = TheVST::get_packs_dir().getChildFile ("MY PADS");
    // The name again comes from the file, "My Pads" turning into MY PADS. Two files are expected,
    // one for each preset the pack was made from.
    EXPECT_TRUE (test::run_message_loop_until ([&] { return test::files_below (reinstalled).size() == 2; }))
        << test::files_below (TheVST::get_packs_dir()).joinIntoString (", ");
    for (const auto* name : { "COLD PAD.gravok", "WARM PAD.gravok" })
        EXPECT_TRUE (ThePresets::extract_preset_info (reinstalled.getChildFile (name)).is_valid()) << name;
    EXPECT_TRUE (fixture.errors_shown().isEmpty()) << fixture.errors_shown().joinIntoString ("\n");

    // If the packs outlived the test, a later library would list them too, and open_on_the_library
    // waits for exactly four presets.
    TheVST::get_packs_dir().deleteRecursively();
}

// ---- What a failure says, at both sizes -------------------------------------------------------

/** The default size and the smallest the main menu offers ("SCALE UI SMALL"). */
struct Size
{
    int width, height;
    float min_text;
    const char* suffix;
};
// The suffix keeps the pictures of the two sizes apart: "file_exists_dialog" at the default size
// and "file_exists_dialog_small" at the smallest.
constexpr Size both_sizes[] = { { 1280, 800, 9.0f, "" }, { 896, 560, 0.0f, "_small" } };

/** Gives the editor that size and waits until it has it. */
bool take_size (test::EditorFixture& fixture, const Size& size)
{
    fixture.editor->setSize (size.width, size.height);
    // Waiting for the width is enough to tell the two sizes apart, 1280 against 896. False means
    // that the editor did not take the size, and checks made then would be about the wrong layout.
    return test::run_message_loop_until ([&] { return fixture.editor->getWidth() == size.width; });
}

/** The faults the walk finds in what `owner` (a component of the message line or a dialog) draws. */
juce::StringArray faults_of (const juce::StringArray& faults, const juce::String& owner)
{
    // Goes by the text of the fault, which has to contain the owner's name. A component renamed in
    // the editor has to be renamed in the calls as well, or the result is empty whatever was
    // found.
    juce::StringArray of;
    for (const auto& fault : faults)
        if (fault.contains (owner))
            of.add (fault);
    return of;
}

TEST_F (ProductEditorWalk, AFailedSaveSaysItsCauseInTheDialogAndOnTheMessageLineWholeAtBothSizes)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);

    struct Cause
    {
        // Used in the trace of a failing round and in the name of its picture, so it has to be
        // different for each cause.
        const char* name;
        // The errno that the write fault produces at the step named next, such as EROFS on "open"
        // or ENOSPC on "write". The no_home row has none, because its failure comes from
        // ScopedNoHome.
        int injected;
        const char* step;
        bool without_home;
        // The dialog's text is compared whole. For the message line only the ending is given,
        // since the preset's name before it may be shortened.
        const char* dialog_text;
        const char* line_ends;
    };
    const Cause causes[] = {
        { "read_only", EROFS, "open", false, "NOT SAVED: \"THE GRAVOK.GRAVOK\" COULD NOT BE WRITTEN: THE FOLDER IS READ-ONLY",
          ": the folder is read-only" },
        { "disk_full", ENOSPC, "write", false, "NOT SAVED: \"THE GRAVOK.GRAVOK\" COULD NOT BE WRITTEN: THE DISK IS FULL",
          ": the disk is full" },
        { "no_home", 0, "", true, "NOT SAVED: NO HOME FOLDER IS SET", ": no home folder is set" },
    };
    for (const auto& size : both_sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        ASSERT_TRUE (take_size (fixture, size)) << where;
        min_text_px = size.min_text;
        for (const auto& cause : causes)
        {
            SCOPED_TRACE (where + " " + cause.name);
            ASSERT_NE (b.open_dialog(), nullptr);
            auto* save = b.in_dialog<juce::Component> ("save");
            ASSERT_NE (save, nullptr);

            {
                // The fault and the missing home folder last for this block only, so the checks
                // and the picture after it can write as usual. This relies on the save being tried
                // within the click: one started later would succeed.
                const test::ScopedWriteFault fault (cause.step, cause.injected);
                // Optional, so that the home folder is taken away just for the cause that asks for
                // it, and still comes back at the end of the block with the write fault.
                std::optional<test::ScopedNoHome> no_home;
                if (cause.without_home)
                    no_home.emplace();
                click (*save);
            }

            auto* error = b.in_dialog<TextLabel> ("save_error");
            ASSERT_NE (error, nullptr);
            ASSERT_TRUE (test::run_message_loop_until ([&] { return error->getText().isNotEmpty(); }));
            // The wait before this is met by any text at all, so the exact comparison is what ties
            // the message to this cause and not to the one before.
            EXPECT_EQ (error->getText(), cause.dialog_text);
            EXPECT_TRUE (test::run_message_loop_until ([&] { return b.message_line().endsWith (cause.line_ends); }))
                << b.message_line();
            EXPECT_TRUE (b.dialog_shown());

            const auto faults = b.dialog_faults (where);
            EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
            // Looked for after dialog_faults has brought the editor's rows back, with the dialog
            // still open, as the user sees both at that moment.
            const auto line_faults = faults_of (faults_on_screen (where), "user_message");
            EXPECT_TRUE (line_faults.isEmpty()) << line_faults.joinIntoString ("\n");
            write_screen (juce::String ("save_dialog_failed_") + cause.name + size.suffix);

            auto* close = b.in_dialog<juce::Component> ("cancel");
            ASSERT_NE (close, nullptr);
            click (*close);
            ASSERT_TRUE (test::run_message_loop_until ([&] { return ! b.dialog_shown(); }));
        }
    }
}

TEST_F (ProductEditorWalk, AUserPresetFolderTheDesktopCannotShowSaysWhyInTheSaveDialogWholeAtBothSizes)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);

    // The dialog opened through the patch bar, its folder menu's reveal picked.
    const auto reveal = [&] {
        // An ASSERT in a lambda leaves the lambda only. The check that follows then finds no error
        // text and fails in its turn.
        ASSERT_NE (b.open_dialog(), nullptr);
        auto* burger = b.in_dialog<juce::Component> ("dir_burger");
        ASSERT_NE (burger, nullptr);
        click (*burger);
        ASSERT_TRUE (test::run_message_loop_until ([] { return test::open_menu_texts().contains ("REVEAL USER PRESETS DIR"); }))
            << test::open_menu_texts().joinIntoString (", ");
        ASSERT_TRUE (test::pick_in_open_menu ("REVEAL USER PRESETS DIR"));
    };
    // The reason, whole in the dialog and on the message line, and the dialog closed.
    const auto check = [&] (const juce::String& where, const juce::String& reason, const juce::String& screen) {
        // The reason is passed as the message line words it, and the dialog's text is built from
        // it in upper case behind "NOT SHOWN: ".
        SCOPED_TRACE (where + ": " + reason);
        auto* error = b.in_dialog<TextLabel> ("save_error");
        ASSERT_NE (error, nullptr);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return error->getText().isNotEmpty(); }));
        EXPECT_EQ (error->getText(), "NOT SHOWN: " + reason.toUpperCase());
        // Shortened in the name where the line is short, never in the reason.
        EXPECT_TRUE (test::run_message_loop_until ([&] {
            return b.message_line().startsWith ("Can't show the folder \"") && b.message_line().endsWith ("\": " + reason);
        })) << b.message_line();
        auto* line = component_as<UserMessageWidget> (find ("user_message"));
        ASSERT_NE (line, nullptr);
        // The shown text is checked at both ends only; this compares the unshortened message, with
        // the folder's name in full.
        EXPECT_EQ (line->full_text(), "Can't show the folder \"USER PRESETS\": " + reason);
        EXPECT_TRUE (b.dialog_shown());

        const auto faults = b.dialog_faults (where);
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        if (screen.isNotEmpty())
            write_screen ("save_dialog_" + screen);

        auto* close = b.in_dialog<juce::Component> ("cancel");
        ASSERT_NE (close, nullptr);
        click (*close);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! b.dialog_shown(); }));
        // Done once the dialog has closed, so that neither the check nor the picture has the
        // dialog over the editor.
        const auto line_faults = faults_of (faults_on_screen (where), "user_message");
        EXPECT_TRUE (line_faults.isEmpty()) << line_faults.joinIntoString ("\n");
        if (screen.isNotEmpty())
            write_screen ("message_line_" + screen);
    };

    test::TempFolder temp;
    for (const auto& size : both_sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        ASSERT_TRUE (take_size (fixture, size)) << where;
        min_text_px = size.min_text;
        {
            test::DesktopRecorder desktop;
            // The recorder is limited to this block, so the runs below, which need an xdg-open
            // that does start, are not met by a desktop that refuses.
            desktop.starts = false; // a desktop without xdg-open
            reveal();
            check (where, TheUixBase::no_opener, juce::String ("reveal_failed") + size.suffix);
        }
        // An xdg-open that starts and then fails.
        test::with_each_xdg_open_exit (temp.file ("bin"), reveal, [&] (const test::XdgOpenExit& exit, const juce::StringArray&) {
            // An exit with a reason gets the full check, which closes the dialog itself. A null
            // reason marks an exit that has nothing to report, so the dialog is just closed if it
            // is still there. No picture is asked for here, as the recorder's round has already
            // made one for this size.
            if (exit.reason != nullptr)
                check (where, exit.reason, {});
            else if (b.dialog_shown())
                click (*b.in_dialog<juce::Component> ("cancel"));
        });
        // The click on "cancel" above does not wait, so this makes sure the dialog is gone before
        // the editor takes the next size.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! b.dialog_shown(); }));
    }
}

TEST_F (ProductEditorWalk, AFailedLoadOfALongNameKeepsItsReasonWholeOnTheMessageLineAtBothSizes)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);
    auto* line = find ("user_message");
    ASSERT_NE (line, nullptr);
    auto* page = fixture.page<TheUixBase>();
    ASSERT_NE (page, nullptr);

    // Forty characters, in a folder deep enough that the path alone would fill the line.
    const auto folder = TheVST::get_user_presets_dir().getChildFile ("A FOLDER WITH A LONG NAME/AND ANOTHER ONE");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("THE GRAVOK SEVENTEEN WITH A LONG NAME 7.gravok");
    // The file exists and can be read, so the load fails on its content. A missing file would
    // bring up a different reason.
    ASSERT_TRUE (file.replaceWithText ("not a preset at all"));

    for (const auto& size : both_sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        ASSERT_TRUE (take_size (fixture, size)) << where;
        min_text_px = size.min_text;

        // Called on the page itself, without the list: only the message is under test, and its
        // path and name have to be exactly these.
        page->do_load (file, {});
        const auto reason = juce::String (": not a preset this plug-in can read");
        ASSERT_TRUE (test::run_message_loop_until ([&] { return b.message_line().endsWith (reason); })) << b.message_line();
        // The beginning and the end are checked apart, since the name between them may be cut to
        // fit the line.
        EXPECT_TRUE (b.message_line().startsWith ("Can't load file \"THE")) << b.message_line();
        EXPECT_FALSE (b.message_line().contains ("/")) << "the path stays in the log: " << b.message_line();

        const auto faults = faults_of (faults_on_screen (where), "user_message");
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        write_screen (juce::String ("message_line_failed_load") + size.suffix);
    }
}

TEST_F (ProductEditorWalk, TheFileExistsDialogDrawsItsChoicesWholeAtBothSizes)
{
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);
    auto* ui = fixture.product();
    ASSERT_NE (ui, nullptr);
    const auto existing = TheVST::get_user_presets_dir().getChildFile ("THE GRAVOK SEVENTEEN WITH A LONG NAME.gravok");
    ASSERT_TRUE (existing.getParentDirectory().createDirectory());
    ASSERT_TRUE (existing.replaceWithText ("there"));

    for (const auto& size : both_sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        ASSERT_TRUE (take_size (fixture, size)) << where;
        min_text_px = size.min_text;

        auto& dialog = ui->file_exists_dialog();
        // The callback does nothing, because no choice is made here; the dialog is only looked at
        // and then closed by "cancel".
        dialog.show (existing, [] (const juce::File&) {});
        ASSERT_TRUE (test::run_message_loop_until ([&] { return dialog.is_showing(); })) << where;

        juce::StringArray faults;
        for (const auto* name : { "cancel", "overwrite", "versionize", "filename", "dir" })
        {
            auto* c = dialog._kit._try_get_as_component (name);
            if (c == nullptr || ! c->isShowing())
                faults.add (where + ": not showing: " + name);
        }
        auto* rows = find ("editor_rows");
        ASSERT_NE (rows, nullptr);
        // Hidden for the same reason as in dialog_faults: the walk would report the widgets under
        // the dialog as covered. The rows come back after the picture, so the picture shows the
        // dialog alone.
        rows->setVisible (false);
        faults.addArray (faults_of (faults_on_screen (where), "FileExistsDialog"));
        write_screen (juce::String ("file_exists_dialog") + size.suffix);
        rows->setVisible (true);

        // Every choice drew its caption, whole.
        for (const auto* choice : { "CLOSE", "OVERWRITE", "VERSIONIZE" })
        {
            // A choice passes when at least one painted caption has exactly its text and fits. One
            // shortened to "VERSION..." does not match and counts as not drawn whole.
            bool whole = false;
            for (const auto& caption : captions)
                whole = whole || (caption.text == choice && caption.fits);
            if (! whole)
                faults.add (where + ": not drawn whole: " + choice);
        }
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");

        auto* close = dialog._kit._try_get_as_component ("cancel");
        ASSERT_NE (close, nullptr);
        click (*close);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! dialog.is_showing(); })) << where;
    }
}

/** What is wrong with how `label` drew `full` in the last paint: drawn on more than one line, or
    shortened anywhere but at a blank before the dots, or not drawn at all. */
juce::StringArray mid_word_faults (const std::vector<ShownCaption>& captions, const juce::Component* label,
                                   const juce::String& full, const juce::String& where)
{
    if (label == nullptr)
        return { where + ": no such field" };
    juce::StringArray faults;
    bool drawn = false;
    for (const auto& caption : captions)
    {
        if (caption.owner != label)
            continue;
        drawn = true;
        if (caption.max_lines != 1)
            faults.add (where + ": drawn on " + juce::String (caption.max_lines) + " lines");
        // For the full name "THE GRAVOK SEVENTEEN WITH A LONG NAME 77", the text "THE GRAVOK
        // SEVENTEEN..." keeps whole words, and the name goes on with a blank after them, so it
        // passes. "THE GRAVOK SEVEN..." fails, as "TEEN" follows and no blank. A blank left in
        // front of the dots fails too, because two in a row are not in the name.
        const auto kept = caption.text.upToLastOccurrenceOf ("...", false, false);
        if (! (caption.text == full || (caption.text.endsWith ("...") && full.startsWith (kept + " "))))
            faults.add (where + ": shows \"" + caption.text + "\"");
    }
    // Without this a field that never painted would give no faults and pass.
    if (! drawn)
        faults.add (where + ": not drawn");
    return faults;
}

TEST_F (ProductEditorWalk, ALongPatchOrAuthorNameIsShortenedAtAWordNeverBrokenMidWord)
{
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);
    auto& model = fixture.instance.model();
    const juce::String name ("THE GRAVOK SEVENTEEN WITH A LONG NAME 77"); // forty characters
    const juce::String author ("SOMEBODY WHO WRITES A VERY LONG AUTHOR 1");
    // Guards the test's own data: a name made shorter by an edit might fit whole and no longer
    // show how shortening works.
    ASSERT_EQ (name.length(), 40);
    ASSERT_EQ (author.length(), 40);
    model._state->set_and_validate_patch_name (name, false);
    model._plugin_state->set_patch_author (author, false);

    for (const auto& size : both_sizes)
    {
        const auto where = juce::String (size.width) + "x" + juce::String (size.height);
        ASSERT_TRUE (take_size (fixture, size)) << where;
        min_text_px = size.min_text;

        // Has to come first: captions, read in the loop below, holds what was last painted, and by
        // then that must be the editor at the present size.
        juce::StringArray faults = faults_on_screen (where);
        for (const auto& [field, full] : { std::pair { "patch_name", name }, std::pair { "author", author } })
            faults.addArray (mid_word_faults (captions, find (field), full, where + " " + field));
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        write_screen (juce::String ("patch_bar_long_names") + size.suffix);
    }
}

// The author typed into the patch bar through the window goes into the saved preset, and a long
// one is shortened at a word in the small editor the main menu's SCALE UI SMALL makes, and at the
// normal size again.
TEST_F (ProductEditorWalk, AnAuthorTypedIntoThePatchBarIsSavedAndShortenedAtAWordAtBothSizes)
{
    Browsing b { fixture, [this] (juce::Component& c) { click (c); },
                 [this] (const juce::String& where) { return faults_on_screen (where); } };
    ASSERT_TRUE (glyphs.ready());
    ASSERT_NE (fixture.open(), nullptr);
    const juce::String author ("SOMEBODY WHO WRITES A VERY LONG AUTHOR 1"); // forty characters
    ASSERT_EQ (author.length(), 40);

    auto* field = component_as<TextLabel> (find ("author"));
    ASSERT_NE (field, nullptr);
    // Typed in lower case and expected back in upper case, so the wait below also shows that the
    // field converts it.
    b.type_into (*field, author.toLowerCase());
    auto& part = *b.model()._plugin_state;
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ThePluginState::get_author_name (part.get_value_tree()) == author; }))
        << ThePluginState::get_author_name (part.get_value_tree());

    ASSERT_NE (b.open_dialog(), nullptr);
    auto* save = b.in_dialog<juce::Component> ("save");
    ASSERT_NE (save, nullptr);
    click (*save);
    const auto file = TheVST::get_user_presets_dir().getChildFile (b.model()._state->get_patch_name() + TheVST::_save_preset_suffix);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return file.existsAsFile() && ! b.dialog_shown(); }));
    // Read back from the file, so it shows what was saved and not merely what the live patch
    // holds.
    EXPECT_EQ (ThePresets::extract_preset_info (file).author(), author);

    const auto click_fn = [this] (juce::Component& c) { click (c); };
    // Small first and normal after it, so the second round is a real change back. Starting with
    // the normal size would leave its wait fulfilled from the beginning.
    for (const auto& [item, width, min_text] : { std::tuple { "SCALE UI SMALL", 896, 0.0f }, std::tuple { "SCALE UI NORMAL", 1280, 9.0f } })
    {
        const auto where = juce::String (item);
        pick_in_main_menu (b, item, click_fn);
        // Named again: a lambda cannot take a structured binding with every compiler the tests meet.
        const int wanted_width = width;
        ASSERT_TRUE (test::run_message_loop_until ([&] { return fixture.editor->getWidth() == wanted_width; }))
            << where << ": " << fixture.editor->getWidth();
        min_text_px = min_text;
        auto faults = faults_on_screen (where);
        // The captions are matched by the component that drew them, so this relies on the author
        // field staying the same component through both changes of scale.
        faults.addArray (mid_word_faults (captions, field, author, where + " author"));
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    }
    file.deleteFile();
}

TEST_F (ProductEditorWalk, EveryMainTabButtonExplainsItselfInItsOwnWords)
{
    ASSERT_NE (fixture.open(), nullptr);
    // Equal texts fall together in a set. Its size matches the number of tabs only if no two share
    // a tip; with one pair alike it is one short.
    std::set<juce::String> tips;
    for (const auto& tab : test::main_tab_list)
    {
        auto* element = Layoutable::as_element (find (tab.button));
        ASSERT_NE (element, nullptr) << tab.button;
        const auto tip = element->get_tooltip();
        EXPECT_TRUE (tip.isNotEmpty()) << tab.button;
        EXPECT_FALSE (tip.startsWith ("Button state is set to")) << tab.button << ": " << tip;
        tips.insert (tip);
    }
    EXPECT_EQ (tips.size(), std::size (test::main_tab_list));
}

} // namespace product_editor_browse_test
} // namespace tlvn
