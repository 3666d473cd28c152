// A voice's lowpass skips the handling of its controls while they stand where its last call left
// them (a held note under settled cutoff, resonance, tracking and circuit). Each case plays the
// factory default patch, edited, twice, once with the skip allowed and once without, and the two
// renders must agree to the last bit: every change of a control, of the pitch, of the circuit
// or of one voice's own modulation must still reach the filter in the next chunk.

#include "blocks/analog_filter_block.h"
#include "blocks/block_chain.h"
#include "core/the_vst.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn::standing_filter_controls_test
{

using StandingFilterControlsTest = test::FreshInstanceFolders;

using Change = test::ParamChange;

constexpr const char* cutoff_id = "fil_AnalogFil_1_Cutoff";

struct Case
{
    const char* name;
    std::vector<Change> changes;
    /** From block 150 to 250 the second voice's cutoff has an offset of its own. */
    bool own_offset = false;
    /** A pitch bend at block 200, back at 350. */
    bool bend = false;
    /** Whether calls with standing controls must come at all. */
    bool skips = true;
};

struct Render
{
    std::vector<float> samples;
    long long standing_calls = 0;
};

AnalogFilterBlock* lowpass_of (TheVoice& voice)
{
    return dynamic_cast<AnalogFilterBlock*> (voice._fil_chain->find_pooled_block ("AnalogFil_1").get());
}

/** Three notes, the last one released halfway, in 32-sample blocks at 48 kHz. */
Render render (const Case& c, bool skip_allowed)
{
    constexpr int blocks = 500;
    test::Instance instance;
    auto& model = instance.model();
    for (auto* voice : model._synth->_the_voices)
        if (auto* lowpass = lowpass_of (*voice))
            lowpass->_skip_standing_controls = skip_allowed;
    const auto cutoff = model.get_param_registry()->get_param (cutoff_id);
    EXPECT_NE (cutoff, nullptr);

    Render out;
    out.samples = test::play (instance, blocks, c.changes, [&] (int b, juce::MidiBuffer& midi) {
        // After the 16 chunks of all-notes-off that end the load of the patch.
        if (b >= 20 && b < 23)
            midi.addEvent (juce::MidiMessage::noteOn (1, 45 + 7 * (b - 20), 0.8f), 5);
        if (b == blocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 59), 11);
        if (c.bend && b == 200)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 7);
        if (c.bend && b == 350)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 7);
        if (c.own_offset && cutoff != nullptr && (b == 150 || b == 250))
        {
            auto* voice = model._synth->_the_voices[1];
            cutoff->AT_store_voice_offset (voice->_index, b == 150 ? 0.2f : 0.0f);
        }
    });
    for (auto* voice : model._synth->_the_voices)
        if (auto* lowpass = lowpass_of (*voice))
            out.standing_calls += lowpass->_calls_with_standing_controls;
    instance.processor->releaseResources();
    return out;
}

TEST_F (StandingFilterControlsTest, SkippingStandingControlsChangesNoSample)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const char* reso = "fil_AnalogFil_1_Reso";
    const char* track = "fil_AnalogFil_1_Track";
    const char* type = "fil_AnalogFil_1_Type";
    const std::vector<Case> cases {
        { "the default patch held", {} },
        { "the cutoff moves twice during the notes", { { 100, cutoff_id, 900.0f }, { 300, cutoff_id, 5000.0f } } },
        { "the cutoff moves at every other block", [] {
              std::vector<Change> every;
              for (int b = 100; b < 200; b += 2)
                  every.push_back ({ b, cutoff_id, 1000.0f + 40.0f * (float) b });
              return every;
          }() },
        { "the resonance moves", { { 120, reso, 0.8f } } },
        { "the key tracking moves", { { 120, track, -0.7f } } },
        { "one voice's cutoff modulated on its own", {}, true },
        { "a pitch bend", {}, false, true },
        { "the circuit changes to LADDER, then to ACID", { { 60, type, 1.0f }, { 320, type, 4.0f } } },
        { "ACID from the start: its own smoother steps at every call", { { 0, type, 4.0f } }, false, false, false },
        { "the lowpass switched off and on", { { 100, "fil_AnalogFil_1_IsOn", 0.0f }, { 200, "fil_AnalogFil_1_IsOn", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto skipping = render (c, true);
        const auto working = render (c, false);
        EXPECT_EQ (working.standing_calls, 0);
        EXPECT_EQ (skipping.standing_calls > 0, c.skips);
        test::expect_same_bits (skipping.samples, working.samples, "skipping", "working");
    }
}

} // namespace tlvn::standing_filter_controls_test
