// The synthesizer renders its voices in phases (every voice up to its oscillator block, the
// oscillator blocks of all voices together, every voice on to its lowpass, the lowpasses of all
// voices together, then every voice's rest and mix) and gives exactly what one voice after the
// other gives. Each case plays the factory default patch, edited, voice by voice with every saw
// pair on its own, and in phases with the saws in each lane build this processor runs; the
// renders must agree to the last bit.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/wave_gen_block.h"
#include "core/the_vst.h"
#include "support/instance_fixture.h"
#include "support/render_comparison.h"
#include "the_plugin/factory_patch.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace voices_in_phases_test
{

using VoicesInPhasesTest = test::FreshInstanceFolders;

using Change = test::ParamChange;
using test::set_ranged;

struct Case
{
    const char* name;
    int notes;
    std::vector<Change> changes;
    bool second_lowpass = false; // a second lowpass behind the first, in the same chain
    int cap = TheSynth::max_sounding;
    bool grouped = true; // whether voices must have run together at all
};

struct Render
{
    std::vector<float> samples; // left and right of every block, in turn
    long long groups_run = 0;
};

/** The notes start one every few blocks on keys of their own, with a small synthetic sample on
    the oscillator; the first half of them is released in the middle. 48 kHz, 32-sample blocks. */
Render render (const Case& c, bool in_phases, const wave_lanes::Kernels* lanes)
{
    constexpr int blocks = 500;
    test::Instance instance;
    auto& model = instance.model();
    auto& synth = *model._synth;
    synth._render_in_phases = in_phases;
    for (auto* voice : synth._the_voices)
    {
        auto* wave = dynamic_cast<WaveGenBlock*> (voice->_osc._chain->find_pooled_block ("WaveGenBlock_1").get());
        EXPECT_NE (wave, nullptr);
        if (wave != nullptr)
            wave->_kernels = lanes;
    }
    synth._sounding_cap.store (c.cap);
    if (c.second_lowpass)
    {
        const auto second = synth._the_voices.front()->_fil_chain->find_pooled_block ("AnalogFil_2");
        EXPECT_NE (second, nullptr);
        if (second != nullptr)
            EXPECT_TRUE (model._fil_strip->user_action_append_block (*second).isValid());
    }
    Render out;
    out.samples = test::play (instance, blocks, c.changes, [&c] (int b, juce::MidiBuffer& midi) {
        // After the 16 chunks of all-notes-off that end the load of the patch.
        const int note = (b - 20) / 3;
        if (b >= 20 && (b - 20) % 3 == 0 && note < c.notes)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * note, 0.5f + 0.05f * (float) (note % 8)), 1 + note % 30);
        if (b == blocks / 2)
            for (int k = 0; k < c.notes / 2; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 3 * k), 7 + k);
    });
    out.groups_run = synth._groups_run;
    instance.processor->releaseResources();
    return out;
}

TEST_F (VoicesInPhasesTest, VoicesInPhasesSoundExactlyAsOneVoiceAfterTheOther)
{
    ASSERT_TRUE (FactoryPatch::write_default_patch (TheVST::get_plugin_factory_dir()));
    const char* type = "fil_AnalogFil_1_Type";
    const std::vector<Case> cases {
        { "the default patch, eight notes", 8, {} },
        { "one note alone", 1, {}, false, TheSynth::max_sounding, false },
        { "LADDER, five notes", 5, { { 0, type, 1.0f }, { 0, "fil_AnalogFil_1_Reso", 0.8f } } },
        { "SIMPLE to LADDER and back during the notes, tracking the keys",
          7,
          { { 0, "fil_AnalogFil_1_Track", 1.0f }, { 60, type, 1.0f }, { 300, type, 0.0f } } },
        { "a circuit that plays alone (ACID) and one that joins others again",
          6,
          { { 0, type, 4.0f }, { 200, type, 0.0f } } },
        { "the lowpass switched off and on during the notes",
          8,
          { { 60, "fil_AnalogFil_1_IsOn", 0.0f }, { 120, "fil_AnalogFil_1_IsOn", 1.0f }, { 0, "fil_chain_mix", 0.7f } } },
        { "a second lowpass, LADDER, behind the first",
          6,
          { { 0, "fil_AnalogFil_2_Type", 1.0f }, { 0, "fil_AnalogFil_2_Cutoff", 3000.0f }, { 0, "fil_AnalogFil_1_Reso", 0.5f } },
          true },
        { "twelve notes over a cap of eight: voices past it release fast", 12, {}, false, 8 },
        { "twenty notes under a cap of twenty-four", 20, {}, false, 24 },
        { "five unison voices in octaves, detune, spread and octave moving, a square for a while",
          9,
          { { 0, "osc1_WaveGenBlock_1_Unison", 4.0f },
            { 0, "osc1_WaveGenBlock_1_UniOct", 1.0f },
            { 90, "osc1_WaveGenBlock_1_Detune", 0.9f },
            { 150, "osc1_WaveGenBlock_1_Spread", 0.9f },
            { 200, "osc1_WaveGenBlock_1_WaveForm", 1.0f },
            { 260, "osc1_WaveGenBlock_1_WaveForm", 0.0f },
            { 320, "osc1_WaveGenBlock_1_Oct", 4.0f },
            { 380, "osc1_WaveGenBlock_1_Unison", 2.0f } } },
        { "the generator mixed with the oscillator, then alone",
          6,
          { { 0, "osc1_WaveGenBlock_1_Mix", 0.7f }, { 200, "osc1_WaveGenBlock_1_Mix", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto serial = render (c, false, nullptr);
        EXPECT_EQ (serial.groups_run, 0);
        for (const auto* lanes : { wave_lanes::baseline(), wave_lanes::avx() })
        {
            if (lanes == nullptr)
                continue; // a build this processor does not run
            SCOPED_TRACE (lanes->name);
            const auto phased = render (c, true, lanes);
            EXPECT_EQ (phased.groups_run > 0, c.grouped);
            test::expect_same_bits (phased.samples, serial.samples, "in phases", "voice by voice");
        }
    }
}

} // namespace voices_in_phases_test
} // namespace tlvn
