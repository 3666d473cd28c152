/*
 * Drives the save dialog the way a user does and checks what comes of it: preset files, patch
 * name, undo steps, message line and log. Two tests ask the dialog's static functions for the
 * target file and need no window; the others use a fixture with a real editor. There the page's
 * save action creates the dialog, and the helpers then type into its fields, press its buttons or
 * pick from the menus it opened, which are caught in `menus`. The dialog is looked up afresh for
 * each step because another save action replaces it.
 */
#include "the_editor/dialogs/save_preset_dialog.h"

#include "core/file_helper.h"
#include "core/the_vst.h"
#include "presets/preset_metadata.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/desktop_recorder.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/scoped_conditions.h"
#include "support/stand_in_xdg_open.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_plugin_state.h"
#include "ui_kit/look_and_feel.h"
#include "widgets/buttons/action_buttons.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>

namespace tlvn
{
namespace save_preset_dialog_test
{

using Mods = juce::ModifierKeys;

juce::File user_dir() { return TheVST::get_user_presets_dir(); }

// The suffix is appended as text and `relative` may name folders: "BASS/WOBBLE" is the file
// WOBBLE.gravok in the folder BASS.
juce::File preset (const juce::String& relative) { return user_dir().getChildFile (relative + TheVST::_save_preset_suffix); }

/** The menu's texts as shown, "--" for a separator. */
juce::StringArray texts_of (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The mark is part of the item's text but not of what the user reads, so it is removed
        // before comparing; pick() does the same to find its item.
        texts.add (item.isSeparator ? juce::String ("--")
                                    : item.text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark)));
    }
    return texts;
}

/** Runs the action of the item showing `text`. */
void pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // Looks through the top level only, not into sub-menus, and takes the first item that matches.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text.removeCharacters (juce::String::charToString (PopupItemText::as_typed_mark)) == text)
        {
            ASSERT_TRUE (it.getItem().action != nullptr) << text;
            it.getItem().action();
            return;
        }
    FAIL() << "no item " << text;
}

/** The same numbers every time: what the dialog draws its names from in a test. */
MarkovNames::Generator fixed_random()
{
    // The state lives in the lambda, so every generator made here starts the same sequence anew.
    // The uint32 arithmetic wraps: the first number is 12345 * 1664525 + 1013904223 modulo 2^32,
    // which is 87628868.
    return [x = juce::uint32 (12345)]() mutable {
        x = x * 1664525u + 1013904223u;
        return x;
    };
}

/** A page with nothing of its own: the tests open the dialog through its save action. */
class SavePage : public TheUixBase
{
public:
    using TheUixBase::TheUixBase;
    // Unlinks in this class's own destructor, which runs before that of the base class.
    ~SavePage() override { unlink_from_all(); }
};

/** The product editor of a real instance with its own layout, a page to act through, and the
    user preset folder in the test's own data folder, emptied after each test. */
class SaveDialogWindow : public ::testing::Test
{
protected:
    // A skip or a failed ASSERT in here keeps the test body from running, but TearDown still runs,
    // so it has to cope with an editor that was never opened.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        page = editor.open_with_page<SavePage>();
        ASSERT_NE (page, nullptr);
        // Messages from opening the editor would otherwise count as the test's own.
        editor.messages.clear();
    }

    void TearDown() override
    {
        // The modifiers are a static of JUCE shared by the whole process. A test may end with the
        // right button still set, and the next one would then start with it.
        Mods::currentModifiers = {};
        // The editor, and the dialog with it, goes before the folder they work on is deleted.
        editor.close();
        user_dir().deleteRecursively();
    }

    TheModel& model() { return editor.instance.model(); }
    TheState& state() { return *model()._state; }
    TlvnUndoManager& undo_manager() { return *model().get_undo_manager(); }

    /** The live patch saved by the state as `relative` in the user preset folder; the patch
        takes its name and file, as after a load. */
    juce::File save_preset (const juce::String& relative)
    {
        const auto file = preset (relative);
        // createDirectory makes missing parents as well, which "A/B/DEEP" needs.
        file.getParentDirectory().createDirectory();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the file.
        EXPECT_TRUE (state().save_state_as_file (file, true));
        return file;
    }

    /** Opens the save dialog through the page, with the menus it opens caught. */
    SavePresetDialog& open_dialog()
    {
        page->do_save();
        auto* dialog = editor.product()->_save_dialog;
        EXPECT_NE (dialog, nullptr);
        // The hook replaces showing the menu on screen and keeps a copy, so a test can pick from
        // it later. It belongs to one dialog and is therefore set again on each opening.
        dialog->_show_menu = [this] (juce::PopupMenu& menu, juce::Component*) { menus.push_back (menu); };
        dialog->_name_random = fixed_random();
        return *dialog;
    }

    // Reads the pointer on each call, since a second save action deletes the first dialog. It can
    // still be used after the dialog has closed, because closing takes the dialog off the editor
    // without deleting it.
    SavePresetDialog& dialog() { return *editor.product()->_save_dialog; }

    // The same widget can be asked for under different types: press() takes "save" as a
    // Layoutable, save_text() as a TextActionButton.
    template <typename T>
    T& in_dialog (const juce::String& name)
    {
        auto* found = component_as<T> (dialog()._kit._try_get_as_component (name));
        EXPECT_NE (found, nullptr) << name;
        return *found;
    }

    // Emits the mouse-down signal directly, without a mouse event, so a hidden button can be
    // pressed too. For a press with another button the test sets Mods::currentModifiers first.
    void press (const juce::String& button) { in_dialog<Layoutable> (button)._observer._on_mouse_down.emit(); }

    // isVisible() is the button's own flag and does not depend on whether its parents are shown.
    bool overwrite_shown() { return in_dialog<juce::Component> ("overwrite").isVisible(); }
    juce::String save_text() { return in_dialog<TextActionButton> ("save").getButtonText(); }
    // Shown means being a child of the editor's master component; a closed dialog has no such
    // parent.
    bool dialog_shown() { return dialog().getParentComponent() == editor.master(); }

    /** Types `text` into the label's field as a user would, the field left open; true once the
        label has passed the typing on. */
    void type_into (const juce::String& label, const juce::String& text)
    {
        auto& field = in_dialog<TextLabel> (label);
        field.showEditor();
        auto* typing = field.getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        // With everything selected, the inserted text replaces the old one instead of joining it.
        typing->selectAll();
        juce::String seen;
        // Declared after `seen`, so it is destroyed before the string its callback writes to.
        Receiver watcher;
        field._on_text_changed.connect (&watcher, [&seen] (juce::String typed) { seen = typed; });
        typing->insertTextAtCaret (text);
        // Read back from the field because the field may change what is typed: "wobble" becomes
        // "WOBBLE", and characters that are not allowed are dropped. Waiting for the raw text
        // would then never end in success.
        const auto expected = typing->getText();
        ASSERT_TRUE (test::run_message_loop_until ([&] { return seen == expected; })) << text;
    }

    juce::StringArray errors_shown() const { return editor.errors_shown(); }

    // Reads the written file and not the live state, so the two can be compared with each other.
    static juce::String notes_in (const juce::File& file)
    {
        juce::FileInputStream in (file);
        return juce::ValueTree::readFromStream (in)[ID::Q_NOTES].toString();
    }

    test::EditorFixture editor;
    SavePage* page = nullptr;
    // Copies of the menus in the order they were opened; never cleared within a test.
    std::vector<juce::PopupMenu> menus;
    test::DesktopRecorder desktop;
};

// ---- Target ---------------------------------------------------------------------------------

TEST (SaveDialogTarget, NameAndFolderAreEachOnePlainComponentInsideTheUserPresets)
{
    struct Case
    {
        const char* name;
        const char* dir;
        const char* expected; // relative to the user preset folder, without the suffix
    };
    // A slash is removed, not taken as a step between folders, so the name "A/B" becomes "AB". The
    // folder "a\..\b" (each backslash is doubled in the source) loses its backslashes but keeps
    // the dots inside, giving "a..b". A name with nothing left becomes "PRESET", and a folder with
    // nothing left means the user preset folder itself.
    const Case cases[] = {
        { "PAD V1.2", "PADS", "PADS/PAD V1" },   // what follows the last full stop goes
        { "PAD V1.2", "", "PAD V1" },
        { "WOBBLE", " BASS ", "BASS/WOBBLE" },   // blanks around the folder
        { "../X", "..", "X" },                   // climbing names lose their dots and slashes
        { "...", ".", "PRESET" },
        { "  ", "\\", "PRESET" },
        { "A/B", "../../etc", "etc/AB" },
        { "KEY", "a\\..\\b", "a..b/KEY" },
        { ".HIDDEN", ".cache", "cache/HIDDEN" }, // nothing hides
        { "NAME", "C:", "C/NAME" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " in " + c.dir);
        const auto file = SavePresetDialog::get_current_file (c.name, c.dir);
        EXPECT_EQ (file, preset (c.expected));
        EXPECT_TRUE (SavePresetDialog::is_user_preset_target (file));
    }
    // This test and the next run without the fixture, so they have to delete the folder
    // themselves.
    user_dir().deleteRecursively();
}

TEST (SaveDialogTarget, AFolderThatExistsInOtherLetterCaseIsTheOneMeant)
{
    const auto bass = user_dir().getChildFile ("Bass");
    ASSERT_TRUE (bass.createDirectory());
    // The dialog deals in capitals while the folder on disk is "Bass". Where the file system tells
    // letter case apart, taking "BASS" literally would make a second folder beside it. "PADS"
    // matches no folder and is used as given.
    EXPECT_EQ (SavePresetDialog::get_current_file ("WOBBLE", "BASS"), bass.getChildFile ("WOBBLE.gravok"));
    EXPECT_EQ (SavePresetDialog::get_current_file ("WOBBLE", "PADS"), preset ("PADS/WOBBLE"));
    user_dir().deleteRecursively();
}

// ---- Opening --------------------------------------------------------------------------------

TEST_F (SaveDialogWindow, TheDialogOffersThePatchFolderOrTheLastOneAndCoversTheEditor)
{
    auto& settings = editor.instance.processor->_settings;
    // The folder to fall back on when the patch's own file gives none; the dialog shows it in
    // capitals as "LEADS".
    settings.setValue (ID::LAST_USER_PRESET_SUBDIR.toString(), "Leads");

    struct Case
    {
        const char* what;
        std::function<void()> make_patch;
        const char* offered;
        bool own_file_offered; // the patch's own file is the target
    };
    // The dialog has one folder field without levels, so a file in "A/B" cannot be offered in its
    // own place and falls back to the last folder, as a patch without a file does. An empty folder
    // is a proper offer, not a missing one: "TOP" stays directly in the user presets.
    const Case cases[] = {
        { "a file in a sub-folder", [this] { save_preset ("Bass/WOBBLE"); }, "BASS", true },
        { "a file directly in the user presets", [this] { save_preset ("TOP"); }, "", true },
        { "a file nested deeper", [this] { save_preset ("A/B/DEEP"); }, "LEADS", false },
        { "the factory patch, without a file", [this] { ASSERT_TRUE (model().load_embedded_default_patch()); }, "LEADS", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rows share one editor, and the dialog of the row before is still open, so each later
        // opening also replaces a dialog.
        c.make_patch();
        auto& shown = open_dialog();
        EXPECT_EQ (in_dialog<TextLabel> ("directory").getText(), c.offered);
        EXPECT_EQ (in_dialog<TextLabel> ("preset").getText(), state().get_patch_name().toUpperCase());
        EXPECT_TRUE (dialog_shown());
        EXPECT_EQ (shown.getBounds(), editor.master()->getLocalBounds());
        // OVERWRITE shows only where the offered name and folder lead to an existing preset. For
        // "DEEP" the target is LEADS/DEEP, which does not exist.
        EXPECT_EQ (overwrite_shown(), c.own_file_offered);
    }
}

TEST_F (SaveDialogWindow, ASecondSaveActionLeavesOneDialog)
{
    // A SafePointer becomes null when its component is deleted, so the check below tells a deleted
    // dialog from one merely taken off the editor.
    juce::Component::SafePointer<SavePresetDialog> first (&open_dialog());
    open_dialog();

    EXPECT_EQ (first.getComponent(), nullptr);
    int shown = 0;
    for (auto* child : editor.master()->getChildren())
        shown += dynamic_cast<SavePresetDialog*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (shown, 1);
}

// ---- Buttons --------------------------------------------------------------------------------

TEST_F (SaveDialogWindow, ButtonsTellWhetherThePresetExistsAndFollowTyping)
{
    save_preset ("BASS/WOBBLE");
    // A folder whose name ends in the preset suffix has the very path that a preset called
    // "FOLDER" would have.
    user_dir().getChildFile ("BASS/FOLDER" + TheVST::_save_preset_suffix).createDirectory();
    // Only the name changes. The patch keeps its file in BASS, which is why the dialog still
    // offers that folder.
    state().set_and_validate_patch_name ("OTHER", false);
    open_dialog();
    ASSERT_EQ (dialog().get_dir_name_from_ui(), "BASS");

    struct Case
    {
        const char* name;
        const char* dir;
        bool exists;
    };
    const Case cases[] = {
        { "WOBBLE", "BASS", true },
        { "WOBBLE", "PADS", false },
        { "OTHER", "BASS", false },
        { "FOLDER", "BASS", false }, // a folder of that name is no preset
        { "WOBBLE", "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " in " + c.dir);
        // With arguments the buttons are set for that pair, whatever the fields contain; without
        // arguments the fields decide.
        dialog().update_buttons (c.name, c.dir);
        EXPECT_EQ (overwrite_shown(), c.exists);
        EXPECT_EQ (save_text(), c.exists ? "VERSIONIZE" : "SAVE");
    }

    // Typing shows the state of what is typed, before the name reaches the state.
    dialog().update_buttons();
    // The fields say OTHER in BASS, and there is no such preset.
    EXPECT_EQ (save_text(), "SAVE");
    type_into ("preset", "wobble");
    EXPECT_TRUE (overwrite_shown());
    EXPECT_EQ (save_text(), "VERSIONIZE");
    // The field is still open, so the buttons followed the text being typed while the patch kept
    // its name.
    EXPECT_EQ (state().get_patch_name(), "OTHER");

    type_into ("directory", "pads");
    EXPECT_FALSE (overwrite_shown());
    EXPECT_EQ (save_text(), "SAVE");
}

TEST_F (SaveDialogWindow, TypingIsLimitedToTheCharactersAndLengthsOfNamesAndFolders)
{
    open_dialog();
    const juce::String long_text = "abc.def/ghi:jkl+mn_op-qr?st uv@wx#yz 0123456789 ABCDEFGHIJ";

    type_into ("preset", long_text);
    const auto name = in_dialog<TextLabel> ("preset").getCurrentTextEditor()->getText();
    // The characters / : ? @ # are dropped before the length counts: the 36 characters are those
    // that remain, ending within the digits at "0123". Cutting the raw text at 36 first would
    // leave fewer.
    EXPECT_EQ (name, juce::String ("ABC.DEFGHIJKL+MN_OP-QRST UVWXYZ 0123"));
    EXPECT_EQ (name.length(), 36);

    type_into ("directory", long_text);
    const auto folder = in_dialog<TextLabel> ("directory").getCurrentTextEditor()->getText();
    // A folder also loses the full stop, and its limit is 30, which here falls just after
    // "UVWXYZ".
    EXPECT_EQ (folder, juce::String ("ABCDEFGHIJKL+MN_OP-QRST UVWXYZ"));
    EXPECT_EQ (folder.length(), 30);
}

// ---- Saving ---------------------------------------------------------------------------------

TEST_F (SaveDialogWindow, VersionizeSavesTheNextFreeNameAndOverwriteReplacesThePreset)
{
    const auto wobble = save_preset ("BASS/WOBBLE");
    save_preset ("BASS/WOBBLE 2");
    // Saving "WOBBLE 2" made that the patch's name, so the name is set back to have the dialog aim
    // at WOBBLE again.
    state().set_and_validate_patch_name ("WOBBLE", false);
    open_dialog();
    ASSERT_TRUE (overwrite_shown());

    press ("save");
    // WOBBLE and WOBBLE 2 are taken, so the next free name is WOBBLE 3; the patch takes that name
    // too.
    EXPECT_TRUE (preset ("BASS/WOBBLE 3").existsAsFile());
    EXPECT_EQ (state().get_patch_name(), "WOBBLE 3");
    EXPECT_FALSE (dialog_shown());
    EXPECT_EQ (editor.instance.processor->_settings.get_text (ID::LAST_USER_PRESET_SUBDIR.toString()), "BASS");

    state().set_and_validate_patch_name ("WOBBLE", false);
    open_dialog();
    // The field never loses the focus here, so the press itself has to fetch the notes before the
    // file is written.
    in_dialog<juce::TextEditor> ("preset_notes").setText ("fresh notes", false);
    // From here on the history holds just what the press records.
    undo_manager().clearUndoHistory();
    press ("overwrite");

    EXPECT_EQ (notes_in (wobble), "fresh notes");
    EXPECT_EQ (ThePluginState::get_preset_notes (model()._plugin_state->get_value_tree()), "fresh notes");
    EXPECT_TRUE (undo_manager().canUndo());
    EXPECT_EQ (undo_manager().getUndoDescription(), "Set Preset-Notes");
    // The next free number after WOBBLE 3 would be 4; overwriting must not use it.
    EXPECT_FALSE (preset ("BASS/WOBBLE 4").exists());
    EXPECT_FALSE (dialog_shown());
    EXPECT_NE (editor.product()->_save_dialog, nullptr) << "the closed dialog lives on";
    EXPECT_TRUE (errors_shown().isEmpty()) << errors_shown().joinIntoString ("\n");
}

// Another instance (another host's process) writes the same name between the dialog's choice
// and the write: SAVE and VERSIONIZE then claim the next free name, only OVERWRITE replaces.
TEST_F (SaveDialogWindow, ANameTakenByAnotherInstanceMeanwhileIsNeverReplacedBySaveOrVersionize)
{
    save_preset ("LEAD");
    struct Case
    {
        const char* button;
        const char* patch;
        const char* written;
        bool replaced;
    };
    const Case cases[] = {
        { "save", "PLUCK", "PLUCK 2", false },  // SAVE: the name was free when the dialog looked
        { "save", "LEAD", "LEAD 3", false },    // VERSIONIZE: LEAD 2 was free when it looked
        { "overwrite", "LEAD", "LEAD", true },
    };
    // The rows share the folder, and LEAD from the start of the test stays in place. In the second
    // row VERSIONIZE therefore chooses LEAD 2, the callback below takes it, and the preset ends up
    // as LEAD 3.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " " + c.patch);
        state().set_and_validate_patch_name (c.patch, false);
        open_dialog();

        // The other instance writes at the last moment: once the dialog has chosen its file.
        Receiver other_instance;
        juce::File taken;
        // The signal carries the chosen file and comes before the preset is written, so the
        // callback can fill exactly the gap between choice and write.
        model()._on_patch_saved.connect (&other_instance, [&taken] (juce::File chosen) {
            taken = chosen;
            EXPECT_TRUE (chosen.replaceWithText ("the other instance's preset"));
        });
        editor.messages.clear();
        press (c.button);

        EXPECT_FALSE (dialog_shown());
        // The other instance's text must still be there after SAVE and VERSIONIZE and must be gone
        // after OVERWRITE.
        EXPECT_EQ (taken.existsAsFile() && taken.loadFileAsString() == "the other instance's preset", ! c.replaced)
            << taken.getFileName();
        const auto written = preset (c.written);
        EXPECT_TRUE (written.existsAsFile());
        EXPECT_EQ (state().get_patch_name(), c.written);
        // Name and file of the patch follow what was really written, not the first choice, so a
        // later save starts from the right preset.
        EXPECT_EQ (state().get_current_preset_file(), written);
        juce::StringArray saves;
        for (const auto& msg : editor.messages)
            if (msg.text.startsWith ("Saved as "))
                saves.add (msg.text);
        // One message per press, naming the file that was written; the attempt at the taken name
        // leaves no message of its own.
        EXPECT_EQ (saves, juce::StringArray ("Saved as \"" + written.getFileName() + "\""));
    }
    EXPECT_TRUE (errors_shown().isEmpty()) << errors_shown().joinIntoString ("\n");
}

TEST_F (SaveDialogWindow, SaveTakesTheTypedNameOnceItReachedTheStateAndMakesTheFolder)
{
    state().set_and_validate_patch_name ("OLD NAME", false);
    open_dialog();
    // Both fields stay open with their typed text, so the press has to hand the name to the state
    // before it saves. Otherwise the preset would be written as "OLD NAME".
    type_into ("directory", "fresh");
    type_into ("preset", "new name");
    test::LogCapture log;

    press ("save");

    EXPECT_EQ (state().get_patch_name(), "NEW NAME");
    EXPECT_TRUE (preset ("FRESH/NEW NAME").existsAsFile());
    EXPECT_TRUE (log.texts().contains ("Create subdir in User Presets:  " + user_dir().getChildFile ("FRESH").getFullPathName()))
        << log.texts().joinIntoString ("\n");
    // The typed name reaches the state as an undoable step, and it is the latest one.
    EXPECT_EQ (undo_manager().getUndoDescription(), "Change patchname");
}

TEST_F (SaveDialogWindow, ClosePressedWithAnyButtonLeavesWithoutSaving)
{
    // The listing goes through sub-folders and includes the folders themselves, so a folder made
    // without a preset in it would be noticed as well.
    const auto before = user_dir().findChildFiles (juce::File::findFilesAndDirectories, true);
    open_dialog();
    // Stays set for the rest of the test, so the press on "save" further down is a right press
    // too; TearDown resets it.
    Mods::currentModifiers = Mods::rightButtonModifier;
    press ("cancel");
    EXPECT_FALSE (dialog_shown());
    EXPECT_EQ (user_dir().findChildFiles (juce::File::findFilesAndDirectories, true), before);

    // Without a save callback the saving buttons only close.
    open_dialog();
    dialog()._save = nullptr;
    press ("save");
    EXPECT_FALSE (dialog_shown());
    EXPECT_EQ (user_dir().findChildFiles (juce::File::findFilesAndDirectories, true), before);
}

TEST_F (SaveDialogWindow, ACraftedFolderNeverReachesOutsideTheUserPresets)
{
    auto& settings = editor.instance.processor->_settings;
    // Three levels up, so the search at the end covers the place that a climb of two levels with
    // "../../" would reach.
    const auto data_home = user_dir().getParentDirectory().getParentDirectory().getParentDirectory();

    // The settings file can contain anything, so a stored folder needs the same cleaning as a
    // typed one. getChildFile returns an absolute path as it is and ignores the parent, so
    // "/tmp/ESCAPED" must lose its leading slash before the two are joined.
    for (const juce::String stored : { "../../ESCAPED", "..", "/tmp/ESCAPED", ".\\..\\ESCAPED" })
    {
        SCOPED_TRACE (stored);
        // The factory patch has no file, so the dialog takes the stored folder. After the save of
        // the row before, the patch's own folder would be offered instead.
        ASSERT_TRUE (model().load_embedded_default_patch());
        settings.setValue (ID::LAST_USER_PRESET_SUBDIR.toString(), stored);
        open_dialog();
        const auto target = dialog().get_current_file();
        EXPECT_TRUE (SavePresetDialog::is_user_preset_target (target)) << target.getFullPathName();

        press ("save");
        EXPECT_TRUE (target.existsAsFile()) << target.getFullPathName();
    }
    for (const auto& made : data_home.findChildFiles (juce::File::findFilesAndDirectories, true, "*ESCAPED*"))
        EXPECT_TRUE (made.isAChildOf (user_dir())) << made.getFullPathName();
    EXPECT_FALSE (juce::File ("/tmp/ESCAPED").exists());
}

TEST_F (SaveDialogWindow, AFailedSaveIsReportedInTheDialogWhichStaysOpenAndKeepsTheOldFileAndName)
{
    // A file where the folder would go, and a folder where the preset would go.
    user_dir().getChildFile ("BLOCKED").replaceWithText ("in the way");
    const auto folder_in_the_way = preset ("BASS/WOBBLE");
    folder_in_the_way.createDirectory();

    struct Case
    {
        const char* dir;
        const char* button;
        juce::File target;
        const char* why;
    };
    // In the second row the target is a folder, which does not count as an existing preset, so
    // OVERWRITE is hidden; press() reaches it all the same.
    const Case cases[] = {
        { "BLOCKED", "save", preset ("BLOCKED/WOBBLE"), "\"BLOCKED\" is a file, not a folder" },
        { "BASS", "overwrite", folder_in_the_way, "a folder named \"WOBBLE.gravok\" is in the way" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dir);
        state().set_and_validate_patch_name ("WOBBLE", false);
        open_dialog();
        // Set after opening, since the dialog fills its folder field when it opens.
        dialog().set_directory (c.dir);
        editor.messages.clear();
        test::LogCapture log;

        press (c.button);

        ASSERT_FALSE (errors_shown().isEmpty());
        // The reason goes to three places in three forms: the message line has the file's name,
        // the log its full path, and the dialog the reason alone in capitals.
        EXPECT_EQ (errors_shown()[errors_shown().size() - 1], "Can't save preset \"" + c.target.getFileName() + "\": " + c.why);
        EXPECT_TRUE (log.static_errors().contains ("Can't save preset " + c.target.getFullPathName() + ": " + c.why));
        EXPECT_EQ (state().get_patch_name(), "WOBBLE");
        EXPECT_TRUE (dialog_shown());
        EXPECT_EQ (dialog().shown_error(), "NOT SAVED: " + juce::String (c.why).toUpperCase());

        // Another folder is another attempt: the reason goes.
        dialog().set_directory ("ELSEWHERE");
        EXPECT_TRUE (dialog().shown_error().isEmpty());
        // The dialog stayed open after the failure and is closed here before the next row.
        press ("cancel");
    }
    // What was in the way is still there: a failed save removes neither the file nor the folder.
    EXPECT_EQ (user_dir().getChildFile ("BLOCKED").loadFileAsString(), "in the way");
    EXPECT_TRUE (folder_in_the_way.isDirectory());
}

TEST_F (SaveDialogWindow, AFailedSaveSaysWhyInTheUsersWordsAndTheLogKeepsThePathAndTheSystemsText)
{
    struct Case
    {
        const char* cause;
        int injected;            // at the write seam: 0 for none
        const char* step;        // where it strikes
        bool without_home;
        const char* why;         // in the dialog
        const char* line;        // on the message line, after the file's name
        const char* system_text; // what the log adds
    };
    // In the rows with a write fault the dialog's text names the file, while the message line has
    // the name already and adds just the cause. Without a home both texts are the same.
    const Case cases[] = {
        { "read-only folder", EROFS, "open", false, "\"WOBBLE.gravok\" could not be written: the folder is read-only",
          "the folder is read-only", "Read-only file system" },
        { "full disk", ENOSPC, "write", false, "\"WOBBLE.gravok\" could not be written: the disk is full",
          "the disk is full", "No space left on device" },
        { "no permission", EACCES, "replace", false, "\"WOBBLE.gravok\" could not be written: permission denied",
          "permission denied", "Permission denied" },
        { "no home", 0, "", true, "no home folder is set", "no home folder is set", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cause);
        state().set_and_validate_patch_name ("WOBBLE", false);
        open_dialog();
        dialog().set_directory ("BASS");
        // Worked out while the home is still set, so this is the usual path, also in the row that
        // takes the home away.
        const auto target = preset ("BASS/WOBBLE");
        editor.messages.clear();
        test::LogCapture log;

        {
            // The fault and the missing home last for the press alone; the checks after the block
            // run under normal conditions again.
            const test::ScopedWriteFault fault (c.step, c.injected);
            // Optional, so that the home disappears just in the row that asks for it, yet comes
            // back at the end of this block.
            std::optional<test::ScopedNoHome> no_home;
            if (c.without_home)
                no_home.emplace();
            press ("save");
        }

        ASSERT_FALSE (errors_shown().isEmpty());
        EXPECT_EQ (errors_shown()[errors_shown().size() - 1], "Can't save preset \"" + target.getFileName() + "\": " + c.line);
        EXPECT_EQ (dialog().shown_error(), "NOT SAVED: " + juce::String (c.why).toUpperCase());
        EXPECT_TRUE (dialog_shown());
        // A write that fails on the way, as with the full disk, must not leave a partial preset
        // under the final name.
        EXPECT_FALSE (target.exists());
        const auto logged = log.static_errors().joinIntoString ("\n");
        // Without a home the dialog's folder is the system's fallback: the log has that whole path.
        EXPECT_TRUE (logged.contains ("Can't save preset /")) << logged;
        // Compares only the end of the path, because without a home its beginning differs from
        // that of `target`.
        EXPECT_TRUE (logged.contains ("/BASS/" + target.getFileName() + ": " + c.why)) << logged;
        EXPECT_TRUE (logged.contains (c.system_text)) << logged;
        press ("cancel");
    }
}

// ---- Notes ----------------------------------------------------------------------------------

TEST_F (SaveDialogWindow, NotesAreStoredWhenTheirFieldLosesTheFocusAndOnlyWhenChanged)
{
    model()._plugin_state->set_preset_notes ("old notes", true);
    open_dialog();
    auto& notes = in_dialog<juce::TextEditor> ("preset_notes");
    EXPECT_EQ (notes.getText(), "old notes");

    undo_manager().clearUndoHistory();
    // Called directly, so the test does not depend on the window really having the keyboard focus.
    notes.focusLost (juce::Component::focusChangedDirectly);
    // The notes are stored through the message loop. Without letting it run for a while, this
    // check would pass before a step could have appeared.
    test::run_message_loop_for (50);
    EXPECT_FALSE (undo_manager().canUndo()) << "unchanged notes are no step";

    notes.setText ("new notes", false);
    notes.focusLost (juce::Component::focusChangedDirectly);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return undo_manager().canUndo(); }));
    EXPECT_EQ (undo_manager().getUndoDescription(), "Set Preset-Notes");
    EXPECT_EQ (ThePluginState::get_preset_notes (model()._plugin_state->get_value_tree()), "new notes");
}

// ---- Menus ----------------------------------------------------------------------------------

TEST_F (SaveDialogWindow, AUserPresetFolderThatCannotBeShownSaysWhyInTheDialogAndOnTheMessageLine)
{
    open_dialog();
    // The message line's text names the folder without its path; the dialog shows the reason
    // alone, in capitals.
    const auto shown_error_for = [this] (const juce::String& reason) {
        return juce::String ("Can't show the folder \"") + user_dir().getFileName() + "\": " + reason;
    };
    // A desktop without xdg-open.
    desktop.starts = false;
    pick (dialog().create_folder_menu(), "REVEAL USER PRESETS DIR");
    EXPECT_EQ (editor.errors_shown(), juce::StringArray { shown_error_for (TheUixBase::no_opener) });
    EXPECT_EQ (dialog().shown_error(), "NOT SHOWN: " + juce::String (TheUixBase::no_opener).toUpperCase());
    EXPECT_TRUE (dialog_shown());

    test::TempFolder temp;
    // For each way the program can end, the first callback makes the request and the second checks
    // the arguments and what was reported.
    test::with_each_xdg_open_exit (
        temp.file ("bin"),
        [this] {
            editor.messages.clear();
            // Setting a folder clears the reason shown for the exit before, so an empty text below
            // belongs to this run.
            dialog().set_directory ({});
            pick (dialog().create_folder_menu(), "REVEAL USER PRESETS DIR");
        },
        [&] (const test::XdgOpenExit& exit, const juce::StringArray& arguments) {
            SCOPED_TRACE (exit.exit_code);
            EXPECT_EQ (arguments, juce::StringArray { user_dir().getFullPathName() });
            // No reason means that this exit counts as success, and then neither the message line
            // nor the dialog says anything.
            if (exit.reason == nullptr)
            {
                EXPECT_TRUE (editor.errors_shown().isEmpty());
                EXPECT_EQ (dialog().shown_error(), "");
                return;
            }
            EXPECT_EQ (editor.errors_shown(), juce::StringArray { shown_error_for (exit.reason) })
                << editor.errors_shown().joinIntoString ("\n");
            EXPECT_EQ (dialog().shown_error(), "NOT SHOWN: " + juce::String (exit.reason).toUpperCase());
        });

    // A dialog that went before the program ended says nothing.
    const auto bin = temp.file ("bin");
    test::write_stand_in_xdg_open (bin, 3);
    test::PathPrefix path (bin);
    // Takes the recorder's launcher out for this part and keeps it, so that it can be put back at
    // the end.
    auto recording = DesktopActions::set_launcher ({});
    editor.messages.clear();
    pick (dialog().create_folder_menu(), "REVEAL USER PRESETS DIR");
    // Closes the editor, and the dialog with it, while the started program is still being watched.
    editor.close();
    // Waits until the program's end has been dealt with; checking the messages earlier would prove
    // nothing.
    EXPECT_TRUE (test::run_message_loop_until ([] { return DesktopActions::num_watched() == 0; }));
    EXPECT_TRUE (editor.errors_shown().isEmpty()) << editor.errors_shown().joinIntoString ("\n");
    DesktopActions::set_launcher (std::move (recording));
}

TEST_F (SaveDialogWindow, TheFolderMenuListsEachVisibleFolderOnceAndUsesAChoiceUnchanged)
{
    open_dialog();
    press ("dir_burger");
    // The menu opens through the message loop after the press, not during it.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return menus.size() == 1; }));
    EXPECT_EQ (texts_of (menus[0]), juce::StringArray ({ "USER PRESETS/", "--", "REVEAL USER PRESETS DIR" }));
    pick (menus[0], "REVEAL USER PRESETS DIR");
    EXPECT_EQ (desktop.targets(), juce::StringArray { user_dir().getFullPathName() });

    // "bass" and "Bass" are the same in capitals and give one entry, and ".hidden" is left out.
    // Where letter case does not count, the second of the two simply exists already.
    for (const auto* name : { "Pads.old", "bass", "Bass", ".hidden" })
        user_dir().getChildFile (name).createDirectory();
    user_dir().getChildFile ("NOT A FOLDER").replaceWithText ("x");
    const auto menu = dialog().create_folder_menu();
    EXPECT_EQ (texts_of (menu), juce::StringArray ({ "USER PRESETS/", "BASS", "PADS.OLD", "--", "REVEAL USER PRESETS DIR" }));

    state().set_and_validate_patch_name ("WOBBLE", false);
    pick (menu, "PADS.OLD");
    EXPECT_EQ (dialog().get_dir_name_from_ui(), "PADS.OLD");
    press ("save");
    // Typing would drop the full stop and lead to "PADSOLD". A choice from the menu keeps it, and
    // the save finds the existing folder in its own spelling.
    EXPECT_TRUE (user_dir().getChildFile ("Pads.old/WOBBLE.gravok").existsAsFile());

    open_dialog();
    // This entry means the user preset folder itself, so it leaves the folder field empty.
    pick (dialog().create_folder_menu(), "USER PRESETS/");
    EXPECT_EQ (dialog().get_dir_name_from_ui(), "");
    EXPECT_EQ (dialog().get_current_file(), preset ("WOBBLE"));
}

TEST_F (SaveDialogWindow, ThePressGivesOneInventedNameAndThePopupPressAChoiceOfFifteen)
{
    state().set_and_validate_patch_name ("START", false);
    open_dialog();
    undo_manager().clearUndoHistory();

    // Built with the same numbers and trained on the same phrases as the dialog's own, so its
    // first name is the one the press must give.
    MarkovNames same (fixed_random());
    same.train_raw (MarkovNames::training_phrases());
    const auto first = SavePresetDialog::invent_name (same);

    press ("new_name");
    // The invented name goes through the same validation as the state's name, so the comparison is
    // with the validated text and not with `first` itself.
    EXPECT_EQ (state().get_patch_name(), FileHelper::validate_filename (first, "PRESET", 40));
    EXPECT_EQ (in_dialog<TextLabel> ("preset").getText(), state().get_patch_name());
    EXPECT_EQ (undo_manager().getUndoDescription(), "Change patchname");
    EXPECT_LE (first.length(), 25);
    EXPECT_TRUE (menus.empty());

    Mods::currentModifiers = Mods::rightButtonModifier;
    // The first press used up part of the sequence. Starting it again makes the first name of the
    // menu equal to `first`.
    dialog()._name_random = fixed_random();
    press ("new_name");
    // Cleared before the menu has opened, so the kind of press must have been noted during the
    // press.
    Mods::currentModifiers = {};
    EXPECT_TRUE (menus.empty()) << "the menu opens after the press";
    ASSERT_TRUE (test::run_message_loop_until ([&] { return menus.size() == 1; }));

    const auto texts = texts_of (menus[0]);
    // 17 is fifteen names, a separator and the entry that keeps the name.
    ASSERT_EQ (texts.size(), 17);
    EXPECT_EQ (texts[0], first) << "the names come from the dialog's random numbers";
    EXPECT_EQ (texts[15], "--");
    EXPECT_EQ (texts[16], "NO, THX, I KEEP THE NAME");

    const auto named = state().get_patch_name();
    // Without this the step of the first press would still be there, and canUndo() could not show
    // that keeping the name records nothing.
    undo_manager().clearUndoHistory();
    pick (menus[0], "NO, THX, I KEEP THE NAME");
    EXPECT_EQ (state().get_patch_name(), named);
    EXPECT_FALSE (undo_manager().canUndo());

    pick (menus[0], texts[3]);
    EXPECT_EQ (state().get_patch_name(), FileHelper::validate_filename (texts[3], "PRESET", 40));
    EXPECT_EQ (undo_manager().getUndoDescription(), "Change patchname");
}

TEST_F (SaveDialogWindow, LaterPagePartsFillTheAuthorFieldAndTheNameMenu)
{
    struct AuthorStandIn : SaveDialogAuthorPart
    {
        juce::StringArray& calls;
        explicit AuthorStandIn (juce::StringArray& c) : calls (c) {}
        void init() override { calls.add ("init"); }
        void update_author() override { calls.add ("update"); }
    };
    juce::StringArray calls;
    UiKit* kit_seen = nullptr;
    // The two factories are static and shared by later dialogs. They have to be set before the
    // dialog opens, because it makes its author part then.
    SavePresetDialog::_make_author_part = [&] (TheUi&, UiKit& kit) {
        kit_seen = &kit;
        return std::make_unique<AuthorStandIn> (calls);
    };
    SavePresetDialog::_make_name_popup = [] (MarkovNames&, std::function<void (const juce::String&)> on_pick) {
        juce::PopupMenu menu;
        // Captures on_pick by value, so the item's action still works once this function has
        // returned.
        menu.addItem ("STAND IN", [on_pick] { on_pick ("STAND IN"); });
        return menu;
    };

    open_dialog();
    dialog().suggest_names (true);
    SavePresetDialog::_make_author_part = nullptr;
    SavePresetDialog::_make_name_popup = &SavePresetDialog::make_name_menu;

    EXPECT_EQ (kit_seen, &dialog()._kit);
    // The author part is set up before it is filled, and both happen once while the dialog opens
    // and offers names.
    EXPECT_EQ (calls, juce::StringArray ({ "init", "update" }));
    ASSERT_EQ (menus.size(), 1u);
    pick (menus[0], "STAND IN");
    EXPECT_EQ (state().get_patch_name(), "STAND IN");
}

} // namespace save_preset_dialog_test
} // namespace tlvn
