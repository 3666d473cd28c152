/*
 * Checks a syncer that sits between a parameter and a listener wanting ranged floats. Normalised
 * changes go in through the parameter's signal or value_changed and come out of
 * _on_float_value_changed; edits go back through set_ranged_value_as_complete_gesture. A change
 * from another thread waits for the message loop, so the tests join that thread first and then run
 * the loop, which keeps the order of events fixed.
 */
#include "params/float_value_syncer.h"
#include "state/ids.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <thread>

namespace tlvn
{
namespace float_value_syncer_test
{

// 0..10, linear.
const ParamDescription rate ("syncer_test_rate", "RATE", "Rate", 2, false, false, false, 0.0f, 10.0f, 0.2f, 5.0f, "Hz",
                             "");

std::shared_ptr<ValueTreeParameter> make_value (juce::UndoManager* undo_manager)
{
    juce::ValueTree node (ID::DYN_PARAM);
    // The edit case that writes 2 again relies on this start value.
    node.setProperty (ID::VALUE, 2.0, nullptr);
    return std::make_shared<ValueTreeParameter> (node, rate, undo_manager, "Change Param RATE");
}

struct Emissions : Receiver
{
    explicit Emissions (FloatValueSyncer& syncer)
    {
        syncer._on_float_value_changed.connect (this, [this] (float v) { values.push_back (v); });
    }
    // The slot writes to values, so it is disconnected here, while that vector still exists.
    ~Emissions() override { unlink_from_all(); }

    std::vector<float> values;
};

TEST (FloatValueSyncer, ABurstFromAnotherThreadIsOneEmissionOfTheNewestValue)
{
    auto value = make_value (nullptr);
    FloatValueSyncer syncer (value, nullptr);
    Emissions emissions (syncer);

    // The value's own signal runs on the message thread only: another thread reaches the
    // syncer through its any-thread entry.
    std::thread host (
        [&]
        {
            for (int i = 1; i <= 10; ++i)
                syncer.value_changed (float (i) / 10.0f);
        });
    host.join();
    EXPECT_TRUE (emissions.values.empty()) << "nothing before the message thread runs";

    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! emissions.values.empty(); }));
    // Keeps the loop running after the first emission so that a second one for the same burst
    // would show. The last input, 10 / 10 = 1, is 10 in the range.
    test::run_message_loop_for (50);
    EXPECT_EQ (emissions.values, std::vector<float> { 10.0f });
}

TEST (FloatValueSyncer, AChangeOnTheMessageThreadIsDeliveredAtOnceAndReplacesAPendingOne)
{
    auto value = make_value (nullptr);
    FloatValueSyncer syncer (value, nullptr);
    Emissions emissions (syncer);

    std::thread ([&] { syncer.value_changed (0.9f); }).join();
    // Emitted while 0.9 still waits: 0.3 comes out as 3 at once, and a 9 after it would mean the
    // pending update had survived.
    value->_on_value01_changed.emit (0.3f);
    EXPECT_EQ (emissions.values, std::vector<float> { 3.0f });

    test::run_message_loop_for (50);
    EXPECT_EQ (emissions.values, std::vector<float> { 3.0f }) << "the pending update was cancelled";
}

TEST (FloatValueSyncer, AnEditIsOneCompleteGestureAndOneUndoStep)
{
    struct Case
    {
        const char* name;
        bool with_undo_manager;
        float ranged;
        juce::StringArray steps;
        double stored;
    };

    // Each row expects a begin and an end, even where the value stays at 2 and no undo step
    // results. 12 is stored as 10, the end of the range.
    const Case cases[] {
        { "new value", true, 7.0f, { "Change Param RATE" }, 7.0 },
        { "current value", true, 2.0f, {}, 2.0 },
        { "new value, no undo manager", false, 7.0f, {}, 7.0 },
        { "beyond the range", true, 12.0f, { "Change Param RATE" }, 10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TlvnUndoManager undo_manager;
        auto* used_undo_manager = c.with_undo_manager ? &undo_manager : nullptr;
        auto value = make_value (used_undo_manager);
        FloatValueSyncer syncer (value, used_undo_manager);

        juce::StringArray gestures;
        Receiver watcher;
        value->_on_gesture_changed.connect (&watcher, [&] (bool starts) { gestures.add (starts ? "begin" : "end"); });

        syncer.set_ranged_value_as_complete_gesture (c.ranged);

        EXPECT_EQ (gestures, juce::StringArray ({ "begin", "end" }));
        EXPECT_EQ (undo_manager.getUndoDescriptions(), c.steps);
        EXPECT_EQ (double (value->get_node()[ID::VALUE]), c.stored);
    }
}

TEST (FloatValueSyncer, AnUpdatePendingWhenTheSyncerGoesReachesNobody)
{
    auto value = make_value (nullptr);
    {
        FloatValueSyncer syncer (value, nullptr);
        // Joined inside the scope, so the update is still pending when the syncer is destroyed;
        // the loop then runs with the syncer gone.
        std::thread ([&] { syncer.value_changed (0.5f); }).join();
    }

    test::run_message_loop_for (50);
    EXPECT_EQ (value->_on_value01_changed.num_slots(), 0);
}

} // namespace
} // namespace tlvn
