// A host's state restore (a project load, an autosave round trip, an A/B compare) is no step of the
// user's: UNDO does nothing after it until the user edits again, and nothing of it, nor of the
// state it replaced, stays in the history. State loads the user makes keep their undo step.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "state/the_state.h"
#include "support/instance_fixture.h"
#include "support/test_environment.h"

#include <functional>

namespace tlvn
{
namespace host_restore_undo_test
{

class HostRestoreUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The project the host keeps: an effect added and the gain moved in another instance.
        test::Instance other;
        auto& strip = *other.model()._fx1_strip;
        for (const auto& block : strip._reference_chain->_pool)
            if (! block->_in_use.load() && strip.user_action_append_block (*block).isValid())
                break;
        ASSERT_EQ (strip._tree.getNumChildren(), 1);
        gain (*other.processor).setValueNotifyingHost (project_gain);
        other.model()._state->set_and_validate_patch_name ("THE PROJECT", false);
        other.processor->getStateInformation (project);

        settle();
        undo().clearUndoHistory();
        user_edit ("BEFORE");
        ASSERT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Change patchname"));
    }

    static juce::RangedAudioParameter& gain (TheProcessor& processor)
    {
        return *processor._model->_apvts->getParameter ("master_gain");
    }

    TlvnUndoManager& undo() { return *instance.processor->_undo_manager; }
    TheState& state() { return *instance.model()._state; }

    /** One undo step of the user's. */
    void user_edit (const juce::String& name) { state().set_and_validate_patch_name (name, true); }

    /** UNDO as the button makes it, and what it left settled; whether there was a step. */
    bool press_undo()
    {
        state()._undo_redo_mode = true;
        const bool undone = undo().undo();
        state().end_undo_redo_transaction();
        settle();
        return undone;
    }

    /** Until what a load or an undo left to the message thread has run. */
    void settle()
    {
        EXPECT_TRUE (test::run_message_loop_until (
            [this] { return ! state().changes_are_suppressed() && state()._dirty_flag_counter == 0; }));
        test::run_message_loop_for (50);
    }

    /** What the restored project shows. */
    void expect_project (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_EQ (state().get_patch_name(), "THE PROJECT");
        EXPECT_FLOAT_EQ (gain (*instance.processor).getValue(), project_gain);
        EXPECT_EQ (instance.model()._fx1_strip->_tree.getNumChildren(), 1);
    }

    static constexpr float project_gain = 0.25f;
    test::Instance instance;
    juce::MemoryBlock project;
};

TEST_F (HostRestoreUndo, ARestoreOnEitherThreadLeavesAnEmptyHistoryUntilTheUserEdits)
{
    struct Case
    {
        const char* thread;
        std::function<void (TheProcessor&, const juce::MemoryBlock&)> restore;
    };
    const Case cases[] = {
        { "the message thread",
          [] (TheProcessor& p, const juce::MemoryBlock& blob) { p.setStateInformation (blob.getData(), (int) blob.getSize()); } },
        { "a host thread of its own",
          [] (TheProcessor& p, const juce::MemoryBlock& blob)
          {
              ASSERT_TRUE (test::run_off_message_thread ([&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); }));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thread);
        c.restore (*instance.processor, project);
        expect_project ("on return");
        settle();

        EXPECT_FALSE (undo().canUndo()) << undo().getUndoDescriptions().joinIntoString (", ");
        EXPECT_FALSE (undo().canRedo());
        EXPECT_EQ (undo().getNumberOfUnitsTakenUpByStoredCommands(), 0) << "nothing of the restore is held";

        // UNDO changes nothing of what the host restored.
        EXPECT_FALSE (press_undo());
        expect_project ("after UNDO");

        // The user's next edit is the one step, and undoing it goes back to the project.
        user_edit ("AFTER");
        EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Change patchname"));
        EXPECT_TRUE (press_undo());
        expect_project ("after undoing the user's edit");

        // The next case starts from a user's step again.
        user_edit ("BEFORE");
        settle();
    }
}

TEST_F (HostRestoreUndo, ARefusedBlobLeavesTheUsersHistoryAlone)
{
    const char garbage[] = "not a state at all";
    instance.processor->setStateInformation (garbage, (int) sizeof (garbage));
    settle();

    EXPECT_EQ (state().get_patch_name(), "BEFORE");
    EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray ("Change patchname"));
}

TEST_F (HostRestoreUndo, AUsersPresetLoadStaysOneUndoStep)
{
    // The project saved as a preset file, loaded as the browser loads it.
    TheProcessor other;
    other.setStateInformation (project.getData(), (int) project.getSize());
    const auto file = test::isolated_home().getChildFile ("THE PROJECT.gravok");
    ASSERT_TRUE (other._model->_state->save_state_as_file (file, false));

    ASSERT_TRUE (instance.model().set_plugin_state_from_file (file, true));
    settle();
    expect_project ("after the load");
    EXPECT_EQ (undo().getUndoDescription(), "switch sound");

    ASSERT_TRUE (press_undo());
    EXPECT_EQ (state().get_patch_name(), "BEFORE");
    EXPECT_EQ (instance.model()._fx1_strip->_tree.getNumChildren(), 0);
}

} // namespace host_restore_undo_test
} // namespace tlvn
