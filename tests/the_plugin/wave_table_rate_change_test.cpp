#include "dsp/wave_osc.h"
#include "support/allocation_counter.h"
#include "support/test_blocks.h"
#include "support/the_synth_fixture.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace wave_table_rate_change_test
{

/** An oscillator-chain block that adds a band-limited saw at the voice's pitch. */
struct WaveOscBlock : VoiceBlock
{
    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info() { return { "WAVE", "Wave", "WaveTest", "Adds a saw.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return { ParamDef ("Lvl", "LVL", "Level") }; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override { osc.set_sample_rate (sr); }
    void _on_note_on (float hz) override
    {
        osc.frequency = hz;
        osc.on_note_on (0.0f);
    }
    void _update_pitch (float hz) override { osc.frequency = hz; }
    void _process (StereoBuffer& buffer, int n) override
    {
        osc.process (buffer.left(), n);
        osc.process (buffer.right(), n);
    }

    WaveOsc osc;
};

/** The oscillator chain's definition with the wave block, in the catalogue before the instance's
    parameters are made. */
struct WaveChainDef
{
    WaveChainDef()
    {
        def->_current_category = "WAVES";
        def->add<WaveOscBlock> (1, {});
        def->add_all_param_defs();
    }

    std::shared_ptr<BlockChainDef> def = std::make_shared<BlockChainDef> ("OSC1", "osc1", "Osc 1", true, true,
                                                                          "osc1_chain_on", "OSC1 Chain On");
};

/** Eight voices, each with its own oscillator chain holding a wave block, as the model builds
    them: chains made from one strip and given the holder's rate at once. */
struct WaveFixture : WaveChainDef, test::TheSynthFixture
{
    WaveFixture()
        : test::TheSynthFixture (48000.0, 8)
    {
        strip = std::make_shared<BlockStripState> ("osc1", model.lock, &model.undo_manager, &block_model);
        model.state->attach_part (strip.get());
        for (auto* v : synth._the_voices)
        {
            v->_osc._chain = def->create_block_chain (*strip, v, &block_model);
            v->_osc._chain->set_sample_rate (v->_osc._rate);
        }
        const auto& first = *synth._the_voices.front()->_osc._chain;
        strip->user_action_append_block (*first._pool.front());
    }

    WaveOscBlock& block (int voice)
    {
        return *std::dynamic_pointer_cast<WaveOscBlock> (synth._the_voices[(size_t) voice]->_osc._chain->_pool.front());
    }

    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<BlockStripState> strip;
};

/** Four held notes keep the framework's MPE note list at a size it neither outgrows nor shrinks
    from while one more note comes and goes (it resizes itself on the audio thread otherwise). */
void hold_four_notes (WaveFixture& f)
{
    juce::MidiBuffer midi;
    for (int c = 12; c < 16; ++c)
        midi.addEvent (juce::MidiMessage::noteOn (c, 30 + c, (juce::uint8) 100), 0);
    f.run (midi);
}

TEST (WaveTableRateChange, TablesAreBuiltWhenTheHostPreparesNeverWhileItProcesses)
{
    WaveFixture f;
    f.set ("osc1_active", 0.0f); // the wave block alone sounds
    ASSERT_NE (f.block (0).osc.get_tables(), nullptr);
    EXPECT_EQ (f.block (0).osc.get_tables()->sample_rate, 48000.0);

    // The lines for the highest factor the pokes below reach are made here, off the counted
    // calls, as the setup's CPU menu makes them.
    for (auto* v : f.synth._the_voices)
        v->set_cpu_mode (2);

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    const auto play_and_count = [&] (test::AllocationCounter& counter, int chunks) {
        float energy = 0.0f;
        for (int chunk = 0; chunk < chunks; ++chunk)
        {
            midi.clear();
            if (chunk % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (2 + chunk / 8 % 4, 48 + chunk % 24, (juce::uint8) 100), 3);
            if (chunk % 8 == 4)
                midi.addEvent (juce::MidiMessage::noteOff (2 + chunk / 8 % 4, 48 + (chunk - 4) % 24), 9);
            for (auto* v : f.synth._the_voices)
                v->_cpu_mode = chunk / 16 % 3; // factor changes at note starts too
            f.run (midi);
            for (int i = 0; i < 32; ++i)
                energy += std::abs (f.out.left()[i]);
        }
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
        return energy;
    };

    hold_four_notes (f);
    {
        test::AllocationCounter counter;
        EXPECT_GT (play_and_count (counter, 64), 0.0f);
    }

    // The host's rate change: release, prepare (message thread), then processing again.
    f.synth.prepare_to_play (96000.0);
    for (int v = 0; v < 8; ++v)
    {
        ASSERT_NE (f.block (v).osc.get_tables(), nullptr);
        EXPECT_EQ (f.block (v).osc.get_tables()->sample_rate, 96000.0) << v;
    }
    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 1); // the 48 kHz set went with its last user

    hold_four_notes (f);
    {
        test::AllocationCounter counter;
        EXPECT_GT (play_and_count (counter, 64), 0.0f);
    }
    EXPECT_EQ (BandlimitedWaveLookupTables::num_cached_sets(), 1);
}

} // namespace
} // namespace tlvn
