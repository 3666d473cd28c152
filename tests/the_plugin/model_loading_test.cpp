// Loading a preset file into a running instance: the signals and the loading flag around it,
// the patch's name and file, the tutorial bookmark, and every way a file can fail to load.

#include "core/the_vst.h"
#include "state/ids.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace model_loading_test
{

// Each test gets a live instance whose patch is named "Before" and whose preset file is
// Current.gravok, plus one valid preset on disk. Because both starting values differ from what
// loading that preset gives, a test can tell a load that changed them from one that left them
// alone.
class ModelLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A preset written by another instance of the product.
        TheProcessor writer;
        // The name given here differs from the file name on purpose: after a load the tests expect
        // "Warm Pad", so "Ignored" must not show up.
        writer._model->_state->set_and_validate_patch_name ("Ignored", false);
        writer._model->_state->save_state_as_file (good, false);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // preset to load.
        ASSERT_TRUE (good.existsAsFile());

        state().set_and_validate_patch_name ("Before", false);
        state().set_current_preset_file (current);

        // The listeners are connected last, so whatever the preparation above emits is neither
        // counted nor recorded.
        model()._state->_on_before_setting_state.connect (&events, [this] { ++sets_started; });
        model().sig_before_patch_load.connect (&events, [this] {
            // Both flags are read while the signal is being emitted, because their values at that
            // moment can't be recovered once the load has returned. The casts make them print as 0
            // or 1.
            events_seen.add ("before loading=" + juce::String ((int) model().is_loading_patch.load())
                             + " panic=" + juce::String ((int) model()._panic_requested.load()));
        });
        model().sig_after_patch_load.connect (&events, [this] {
            events_seen.add ("after loading=" + juce::String ((int) model().is_loading_patch.load()));
        });
    }

    // The slots write to `events_seen` and `sets_started`, which are destroyed before `events` and
    // the processor, so they are cut off while all members still exist.
    void TearDown() override { events.unlink_from_all(); }

    TheModel& model() { return *processor._model; }
    TheState& state() { return *processor._model->_state; }

    test::TempFolder folder;
    // Members are initialised in the order of declaration, so `folder` has to stay above the two
    // paths built from it.
    const juce::File good = folder.file ("Warm Pad.gravok");
    const juce::File current = folder.file ("Current.gravok");
    TheProcessor processor;
    Receiver events;
    juce::StringArray events_seen;
    int sets_started = 0;
};

TEST_F (ModelLoading, AFileLoadsMutedAndNamesThePatchWithoutAnUndoStep)
{
    // Filled inside the callback and checked after the load, when the loading flag is down again
    // and the lock has no holder left.
    struct Seen
    {
        bool called = false;
        bool loading = false;
        int lock_holders = 0;
        juce::String name;
    } seen;

    test::LogCapture capture;
    const bool loaded = model().set_plugin_state_from_file (good, true, {}, [&] {
        seen.called = true;
        seen.loading = model().is_loading_patch.load();
        seen.lock_holders = model()._state_lock->get_num_holders();
        seen.name = state().get_patch_name();
    });

    EXPECT_TRUE (loaded);
    EXPECT_GE (sets_started, 1); // announced to each listener in turn
    // The flag reads 0 in both signals but true in the callback, so it goes up after the first
    // signal and comes down before the second. The panic is requested even before the first one.
    EXPECT_EQ (events_seen, juce::StringArray ({ "before loading=0 panic=1", "after loading=0" }));

    // The patch is named (as a file name) before `on_loaded` runs, still muted, under the lock.
    EXPECT_TRUE (seen.called);
    EXPECT_TRUE (seen.loading);
    EXPECT_GT (seen.lock_holders, 0);
    EXPECT_EQ (seen.name, "Warm Pad");
    EXPECT_EQ (state().get_patch_name(), "Warm Pad");
    EXPECT_EQ (state().get_patch_file_name(), good.getFullPathName());
    EXPECT_EQ (state().get_current_preset_file(), good);
    EXPECT_EQ (model()._state_lock->get_num_holders(), 0);
    EXPECT_FALSE (model().is_loading_patch.load());
    EXPECT_TRUE (capture.texts().contains ("set_plugin_state_from_file finished"));

    EXPECT_FALSE (model()._undo_manager->getUndoDescriptions().contains ("Change patchname"));

    // The slot went with the load: a later state set renames nothing.
    state().set_and_validate_patch_name ("Renamed", false);
    state()._on_state_has_been_set.emit();
    EXPECT_EQ (state().get_patch_name(), "Renamed");
}

TEST_F (ModelLoading, TheInitPatchLoadLeavesTheCurrentPresetFileAlone)
{
    EXPECT_TRUE (model().set_plugin_state_from_file (good, false));
    // Passing false as the second argument holds back only the current preset file; the patch name
    // and the patch's file name still follow the loaded file.
    EXPECT_EQ (state().get_current_preset_file(), current);
    EXPECT_EQ (state().get_patch_file_name(), good.getFullPathName());
    EXPECT_EQ (state().get_patch_name(), "Warm Pad");
}

TEST_F (ModelLoading, EveryUnreadableFileFailsAndStillEndsTheLoad)
{
    const auto garbage = folder.file ("Garbage.gravok");
    garbage.replaceWithText ("this is no preset");
    const auto truncated = folder.file ("Truncated.gravok");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    // The first half of a real preset begins like a valid file, so it tests a different failure
    // from the plain text in the garbage file.
    truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto empty = folder.file ("Empty.gravok");
    empty.create();

    const std::pair<const char*, juce::File> cases[] = {
        { "empty path", juce::File() },
        { "missing", folder.file ("Missing.gravok") },
        { "folder", folder.get() },
        { "garbage", garbage },
        { "truncated", truncated },
        { "empty", empty },
    };
    for (const auto& [name, file] : cases)
    {
        // All rows share one instance, so the record is emptied to leave just this row's two
        // signals for the comparison below.
        events_seen.clear();
        bool called = false;
        const auto undo_steps = model()._undo_manager->getNumActionsInCurrentTransaction();

        EXPECT_FALSE (model().set_plugin_state_from_file (file, true, {}, [&] { called = true; })) << name;

        // A failed load emits the same pair of signals as a successful one, so a listener that
        // prepares on the first can count on the second.
        EXPECT_EQ (events_seen, juce::StringArray ({ "before loading=0 panic=1", "after loading=0" })) << name;
        EXPECT_FALSE (model().is_loading_patch.load()) << name;
        EXPECT_FALSE (called) << name;
        EXPECT_EQ (state().get_patch_name(), "Before") << name;
        EXPECT_EQ (state().get_current_preset_file(), current) << name;
        EXPECT_EQ (state().get_patch_file_name(), "") << name;
        EXPECT_EQ (model()._state_lock->get_num_holders(), 0) << name;
        EXPECT_EQ (model()._undo_manager->getNumActionsInCurrentTransaction(), undo_steps) << name;
        // Lowered again so that the "panic=1" expected in the next row has to come from that row's
        // own load.
        model()._panic_requested.store (false);
    }
}

TEST_F (ModelLoading, ATutorialIsBookmarkedEvenWhenItFailsToLoad)
{
    const auto tutorials = TheVST::get_plugin_factory_dir().getChildFile ("TUTORIALS");
    // The lesson sits one folder below TUTORIALS, so the bookmark has to work for nested files and
    // not just for direct children.
    const auto lesson = tutorials.getChildFile ("Basics").getChildFile ("Lesson 1.gravok");
    ASSERT_TRUE (lesson.getParentDirectory().createDirectory());
    lesson.replaceWithText ("corrupt");

    test::LogCapture capture;
    EXPECT_FALSE (model().set_plugin_state_from_file (lesson, false));
    EXPECT_EQ (processor._settings.get_text (ID::LAST_TUTORIAL), lesson.getFullPathName());
    EXPECT_TRUE (capture.texts().contains ("store last tutorial for resume: " + lesson.getFullPathName()));

    // Another instance reading the settings file sees it too.
    SettingsFile other;
    EXPECT_EQ (other.get_text (ID::LAST_TUTORIAL), lesson.getFullPathName());

    // A preset elsewhere leaves the bookmark alone.
    EXPECT_TRUE (model().set_plugin_state_from_file (good, false));
    EXPECT_EQ (processor._settings.get_text (ID::LAST_TUTORIAL), lesson.getFullPathName());
}

} // namespace
} // namespace tlvn
