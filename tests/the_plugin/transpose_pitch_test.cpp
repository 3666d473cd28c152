// The oscillator pitch as the voice works it out with the oscillator chain's transpose block:
// the voices get osc1 chains from the product's catalogue, as the model builds them.

#include "blocks/transpose_block.h"
#include "blocks/wave_gen_block.h"
#include "support/test_blocks.h"
#include "support/the_synth_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace transpose_pitch_test
{

// Prefix of the block's parameter ids; "Trans" appended gives the id of its shift.
const juce::String trans_id = "osc1_TransposeBlock_";

/** Two voices with osc1 chains made from the catalogue's definition; the transpose block and
    the first wave block stand in the strip. */
struct TransposeFixture : test::TheSynthFixture
{
    // The catalogue's definition has to exist before chains can be made from it, and the strip
    // before the chains that are built on it. Only two voices are made, enough to compare one
    // voice's blocks with another's.
    TransposeFixture()
        : test::TheSynthFixture (48000.0, 2)
    {
        blocks.define_osc_bc (1);
        strip = std::make_shared<BlockStripState> ("osc1", model.lock, &model.undo_manager, &block_model);
        model.state->attach_part (strip.get());
        // Each voice gets a chain of its own, all built on the one shared strip.
        for (auto* v : synth._the_voices)
            v->_osc.set_chain (blocks._osc1_def->create_block_chain (*strip, v, &block_model));
        // The first voice's pooled blocks only tell the strip what to append; the change reaches
        // the other voice's chain as well.
        const auto& first = *voice (0)._osc._chain;
        strip->user_action_append_block (*first.find_pooled_block ("WaveGenBlock_1"));
        strip->user_action_append_block (*first.find_pooled_block ("TransposeBlock"));
    }

    /** The oscillator pitch of a note on channel 2 after the settings, in its first sub-block. */
    float pitch_of (int note)
    {
        send (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100));
        // Read while the note is still held, before the release below.
        const float pitch = voice (0)._osc._pitch;
        send (juce::MidiMessage::noteOff (2, note));
        // Lets the note die away, so that the next call finds voice 0 free and reads the pitch of
        // its own note.
        for (int i = 0; i < 20; ++i)
            run();
        return pitch;
    }

    TheBlocks blocks;
    // Built from the model in the base fixture, which is complete before this member is
    // initialised.
    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<BlockStripState> strip;
};

TEST (TransposePitch, TheVoiceFindsTheBlockInItsChain)
{
    TransposeFixture f;
    for (int v = 0; v < 2; ++v)
    {
        auto& osc = f.voice (v)._osc;
        ASSERT_NE (osc._transpose, nullptr);
        // The oscillator holds the block through a more general pointer, so its real type is
        // checked by a cast.
        EXPECT_NE (std::dynamic_pointer_cast<TransposeBlock> (osc._transpose), nullptr);
        EXPECT_EQ (osc._transpose, osc._chain->find_pooled_block ("TransposeBlock"));
        // The parameter is the registry's own object and so is shared by the voices, while the
        // block itself is not.
        EXPECT_EQ (osc._trans, f.model.registry->get_param (trans_id + "Trans"));
        EXPECT_TRUE (osc.is_transposing());
    }
    EXPECT_NE (f.voice (0)._osc._transpose, f.voice (1)._osc._transpose) << "one block per voice";
}

TEST (TransposePitch, TheRuleOfShiftsTuningOctavesQuantisingAndFixedPitch)
{
    struct Row
    {
        const char* what;
        // Shift in semitones, tuning in cents, then the octaves of the block and of the
        // oscillator.
        float trans, tune, oct, osc_oct;
        bool quantise, fixed;
        float fixed_pitch;
        int note;
        float pitch;
    };
    // The expected pitch is the note, or 60 plus the rounded fixed pitch, plus the shift and a
    // hundredth of the tuning. The shift adds the block's semitones, 12 times its rounded octave
    // and 12 times the oscillator's octave, and is rounded as a whole when quantising. So 0.4 + 12
    // snaps to 12 and gives 72. The fixed row gives 60 + 7 + 2 + 12 - 12 + 0.1 = 69.1, whatever
    // key is played. Tuning is added after the rounding, so 7.4 with -25 cents gives 60 + 7 - 0.25
    // = 66.75.
    const Row rows[] = {
        { "a fifth up", 7.0f, 0.0f, 0.0f, 0.0f, true, false, 0.0f, 60, 67.0f },
        { "7.4 quantised is a fifth", 7.4f, 0.0f, 0.0f, 0.0f, true, false, 0.0f, 60, 67.0f },
        { "7.4 unquantised", 7.4f, 0.0f, 0.0f, 0.0f, false, false, 0.0f, 60, 67.4f },
        { "a half rounds away from zero", 7.5f, 0.0f, 0.0f, 0.0f, true, false, 0.0f, 60, 68.0f },
        { "and downwards too", -7.5f, 0.0f, 0.0f, 0.0f, true, false, 0.0f, 60, 52.0f },
        { "a quarter tone, never quantised", 0.0f, 50.0f, 0.0f, 0.0f, true, false, 0.0f, 60, 60.5f },
        { "tune beside a quantised shift", 7.4f, -25.0f, 0.0f, 0.0f, true, false, 0.0f, 60, 66.75f },
        { "octave 1.6 counts as 2", 0.0f, 0.0f, 1.6f, 0.0f, true, false, 0.0f, 60, 84.0f },
        { "octave -0.5 counts as -1", 0.0f, 0.0f, -0.5f, 0.0f, true, false, 0.0f, 60, 48.0f },
        { "the whole shift with the osc octave snaps", 0.4f, 0.0f, 0.0f, 1.0f, true, false, 0.0f, 60, 72.0f },
        { "or keeps its fraction", 0.4f, 0.0f, 0.0f, 1.0f, false, false, 0.0f, 60, 72.4f },
        { "every key plays note 60", 0.0f, 0.0f, 0.0f, 0.0f, true, true, 0.0f, 40, 60.0f },
        { "fixed note with shifts", 2.0f, 10.0f, 1.0f, -1.0f, true, true, 7.0f, 90, 69.1f },
        { "fixed note -2.6 is 57", 0.0f, 0.0f, 0.0f, 0.0f, false, true, -2.6f, 90, 57.0f },
    };
    TransposeFixture f;
    // One fixture serves all rows, so each row has to set all seven parameters or it would inherit
    // a value from the row before.
    for (const auto& row : rows)
    {
        f.set (trans_id + "Trans", row.trans);
        f.set (trans_id + "Tune", row.tune);
        f.set (trans_id + "Oct", row.oct);
        f.set ("osc1_oct", row.osc_oct);
        f.set (trans_id + "is_trans_q", row.quantise ? 1.0f : 0.0f);
        f.set (trans_id + "is_fixed", row.fixed ? 1.0f : 0.0f);
        f.set (trans_id + "fixed_pitch", row.fixed_pitch);
        EXPECT_NEAR (f.pitch_of (row.note), row.pitch, 1e-4f) << row.what;
    }
}

TEST (TransposePitch, TheOscillatorChainHearsTheTransposedFrequencyAndTheFilterChainTheNote)
{
    TransposeFixture f;
    f.set (trans_id + "Trans", 7.0f);
    f.send (juce::MidiMessage::noteOn (2, 69, (juce::uint8) 100));
    // The chain's blocks are read after one rendered block.
    f.run();
    const auto& osc = f.voice (0)._osc;
    // Note 69 is 440 Hz, and seven semitones up is about 659.3 Hz.
    const float fifth = 440.0f * std::exp2 (7.0f / 12.0f);
    EXPECT_NEAR (osc._freq, fifth, 1e-2f);
    // Every wave block gets the pitch, in the strip or not.
    for (const char* iid : { "WaveGenBlock_1", "WaveGenBlock_2", "WaveGenBlock_3" })
        EXPECT_NEAR (std::dynamic_pointer_cast<WaveGenBlock> (osc._chain->find_pooled_block (iid))->_pitch, fifth, 1e-2f) << iid;
}

TEST (TransposePitch, OffRemovedOrInAChainSwitchedOffTheBlockIsIgnoredAndNothingSnaps)
{
    struct Row
    {
        const char* what;
        // Applied to a fixture whose block is already set up, so that each row takes the block out
        // of play in its own way.
        std::function<void (TransposeFixture&)> apply;
    };
    const Row rows[] = {
        { "block switched off", [] (TransposeFixture& f) { f.set (trans_id + "IsOn", 0.0f); } },
        { "chain switched off", [] (TransposeFixture& f) { f.set ("osc1_chain_on", 0.0f); } },
        { "block removed", [] (TransposeFixture& f) {
              f.strip->user_action_remove (f.strip->get_value_tree().getChild (0), false);
          } },
    };
    for (const auto& row : rows)
    {
        // A new fixture for each row, since a switched-off chain or a removed block would carry
        // over into the next one.
        TransposeFixture f;
        // These values would all show in the result if the block still took part. The fixed pitch
        // alone would make the played key irrelevant.
        f.set (trans_id + "Trans", 7.4f);
        f.set (trans_id + "Tune", 30.0f);
        f.set (trans_id + "is_fixed", 1.0f);
        // This octave belongs to the oscillator and not to the block, so it must still count.
        f.set ("osc1_oct", -1.0f);
        f.synth._pb_range = 2.0f;
        f.send (juce::MidiMessage::pitchWheel (1, 0x2000 + 0x800)); // a quarter of the range: +0.5
        row.apply (f);
        EXPECT_FALSE (f.voice (0)._osc.is_transposing()) << row.what;
        const float bent = 2.0f * (float) 0x800 / 8192.0f;
        // 64 + 0.5 - 12 = 52.5. The half semitone of the bend survives, which shows that nothing
        // rounds the pitch once the block is out.
        EXPECT_NEAR (f.pitch_of (64), 64.0f + bent - 12.0f, 1e-4f) << row.what;
    }
}

TEST (TransposePitch, AFixedNoteIgnoresBendsWhileTheBlockIsOn)
{
    TransposeFixture f;
    f.set (trans_id + "is_fixed", 1.0f);
    f.set (trans_id + "fixed_pitch", -12.0f);
    f.send (juce::MidiMessage::noteOn (3, 71, (juce::uint8) 100));
    // The wheel goes to its lowest, centre and highest position.
    for (const int bend : { 0, 0x2000, 0x3fff })
    {
        f.send (juce::MidiMessage::pitchWheel (1, bend));
        // Channel 1 bends every voice and channel 3 only the voice of this note, so both routes
        // are tried. The pitch must stay at exactly 60 - 12 = 48 although key 71 is held.
        f.send (juce::MidiMessage::pitchWheel (3, bend));
        EXPECT_EQ (f.voice (0)._osc._pitch, 48.0f) << bend;
    }
}

} // namespace
} // namespace tlvn
