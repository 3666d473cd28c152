// The model's reactions: the latency the limiter adds, the synth setup bound to the
// synthesizer, the sample slots and the counting of undo steps.

#include "blocks/block_chain.h"
#include "state/ids.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <thread>

namespace tlvn
{
namespace model_reactions_test
{

void set_limiter (TheModel& model, bool on)
{
    // Writes the switch as a normalised value. The latency follows through the message queue, so
    // callers have to run the message loop before they look at it.
    model._out->_limiter_on->value->set_value_01_wo_um (on ? 1.0f : 0.0f);
}

TEST (ModelReactions, TheLimiterOnReportsItsLookAheadAsLatencyAtEveryRate)
{
    TheProcessor processor;
    auto& model = *processor._model;
    const auto latency = [&] { return processor._latency_samples.load(); };

    // Before any preparation the rate is unknown: no latency.
    set_limiter (model, true);
    // The latency is 0 before and should stay 0, so there is no change to wait for and the loop
    // runs for a fixed time.
    test::run_message_loop_for (20);
    EXPECT_EQ (latency(), 0);

    // Each count is just under 5 ms of samples: 220 / 44100 is 4.99 ms, 239 / 48000 is 4.98 ms and
    // 479 / 96000 is 4.99 ms.
    const std::pair<double, int> rates[] = { { 44100.0, 220 }, { 48000.0, 239 }, { 96000.0, 479 } };
    for (const auto& row : rates)
    {
        const auto rate = row.first;
        const auto expected = row.second;
        // A new rate changes the look-ahead with no change of the switch.
        processor.prepareToPlay (rate, 512);
        // The limiter is still on from the step before, and the new value must be there as soon as
        // prepareToPlay returns, without running the message loop.
        EXPECT_EQ (latency(), expected) << rate;

        set_limiter (model, false);
        ASSERT_TRUE (test::run_message_loop_until ([&] { return latency() == 0; })) << rate;

        // A host thread's change arrives through the message queue.
        std::thread host ([&] { set_limiter (model, true); });
        host.join();
        ASSERT_TRUE (test::run_message_loop_until ([&] { return latency() == expected; })) << rate;
    }

    // The host has heard of it already.
    EXPECT_EQ (processor.getLatencySamples(), 479);
}

TEST (ModelReactions, ACpuModeIsTruncatedTowardZeroForTheSynthesizerAndEveryVoice)
{
    TheProcessor processor;
    auto& setup = *processor._model->_setups._the_setup;
    auto& synth = *processor._model->_synth;

    // 1.9 tells truncation from rounding, which would give 2, and -0.5 tells it from flooring,
    // which would give -1.
    const std::pair<double, int> cpu_modes[] = { { 1.9, 1 }, { 3.0, 3 }, { -0.5, 0 }, { 0.0, 0 } };
    for (const auto& [value, expected] : cpu_modes)
    {
        setup.cpu_mode.set (value);
        EXPECT_EQ (synth._cpu_mode, expected) << value;
        for (auto* voice : synth._the_voices)
            ASSERT_EQ (voice->_cpu_mode.load(), expected) << value;
    }
}

TEST (ModelReactions, OnlyTheFirstSampleSlotRebuildsItsSample)
{
    TheProcessor processor;
    auto& model = *processor._model;
    int changes = 0;
    Receiver watcher;
    model._on_sample_changed.connect (&watcher, [&] { ++changes; });

    const auto first_before = model._synth->_samples[0].get_next();
    const auto second_before = model._synth->_samples[1].get_next();

    // Any stored set that is not a decomposition counts as an empty sample.
    model._plugin_state->get_value_tree().setProperty ("NMFSET_2", juce::var ("no set"), nullptr);
    // Runs for the full time because the test expects nothing to happen; a wait for a condition
    // could not show that.
    test::run_message_loop_for (300);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (model._synth->_samples[1].get_next(), second_before);

    model._plugin_state->get_value_tree().setProperty ("NMFSET_1", juce::var ("no set"), nullptr);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return changes == 1; }));
    EXPECT_EQ (model._nmf_set_1, nullptr);
    // The set is null, yet the slot holds a new sample: an unusable set still causes a rebuild and
    // does not leave the old sample in place.
    EXPECT_NE (model._synth->_samples[0].get_next(), first_before);
    EXPECT_EQ (model._synth->_samples[1].get_next(), second_before);
}

TEST (ModelReactions, EveryUndoStepCountsUnderItsFirstTwoWords)
{
    TheProcessor processor;
    auto& model = *processor._model;
    auto& undo = *model._undo_manager;
    for (const auto* name : { "Change Param osc1_p3", "Change Param fil_cutoff", "re-synthesis", "" })
    {
        // Nothing is edited between start and stop, so the count depends on the name of the step
        // alone.
        undo.start_new_transaction (name);
        undo.stop_transaction();
    }
    EXPECT_EQ (model.usage_stats.get ("Change Param"), 2);
    // The first two words are joined by a space even when one is missing, so a single word keeps a
    // trailing space and the empty name is counted under " ".
    EXPECT_EQ (model.usage_stats.get ("re-synthesis "), 1);
    EXPECT_EQ (model.usage_stats.get (" "), 1);
}

TEST (ModelReactions, APanicPrecedesEveryStateTheOwnerSets)
{
    TheProcessor processor;
    auto& model = *processor._model;
    // Cleared first, so the 16 found below can only come from the signal, which is emitted by hand
    // without setting a state.
    model._midi_chain->_panic_countdown.store (0);
    model._state->_on_before_setting_state.emit();
    EXPECT_EQ (model._midi_chain->_panic_countdown.load(), 16);
    EXPECT_TRUE (model._panic_requested.load());
}

} // namespace
} // namespace tlvn
