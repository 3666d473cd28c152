#include "core/the_vst.h"
#include "modulation/mod_strip_state.h"
#include "presets/preset_browser.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/editor_fixture.h"
#include "support/log_capture.h"
#include "support/mod_page_layout.h"
#include "support/page_test_layout.h"
#include "the_editor/the_ui.h"
#include "the_editor/the_uix_base.h"
#include "the_plugin/the_model.h"
#include "ui_kit/std_layouts.h"
#include "ui_kit/tabbed_layout.h"

#include <gtest/gtest.h>

#include <memory>

namespace tlvn
{
namespace patch_actions_test
{

/** A page with nothing of its own: the tests call the patch actions every page has. */
class PatchPage : public TheUixBase
{
public:
    using TheUixBase::TheUixBase;
    ~PatchPage() override { unlink_from_all(); }
};

/** The product editor of a real instance on the pages' test layout (with the modulation tab's
    pages "NOSRC" and "lfo_page"), a page to act through, and preset files written by the
    instance itself into the test's own folders. */
class PatchActionsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::has_display())
            GTEST_SKIP() << "no display";
        editor.use_layout_script (test::page_test_layout());
        page = editor.open_with_page<PatchPage>();
        ASSERT_NE (page, nullptr);
        editor.messages.clear();
    }

    void TearDown() override { TheVST::get_user_presets_dir().deleteRecursively(); }

    TheModel& model() { return editor.instance.model(); }
    TheState& state() { return *model()._state; }

    /** The live patch saved as `name` in the user preset folder (in `sub_dir` when given); the
        patch is renamed after it, as a save does. */
    juce::File save_preset (const juce::String& name, const juce::String& sub_dir = {})
    {
        auto folder = TheVST::get_user_presets_dir();
        if (sub_dir.isNotEmpty())
            folder = folder.getChildFile (sub_dir);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + TheVST::_save_preset_suffix);
        EXPECT_TRUE (state().save_state_as_file (file, false));
        return file;
    }

    juce::String selected_source() { return model()._mod_strip_state->_selected_mod_src_uuid.get(); }

    juce::StringArray errors_shown() const { return editor.errors_shown(); }

    test::EditorFixture editor;
    PatchPage* page = nullptr;
};

TEST_F (PatchActionsWindow, ALoadAppliesTheFileAndRemembersItsFolderOnce)
{
    const auto file = save_preset ("WOBBLE", "BASS");
    state().set_and_validate_patch_name ("SOMETHING ELSE", false);

    juce::Array<juce::File> announced;
    Receiver listener;
    model()._uix_state._patch_folder._on_change.connect (&listener, [&] (juce::File f) { announced.add (f); });

    page->do_load (file, {});
    EXPECT_EQ (state().get_patch_name(), "WOBBLE");
    EXPECT_EQ (state().get_patch_file_name(), file.getFullPathName());
    EXPECT_TRUE (errors_shown().isEmpty());

    // A second file of the same folder changes nothing remembered.
    page->do_load (save_preset ("WOBBLE 2", "BASS"), {});
    EXPECT_EQ (announced, juce::Array<juce::File> { file.getParentDirectory() });
    EXPECT_EQ (model()._uix_state._patch_folder._value, file.getParentDirectory());
}

TEST_F (PatchActionsWindow, AFileThatCannotBeLoadedIsShownAsAnErrorAndItsFolderIsStillRemembered)
{
    const auto kept_name = state().get_patch_name();
    const auto folder = TheVST::get_user_presets_dir().getChildFile ("ODD");
    folder.createDirectory();
    const auto garbage = folder.getChildFile ("GARBAGE.gravok");
    garbage.replaceWithText ("not a patch at all");
    const auto empty = folder.getChildFile ("EMPTY.gravok");
    empty.create();
    const auto sub_folder = folder.getChildFile ("A FOLDER.gravok");
    sub_folder.createDirectory();

    const std::pair<juce::File, juce::String> cases[] = {
        { folder.getChildFile ("MISSING.gravok"), "Can't load file \"MISSING.gravok\": the file is missing" },
        { garbage, "Can't load file \"GARBAGE.gravok\": not a preset this plug-in can read" },
        { empty, "Can't load file \"EMPTY.gravok\": the file is empty" },
        { sub_folder, "Can't load file \"A FOLDER.gravok\": it is a folder, not a file" },
    };
    for (const auto& [file, shown] : cases)
    {
        SCOPED_TRACE (file.getFileName());
        editor.messages.clear();
        model()._uix_state._patch_folder.set ({});
        test::LogCapture log;

        page->do_load (file, {});

        EXPECT_EQ (errors_shown(), juce::StringArray (shown));
        EXPECT_TRUE (log.texts().joinIntoString ("\n").contains ("Can't load file " + file.getFullPathName()));
        EXPECT_EQ (state().get_patch_name(), kept_name);
        EXPECT_EQ (model()._uix_state._patch_folder._value, file.getParentDirectory());
    }
}

TEST_F (PatchActionsWindow, LoadingAnEmptyPathThroughTheListDoesNothingAtAll)
{
    const auto name = state().get_patch_name();
    TheLog::log_static_msg ("before the empty load");
    test::LogCapture capture;

    page->load_preset (juce::File());

    EXPECT_TRUE (editor.messages.isEmpty());
    EXPECT_EQ (state().get_patch_name(), name);
    // Other parts of a running editor may write lines meanwhile; none of them is about a load.
    for (const auto& text : capture.texts())
        EXPECT_FALSE (text.containsIgnoreCase ("load") || text.containsIgnoreCase ("preset")) << text;
}

TEST_F (PatchActionsWindow, APresetPickedFromAListLoadsAndMakesItsPackVisible)
{
    const auto file = save_preset ("PICKED");
    auto pack = model()._preset_browser->get_filter ("PACK");
    ASSERT_NE (pack, nullptr);
    pack->selection = juce::StringArray ("FACTORY");
    state().set_and_validate_patch_name ("OTHER", false);

    page->load_preset (file);

    EXPECT_EQ (state().get_patch_name(), "PICKED");
    EXPECT_TRUE (pack->selection.contains ("USER")) << pack->selection.joinIntoString (",");
}

/** The modulation page's window, whose modulation tab holds a page for every source of the
    patch, named by the source's id; the patch needs two LFOs for a load to move the selection. */
class SourcePagesWindow : public PatchActionsWindow
{
protected:
    void SetUp() override
    {
        PatchActionsWindow::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        editor.close();
        editor.use_layout_script (test::mod_page_layout());
        page = editor.open_with_page<PatchPage>();
        ASSERT_NE (page, nullptr);
        tabs = component_as<TabbedLayout> (editor.ui()->_uikit._try_get_as_component ("mod_tab"));
        ASSERT_NE (tabs, nullptr);
        for (const auto& lfo : model().get_all_active_lfo_vts())
            lfo_ids.add (lfo[ID::OBJECT_ID].toString());
        if (lfo_ids.size() < 2)
            GTEST_SKIP() << "the default patch has fewer than two LFOs";
        file = save_preset ("TWO LFOS");
    }

    TabbedLayout* tabs = nullptr;
    juce::StringArray lfo_ids;
    juce::File file;
};

TEST_F (SourcePagesWindow, TheShownSourcePageIsShownAgainWhenThePatchStillHasIt)
{
    auto& selected = model()._mod_strip_state->_selected_mod_src_uuid;
    selected.set (lfo_ids[0]);
    page->do_load (file, {});
    EXPECT_EQ (selected_source(), lfo_ids[0]);
}

TEST_F (SourcePagesWindow, TheMatrixOrASourceWithoutAPageIsLeftAsTheLoadSetIt)
{
    auto& selected = model()._mod_strip_state->_selected_mod_src_uuid;

    // What a load selects by itself, when it starts off the matrix.
    selected.set ("NO SUCH SOURCE");
    ASSERT_TRUE (model().set_plugin_state_from_file (file, true));
    const auto after_load = selected_source();
    ASSERT_NE (after_load, lfo_ids[0]) << "the load must move the selection for this test to show anything";

    // The modulation page keeps the matrix when the load starts on it.
    const struct
    {
        juce::String before;
        juce::String after;
    } cases[] { { ModStripState::NO_SRC, ModStripState::NO_SRC }, { "NO SUCH SOURCE", after_load } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.before);
        selected.set (c.before);
        page->do_load (file, {});
        EXPECT_EQ (selected_source(), c.after);
    }
}

TEST_F (PatchActionsWindow, ARenameIsOneCleanedUndoStepAndTheSameNameNone)
{
    auto& undo = *model().get_undo_manager();
    struct Case
    {
        juce::String typed;
        juce::String stored;
        bool step;
    };
    const Case cases[] = {
        { "  ", "PRESET", true },          // nothing but blanks
        { "PRESET", "PRESET", false },     // the current name
        { "A/B:C?", "ABC", true },         // characters a file name may not hold
        { " PAD ", "PAD", true },          // trimmed
        { "PAD", "PAD", false },
    };
    state().set_and_validate_patch_name ("START", false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        undo.clearUndoHistory();
        page->set_and_validate_patch_name (c.typed);
        EXPECT_EQ (state().get_patch_name(), c.stored);
        EXPECT_EQ (undo.canUndo(), c.step);
        if (c.step)
            EXPECT_EQ (undo.getUndoDescription(), "Change patchname");
    }
}

} // namespace patch_actions_test
} // namespace tlvn
