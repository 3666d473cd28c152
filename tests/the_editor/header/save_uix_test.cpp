/*
 * Drives the patch bar of a real editor: the name field, the save mark, stepping through presets,
 * INIT, the presets menu, file drops, and installing and creating packs. Widgets are looked up by
 * name and used through their label editor, mouse events at the window's peer or the page's own
 * methods, and the results are read from the state, the browser and the message line. Previous and
 * next walk the list the browser shows, so a test that writes presets has to rescan before it
 * steps. Whatever arrives with a tick, an observer or a chooser is awaited in the message loop.
 */
#include "core/the_vst.h"
#include "presets/pack_fixtures.h"
#include "presets/preset_browser.h"
#include "presets/preset_fixtures.h"
#include "presets/the_presets.h"
#include "state/the_state.h"
#include "state/tlvn_undo_manager.h"
#include "support/editor_fixture.h"
#include "support/file_chooser_stand_in.h"
#include "support/log_capture.h"
#include "support/open_menu.h"
#include "the_editor/header/save_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "ui_kit/file_drop_layout.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace save_uix_test
{

// Deleted whole before and after each test, which relies on the home directory being the test's
// own.
juce::File downloads()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
}

juce::File factory_presets()
{
    return TheVST::get_plugin_factory_dir().getChildFile ("FACTORY");
}

/** The product editor of a real instance with its patch bar, and preset files the instance
    itself writes into the test's own folders. */
class PatchBarWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        for (const auto& folder : { TheVST::get_user_presets_dir(), TheVST::get_packs_dir(), factory_presets(), downloads() })
            folder.deleteRecursively();
        ASSERT_NE (editor.open(), nullptr);
        page = editor.page<SaveUix>();
        ASSERT_NE (page, nullptr);
        // Messages from opening the editor would otherwise be taken for the result of a test's
        // first action.
        editor.messages.clear();
    }

    // The editor is not closed here. It stays open while the folders go and is closed only with
    // the fixture object, after this method.
    void TearDown() override
    {
        for (const auto& folder : { TheVST::get_user_presets_dir(), TheVST::get_packs_dir(), factory_presets(), downloads() })
            folder.deleteRecursively();
    }

    TheModel& model() { return editor.instance.model(); }
    TheState& state() { return *model()._state; }
    // The browser whose filtered list the page steps through, so a selection made here decides
    // what previous and next load.
    PresetBrowser& browser() { return *model()._preset_browser; }

    // Finds a widget by its name in the kit and casts it. The function returns a reference, where
    // ASSERT cannot be used, so a wrong name or type is recorded with the name that was asked for.
    template <typename T>
    T& widget (const juce::String& name)
    {
        auto* found = component_as<T> (editor.kit()->_try_get_as_component (name));
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    /** The live patch saved as `path` below `folder`; the patch is named after it. */
    juce::File save_preset (const juce::File& folder, const juce::String& path)
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        // The live patch keeps this name afterwards. Tests that need a different one set it or
        // load a file after their last call.
        state().set_and_validate_patch_name (file.getFileNameWithoutExtension(), false);
        EXPECT_TRUE (state().save_state_as_file (file, false));
        return file;
    }

    /** The browser's list after a full scan, showing only the user presets. */
    void show_user_presets()
    {
        // The order matters: the old list is dropped first, then the pack filter set, and only
        // update_filtered turns both into the list that get_shown returns.
        browser().get_all_presets().reset();
        browser().get_filter ("PACK")->selection = juce::StringArray ("USER");
        browser().update_filtered();
    }

    juce::String shown_message() const { return editor.messages.isEmpty() ? juce::String() : editor.messages.getLast().text; }
    // False as well when there is no message at all, so a test for "no error" also passes on an
    // empty message line.
    bool shown_as_error() const { return ! editor.messages.isEmpty() && editor.messages.getLast().is_error; }

    /** A press of the mouse on the widget as the window system delivers it. */
    void press (juce::Component& component, juce::ModifierKeys mods)
    {
        auto* peer = editor.editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions in its own component's coordinates, so the widget's centre is
        // converted.
        const auto at = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre().toFloat());
        // Three events: a move without buttons that brings the pointer over the widget, the press,
        // and the release that completes the click.
        for (const auto m : { juce::ModifierKeys(), mods, juce::ModifierKeys() })
        {
            // Components also ask the global modifiers, not only the event's, so the two have to
            // agree.
            juce::ModifierKeys::currentModifiers = m;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, m,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    _time += 10);
        }
        // The modifiers are global, and a button left set would look held to the next test.
        juce::ModifierKeys::currentModifiers = {};
    }

    test::EditorFixture editor;
    SaveUix* page = nullptr;

private:
    // Goes up by 10 ms with each event, so a press takes three steps and no event is ever older
    // than the one before it.
    juce::int64 _time = juce::Time::currentTimeMillis();
};

// ---- Name and save mark -----------------------------------------------------------------------

TEST_F (PatchBarWindow, TheNameFieldTakesAPatchNameAndCommitsItAsOneUndoStep)
{
    auto& label = widget<TextLabel> ("patch_name");
    auto& undo = *model().get_undo_manager();
    state().set_and_validate_patch_name ("START", false);
    // The label follows a name set in the state at once, without the message loop.
    EXPECT_EQ (label.getText(), "START");

    struct Case
    {
        juce::String typed;
        juce::String stored;
        bool step;
    };
    // The cases build on each other: the last types the name that the one before stored, which is
    // why it makes no undo step. "a/bé:c" loses the slash, the accented letter and the colon and
    // becomes ABC, and 40 letters are cut to 36.
    const Case cases[] = {
        { "my patch+1", "MY PATCH+1", true },
        { juce::String (juce::CharPointer_UTF8 ("a/b\xc3\xa9:c")), "ABC", true },      // outside the set
        { juce::String::repeatedString ("x", 40), juce::String::repeatedString ("X", 36), true }, // 36 at most
        { "a_b-c.d", "A_B-C.D", true },
        { "A_B-C.D", "A_B-C.D", false },                                         // the same name
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Emptied for each case, so canUndo tells about this commit alone.
        undo.clearUndoHistory();
        label.showEditor();
        auto* field = label.getCurrentTextEditor();
        ASSERT_NE (field, nullptr);
        field->selectAll();
        // Replaces the selected text as typing would. hideEditor with false then keeps the input
        // and commits it; `field` must not be used after that, because the label deletes its
        // editor.
        field->insertTextAtCaret (c.typed);
        label.hideEditor (false);

        EXPECT_EQ (state().get_patch_name(), c.stored);
        EXPECT_EQ (label.getText(), c.stored);
        EXPECT_EQ (undo.canUndo(), c.step);
        if (c.step)
            EXPECT_EQ (undo.getUndoDescription(), "Change patchname");
    }
}

TEST_F (PatchBarWindow, SaveShowsTheUnsavedFlagAtTheNextTick)
{
    auto& save = widget<TextActionButton> ("save_patch");
    // The instance's first patch load settles the flag once more after a while.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! state().changes_are_suppressed(); }));
    // The last value is true, so both directions are covered and the flag is still set when the
    // save below has to clear it.
    for (const bool unsaved : { true, false, true })
    {
        SCOPED_TRACE (unsaved);
        state().set_has_unsaved_changes (unsaved);
        const juce::String wanted = unsaved ? "save_alert" : "shade5";
        // The caption changes with a tick, not with the call. The border is checked right after
        // the wait and so has to change together with the colour.
        ASSERT_TRUE (test::run_message_loop_until ([&] { return save._text_clr._name == wanted; }))
            << state().has_unsaved_changes() << " " << save._text_clr._name;
        EXPECT_EQ (save._border_strength, unsaved ? 2.0f : 1.0f);
    }

    // Saving clears the flag, and the caption follows.
    TheVST::get_user_presets_dir().createDirectory();
    // SetUp deleted the folder, so it has to be created before this direct save, which does not go
    // through the helper.
    ASSERT_TRUE (state().save_state_as_file (TheVST::get_user_presets_dir().getChildFile ("SAVED.gravok"), true));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return save._text_clr._name == "shade5"; }));
}

// ---- Previous and next ------------------------------------------------------------------------

TEST_F (PatchBarWindow, PreviousAndNextWalkTheSelectionAndWrapRound)
{
    const auto user = TheVST::get_user_presets_dir();
    const auto a = save_preset (user, "A.gravok");
    const auto b = save_preset (user, "B.gravok");
    const auto c = save_preset (user, "C.gravok");
    // Lies outside the user presets, so it can be the current patch without being part of the
    // browser's list.
    const auto outside = save_preset (juce::File::getSpecialLocation (juce::File::userHomeDirectory), "ELSEWHERE.gravok");
    show_user_presets();
    ASSERT_EQ (browser().get_shown().size(), 3);

    struct Case
    {
        juce::File current;
        bool forward;
        juce::File loaded;
    };
    // With A, B and C shown, previous from A wraps to C and next from C wraps to A. A current
    // patch that is not in the list has no position: previous then takes the last preset and next
    // the first.
    const Case cases[] = {
        { b, false, a }, { b, true, c }, { a, false, c }, { c, true, a }, { outside, false, c }, { outside, true, a },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.current.getFileName() + (k.forward ? " next" : " previous"));
        page->do_load (k.current, {});
        ASSERT_EQ (state().get_patch_file_name(), k.current.getFullPathName());
        // The right button steps too; the test of failing presets does the same with the left one.
        press (widget<Layoutable> (k.forward ? "patch_next" : "patch_prev").get_component(), juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (state().get_patch_file_name(), k.loaded.getFullPathName());
    }

    // An empty selection: nothing loads.
    browser().text_search.text = "NO SUCH NAME";
    browser().update_filtered();
    ASSERT_TRUE (browser().get_shown().isEmpty());
    page->do_load (b, {});
    page->step_preset (true);
    page->step_preset (false);
    EXPECT_EQ (state().get_patch_file_name(), b.getFullPathName());
}

TEST_F (PatchBarWindow, StepsPassOverAPresetThatFailsToLoadAndNameIt)
{
    const auto user = TheVST::get_user_presets_dir();
    const auto a = save_preset (user, "A.gravok");
    const auto b = save_preset (user, "B.gravok");
    const auto c = save_preset (user, "C.gravok");
    const auto d = save_preset (user, "D.gravok");

    // Cut short: the browser's scan reads only the head of a file, the load all of it.
    for (const auto& broken : { b, c })
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (broken.loadFileAsData (whole));
        // Keeps the first two thirds of the file: enough for the scan to list it, too little for a
        // load.
        ASSERT_TRUE (broken.replaceWithData (whole.getData(), whole.getSize() * 2 / 3));
    }
    show_user_presets();
    // Secures what the cases depend on. If the scan dropped the cut files, a step from A would go
    // straight to D and no failure would be met.
    ASSERT_EQ (browser().get_shown().size(), 4) << "the cut files pass the scan";

    struct Case
    {
        const char* what;
        juce::File start;
        bool forward;
        juce::File after[3]; // the patch file after each press
        const char* failed[3];
    };
    // From A the first press tries B and fails, so the patch stays A. The second press tries C,
    // not B again, and fails too; the third loads D. The steps thus remember where they got to,
    // apart from the loaded file. In the last case D wraps round to A, which loads, and then B and
    // C fail.
    const Case cases[] = {
        { "next past two", a, true, { a, a, d }, { "B.gravok", "C.gravok", nullptr } },
        { "previous past two", d, false, { d, d, a }, { "C.gravok", "B.gravok", nullptr } },
        { "next round the end", d, true, { a, a, a }, { nullptr, "B.gravok", "C.gravok" } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        ASSERT_TRUE (page->do_load (k.start, {}));
        for (int p = 0; p < 3; ++p)
        {
            SCOPED_TRACE (p);
            // Cleared before each press, so a message can only come from that press.
            editor.messages.clear();
            press (widget<Layoutable> (k.forward ? "patch_next" : "patch_prev").get_component(), juce::ModifierKeys::leftButtonModifier);
            EXPECT_EQ (state().get_patch_file_name(), k.after[p].getFullPathName());
            // No failing file is expected here, so the step must not show an error.
            if (k.failed[p] == nullptr)
            {
                EXPECT_FALSE (shown_as_error()) << shown_message();
                continue;
            }
            EXPECT_TRUE (shown_as_error());
            EXPECT_EQ (shown_message(), "Can't load preset " + juce::String (k.failed[p]));
        }
    }

    // A patch loaded some other way after a failed step, the same one included: the steps
    // start from it again.
    for (const auto& loaded : { a, d })
    {
        SCOPED_TRACE (loaded.getFileName());
        // From A a step forward fails at B and leaves the position there. Loading A again has to
        // reset it: the next step names B once more, not C. Loading D and stepping back meets C.
        ASSERT_TRUE (page->do_load (a, {}));
        page->step_preset (true);
        ASSERT_EQ (shown_message(), "Can't load preset B.gravok");
        ASSERT_TRUE (page->do_load (loaded, {}));
        page->step_preset (loaded == a);
        EXPECT_EQ (shown_message(), loaded == a ? "Can't load preset B.gravok" : "Can't load preset C.gravok");
    }
}

// ---- INIT -------------------------------------------------------------------------------------

TEST_F (PatchBarWindow, InitLoadsOnTheLeftButtonOnlyAndCountsAsSaved)
{
    auto& init = widget<Layoutable> ("init").get_component();
    // The instance's first load settles the unsaved flag late and could otherwise undo the value
    // set below.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! state().changes_are_suppressed(); }));
    state().set_and_validate_patch_name ("SOMETHING", false);
    // Set, so that INIT has something to clear.
    state().set_has_unsaved_changes (true);

    // The right press opens the browser's init menu and loads nothing.
    press (init, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (test::run_message_loop_until ([] { return ! test::open_menu_texts().isEmpty(); }));
    EXPECT_EQ (state().get_patch_name(), "SOMETHING");
    // Closed before the left press, as a user closes it: a press while it is open goes to the
    // menu first, which lets it through or keeps it by where the display's own pointer is (a
    // pointer that other programs on the display move), and kept, it loads nothing.
    ASSERT_TRUE (test::run_message_loop_until ([] { return ! juce::PopupMenu::dismissAllActiveMenus(); }));

    press (init, juce::ModifierKeys::leftButtonModifier);
    // The name changes within the press itself; the unsaved flag and the caption are waited for.
    EXPECT_NE (state().get_patch_name(), "SOMETHING");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state().has_unsaved_changes(); }));
    auto& save = widget<TextActionButton> ("save_patch");
    ASSERT_TRUE (test::run_message_loop_until ([&] { return save._text_clr._name == "shade5"; }));
    // Also once the load has settled.
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! state().changes_are_suppressed(); }));
    // The end of a load could set the flag again, so it is checked a second time after the changes
    // are no longer suppressed.
    EXPECT_FALSE (state().has_unsaved_changes());
}

// ---- The presets menu -------------------------------------------------------------------------

/** The headings and items of a menu, in order: headings as "# " and their text. */
juce::StringArray lines_of (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // Walks the top level only, and next() has to succeed before getItem() may be read.
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        const auto& item = items.getItem();
        // Captions carry a mark that keeps them as typed. It is taken out so the expected lines
        // can be plain text.
        const auto text = item.text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark));
        lines.add ((item.isSectionHeader ? "# " : "") + text + (item.isTicked ? " *" : ""));
    }
    return lines;
}

// Presets directly in a root come first under its heading. Its sub-folders follow under a second
// heading for the root and one for each folder, such as "# USER" and "# USER/PADS".
TEST_F (PatchBarWindow, TheMenuGroupsEachRootsFoldersUnderItsHeading)
{
    const auto user = TheVST::get_user_presets_dir();
    const auto packs = TheVST::get_packs_dir();

    struct Case
    {
        const char* what;
        juce::StringArray files; // below the product's folders: U/ user, F/ factory, P/ packs
        juce::StringArray lines;
    };
    // Without a preset directly in the user folder, "# USER PRESETS" is left out. A numbered pack
    // drops its number over its own presets, "# STRINGS", but keeps it over its folders, "# 01
    // STRINGS". Under Keys the deeper files join the list in name order: FAR, PIANO, RHODES.
    // Strings is missing, because its only preset lies two levels further down, in neither the
    // folder itself nor a direct child.
    const Case cases[] = {
        { "roots, sub-folders and a pack's sub-folder",
          { "U/Lead.gravok", "U/Pads/Warm.gravok", "F/Init.gravok", "P/Deep Strings/Leads/Solo.gravok" },
          { "# USER PRESETS", "LEAD", "# USER", "# USER/PADS", "WARM", "# FACTORY", "INIT", "# DEEP STRINGS",
            "# DEEP STRINGS/LEADS", "SOLO" } },
        { "no presets directly in the user folder", { "U/Bass/Sub.gravok" }, { "# USER", "# USER/BASS", "SUB" } },
        { "a numbered pack", { "P/01 Strings/Bowed.gravok", "P/01 Strings/Soft/Airy.gravok" },
          { "# STRINGS", "BOWED", "# 01 STRINGS", "# 01 STRINGS/SOFT", "AIRY" } },
        { "only preset files, their suffix exact; a sub-folder counts when it or a child holds one, and "
          "lists every level",
          { "U/Pad.GRAVOK", "U/notes.txt", "U/Keys/Deep/Deeper/Far.gravok", "U/Keys/Deep/Rhodes.gravok",
            "U/Keys/Piano.gravok", "U/Strings/Deep/Deeper/Cello.gravok" },
          { "# USER", "# USER/KEYS", "FAR", "PIANO", "RHODES" } },
        { "50% of names", { "U/50% MIX$.gravok" }, { "# USER PRESETS", "50% MIX$" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The menu is made from what is on disk, so files of the previous case would appear in
        // this one.
        for (const auto& folder : { user, factory_presets(), packs })
            folder.deleteRecursively();
        for (const auto& path : c.files)
        {
            // The first letter chooses the root, and the two characters of the prefix are cut off
            // to get the path below it.
            const auto root = path.startsWith ("U/") ? user : path.startsWith ("F/") ? factory_presets() : packs;
            const auto file = root.getChildFile (path.substring (2));
            // hasFileExtension ignores case, so it is the second comparison that sends
            // "Pad.GRAVOK" to the plain text branch.
            if (file.hasFileExtension ("gravok") && file.getFileExtension() == ".gravok")
                test::write_preset (file);
            else
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("x");
            }
        }
        // Called without a current file, so no line carries a tick.
        EXPECT_EQ (lines_of (SaveUix::make_presets_menu ({}, {})), c.lines);
    }
}

TEST_F (PatchBarWindow, AMenuPickLoadsThePresetAndShowsItsPackAndFolderInTheBrowser)
{
    const auto picked = save_preset (TheVST::get_packs_dir(), "Bright Keys/Pads/Warm.gravok");
    const auto current = save_preset (TheVST::get_user_presets_dir(), "Current.gravok");
    // Makes another file than the picked one current, so the wait for the picked path can only end
    // through the menu.
    page->do_load (current, {});

    // The current file is ticked, also when its path differs in case alone.
    const auto menu = SaveUix::make_presets_menu (juce::File (current.getFullPathName().toLowerCase()), {});
    EXPECT_TRUE (lines_of (menu).contains ("CURRENT *")) << lines_of (menu).joinIntoString ("\n");

    // Shows the user presets only. The pick below comes from a pack, so the change of the filter
    // is visible.
    browser().get_all_presets().reset();
    browser().get_filter ("PACK")->selection = juce::StringArray ("USER");
    browser().update_filtered();

    page->show_presets_menu();
    ASSERT_TRUE (test::run_message_loop_until ([] { return ! test::open_menu_items().empty(); }));
    // The open menu holds marked captions, so the text to look for needs the same mark that
    // lines_of removes.
    ASSERT_TRUE (test::pick_in_open_menu (as_typed ("WARM")));
    ASSERT_TRUE (test::run_message_loop_until ([&] { return state().get_patch_file_name() == picked.getFullPathName(); }));

    // The selection is replaced, not added to: USER is gone and only the pack of the picked preset
    // is left.
    EXPECT_EQ (browser().get_filter ("PACK")->selection, juce::StringArray ("BRIGHT KEYS"));
    EXPECT_TRUE (browser().get_filter ("SUBDIR")->selection.contains ("PADS"));
}

// ---- Drops ------------------------------------------------------------------------------------

TEST_F (PatchBarWindow, ADropActsOnTheFirstPathAloneAndLeavesTheSelection)
{
    auto& zone = widget<FileDropLayout<V_Layout>> ("main_rows");
    // The name DROPPED is how the cases tell that this file was loaded.
    const auto preset = save_preset (downloads(), "DROPPED.gravok");
    const auto capitals = downloads().getChildFile ("Capitals.GRAVOK");
    preset.copyFileTo (capitals);
    // The entry is no real preset. Installing only unpacks it, and its presence in the packs
    // folder is what the cases look for.
    const auto pack = test::write_pack (downloads().getChildFile ("Bright Keys.GravokPack"), { { "Lead.gravok", "x" } });
    const auto text = downloads().getChildFile ("notes.txt");
    text.replaceWithText ("x");
    const auto installed = TheVST::get_packs_dir().getChildFile ("BRIGHT KEYS");

    struct Case
    {
        juce::StringArray paths;
        juce::String drag_text; // empty: refused
        bool loads;
        bool installs;
    };
    // The first path decides alone. A preset followed by a pack loads and installs nothing; a text
    // file followed by a preset is refused, although the second path could be loaded. The suffix
    // has to match exactly, so "Capitals.GRAVOK" is refused as well.
    const Case cases[] = {
        { { preset.getFullPathName() }, "DROP TO LOAD PRESET", true, false },
        { { pack.getFullPathName() }, "DROP TO INSTALL PACK", false, true },
        { { preset.getFullPathName(), pack.getFullPathName() }, "DROP TO LOAD PRESET", true, false },
        { { pack.getFullPathName(), preset.getFullPathName() }, "DROP TO INSTALL PACK", false, true },
        { { capitals.getFullPathName() }, "", false, false },
        { { text.getFullPathName(), preset.getFullPathName() }, "", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paths.joinIntoString (" | "));
        // Each case starts with the pack not installed, another patch name and the USER filter, so
        // nothing can pass on what an earlier case did.
        installed.deleteRecursively();
        state().set_and_validate_patch_name ("BEFORE", false);
        browser().get_filter ("PACK")->selection = juce::StringArray ("USER");

        EXPECT_EQ (zone.isInterestedInFileDrag (c.paths), c.drag_text.isNotEmpty());
        zone.fileDragEnter (c.paths, 1, 1);
        EXPECT_EQ (zone._drag_text, c.drag_text);
        // Also sent for the refused paths, to show that even a delivered drop of them does
        // nothing.
        zone.filesDropped (c.paths, 1, 1);
        EXPECT_FALSE (zone._drag_is_over);

        EXPECT_EQ (state().get_patch_name() == "DROPPED", c.loads);
        EXPECT_EQ (installed.getChildFile ("Lead.gravok").existsAsFile(), c.installs);
        // A drop leaves the browser's filter alone, unlike a pick from the presets menu, which
        // moves it to the preset's pack.
        EXPECT_EQ (browser().get_filter ("PACK")->selection, juce::StringArray ("USER"));
    }
    // The page has a text for a refused file, while the zone shows none during the drag.
    EXPECT_EQ (SaveUix::drop_text ({ text.getFullPathName() }), "INVALID FILE");
}

TEST_F (PatchBarWindow, ADroppedPackIsInstalledAndTheLibraryListsItsPresets)
{
    const auto preset = save_preset (downloads(), "Shimmer.gravok");
    juce::MemoryBlock bytes;
    preset.loadFileAsData (bytes);
    // The archive holds a real preset in a folder and an entry of the kind macOS adds. That second
    // entry must not turn the message below into an error.
    const auto pack = test::RawZip()
                          .add ({ "Pads/Shimmer.gravok", bytes, true })
                          .add ("__MACOSX/Pads/._Shimmer.gravok", "fork")
                          .write (downloads().getChildFile ("Bright Keys.GravokPack"));

    // The installation is complete when this call returns; only the library's list has to be
    // waited for.
    widget<FileDropLayout<V_Layout>> ("main_rows").filesDropped ({ pack.getFullPathName() }, 1, 1);

    EXPECT_EQ (shown_message(), "Installed pack - access via main patch menu.");
    EXPECT_FALSE (shown_as_error());
    const auto installed = TheVST::get_packs_dir().getChildFile ("BRIGHT KEYS/Pads/Shimmer.gravok");
    ASSERT_TRUE (installed.existsAsFile());

    // The folder observer's next pass brings it into the library.
    const auto listed = [&] {
        for (const auto& info : browser().get_all_presets().get_presets())
            if (info.file() == installed)
                return true;
        return false;
    };
    EXPECT_TRUE (test::run_message_loop_until (listed));
}

TEST_F (PatchBarWindow, APackThatCannotBeInstalledSaysWhyOnTheMessageLineAndInTheLog)
{
    const auto good = test::RawZip().add ("A.gravok", "a").bytes();
    auto truncated = good;
    // A ZIP archive is read from the record at its end, so losing the last 8 bytes makes the whole
    // file unreadable.
    truncated.setSize (good.getSize() - 8);
    // One entry leads out of the pack folder and one is ordinary, so the pack can be installed in
    // part.
    const auto unsafe = test::RawZip().add ("../../evil.gravok", "x").add ("Fine.gravok", "fine").bytes();

    const auto write = [] (const juce::String& name, const juce::MemoryBlock& bytes) {
        const auto file = downloads().getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
    struct Case
    {
        juce::File pack;
        juce::String message;
    };
    // The first three hold a good archive, so the file name alone gets them refused: a wrong
    // suffix, or nothing but dots or a blank before it. The next two have a proper name and bad
    // content. The last is installed without the entry that leads outside, and the message counts
    // and names that entry.
    const Case cases[] = {
        { write ("Notes.txt", good), "The file 'Notes.txt' is not a pack file." },
        { write ("...GravokPack", good), "The file '...GravokPack' is not a pack file." },
        { write (" .GravokPack", good), "The file ' .GravokPack' is not a pack file." },
        { write ("Cut.GravokPack", truncated), "Can't install pack \"Cut.GravokPack\": the file is not a readable ZIP archive." },
        { write ("Text.GravokPack", juce::MemoryBlock ("PK not a zip", 12)), "Can't install pack \"Text.GravokPack\": the file is not a readable ZIP archive." },
        { write ("Unsafe.GravokPack", unsafe), "Installed pack without 1 unsafe entry: ../../evil.gravok leads outside the pack folder." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pack.getFileName());
        // A new capture for each case, so a line logged for an earlier pack cannot count for this
        // one.
        test::LogCapture log;
        page->install_pack (c.pack);
        EXPECT_EQ (shown_message(), c.message);
        EXPECT_TRUE (shown_as_error());
        bool logged = false;
        // Looks for the message within the line, so anything the log puts around it does not
        // matter.
        for (const auto& line : log.texts())
            logged = logged || line.contains (c.message);
        EXPECT_TRUE (logged) << log.texts().joinIntoString ("\n");
    }
    EXPECT_FALSE (TheVST::get_plugin_factory_dir().getChildFile ("evil.gravok").exists());
    EXPECT_FALSE (factory_presets().getChildFile ("A.gravok").exists());
}

// ---- Choosers ---------------------------------------------------------------------------------

TEST_F (PatchBarWindow, TheInstallChooserStartsInTheDownloadsAndInstallsThePick)
{
    test::FileChooserStandIn chooser;
    const auto pack = test::write_pack (downloads().getChildFile ("Bright Keys.GravokPack"), { { "A.gravok", "a" } });

    // A cancelled chooser has to end without any message, so the wait is for its answer and not
    // for an effect.
    chooser.cancel();
    page->choose_and_install_pack();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return chooser.answered (1); }));
    EXPECT_TRUE (editor.messages.isEmpty());

    chooser.answer_with (pack);
    page->choose_and_install_pack();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! editor.messages.isEmpty(); }));
    EXPECT_EQ (shown_message(), "Installed pack - access via main patch menu.");

    ASSERT_EQ (chooser.requests.size(), 2u);
    EXPECT_EQ (chooser.requests[0].title, "Select a .GravokPack file.");
    EXPECT_EQ (chooser.requests[0].start, downloads());
    EXPECT_EQ (chooser.requests[0].patterns, "*.GravokPack");
}

TEST_F (PatchBarWindow, TheCreationDialogMakesThePackAndPutsItWhereTheUserSaid)
{
    test::FileChooserStandIn chooser;
    const auto source = TheVST::get_user_presets_dir().getChildFile ("Pads");
    save_preset (source, "Warm.gravok");
    save_preset (source, "Soft/Airy.gravok");
    // The pack is first made here, named after the source folder, and moved to the user's choice
    // only after the second chooser.
    const auto rendered = TheVST::get_rendered_sounds_dir().getChildFile ("Pads.GravokPack");
    const auto target = downloads().getChildFile ("Kept Pads.GravokPack");
    // SetUp deleted this folder, and the pack needs an existing place to go to.
    downloads().createDirectory();
    editor.messages.clear();

    // The answers are taken when each chooser opens: the folder now, the target for the second.
    chooser.answer_with (source);
    // The first chooser opens within this call and takes the folder. The second opens from the
    // message loop, so its answer can still be set on the next line.
    page->create_pack_dialog();
    chooser.answer_with (target);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! editor.messages.isEmpty(); }));

    EXPECT_EQ (shown_message(), "Successfully created pack Pads.GravokPack");
    // The pack was moved, not copied. The message still gives the name it was made with, not "Kept
    // Pads".
    EXPECT_FALSE (rendered.exists());
    juce::ZipFile zip (target);
    // Warm and Soft/Airy: presets in sub-folders are packed too, and the folder has no entry of
    // its own.
    EXPECT_EQ (zip.getNumEntries(), 2);
    ASSERT_EQ (chooser.requests.size(), 2u);
    EXPECT_EQ (chooser.requests[0].title, "Select a directory containing the presets.");
    EXPECT_EQ (chooser.requests[0].start, TheVST::get_user_presets_dir());
    EXPECT_NE (chooser.requests[0].flags & juce::FileBrowserComponent::canSelectDirectories, 0);
    EXPECT_EQ (chooser.requests[1].title, "Select a location to store the pack.");
    EXPECT_EQ (chooser.requests[1].start.getFileName(), "Pads.GravokPack");
    EXPECT_NE (chooser.requests[1].flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);

    // A cancelled save keeps the pack where it was made and says so.
    editor.messages.clear();
    chooser.answer_with (source);
    page->create_pack_dialog();
    // Set after the dialog took its folder, so it applies to the second chooser only.
    chooser.cancel();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! editor.messages.isEmpty(); }));
    EXPECT_EQ (shown_message(), "The pack stays in " + rendered.getFullPathName());
    EXPECT_TRUE (rendered.existsAsFile());

    // A folder without presets ends the dialog with its error.
    editor.messages.clear();
    const auto empty = downloads().getChildFile ("Empty");
    empty.createDirectory();
    chooser.answer_with (empty);
    page->create_pack_dialog();
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! editor.messages.isEmpty(); }));
    EXPECT_EQ (shown_message(), "The directory does not contain any preset.");
    EXPECT_TRUE (shown_as_error());
    // Two choosers in each of the first two runs and one in the last: an empty folder ends the
    // dialog before it asks where to store anything.
    EXPECT_EQ (chooser.requests.size(), 5u);
}

} // namespace save_uix_test
} // namespace tlvn
