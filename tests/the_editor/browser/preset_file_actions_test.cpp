/*
 * Checks the rename, delete and init patch actions on user presets against real files, with an
 * editor open on the test display. Each test writes small preset files, puts them in collections,
 * calls an action, then compares three things: the files on disk, the collections that hold them
 * and the messages the editor showed. Collections keep their entries by path and don't notice a
 * deleted file, so files and memberships are checked and cleaned up separately. Windows and their
 * results need the message loop to run, while direct calls to the actions are checked at once.
 */
#include "the_editor/browser/preset_file_actions.h"

#include "core/desktop_actions.h"
#include "core/the_vst.h"
#include "presets/preset_collection.h"
#include "state/ids.h"
#include "state/settings_file.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "ui_kit/layoutable.h"
#include "widgets/file_exists_dialog.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace preset_file_actions_test
{

/** The product editor of a real instance, user presets in the test's own data folder, and the
    collections "FAVED" and "SET 2" to see memberships in. */
class PresetFileActionsWindow : public ::testing::Test
{
protected:
    // The skip comes before the editor is opened, which needs a screen. Clearing the messages last
    // leaves the tests with only those their own actions cause.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (editor.open(), nullptr);
        ui = editor.product();
        ASSERT_NE (ui, nullptr);
        editor.messages.clear();
    }

    // Runs after a skipped or failed SetUp too. The editor closes first, so nothing in it still
    // works on the files being deleted; the plugin instance stays, as its collections are emptied
    // next.
    void TearDown() override
    {
        editor.close();
        TheVST::get_user_presets_dir().deleteRecursively();
        DesktopActions::trash_folder().deleteRecursively();
        // The entries are copied before the loop because each remove() changes the collection's
        // own list.
        for (const auto& name : { "FAVED", "SET 2" })
            if (auto c = collection (name))
                for (const auto& entry : juce::StringArray (c->get_entries()))
                    c->remove (juce::File (entry), true);
    }

    // Creates the folder again when needed, since tests delete it between cases. The file starts
    // outside every collection, and its content lets a test tell which file ended up under a name.
    juce::File preset (const juce::String& name, const juce::String& content = "patch")
    {
        const auto file = TheVST::get_user_presets_dir().getChildFile (name + TheVST::_save_preset_suffix);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (content));
        return file;
    }

    std::shared_ptr<PresetCollection> collection (const juce::String& name)
    {
        return editor.instance.model()._collection_group->get_collection (name);
    }

    /** The collections holding `file`, by name. */
    juce::StringArray memberships (const juce::File& file)
    {
        juce::StringArray names;
        for (const auto& c : editor.instance.model()._collection_group->get_collections())
            if (c->is_in_collection (file))
                names.add (c->get_name());
        return names;
    }

    // Takes every file whatever its suffix, so a leftover temporary file would fail a comparison
    // too; sorted, because the order of a folder listing isn't fixed.
    juce::StringArray user_preset_names()
    {
        juce::StringArray names;
        for (const auto& file : TheVST::get_user_presets_dir().findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    FileExistsDialog& dialog() { return ui->file_exists_dialog(); }
    // Fires the button's mouse-down observers directly, without the pointer or the message loop,
    // so the choice has taken effect when this returns.
    void press (const juce::String& button) { dialog()._kit.get_as<Layoutable> (button)->_observer._on_mouse_down.emit(); }

    test::EditorFixture editor;
    TheUi* ui = nullptr;
};

// Goes through the window itself: what the field lets in, then cancel, confirm and closing the
// editor with the window still open.
TEST_F (PresetFileActionsWindow, TheRenameWindowTakesAnUpperCaseNameOfAtMost36Characters)
{
    const auto lead = preset ("lead");
    collection ("FAVED")->add (lead, true);

    auto* window = PresetFileActions::start_rename (*ui, lead, "LEAD", nullptr);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "CHANGE PATCH NAME");
    // The user types once the window is up: the field's first text arrives through the loop.
    test::run_message_loop_until ([&] {
        auto* shown = window->getTextEditor ("PATCH_NAME");
        return shown != nullptr && shown->getText() == "LEAD";
    });
    auto* field = window->getTextEditor ("PATCH_NAME");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "LEAD");

    field->selectAll();
    field->insertTextAtCaret ("warm/pad+1 é");
    // The slash and the accented letter are dropped, while the plus sign and the trailing space
    // stay: the field filters characters but doesn't trim.
    EXPECT_EQ (field->getText(), "WARMPAD+1 ");
    field->selectAll();
    field->insertTextAtCaret (juce::String::repeatedString ("A", 37));
    // One character more than allowed goes in, 37, and 36 remain.
    EXPECT_EQ (field->getText().length(), 36);
    field->selectAll();
    field->insertTextAtCaret ("Warm Pad");

    // "CANCEL" first, on a second window: nothing moves.
    window->exitModalState (-1);
    // The result is handled in the message loop and the window deletes itself there, so the
    // pointer turning null shows that the cancel is complete. Checking the files sooner would
    // prove nothing.
    juce::Component::SafePointer<juce::AlertWindow> cancelled (window);
    ASSERT_TRUE (test::run_message_loop_until ([&cancelled] { return cancelled == nullptr; }));
    EXPECT_EQ (user_preset_names(), juce::StringArray { "lead" + TheVST::_save_preset_suffix });

    window = PresetFileActions::start_rename (*ui, lead, "LEAD", nullptr);
    // Lets the field's first text arrive before typing, or it could overwrite the new name.
    test::run_message_loop_for (20);
    window->getTextEditor ("PATCH_NAME")->selectAll();
    window->getTextEditor ("PATCH_NAME")->insertTextAtCaret ("Warm Pad");
    EXPECT_EQ (window->getTextEditorContents ("PATCH_NAME"), "WARM PAD");
    // Result 1 confirms, where -1 cancelled above. The rename runs later from the message loop,
    // hence the wait for the new file.
    window->exitModalState (1);
    const auto renamed = lead.getSiblingFile ("WARM PAD" + TheVST::_save_preset_suffix);
    ASSERT_TRUE (test::run_message_loop_until ([&renamed] { return renamed.existsAsFile(); }))
        << user_preset_names().joinIntoString (",") << editor.errors_shown().joinIntoString (",");
    EXPECT_EQ (user_preset_names(), juce::StringArray { "WARM PAD" + TheVST::_save_preset_suffix });
    EXPECT_EQ (memberships (renamed), juce::StringArray { "FAVED" });
    // The membership has to move, not be copied: the old path must be in no collection.
    EXPECT_TRUE (memberships (lead).isEmpty());

    // A window still open goes with the editor.
    juce::Component::SafePointer<juce::AlertWindow> left (PresetFileActions::start_rename (*ui, renamed, "WARM PAD", nullptr));
    // The window was given this editor's UI, so it must not outlive it; closing also mustn't count
    // as a confirmation, so the file keeps its name.
    editor.close();
    EXPECT_EQ (left.getComponent(), nullptr);
    EXPECT_TRUE (renamed.existsAsFile());
}

// Calls rename() directly, past the field's filter, so the action has to clean the typed name on
// its own.
TEST_F (PresetFileActionsWindow, ARenameMovesTheFileAndItsMembershipsOrChangesNothing)
{
    struct Case
    {
        const char* typed;
        const char* file_after; // the only user preset afterwards
    };
    const Case cases[] = {
        { "???", "BASS" },      // nothing left: the old name, the same file
        { "  BASS  ", "BASS" }, // the same name
        { "..", "BASS" },
        { "SUB BASS", "SUB BASS" },
        { "A/B", "AB" },
        { "50% MIX$", "50% MIX$" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto bass = preset ("BASS");
        collection ("FAVED")->add (bass, true);
        collection ("SET 2")->add (bass, true);

        PresetFileActions::rename (*ui, bass, "BASS", c.typed);
        const auto after = bass.getSiblingFile (juce::String (c.file_after) + TheVST::_save_preset_suffix);
        EXPECT_EQ (user_preset_names(), juce::StringArray { after.getFileName() });
        EXPECT_EQ (memberships (after), (juce::StringArray { "FAVED", "SET 2" }));
        // When the name didn't change both variables are the same file, whose memberships must
        // remain.
        if (after != bass)
            EXPECT_TRUE (memberships (bass).isEmpty());
        EXPECT_TRUE (editor.errors_shown().isEmpty());
        // The next case expects exactly one file and two memberships. Deleting the folder leaves
        // the entries in the collections, so they are removed by hand.
        TheVST::get_user_presets_dir().deleteRecursively();
        collection ("FAVED")->remove (after, true);
        collection ("SET 2")->remove (after, true);
    }

    // A file gone before the choice: reported, and no collection changes.
    const auto gone = preset ("GONE");
    collection ("FAVED")->add (gone, true);
    // Only the file goes; its entry in "FAVED" stays, which the check after the failed rename
    // relies on.
    gone.deleteFile();
    PresetFileActions::rename (*ui, gone, "GONE", "NEW");
    EXPECT_EQ (editor.errors_shown().size(), 1);
    // The name and the reason on the message line; the path stays in the log.
    EXPECT_EQ (editor.errors_shown()[0], "Can't rename \"GONE.gravok\" to \"NEW.gravok\": the file is missing");
    EXPECT_EQ (memberships (gone), juce::StringArray { "FAVED" });
    EXPECT_TRUE (memberships (gone.getSiblingFile ("NEW" + TheVST::_save_preset_suffix)).isEmpty());
}

// Contents stand for identity here: whichever file holds "lead" is the one that was renamed,
// whatever its name.
TEST_F (PresetFileActionsWindow, AnExistingTargetWaitsForTheUsersChoiceAndMembershipsFollowTheFileWritten)
{
    struct Case
    {
        const char* button;
        bool moved;
        bool replaced_existing;
    };
    // Cancel leaves both files alone. Overwrite puts "lead" into PAD, which then belongs to "SET
    // 2" and no longer to "FAVED", as memberships follow the content. Versionize keeps PAD with
    // its own membership and writes "lead" under a new name.
    for (const auto& c : { Case { "cancel", false, false }, Case { "overwrite", true, true }, Case { "versionize", true, false } })
    {
        SCOPED_TRACE (c.button);
        const auto lead = preset ("LEAD", "lead");
        const auto pad = preset ("PAD", "pad");
        collection ("SET 2")->add (lead, true);
        collection ("FAVED")->add (pad, true);

        // PAD is taken, so the call returns with the dialog showing and the rename pending until a
        // button is pressed.
        PresetFileActions::rename (*ui, lead, "LEAD", "PAD");
        ASSERT_TRUE (dialog().is_showing());
        // Nothing moves while the user decides.
        EXPECT_EQ (lead.loadFileAsString(), "lead");
        EXPECT_EQ (memberships (lead), juce::StringArray { "SET 2" });

        press (c.button);
        EXPECT_FALSE (dialog().is_showing());
        EXPECT_EQ (lead.existsAsFile(), ! c.moved);
        EXPECT_EQ (pad.loadFileAsString(), c.replaced_existing ? "lead" : "pad");
        if (c.moved && ! c.replaced_existing)
        {
            const auto versions = user_preset_names();
            ASSERT_EQ (versions.size(), 2) << versions.joinIntoString (", ");
            // The test doesn't assume how a version is named: LEAD is gone, so of the two files
            // left the written one is whichever isn't PAD.
            const auto written = pad.getSiblingFile (versions[0] == pad.getFileName() ? versions[1] : versions[0]);
            EXPECT_EQ (written.loadFileAsString(), "lead");
            EXPECT_EQ (memberships (written), juce::StringArray { "SET 2" });
            EXPECT_EQ (memberships (pad), juce::StringArray { "FAVED" });
            // The cleanup at the end of the loop knows only LEAD and PAD, so the versioned file's
            // entry is removed here.
            collection ("SET 2")->remove (written, true);
        }
        else if (c.replaced_existing)
            EXPECT_EQ (memberships (pad), juce::StringArray { "SET 2" });
        else
            EXPECT_EQ (memberships (lead), juce::StringArray { "SET 2" });
        EXPECT_TRUE (c.moved ? memberships (lead).isEmpty() : true);

        TheVST::get_user_presets_dir().deleteRecursively();
        for (const auto& file : { lead, pad })
            for (const auto& name : { "FAVED", "SET 2" })
                collection (name)->remove (file, true);
    }
}

// Three outcomes: the file is trashed, it was already missing, or the Trash refuses it.
// Memberships may go in the first two only, since a preset still on disk must keep its
// collections.
TEST_F (PresetFileActionsWindow, DeleteTrashesFirstAndOnlyThenLeavesTheCollections)
{
    const auto pad = preset ("PAD");
    collection ("FAVED")->add (pad, true);
    collection ("SET 2")->add (pad, true);
    EXPECT_TRUE (PresetFileActions::delete_preset (*ui, pad));
    EXPECT_FALSE (pad.exists());
    // A trashed file keeps its name, in the "files" folder of the Trash.
    EXPECT_TRUE (DesktopActions::trash_folder().getChildFile ("files").getChildFile (pad.getFileName()).existsAsFile());
    EXPECT_TRUE (memberships (pad).isEmpty());
    ASSERT_FALSE (editor.messages.isEmpty());
    EXPECT_EQ (editor.messages.getLast().text, "Moved \"PAD.gravok\" to the Trash");
    EXPECT_FALSE (editor.messages.getLast().is_error);

    // Gone before the menu acted: still out of every collection.
    const auto gone = preset ("GONE");
    collection ("SET 2")->add (gone, true);
    gone.deleteFile();
    // A missing file counts as deleted: the result is true and no error is shown, but its stale
    // entry is still cleared.
    EXPECT_TRUE (PresetFileActions::delete_preset (*ui, gone));
    EXPECT_TRUE (memberships (gone).isEmpty());
    EXPECT_TRUE (editor.errors_shown().isEmpty());

    // A Trash that can't take it: reported, and file and memberships stay.
    const auto kept = preset ("KEPT");
    collection ("FAVED")->add (kept, true);
    DesktopActions::trash_folder().deleteRecursively();
    // A plain file where the Trash folder belongs makes the move fail whatever the user's
    // permissions are.
    ASSERT_TRUE (DesktopActions::trash_folder().replaceWithText ("not a folder"));
    EXPECT_FALSE (PresetFileActions::delete_preset (*ui, kept));
    EXPECT_TRUE (kept.existsAsFile());
    EXPECT_EQ (memberships (kept), juce::StringArray { "FAVED" });
    ASSERT_EQ (editor.errors_shown().size(), 1);
    EXPECT_EQ (editor.errors_shown()[0], "Can't move \"KEPT.gravok\" to the Trash: the Trash can't take it");
    // Frees the path again, so that a Trash folder can be created there later.
    DesktopActions::trash_folder().deleteFile();
}

TEST_F (PresetFileActionsWindow, InitPatchChoices)
{
    auto& settings = editor.instance.processor->_settings;
    const auto pad = preset ("PAD");
    PresetFileActions::make_init_patch (*ui, pad);
    EXPECT_EQ (settings.get_text (ID::INIT_PATCH.toString()), pad.getFullPathName());
    // A missing file is refused, and the setting still names PAD.
    PresetFileActions::make_init_patch (*ui, pad.getSiblingFile ("GONE" + TheVST::_save_preset_suffix));
    EXPECT_EQ (settings.get_text (ID::INIT_PATCH.toString()), pad.getFullPathName());

    // Settings that can't be written: the message line names the preset, not its path.
    const auto lead = preset ("LEAD");
    const auto settings_file = SettingsFile::get_file();
    ASSERT_TRUE (settings_file.deleteFile());
    // A folder at the settings file's path makes saving fail, even for a user who may write
    // anywhere.
    ASSERT_TRUE (settings_file.createDirectory());
    // Leaves only the next attempt's messages, so the list can be compared as a whole.
    editor.messages.clear();
    PresetFileActions::make_init_patch (*ui, lead);
    EXPECT_EQ (editor.errors_shown(),
               juce::StringArray { "Can't keep \"LEAD.gravok\" as the init patch: the settings could not be saved" })
        << editor.errors_shown().joinIntoString ("\n");
    // Has to come before the next call, which needs to save again; recursive because the path is
    // now a folder.
    ASSERT_TRUE (settings_file.deleteRecursively());
    // Shows that saving works again and gives the menu action below a known old value to replace.
    PresetFileActions::make_init_patch (*ui, pad);
    EXPECT_EQ (settings.get_text (ID::INIT_PATCH.toString()), pad.getFullPathName());

    const auto menu = PresetFileActions::create_init_menu (*ui);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "MAKE CURRENT PATCH THE INIT PRESET");
    // Runs the item's action directly, without showing the menu.
    it.getItem().action();
    EXPECT_FALSE (it.next());
    const auto init = juce::File (settings.get_text (ID::INIT_PATCH.toString()));
    // The action can't just point at PAD: it has to write the current patch to a file of its own
    // among the user presets and store that path.
    EXPECT_NE (init, pad);
    EXPECT_TRUE (init.existsAsFile());
    EXPECT_TRUE (init.isAChildOf (TheVST::get_user_presets_dir()));
}

} // namespace preset_file_actions_test
} // namespace tlvn
