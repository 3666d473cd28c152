#include "core/desktop_actions.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "presets/preset_browser.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/desktop_recorder.h"
#include "support/editor_fixture.h"
#include "support/file_chooser_stand_in.h"
#include "support/menu_lines.h"
#include "support/stand_in_xdg_open.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "the_editor/header/save_uix.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace save_uix_menu_test
{

// Only this subfolder is cleared between tests. The folder above it also receives the user guide,
// so the tests that write a guide delete it themselves.
juce::File factory_presets() { return TheVST::get_plugin_factory_dir().getChildFile ("FACTORY"); }

/** The product editor of a real instance with its patch bar; the preset folders of the test's
    own home emptied before and after. */
class MainMenuWindow : public ::testing::Test
{
protected:
    // After a skip or a fatal failure here the test body does not run, but TearDown still does, so
    // closing has to work without an open editor.
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        // Runs before the editor opens, so presets left behind by an aborted run cannot show up in
        // the menus.
        clear_folders();
        ASSERT_NE (editor.open(), nullptr);
        page = editor.page<SaveUix>();
        ASSERT_NE (page, nullptr);
        // Drops what opening the editor reported. Tests wait for the first message or count them,
        // so they have to start from an empty list.
        editor.messages.clear();
    }

    void TearDown() override
    {
        editor.close();
        clear_folders();
    }

    static void clear_folders()
    {
        // The folders themselves go, not just their contents. A test that needs one creates it
        // again, mostly through save_preset.
        for (const auto& folder : { TheVST::get_user_presets_dir(), TheVST::get_packs_dir(), factory_presets() })
            folder.deleteRecursively();
    }

    TheModel& model() { return editor.instance.model(); }
    SettingsFile& settings() { return editor.instance.processor->_settings; }

    /** The live patch saved as `path` below `folder`, named after it. */
    juce::File save_preset (const juce::File& folder, const juce::String& path)
    {
        const auto file = folder.getChildFile (path);
        // `path` may name subfolders, which have to exist before the state can be written into
        // them.
        file.getParentDirectory().createDirectory();
        // The live patch itself is renamed, so a test that later checks for an unchanged name has
        // to set its own name after calling this.
        model()._state->set_and_validate_patch_name (file.getFileNameWithoutExtension(), false);
        // EXPECT, because gtest's ASSERT macros can only be used in functions that return void.
        EXPECT_TRUE (model()._state->save_state_as_file (file, false));
        return file;
    }

    /** The top level of the main menu, submenus shown only by their line. */
    juce::StringArray top_level()
    {
        juce::StringArray top;
        // Lines of a submenu are indented by two spaces for each level, so a leading space marks
        // everything below the top level.
        for (const auto& line : test::menu_lines (page->create_main_menu()))
            if (! line.startsWith (" "))
                top.add (line);
        return top;
    }

    // `path` lists the captions from the top level down, such as "BASS", "DEEP". A failed ASSERT
    // leaves only this method; the calling test goes on.
    void pick (const juce::PopupMenu& menu, const juce::StringArray& path)
    {
        const auto* item = test::find_menu_item (menu, path);
        ASSERT_NE (item, nullptr) << path.joinIntoString (" > ");
        // Calling an empty std::function would throw, so an item without an action has to fail
        // here first.
        ASSERT_TRUE (item->action != nullptr);
        item->action();
    }

    test::EditorFixture editor;
    // Belongs to the open editor and must not be used after it is closed.
    SaveUix* page = nullptr;
};

// In the text form "--" is a separator, "# " a heading, " >" a submenu and " *" a tick. The menu
// is compared as a whole twice, without and with installed packs.
TEST_F (MainMenuWindow, TheMenuListsItsEntriesInOrderWithThePacksAfterASeparator)
{
    // The part that is the same in both menus. Its leading "--" closes the preset block, whether
    // that ends with FACTORY or with the last pack.
    const juce::StringArray rest {
        "--", "LOAD PRESET ...", "LOAD INIT PRESET", "MAKE CURRENT PATCH THE INIT PRESET", "--", "SAVE", "SAVE PRESET AS ...",
        "--", "INSTALL PACK ...", "CREATE PACK ...", "# LOCATIONS", "OPEN USER GUIDE", "--", "REVEAL... >", "# USER INTERFACE",
        "SCALE UI SMALL", "SCALE UI NORMAL", "SCALE UI BIG", "--",
        // No stored setting: sizes are remembered, and OpenGL is off, as this editor draws.
        juce::String ("REMEMBER UI DIMENSIONS%") + juce::String::charToString (0xa7) + "$ *",
        juce::String ("USE OPENGL%") + juce::String::charToString (0xa7) + "$", "# WWW", "TOLVANE VILLAGE (CHAT)",
        "TOLVANE WEBSITE", "MARROWICK WEBSITE"
    };

    // One preset in each root keeps both submenus enabled; a folder without presets would be
    // listed with "(off)".
    save_preset (TheVST::get_user_presets_dir(), "LEAD.gravok");
    save_preset (factory_presets(), "PAD.gravok");
    auto without_packs = juce::StringArray { "# PRESETS & PACKS", "USER PRESETS >", "FACTORY >" };
    without_packs.addArray (rest);
    EXPECT_EQ (top_level(), without_packs);

    // The pack keeps its number in the menu, "02 WARM PADS", while the folder inside it loses its
    // own: "01 Leads" becomes "LEADS".
    save_preset (TheVST::get_packs_dir(), "02 Warm Pads/01 Leads/Soft.gravok");
    save_preset (TheVST::get_packs_dir(), "Bright Keys/Ep.gravok");
    auto with_packs = juce::StringArray { "# PRESETS & PACKS", "USER PRESETS >", "FACTORY >", "--", "02 WARM PADS >", "BRIGHT KEYS >" };
    with_packs.addArray (rest);
    EXPECT_EQ (top_level(), with_packs);

    // All levels this time. The two lines after the pack's are its folder, indented by two spaces,
    // and the preset in it, indented by four.
    const auto lines = test::menu_lines (page->create_main_menu());
    const auto pack = lines.indexOf ("02 WARM PADS >");
    EXPECT_EQ (lines[pack + 1], "  LEADS >");
    EXPECT_EQ (lines[pack + 2], "    SOFT");
    const auto reveal = lines.indexOf ("REVEAL... >");
    // Joins the seven lines that follow the REVEAL line: the log file, a separator and five more
    // entries.
    EXPECT_EQ (lines.joinIntoString ("|", reveal + 1, 7),
               "  LOGFILE|  --|  USER PRESET DIR|  FACTORY DIR|  PACKS DIR|  RENDERS DIR|  CHANGELOG");
}

// Only the first folder level becomes submenus. "Bass/Old/Older.gravok" therefore appears as OLDER
// right beside DEEP under BASS, without a line for "Old".
TEST_F (MainMenuWindow, FolderSubmenusFlattenDeeperFoldersAndLoadWhatIsPicked)
{
    const auto user = TheVST::get_user_presets_dir();
    // Kept because its text also serves as valid content for the two files written by hand below,
    // so only their names can decide whether they are listed.
    const auto deep = save_preset (user, "Bass/Deep.gravok");
    save_preset (user, "Bass/Old/Older.gravok");
    save_preset (user, "Lead.gravok");
    save_preset (user, "50% MIX$.gravok");
    ASSERT_TRUE (user.getChildFile ("Empty").createDirectory().wasOk());
    // A suffix in capitals is accepted in this submenu, and the preset is listed as CAPS. The text
    // file and the dot file below must stay out.
    ASSERT_TRUE (user.getChildFile ("Caps.GRAVOK").replaceWithText (deep.loadFileAsString()));
    ASSERT_TRUE (user.getChildFile ("notes.txt").replaceWithText ("not a preset"));
    ASSERT_TRUE (user.getChildFile (".Hidden.gravok").replaceWithText (deep.loadFileAsString()));

    const auto menu = page->create_patch_submenu_for_dir_with_subdirs (user);
    // Folders come before files. The folder without presets stays visible but disabled, and the
    // "%" and "$" of a file name arrive unchanged.
    EXPECT_EQ (test::menu_lines (menu), (juce::StringArray { "BASS >", "  DEEP", "  OLDER", "EMPTY (off) >", "50% MIX$", "CAPS", "LEAD" }));
    // A folder that does not exist gives an empty menu, not a failure.
    EXPECT_TRUE (test::menu_lines (page->create_patch_submenu_for_dir_with_subdirs (user.getChildFile ("GONE"))).isEmpty());

    // The current patch is never ticked here; a pick loads and makes the browser show its folder.
    model()._state->set_and_validate_patch_name ("SOMETHING ELSE", false);
    pick (menu, { "BASS", "DEEP" });
    // The caption is in capitals, but the loaded patch has the name as it was saved.
    EXPECT_EQ (model()._state->get_patch_name(), "Deep");
    // Built anew after the load, when a tick for the current patch would show as "*".
    EXPECT_FALSE (test::menu_lines (page->create_patch_submenu_for_dir_with_subdirs (user)).joinIntoString ("|").contains ("*"));
    EXPECT_TRUE (model()._preset_browser->get_filter ("PACK")->selection.contains ("USER"));
}

TEST_F (MainMenuWindow, TheDrawingAndSizeTogglesWriteTheSettings)
{
    // This one menu serves for both toggles. The second switch of the size setting needs a fresh
    // menu, because the first pick changed the state.
    const auto menu = page->create_main_menu();
    const auto opengl = juce::String ("USE OPENGL%") + juce::String::charToString (0xa7) + "$";
    const auto remember = juce::String ("REMEMBER UI DIMENSIONS%") + juce::String::charToString (0xa7) + "$";

    // The stored value is the opposite of the caption: switching OpenGL on writes false to the
    // disabling key. The key has to be absent first, so that its presence afterwards proves the
    // write.
    ASSERT_FALSE (settings().containsKey (ID::DISABLE_OPEN_GL.toString()));
    pick (menu, { opengl });
    EXPECT_TRUE (settings().containsKey (ID::DISABLE_OPEN_GL.toString()));
    EXPECT_FALSE (settings().get_bool (ID::DISABLE_OPEN_GL.toString()));
    // Asked for, not yet in effect: ticked without "$".
    EXPECT_TRUE (test::menu_lines (page->create_main_menu())
                     .contains (juce::String ("USE OPENGL%") + juce::String::charToString (0xa7) + " *"));

    // A value other than the default, so that the reset to 1.0 by switching the option off can be
    // seen.
    settings().setValue (ID::DEFAULT_UI_SCALE.toString(), 1.3);
    pick (menu, { remember });
    EXPECT_FALSE (settings().get_bool (ID::REMEMBER_UI_DIMENSIONS.toString()));
    EXPECT_EQ (settings().get_double (ID::DEFAULT_UI_SCALE.toString()), 1.0);

    // On again: the editor's present size is stored.
    pick (page->create_main_menu(), { remember });
    EXPECT_TRUE (settings().get_bool (ID::REMEMBER_UI_DIMENSIONS.toString()));
    // The scale is the height divided by 800: a height of 800 gives 1.0 and one of 1040 gives 1.3.
    // The tolerance allows for rounding on the way through the settings.
    EXPECT_NEAR (settings().get_double (ID::DEFAULT_UI_SCALE.toString()), editor.editor->getHeight() * 0.00125, 1e-4);

    // The stored file holds what the menu wrote.
    settings().reload();
    EXPECT_FALSE (settings().get_bool (ID::DISABLE_OPEN_GL.toString()));
    EXPECT_TRUE (settings().get_bool (ID::REMEMBER_UI_DIMENSIONS.toString()));
}

// Needs no editor and no display, since fitted_ui_size is static and works from its arguments
// alone.
TEST (MainMenuSizes, ATargetHeightShrinksAsAWholeToFitTheLargestSize)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> largest;
        juce::Point<int> size;
    };
    // All cases use the ratio 1.5. A height of 1040 asks for a width of 1560; a limit of 1200 in
    // width brings the height down to 1200 / 1.5 = 800. In the last case the width of 600 would
    // allow a height of 400, but the limit of 300 is tighter and gives 450 by 300.
    const Case cases[] = {
        { 560, { 0, 0, 3000, 2000 }, { 840, 560 } },
        { 1040, { 0, 0, 3000, 900 }, { 1350, 900 } },   // height-limited
        { 1040, { 0, 0, 1200, 2000 }, { 1200, 800 } },  // width-limited
        { 800, { 0, 0, 600, 300 }, { 450, 300 } },       // both: the tighter one wins
    };
    for (const auto& c : cases)
        EXPECT_EQ (SaveUix::fitted_ui_size (c.height, 1.5f, c.largest), c.size) << c.height << " in " << c.largest.toString();
}

TEST_F (MainMenuWindow, SizeItemsResizeTheEditorWithoutStoringTheSize)
{
    // A value that no size item would leave by chance, so finding it unchanged at the end shows
    // that the resize stored nothing.
    settings().setValue (ID::DEFAULT_UI_SCALE.toString(), 0.9);
    pick (page->create_main_menu(), { "SCALE UI SMALL" });
    auto* ui = editor.product();
    // The expected size goes through the same limit as the editor's, so the test also holds on a
    // display too small for a height of 560.
    const auto expected = SaveUix::fitted_ui_size (560, ui->_uikit._aspect_ratio, ui->set_ui_size_constrainer());
    EXPECT_EQ (ui->getHeight(), expected.y);
    EXPECT_EQ (ui->getWidth(), expected.x);
    EXPECT_EQ (settings().get_double (ID::DEFAULT_UI_SCALE.toString()), 0.9);
}

TEST_F (MainMenuWindow, LoadAndExportChoosersStartWhereTheUserLastLoaded)
{
    test::FileChooserStandIn chooser;
    test::TempFolder temp;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // Before any load the user presets; a start folder that is gone gives Documents; a file
    // that is no preset is ignored.
    chooser.answer_with (temp.file ("Pad.GRAVOK"));
    // The marker for "nothing was loaded": it has to survive both picks below.
    model()._state->set_and_validate_patch_name ("BEFORE", false);
    pick (page->create_main_menu(), { "LOAD PRESET ..." });
    // Replaces the remembered folder with one that does not exist, to reach the fallback to
    // Documents.
    model()._uix_state._patch_folder.set (temp.file ("gone"));
    pick (page->create_main_menu(), { "LOAD PRESET ..." });
    // Both choosers have to be answered before the name is checked, or an unwanted load could
    // still be to come.
    ASSERT_TRUE (test::run_message_loop_until ([&chooser] { return chooser.answered (2); }));
    EXPECT_EQ (chooser.requests[0].title, "Load Preset");
    EXPECT_EQ (chooser.requests[0].start, TheVST::get_user_presets_dir());
    EXPECT_EQ (chooser.requests[1].start, documents);
    EXPECT_EQ (chooser.requests[0].patterns, "*.gravok");
    EXPECT_EQ (model()._state->get_patch_name(), "BEFORE");

    const auto lead = save_preset (temp.file ("Mine"), "LEAD.gravok");
    // save_preset has just named the live patch LEAD. Without this line the wait below would be
    // satisfied before anything was loaded.
    model()._state->set_and_validate_patch_name ("BEFORE", false);
    chooser.answer_with (lead);
    pick (page->create_main_menu(), { "LOAD PRESET ..." });
    ASSERT_TRUE (test::run_message_loop_until ([this] { return model()._state->get_patch_name() == "LEAD"; }));

    // The export proposes the next free name in that folder, and says where it wrote.
    const auto exported = temp.file ("Mine/LEAD(2).gravok");
    // LEAD.gravok already exists in the folder of the last load, so the proposed name is
    // LEAD(2).gravok.
    chooser.answer_with (exported);
    pick (page->create_main_menu(), { "SAVE PRESET AS ..." });
    ASSERT_TRUE (test::run_message_loop_until ([&exported] { return exported.existsAsFile(); }));
    const auto& request = chooser.requests.back();
    EXPECT_EQ (request.title, "Save Patch LEAD");
    EXPECT_EQ (request.start, exported);
    EXPECT_NE (request.flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_NE (request.flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    ASSERT_FALSE (editor.messages.isEmpty());
    // The message gives the folder's own name, here "Mine", and not its full path.
    EXPECT_EQ (editor.messages.getLast().text,
               "Exported as \"" + exported.getFileName() + "\" in \"" + exported.getParentDirectory().getFileName() + "\"");
    EXPECT_FALSE (editor.messages.getLast().is_error);

    // An export elsewhere moves the start folder; a failed one says so and nothing else.
    const auto elsewhere = temp.file ("Other/X.gravok");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory().wasOk());
    chooser.answer_with (elsewhere);
    pick (page->create_main_menu(), { "SAVE PRESET AS ..." });
    ASSERT_TRUE (test::run_message_loop_until ([&elsewhere] { return elsewhere.existsAsFile(); }));
    EXPECT_EQ (model()._uix_state._patch_folder._value, elsewhere.getParentDirectory());

    ASSERT_TRUE (temp.file ("plain").replaceWithText ("a file, not a folder"));
    // The parent is an ordinary file, so nothing can be created below it, whatever rights the user
    // running the test has.
    const auto impossible = temp.file ("plain/Y.gravok");
    // The earlier exports left their messages. Cleared, the wait below ends on the new one and the
    // count of one is meaningful.
    editor.messages.clear();
    chooser.answer_with (impossible);
    pick (page->create_main_menu(), { "SAVE PRESET AS ..." });
    ASSERT_TRUE (test::run_message_loop_until ([this] { return ! editor.messages.isEmpty(); }));
    EXPECT_TRUE (editor.messages.getLast().is_error);
    EXPECT_EQ (editor.messages.size(), 1) << editor.messages.getFirst().text;
    EXPECT_EQ (model()._uix_state._patch_folder._value, elsewhere.getParentDirectory());
}

TEST_F (MainMenuWindow, PlacesAndPagesOpenThroughTheDesktop)
{
    test::DesktopRecorder desktop;
    // The same menu is used to the end, while the guide appears and the desktop stops working. Its
    // actions therefore have to look at the file when picked, not when the menu was built.
    const auto menu = page->create_main_menu();
    const auto factory = TheVST::get_plugin_factory_dir();
    ASSERT_TRUE (factory.createDirectory().wasOk());

    for (const auto* item : { "LOGFILE", "USER PRESET DIR", "RENDERS DIR" })
        pick (menu, { "REVEAL...", item });
    for (const auto* item : { "TOLVANE VILLAGE (CHAT)", "TOLVANE WEBSITE", "MARROWICK WEBSITE" })
        pick (menu, { item });
    // In the order of the picks. The log entry opens the folder that holds the log, not the log
    // itself.
    EXPECT_EQ (desktop.targets(),
               (juce::StringArray { TheLog::get_log_file().getParentDirectory().getFullPathName(),
                                    TheVST::get_user_presets_dir().getFullPathName(),
                                    TheVST::get_rendered_sounds_dir().getFullPathName(), TheVST::_community_chat_url,
                                    TheVST::_company_url, TheVST::_publisher_url }));

    // No guide: nothing opens, and the message line says so; a guide opens with the default
    // application.
    desktop.launches.clear();
    editor.messages.clear();
    const auto guide = factory.getChildFile (TheVST::_plugin_name + " Manual.pdf");
    pick (menu, { "OPEN USER GUIDE" });
    EXPECT_TRUE (desktop.launches.empty());
    EXPECT_EQ (editor.errors_shown(), juce::StringArray { "Can't open the user guide \"" + guide.getFileName() + "\": the file is missing" });
    ASSERT_TRUE (guide.replaceWithText ("%PDF"));
    editor.messages.clear();
    pick (menu, { "OPEN USER GUIDE" });
    EXPECT_EQ (desktop.targets(), juce::StringArray { guide.getFullPathName() });
    EXPECT_TRUE (editor.errors_shown().isEmpty());

    // A desktop without xdg-open.
    desktop.starts = false;
    pick (menu, { "OPEN USER GUIDE" });
    EXPECT_EQ (editor.errors_shown(),
               juce::StringArray { "Can't open the user guide \"" + guide.getFileName() + "\": " + TheUixBase::no_opener });
    // TearDown does not clear this folder, and a guide left here would be found by later tests.
    guide.deleteFile();
}

TEST_F (MainMenuWindow, AUserGuideThatXdgOpenFailsToOpenSaysWhyOnTheMessageLine)
{
    const auto guide = TheVST::get_plugin_factory_dir().getChildFile (TheVST::_plugin_name + " Manual.pdf");
    ASSERT_TRUE (guide.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (guide.replaceWithText ("%PDF"));
    test::TempFolder temp;

    // The first function triggers the opening, the second checks the outcome for one exit code.
    // The messages are cleared in the first, so each check sees only the errors of its own run.
    test::with_each_xdg_open_exit (
        temp.file ("bin"),
        [this] {
            editor.messages.clear();
            pick (page->create_main_menu(), { "OPEN USER GUIDE" });
        },
        [&] (const test::XdgOpenExit& exit, const juce::StringArray& arguments) {
            SCOPED_TRACE (exit.exit_code);
            EXPECT_EQ (arguments, juce::StringArray { guide.getFullPathName() });
            // An exit without a reason counts as success and must leave the message line without
            // an error.
            const auto expected = exit.reason == nullptr
                                      ? juce::StringArray()
                                      : juce::StringArray { "Can't open the user guide \"" + guide.getFileName() + "\": " + exit.reason };
            EXPECT_EQ (editor.errors_shown(), expected) << editor.errors_shown().joinIntoString ("\n");
        });
    guide.deleteFile();
}

} // namespace save_uix_menu_test
} // namespace tlvn
