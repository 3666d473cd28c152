#include "params/plugin_param.h"
#include "state/checked_tree_reader.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "support/instance_fixture.h"
#include "support/test_environment.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tlvn
{
namespace host_automation_undo_test
{

/** A real instance with its undo history cleared, and the processor's parameter of an id as the
    host sees it. */
class HostAutomationUndo : public ::testing::Test
{
protected:
    void SetUp() override { start_history(); }

    /** An empty history on a state that already counts as changed, so the first change after
        this does not write the unsaved-changes flag into the step it opens. */
    void start_history()
    {
        auto& state = *instance.model()._state;
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state._undo_redo_mode; }));
        state.set_has_unsaved_changes (true);
        undo().clearUndoHistory();
    }

    TlvnUndoManager& undo() { return *instance.processor->_undo_manager; }
    std::shared_ptr<PluginParam> param (const juce::String& id) { return instance.model().get_param_registry()->get_param (id); }

    juce::RangedAudioParameter& host_side (const juce::String& id)
    {
        for (auto* p : instance.processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->paramID == id)
                return *ranged;
        throw std::runtime_error ("no parameter " + id.toStdString());
    }

    /** A knob drag as the editor makes it: one transaction, one gesture, the values in turn, with
        the message loop running `pause_ms` between them (the framework writes the tree on its own
        timer meanwhile). */
    void drag (FloatValue& value, std::initializer_list<float> values_01, int pause_ms)
    {
        undo().start_new_transaction (value._undo_name);
        value.begin_gesture();
        for (float v : values_01)
        {
            value.set_value_01_as_part_of_gesture (v);
            test::run_message_loop_for (pause_ms);
        }
        value.end_gesture();
        undo().stop_transaction();
    }

    /** An undo or a redo as the undo buttons make it: the state owner counts what follows it
        for a while as part of it, not as a new change. */
    void step (bool back)
    {
        auto& state = *instance.model()._state;
        state._undo_redo_mode = true;
        if (back)
            undo().undo();
        else
            undo().redo();
        state.end_undo_redo_transaction();
        let_the_framework_write();
    }

    /** Until the framework's timer (which slows down to twice a second when idle) has written
        the values of the parameters this test moves into the tree. */
    void let_the_framework_write()
    {
        const auto written = [this] {
            for (const auto* id : { "master_gain", "fx1_wet", "osc1_gain" })
            {
                const auto& p = host_side (id);
                const auto node = instance.model()._apvts->state.getChildWithProperty ("id", juce::String (id));
                if (! node.isValid() || (float) node.getProperty ("value") != p.convertFrom0to1 (p.getValue()))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE (test::run_message_loop_until (written));
    }

    test::Instance instance;
};

TEST_F (HostAutomationUndo, AutomationNeverBecomesOrJoinsAnUndoStep)
{
    const auto gain = param ("master_gain");
    const float gain_before = gain->value->get_value_01();
    drag (*gain->value, { 0.3f }, 0);
    let_the_framework_write();
    const auto steps = undo().getUndoDescriptions();
    ASSERT_EQ (steps.size(), 1);

    auto& wet = host_side ("fx1_wet");
    auto& osc_gain = host_side ("osc1_gain");
    struct Case
    {
        const char* name;
        std::function<void()> automate;
    };
    const Case cases[] = {
        { "a host thread", [&] {
             std::thread host ([&] {
                 for (int i = 1; i <= 10; ++i)
                 {
                     wet.setValue (0.05f * (float) i);
                     wet.sendValueChangedMessageToListeners (0.05f * (float) i);
                 }
             });
             host.join();
         } },
        { "the message thread", [&] { wet.setValueNotifyingHost (0.65f); } },
        { "a gesture of the host's own", [&] {
             osc_gain.beginChangeGesture();
             osc_gain.setValueNotifyingHost (0.8f);
             osc_gain.endChangeGesture();
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.automate();
        let_the_framework_write();
        EXPECT_EQ (undo().getUndoDescriptions(), steps);
    }

    // Undoing the user's step takes back the user's edit and leaves the automation standing.
    const float automated_wet = wet.getValue(), automated_osc_gain = osc_gain.getValue();
    step (true);
    EXPECT_NEAR (gain->value->get_value_01(), gain_before, 1e-6f);
    EXPECT_FLOAT_EQ (wet.getValue(), automated_wet);
    EXPECT_FLOAT_EQ (osc_gain.getValue(), automated_osc_gain);
}

TEST_F (HostAutomationUndo, AutomationFromAHostThreadDuringTheUsersEditsLeavesOnlyTheUsersSteps)
{
    const auto gain = param ("master_gain");
    const auto osc_gain = param ("osc1_gain");
    const float gain_before = gain->value->get_value_01();
    const float osc_gain_before = osc_gain->value->get_value_01();
    ASSERT_TRUE (gain_before != 0.4f && osc_gain_before != 0.2f) << "each drag must end away from where it began";

    // Every other host parameter, moved by a host thread the whole time the user edits: switches
    // and values with reactions of the model (limiter, mono mode, LFO sync) among them.
    std::vector<juce::RangedAudioParameter*> automated;
    for (const auto& id : instance.model()._param_registry->get_all_host_param_ids())
        if (id != "master_gain" && id != "osc1_gain")
            automated.push_back (&host_side (id));
    ASSERT_GT (automated.size(), 50u);

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::vector<float> last (automated.size(), 0.0f);
    std::thread host ([&] {
        // Values that differ every round; setValue then the listeners, as the VST3 wrapper does
        // from its processing call.
        for (int r = 1; ! stop; ++r)
        {
            for (size_t i = 0; i < automated.size(); ++i)
            {
                const float v = float ((r * 7 + int (i) * 13) % 100) / 99.0f;
                automated[i]->setValue (v);
                automated[i]->sendValueChangedMessageToListeners (v);
                last[i] = automated[i]->getValue();
            }
            ++rounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Two slow drags, so the poller and the framework's timer write the automation into the
    // tree while each drag's transaction is open, and more automation between them.
    test::run_message_loop_until ([&] { return rounds > 10; }, 20000);
    drag (*gain->value, { 0.2f, 0.3f, 0.4f }, 150);
    test::run_message_loop_for (200);
    drag (*osc_gain->value, { 0.3f, 0.2f }, 150);
    test::run_message_loop_for (200);
    stop = true;
    host.join();
    let_the_framework_write();
    const auto settled = [&] {
        return test::run_message_loop_until ([&] { return ! instance.model()._state->changes_are_suppressed(); }, 10000);
    };
    ASSERT_TRUE (settled());

    EXPECT_EQ (undo().getUndoDescriptions(), juce::StringArray (osc_gain->value->_undo_name, gain->value->_undo_name));

    // Each UNDO takes back the user's last edit and leaves the automation where the host put it.
    const auto expect_automation_stands = [&] (const char* when) {
        int moved = 0;
        for (size_t i = 0; i < automated.size(); ++i)
            if (automated[i]->getValue() != last[i])
                ++moved;
        EXPECT_EQ (moved, 0) << "automated parameters moved " << when;
    };
    step (true);
    EXPECT_NEAR (osc_gain->value->get_value_01(), osc_gain_before, 1e-6f);
    EXPECT_NEAR (gain->value->get_value_01(), 0.4f, 1e-6f);
    expect_automation_stands ("by the first undo");
    step (true);
    EXPECT_NEAR (gain->value->get_value_01(), gain_before, 1e-6f);
    expect_automation_stands ("by the second undo");
    EXPECT_FALSE (undo().canUndo());
    step (false);
    step (false);
    EXPECT_NEAR (gain->value->get_value_01(), 0.4f, 1e-6f);
    EXPECT_NEAR (osc_gain->value->get_value_01(), 0.2f, 1e-6f);
    expect_automation_stands ("by the redos");
}

TEST_F (HostAutomationUndo, AutomationMarksAnUnchangedPatchChangedAndKeepsTheStepsToRedo)
{
    const auto gain = param ("master_gain");
    drag (*gain->value, { 0.3f }, 0);
    let_the_framework_write();
    step (true);
    auto& state = *instance.model()._state;
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! state.changes_are_suppressed(); }));
    ASSERT_TRUE (undo().canRedo());

    // As after a save: nothing unsaved.
    state.get_parts_tree().setProperty (ID::UNSAVED_STATE, false, nullptr);
    const auto steps = undo().getUndoDescriptions();

    host_side ("fx1_wet").setValueNotifyingHost (0.35f);
    let_the_framework_write();
    EXPECT_TRUE (test::run_message_loop_until ([&] { return state.has_unsaved_changes(); }));
    EXPECT_EQ (undo().getUndoDescriptions(), steps);
    EXPECT_TRUE (undo().canRedo());
    step (false);
    EXPECT_NEAR (gain->value->get_value_01(), 0.3f, 1e-6f);
}

TEST_F (HostAutomationUndo, ASlowDragIsOneStepBackToWhereItBegan)
{
    const auto gain = param ("master_gain");
    const float start = gain->value->get_value_01();
    ASSERT_NE (start, 0.9f);

    // Slow enough that the framework writes the values in between into the tree.
    drag (*gain->value, { 0.6f, 0.7f, 0.8f, 0.9f }, 150);
    let_the_framework_write();
    ASSERT_EQ (undo().getUndoDescriptions(), juce::StringArray (gain->value->_undo_name));

    step (true);
    EXPECT_NEAR (gain->value->get_value_01(), start, 1e-6f);
    step (false);
    EXPECT_NEAR (gain->value->get_value_01(), 0.9f, 1e-6f);

    // Two quick drags stay two steps; one that ends where it began leaves none.
    start_history();
    drag (*gain->value, { 0.2f }, 0);
    drag (*gain->value, { 0.4f }, 0);
    drag (*gain->value, { 0.7f, 0.4f }, 150);
    let_the_framework_write();
    EXPECT_EQ (undo().getUndoDescriptions().size(), 2);
    step (true);
    EXPECT_NEAR (gain->value->get_value_01(), 0.2f, 1e-6f);
}

TEST_F (HostAutomationUndo, ALoadedSoundIsOneStepThatTakesEveryParameterBackAndForth)
{
    // The sound to load: made on a second instance, two parameters away from their defaults.
    test::Instance other;
    auto& other_model = other.model();
    other_model.get_param_registry()->get_param ("fx1_wet")->value->set_value_01_wo_um (0.8f);
    other_model.get_param_registry()->get_param ("osc1_gain")->value->set_value_01_wo_um (0.2f);
    juce::MemoryBlock blob;
    other_model._state->get_plugin_state (blob, false);
    juce::String why;
    const auto sound = CheckedTreeReader::read (blob.getData(), blob.getSize(), why);
    ASSERT_TRUE (sound.isValid()) << why;

    // Here "master_gain" was moved by the user, the two others sit at their defaults.
    drag (*param ("master_gain")->value, { 0.3f }, 0);
    let_the_framework_write();
    start_history();

    struct Expected
    {
        const char* id;
        float before, loaded;
    };
    const Expected table[] {
        { "master_gain", 0.3f, param ("master_gain")->value->get_default_value_01() },
        { "fx1_wet", param ("fx1_wet")->value->get_default_value_01(), 0.8f },
        { "osc1_gain", param ("osc1_gain")->value->get_default_value_01(), 0.2f },
    };
    const auto expect_all = [&] (bool loaded, const char* when)
    {
        for (const auto& e : table)
            EXPECT_NEAR (host_side (e.id).getValue(), loaded ? e.loaded : e.before, 1.0e-6f) << e.id << " " << when;
    };

    instance.model()._state->set_plugin_state (sound, "switch sound", {}, false);
    expect_all (true, "after the load");
    let_the_framework_write();
    EXPECT_EQ (undo().getUndoDescription(), "switch sound");

    step (true);
    expect_all (false, "after the undo");
    step (false);
    expect_all (true, "after the redo");
}

} // namespace host_automation_undo_test
} // namespace tlvn
