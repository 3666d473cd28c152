// Work nobody can hear is left undone: while the oscillator chain's generator block replaces the
// oscillator's output entirely, the resynthesis generator rests, and a chain whose blocks are all
// off and faded out leaves its buffer alone. Each case plays the factory default patch, edited,
// twice, once with the shortcuts allowed and once without, and the two renders must agree to the
// last bit.

#include "blocks/block_chain.h"
#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"
#include "resynth/playback_fixtures.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tlvn::test_unheard_work
{

using UnheardWorkTest = test::FreshInstanceFolders;

using Change = test::ParamChange;
using test::set_ranged;

struct Case
{
    const char* name;
    std::vector<Change> changes;
    bool generator_rests; // whether the rest must happen at all
    bool chain_passes;    // whether some chain must leave its buffer alone
};

struct Render
{
    std::vector<float> samples; // left and right of every block, in turn
    long long chunks_unheard = 0;
    long long chunks_passed_through = 0;
};

/** Three notes of the patch with a small synthetic sample on the oscillator (the placeholder
    plays silence, which would hide any difference), in 32-sample blocks at 48 kHz, the last one
    released halfway. */
Render render (const Case& c, bool shortcuts_allowed)
{
    constexpr int blocks = 600;
    test::Instance instance;
    auto& model = instance.model();
    auto& processor = *instance.processor;
    for (auto* voice : model._synth->_the_voices)
    {
        voice->_rest_unheard_generator = shortcuts_allowed;
        voice->_osc._chain->_pass_untouched = shortcuts_allowed;
        voice->_fil_chain->_pass_untouched = shortcuts_allowed;
    }
    Render out;
    out.samples = test::play (instance, blocks, c.changes, [] (int b, juce::MidiBuffer& midi) {
        // After the 16 chunks of all-notes-off that end the load of the patch.
        if (b >= 20 && b < 23)
            midi.addEvent (juce::MidiMessage::noteOn (1, 45 + 7 * (b - 20), 0.8f), 5);
        if (b == blocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 59), 11);
    });
    for (auto* voice : model._synth->_the_voices)
    {
        out.chunks_unheard += voice->_osc._chunks_unheard;
        out.chunks_passed_through += voice->_osc._chain->_chunks_passed_through + voice->_fil_chain->_chunks_passed_through;
    }
    processor.releaseResources();
    return out;
}

TEST_F (UnheardWorkTest, LeavingUnheardWorkUndoneChangesNoSample)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const char* wave_mix = "osc1_WaveGenBlock_1_Mix";
    const char* wave_on = "osc1_WaveGenBlock_1_IsOn";
    const char* lowpass_on = "fil_AnalogFil_1_IsOn";
    const std::vector<Case> cases {
        { "the default patch: the saw at full mix", {}, true, false },
        { "the mix glides up to full during the notes", { { 0, wave_mix, 0.4f }, { 100, wave_mix, 1.0f } }, true, false },
        { "the mix just below full", { { 0, wave_mix, 0.999f } }, false, false },
        { "the chain at part wet", { { 0, "osc1_chain_mix", 0.7f } }, false, false },
        { "the chain dry: the sample alone", { { 0, "osc1_chain_mix", 0.0f } }, false, false },
        { "the chain switched off", { { 0, "osc1_chain_on", 0.0f } }, false, false },
        { "the generator block switched off", { { 0, wave_on, 0.0f } }, false, true },
        { "the generator block off in a chain at part wet", { { 0, wave_on, 0.0f }, { 0, "osc1_chain_mix", 0.7f } }, false, false },
        { "the generator block off while the chain's mix glides",
          { { 0, wave_on, 0.0f }, { 100, "osc1_chain_mix", 0.3f }, { 200, "osc1_chain_mix", 1.0f } }, false, true },
        { "the lowpass switched off", { { 0, lowpass_on, 0.0f } }, true, true },
        { "the lowpass switched off, then on again", { { 0, lowpass_on, 0.0f }, { 150, lowpass_on, 1.0f } }, true, true },
        { "the lowpass switched off during the notes", { { 100, lowpass_on, 0.0f } }, true, true },
        { "the lowpass off at part filter mix", { { 0, lowpass_on, 0.0f }, { 0, "fil_chain_mix", 0.6f } }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto resting = render (c, true);
        const auto working = render (c, false);
        ASSERT_EQ (resting.samples.size(), working.samples.size());
        EXPECT_EQ (working.chunks_unheard, 0);
        EXPECT_EQ (working.chunks_passed_through, 0);
        EXPECT_EQ (resting.chunks_unheard > 0, c.generator_rests);
        EXPECT_EQ (resting.chunks_passed_through > 0, c.chain_passes);

        test::expect_same_bits (resting.samples, working.samples, "resting", "working");
    }
}

} // namespace tlvn::test_unheard_work
