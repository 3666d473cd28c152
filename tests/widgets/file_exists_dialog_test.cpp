/*
 * Checks the dialog that appears when a preset file already exists: when it shows, what its labels
 * say and which file each button hands to the callback. The fixture opens the editor, creates a
 * real file in a temporary folder and builds the dialog on the editor's UI. A test calls show()
 * with a callback that appends to `written`, emits a button's mouse-down signal directly, and
 * compares `written` with the file it expects.
 */
#include "widgets/file_exists_dialog.h"

#include "core/the_vst.h"
#include "support/editor_fixture.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/plugin_ui.h"
#include "widgets/text_label.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace file_exists_dialog_test
{

/** The product editor with one dialog over it and an existing preset "BASS 1" in a folder
    "USER PRESETS" of the test's own. */
class FileExistsDialogWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping returns before anything is built, yet TearDown() still runs, so the steps there
        // have to cope with a null dialog.
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        ASSERT_NE (editor.open(), nullptr);
        dialog = std::make_unique<FileExistsDialog> (editor.ui());
        existing = temp.file ("USER PRESETS/BASS 1" + TheVST::_save_preset_suffix);
        ASSERT_TRUE (existing.create().wasOk());
    }

    void TearDown() override
    {
        // The dialog was built on the editor's UI, so it goes before the editor closes.
        dialog.reset();
        editor.close();
    }

    // Looks the label up by name on each call instead of keeping a pointer, so it also reads the
    // right one after the kit is rebuilt.
    juce::String label (const juce::String& name) { return dialog->_kit.get_as<TextLabel> (name)->_text; }
    void press (const juce::String& button) { dialog->_kit.get_as<Layoutable> (button)->_observer._on_mouse_down.emit(); }
    int times_on_master() { return editor.master()->getIndexOfChildComponent (dialog.get()) >= 0 ? 1 : 0; }

    // Each call appends, so the size of `written` also tells how often the callback ran.
    FileExistsDialog::Callback recording() { return [this] (const juce::File& target) { written.add (target); }; }

    test::EditorFixture editor;
    test::TempFolder temp;
    std::unique_ptr<FileExistsDialog> dialog;
    juce::File existing;
    juce::Array<juce::File> written;
};

TEST_F (FileExistsDialogWindow, ShowsOverTheEditorOnlyForAnExistingFileAndACallback)
{
    // Missing, a folder, an empty path, no callback: nothing appears.
    dialog->show (temp.file ("USER PRESETS/GONE"), recording());
    // This folder does exist, since SetUp() created BASS 1 inside it, so it tests that existing
    // alone is not enough.
    dialog->show (temp.file ("USER PRESETS"), recording());
    dialog->show (juce::File(), recording());
    dialog->show (existing, nullptr);
    EXPECT_FALSE (dialog->is_showing());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);

    dialog->show (existing, recording());
    ASSERT_TRUE (dialog->is_showing());
    auto* master = editor.master();
    // JUCE draws children in order, so the last child is the one on top.
    EXPECT_EQ (master->getChildren().getLast(), dialog.get()) << "topmost";
    EXPECT_EQ (dialog->getBounds(), master->getLocalBounds());
    EXPECT_EQ (label ("dir"), ".../USER PRESETS/");
    EXPECT_EQ (label ("filename"), "BASS 1" + TheVST::_save_preset_suffix);

    // A second show replaces what it shows without a second copy on the editor.
    const auto other = temp.file ("PADS/WIDE" + TheVST::_save_preset_suffix);
    ASSERT_TRUE (other.create().wasOk());
    dialog->show (other, recording());
    EXPECT_EQ (times_on_master(), 1);
    EXPECT_EQ (label ("dir"), ".../PADS/");
    EXPECT_EQ (label ("filename"), "WIDE" + TheVST::_save_preset_suffix);
    press ("overwrite");
    // One entry, and it is the second file: the first show left nothing behind that the button
    // could still deliver.
    EXPECT_EQ (written, juce::Array<juce::File> { other });
}

TEST_F (FileExistsDialogWindow, EachButtonLeavesAndHandsOverTheFileToWrite)
{
    struct Case
    {
        const char* button;
        bool calls_back;
        bool is_existing_file;
    };
    for (const auto& c : { Case { "cancel", false, false }, Case { "overwrite", true, true }, Case { "versionize", true, false } })
    {
        SCOPED_TRACE (c.button);
        // The array belongs to the fixture, so a file from the previous button would spoil the
        // count below.
        written.clear();
        dialog->show (existing, recording());
        press (c.button);
        EXPECT_FALSE (dialog->is_showing());
        ASSERT_EQ (written.size(), c.calls_back ? 1 : 0);
        if (! c.calls_back)
            continue;
        EXPECT_EQ (written[0] == existing, c.is_existing_file);
        if (! c.is_existing_file)
        {
            // The new version has to be a free name beside the old file with the same extension,
            // or writing it would hit another preset.
            EXPECT_FALSE (written[0].exists());
            EXPECT_EQ (written[0].getParentDirectory(), existing.getParentDirectory());
            EXPECT_EQ (written[0].getFileExtension(), existing.getFileExtension());
        }
    }

    // It stays alive with its last file and callback for the next show.
    dialog->show (existing, recording());
    EXPECT_TRUE (dialog->is_showing());
}

TEST_F (FileExistsDialogWindow, APanelIsCentredAtItsShareOfTheDialogAndSurvivesALayoutRebuild)
{
    dialog->setBounds (0, 0, 1000, 600);
    // Width 500 is half of 1000, leaving 250 on each side; height 354 is 0.59 of 600, leaving 246,
    // so 123 above and below.
    EXPECT_EQ (dialog->panel_bounds(), juce::Rectangle<int> (250, 123, 500, 354));

    dialog->show (existing, recording());
    // Runs the layout again on a kit that is on screen; the file name and the callback must both
    // survive it.
    editor.ui()->_layout_reader.add (dialog->_kit);
    EXPECT_TRUE (dialog->is_showing());
    EXPECT_EQ (times_on_master(), 1);
    EXPECT_EQ (label ("filename"), "BASS 1" + TheVST::_save_preset_suffix);
    press ("overwrite");
    EXPECT_EQ (written, juce::Array<juce::File> { existing });

    // Rebuilt while hidden, it stays hidden.
    editor.ui()->_layout_reader.add (dialog->_kit);
    EXPECT_FALSE (dialog->is_showing());
}

} // namespace file_exists_dialog_test
} // namespace tlvn
