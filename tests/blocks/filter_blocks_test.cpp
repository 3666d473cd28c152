// The voice filter blocks (the lowpass with six circuits and a click-free switch, the multimode
// ladder filter and the comb): control mapping, key tracking and tuning as tables, the order of
// smoothing and switching, the ladder's responses against its equations, the routings, the
// comb's mix and output stage, bad pitches, no allocation on the audio thread, and every block
// in the robustness table.

#include "blocks/analog_filter_block.h"
#include "blocks/comb_filter_block.h"
#include "dsp/equalisers.h"
#include "blocks/mm_filter_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/processor_robustness.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{
namespace filter_blocks_test
{

// Checks three voice filter blocks inside a real chain, by comparing their internal models and
// output with tables, hand-written equations or a second copy of the same filter. The definition
// made here registers two instances of each block, either in a voice chain or in an effect chain,
// and FilterFixture builds the model, strip and chain around it. Tests set a parameter, usually
// start a note so that the smoothers jump to it, then process buffers in place and inspect the
// result. Parameter changes reach the filters during processing, so values are read after a call.
// The closing part covers allocation and registers the blocks for the robustness checks.
std::shared_ptr<BlockChainDef> make_filter_def (const juce::String& chain_id)
{
    auto def = chain_id == "fil" ? std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true)
                                 : std::make_shared<BlockChainDef> ("FX1", chain_id, "Fx 1", true, true);
    def->_current_category = "FILTER";
    def->add<AnalogFilterBlock> (2, {});
    def->add<MmFilterBlock> (2, {});
    def->add<CombFilterBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

/** One chain "fil" (or the effect chain) holding two lowpass and two multimode blocks, at 48 kHz,
    with real parameters. */
struct FilterFixture
{
    explicit FilterFixture (const juce::String& chain_id = "fil")
        : id (chain_id)
        , def (make_filter_def (chain_id))
    {
        // Set before the strip and the chain receive a pointer to the block model.
        block_model.modulations = std::make_shared<test::RecordingModulationRemover>();
        strip = std::make_shared<BlockStripState> (chain_id, model.lock, &model.undo_manager, &block_model);
        model.state->attach_part (strip.get());
        chain = def->create_block_chain (*strip, nullptr, &block_model);
        chain->set_sample_rate (48000.0);
    }

    // The block must exist and be of type T, since the cast result is dereferenced unchecked. The
    // reference stays valid as long as the chain keeps the block, because the pointer fetched here
    // is gone on return.
    template <typename T>
    T& get (const juce::String& iid) const
    {
        return *std::dynamic_pointer_cast<T> (chain->find_pooled_block (iid));
    }

    AnalogFilterBlock& lowpass (int k = 1) const { return get<AnalogFilterBlock> ("AnalogFil_" + juce::String (k)); }
    MmFilterBlock& multi (int k = 1) const { return get<MmFilterBlock> ("MultiFil_" + juce::String (k)); }
    CombFilterBlock& comb (int k = 1) const { return get<CombFilterBlock> ("CombFil_" + juce::String (k)); }

    /** Sets a parameter of an instance ("AnalogFil_1", "Cutoff") to a value in its range. */
    void set (const juce::String& iid, const juce::String& param, float value) const
    {
        // The full id joins chain, instance and parameter, for example "fil_AnalogFil_1_Cutoff". A
        // failed assertion leaves this function only; the calling test goes on.
        auto p = model.registry->get_param (id + "_" + iid + "_" + param);
        ASSERT_NE (p, nullptr) << param;
        p->value->set_value_01_wo_um (p->value->convert_to_01 (value));
    }

    // The order of these members matters. The block model takes pointers from the model, so the
    // model comes first, and the chain, being last, is destroyed before everything it was built
    // from.
    juce::String id;
    std::shared_ptr<BlockChainDef> def;
    test::ModelFixture model;
    test::TestBlockModel block_model { model.registry.get(), &model.undo_manager };
    std::shared_ptr<BlockStripState> strip;
    std::shared_ptr<BlockChain> chain;
};

using test::run_block;

// The phase starts at 0, so the first sample is silent and a fresh filter sees no step. The angle
// is worked out in double to keep long signals accurate.
std::vector<float> sine (float hz, int n, float level = 0.1f, double sr = 48000.0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = level * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sr);
    return x;
}

// ---------------------------------------------------------------------------------------------
// Lowpass

TEST (AnalogFilterBlock, ControlValuesAndKeyTrackingAsTables)
{
    struct Case
    {
        int circuit;
        float resonance;
    };
    // The cutoff passes unchanged for each circuit, while a Reso of 0.5 is scaled to suit it:
    // 0.0875 for the simple one, 0.495 for the acid one.
    for (const auto& [circuit, expected] : { Case { AnalogFilterBlock::simple, 0.7f * 0.125f },
                                             Case { AnalogFilterBlock::ladder, 0.5f },
                                             Case { AnalogFilterBlock::dirty, 0.5f },
                                             Case { AnalogFilterBlock::dirty_b, 0.5f },
                                             Case { AnalogFilterBlock::acid, 0.495f },
                                             Case { AnalogFilterBlock::cream, 0.125f } })
    {
        const auto c = AnalogFilterBlock::control_for (circuit, 1234.0f, 0.5f);
        EXPECT_EQ (c.cutoff, 1234.0f) << circuit;
        EXPECT_FLOAT_EQ (c.resonance, expected) << circuit;
    }

    struct Track
    {
        float pitch, track, expected;
    };
    // The cutoff is multiplied by (pitch / 260) to the power of track. With 520 Hz the ratio is 2,
    // so track 1 doubles 1000 to 2000 and track -1 halves it to 500; at 260 Hz the amount of
    // tracking makes no difference.
    for (const auto& t : { Track { 520.0f, 0.0f, 1000.0f }, Track { 520.0f, 1.0f, 2000.0f }, Track { 520.0f, -1.0f, 500.0f },
                           Track { 130.0f, 1.0f, 500.0f }, Track { 260.0f, 0.7f, 1000.0f },
                           // No note yet, or a broken pitch: no tracking.
                           Track { -1.0f, 1.0f, 1000.0f }, Track { 0.0f, -1.0f, 1000.0f }, Track { NAN, 1.0f, 1000.0f },
                           Track { INFINITY, 1.0f, 1000.0f } })
        EXPECT_FLOAT_EQ (AnalogFilterBlock::tracked_cutoff (t.pitch, t.track, 1000.0f), t.expected)
            << t.pitch << " Hz, track " << t.track;
}

TEST (AnalogFilterBlock, TheChosenCircuitsModelsGetTheTrackedCutoffLimitedTo10Hz)
{
    FilterFixture f;
    auto& lp = f.lowpass();
    f.set ("AnalogFil_1", "Cutoff", 1000.0f);
    f.set ("AnalogFil_1", "Track", 1.0f);
    std::vector<float> l (32), r (32);
    lp._on_note_on (520.0f);
    run_block (lp, l, r);
    // 520 Hz is twice the 260 Hz reference, so full tracking turns 1000 into 2000. Both channels'
    // models must get it.
    EXPECT_FLOAT_EQ (lp.simple_models[0]->cutoff, 2000.0f);
    EXPECT_FLOAT_EQ (lp.simple_models[1]->cutoff, 2000.0f);

    // Low cutoff, inverse tracking and a high note: about 1 Hz, which every circuit takes as 10.
    f.set ("AnalogFil_1", "Cutoff", 20.0f);
    f.set ("AnalogFil_1", "Track", -1.0f);
    for (int type = 0; type < AnalogFilterBlock::num_circuits; ++type)
    {
        f.set ("AnalogFil_1", "Type", (float) type);
        // The note also ends the circuit switch begun by the new type, so the chosen circuit is
        // the one that runs in the next call. The cutoff asked for is 20 × 260 / 5000 = 1.04 Hz.
        lp._on_note_on (5000.0f);
        run_block (lp, l, r);
        // The entries must stand in the order of the Type values, as the type is the index. One
        // circuit is made of two filters; taking the smaller cutoff shows that neither went below
        // 10.
        const float used[] { lp.simple_models[1]->cutoff, lp.ladder_models[1]->cutoff, lp.dirty_models[1]->cutoff,
                             std::min (lp.dirty_b_models[1]->a.cutoff, lp.dirty_b_models[1]->b.cutoff),
                             lp.acid_models[1]->cutoff, lp.cream_models[1]->cutoff };
        EXPECT_EQ (used[type], 10.0f) << type;
    }
}

TEST (AnalogFilterBlock, ValuesAreReadAtTheStartOfACallAndTheCutoffGlidesTwiceAsFast)
{
    FilterFixture f;
    auto& lp = f.lowpass();
    // 10 ms and 20 ms, counted as the framework's smoothers count (times in single precision).
    EXPECT_EQ (lp._param_ramps[AnalogFilterBlock::cutoff_param].steps_to_target, 479);
    EXPECT_EQ (lp._param_ramps[AnalogFilterBlock::reso_param].steps_to_target, 959);
    EXPECT_EQ (lp._param_ramps[AnalogFilterBlock::track_param].steps_to_target, 959);

    std::vector<float> l (32), r (32);
    f.set ("AnalogFil_1", "Cutoff", 500.0f);
    lp._on_note_on (260.0f);
    run_block (lp, l, r);
    EXPECT_FLOAT_EQ (lp.simple_models[0]->cutoff, 500.0f) << "a note starts without a ramp";

    f.set ("AnalogFil_1", "Cutoff", 1000.0f);
    run_block (lp, l, r);
    EXPECT_FLOAT_EQ (lp.simple_models[0]->cutoff, 500.0f) << "the value at the start of the call";
    run_block (lp, l, r);
    // The previous call used 500 but moved the ramp on by 32 of its 479 steps, so this one starts
    // from about 533.4.
    EXPECT_NEAR (lp.simple_models[0]->cutoff, 500.0f + 500.0f * 32.0f / 479.0f, 0.01f);

    // A new note jumps to the present values.
    lp._on_note_on (260.0f);
    run_block (lp, l, r);
    EXPECT_FLOAT_EQ (lp.simple_models[0]->cutoff, 1000.0f);

    // Other rates keep the cutoff's 10 ms.
    f.chain->set_sample_rate (44100.0);
    // In single precision 0.01 is slightly under its decimal value, so 0.01 × 44100 falls just
    // short of 441 and is cut to 440. The 20 ms count drops from 882 to 881 in the same way.
    EXPECT_EQ (lp._param_ramps[AnalogFilterBlock::cutoff_param].steps_to_target, 440);
    EXPECT_EQ (lp._param_ramps[AnalogFilterBlock::reso_param].steps_to_target, 881);
}

TEST (AnalogFilterBlock, ACircuitChangeSettlesUnheardFor5000SamplesThenFadesIn20Ms)
{
    FilterFixture f;
    auto& lp = f.lowpass (1);
    // Gets the same settings, notes and input as the first block, so its output is what the old
    // circuit would give without a switch.
    auto& twin = f.lowpass (2); // stays on SIMPLE
    for (const auto* iid : { "AnalogFil_1", "AnalogFil_2" })
    {
        f.set (iid, "Cutoff", 800.0f);
        f.set (iid, "Reso", 0.5f);
    }
    lp._on_note_on (260.0f);
    twin._on_note_on (260.0f);
    juce::Random random (2);
    std::vector<float> l (32), r (32), tl (32), tr (32);
    const auto call = [&] {
        // One random value goes to both channels of both blocks; any difference in output then
        // comes from the switch.
        for (int i = 0; i < 32; ++i)
            l[(size_t) i] = r[(size_t) i] = tl[(size_t) i] = tr[(size_t) i] = random.nextFloat() - 0.5f;
        run_block (lp, l, r);
        run_block (twin, tl, tr);
    };
    // Lets both blocks build up filter state before the change, so that the equality below is
    // tested on a running filter.
    for (int k = 0; k < 10; ++k)
        call();

    f.set ("AnalogFil_1", "Type", 2.0f);
    int calls = 0;
    // While the counter is at 1 or more at the start of a call the old circuit alone is heard:
    // 5000 samples are 157 calls of 32.
    for (; calls < 157; ++calls)
    {
        call();
        ASSERT_TRUE (lp.switches[0].is_switching());
        ASSERT_EQ (l, tl) << calls;
    }
    // A second change waits for the switch to end.
    f.set ("AnalogFil_1", "Type", 4.0f);
    // Then 960 samples of linear fade: 30 calls.
    for (int k = 0; k < 30; ++k, ++calls)
    {
        // Checked before the call, because the 30th call finishes the fade: 30 × 32 = 960.
        ASSERT_TRUE (lp.switches[0].is_switching()) << k;
        call();
        EXPECT_NE (l, tl);
    }
    // There is one switch per channel and both must end in the same call.
    EXPECT_EQ (lp.switches[0].current_index, 2);
    EXPECT_EQ (lp.switches[1].current_index, 2);
    EXPECT_FALSE (lp.switches[0].is_switching());

    // The next call starts the deferred switch to 4; a note-on ends it at once.
    call();
    EXPECT_EQ (lp.switches[0].new_index, 4);
    EXPECT_TRUE (lp.switches[0].is_switching());
    lp._on_note_on (300.0f);
    // Ending the switch at the note means the new note is heard through the new circuit from its
    // first sample.
    for (const auto& s : lp.switches)
    {
        EXPECT_EQ (s.current_index, 4);
        EXPECT_FALSE (s.is_switching());
    }
}

TEST (AnalogFilterBlock, PassesThreeQuartersOfAUnityGainModelsPassband)
{
    FilterFixture f;
    auto& lp = f.lowpass();
    f.set ("AnalogFil_1", "Cutoff", 20000.0f);
    lp._on_note_on (260.0f);
    auto l = sine (1000.0f, 9600, 0.05f);
    auto r = l;
    // The block overwrites its buffers, so the input is kept for the comparison.
    const auto in = l;
    run_block (lp, l, r);

    // The same circuit alone, fed a quarter of the input: the block gives three times its output.
    Oberheim1Filter model;
    model.set_sample_rate (48000.0);
    auto quarter = in;
    for (auto& v : quarter)
        v *= 0.25f;
    for (size_t start = 0; start < quarter.size(); start += 32)
    {
        // The cutoff is read back from the block's own model, which leaves the circuit's gain as
        // the one thing under test. It is set again for each piece of 32 samples.
        model.set_params (lp.simple_models[0]->cutoff, 0.0f);
        model.process (quarter.data() + start, 32);
    }
    double e_in = 0.0, e_out = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (l[i], 3.0f * quarter[i], 1e-7f) << i;
        // Skips the first half, where the filter is still settling. The second half holds 100
        // whole periods of 48 samples, so the energy ratio is not skewed by a cut period.
        if (i >= 4800)
        {
            e_in += (double) in[i] * in[i];
            e_out += (double) l[i] * l[i];
        }
    }
    // Far below the cutoff the circuit itself passes nearly everything.
    EXPECT_NEAR (std::sqrt (e_out / e_in), 0.75, 0.006);
}

TEST (AnalogFilterBlock, BrokenPitchesAndExtremeSettingsStayFinite)
{
    FilterFixture f;
    auto& lp = f.lowpass();
    juce::Random random (4);
    // Goes through each pitch with both tracking extremes and each circuit on one block, so a bad
    // value left in the state by one case would show up in the next.
    for (const float pitch : { -1.0f, 0.0f, NAN, INFINITY, -INFINITY, 1.0e30f, 1.0e-30f })
    {
        for (const float track : { -1.0f, 1.0f })
        {
            for (int type = 0; type < AnalogFilterBlock::num_circuits; ++type)
            {
                f.set ("AnalogFil_1", "Type", (float) type);
                f.set ("AnalogFil_1", "Track", track);
                f.set ("AnalogFil_1", "Reso", 1.0f);
                // Picks one end of the cutoff range or the other, where tracking pushes hardest
                // against the limits.
                f.set ("AnalogFil_1", "Cutoff", random.nextBool() ? 20.0f : 20000.0f);
                lp._on_note_on (pitch);
                std::vector<float> l (320), r (320);
                for (size_t i = 0; i < l.size(); ++i)
                    l[i] = r[i] = random.nextFloat() - 0.5f;
                // The pitch comes in twice, at the note and as a running update, since both paths
                // feed the tracking.
                lp._update_pitch (pitch);
                run_block (lp, l, r);
                for (size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << pitch << " type " << type;
                // Finite output is not enough, as a model may hold a bad state before it is heard.
                // One model of each channel is looked at.
                ASSERT_TRUE (lp.simple_models[0]->model_is_sane() && lp.cream_models[1]->model_is_sane());
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Multimode

TEST (MmFilterBlock, CutoffsAndModesAsTables)
{
    struct Case
    {
        float pitch, track, cutoff, offset, first, second;
    };
    const double sr = 48000.0;
    // The second cutoff is the tracked first one times 2^(offset / 12), and each is limited to 25
    // .. 20500 on its own. With 520 Hz and 20000 the tracked value is 40000: the first is cut to
    // 20500, but an offset of -12 halves the unlimited 40000 to 20000. At 48 kHz the upper pitch
    // limit is 23952 Hz, so 23900 still tracks and 24000 does not.
    for (const auto& c : {
             Case { 260.0f, 0.0f, 1000.0f, 12.0f, 1000.0f, 2000.0f },
             Case { 520.0f, 1.0f, 1000.0f, 0.0f, 2000.0f, 2000.0f },
             Case { 260.0f, 0.0f, 20500.0f, 24.0f, 20500.0f, 20500.0f }, // limited after the offset
             Case { 260.0f, 0.0f, 25.0f, -24.0f, 25.0f, 25.0f },
             Case { 520.0f, 1.0f, 20000.0f, -12.0f, 20500.0f, 20000.0f },
             // Pitches outside 20 Hz .. 0.499 × rate count as 260 Hz.
             Case { 19.0f, 1.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f },
             Case { 24000.0f, 1.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f },
             Case { -1.0f, 1.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f },
             Case { NAN, 1.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f },
             Case { INFINITY, 1.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f },
             Case { 23900.0f, 1.0f, 1000.0f, 0.0f, 20500.0f, 20500.0f },
         })
    {
        const auto got = MmFilterBlock::cutoffs_for (c.pitch, sr, c.track, c.cutoff, c.offset);
        EXPECT_FLOAT_EQ (got.first, c.first) << c.pitch << " " << c.cutoff << " " << c.offset;
        EXPECT_FLOAT_EQ (got.second, c.second) << c.pitch << " " << c.cutoff << " " << c.offset;
    }

    // The parameter's order differs from the ladder's mode numbers: parameter value 1 is mode 3,
    // and value 2 is mode 1.
    const int numbers[] { 0, 3, 1, 4, 2, 5, 6, 7 };
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ (MmFilterBlock::mode_number_for (mode), numbers[mode]);
}

TEST (MmFilterBlock, AFreshBlockGivesOnePointTwoTimesTheSecondStageWithUnityDrives)
{
    FilterFixture f;
    auto& mm = f.multi();
    for (const auto& ladder : mm.ladders)
    {
        EXPECT_EQ (ladder.input_drive, 1.0f);
        EXPECT_EQ (ladder.input_gain, 1.0f);
        EXPECT_EQ (ladder.pole.steps_to_target, 479);
    }
    // Different frequencies left and right, so mixed-up channels would show. Ladder 0 serves the
    // left channel and ladder 1 the right.
    auto l = sine (300.0f, 32);
    auto r = sine (500.0f, 32);
    run_block (mm, l, r);
    // The default mode takes the second stage alone, times the output gain of 1.2, so the last
    // sample can be compared exactly.
    EXPECT_EQ (l.back(), 1.2f * mm.ladders[0].s2);
    EXPECT_EQ (r.back(), 1.2f * mm.ladders[1].s2);

    // Reso at its top gives the feedback amount 0.964.
    f.set ("MultiFil_1", "Reso", 0.96f);
    mm._on_note_on (260.0f);
    EXPECT_FLOAT_EQ (mm.ladders[0].feedback.current, 0.964f);
}

/** The ladder's equations as written, for one sample. */
struct LadderReference
{
    // Holds the stage outputs of the previous sample, so one object must follow one signal from
    // its start without gaps.
    float s[5] {}; // s0, s1, s2, s3, y4
    float process (float x, float b, float k, float c, const float w[5])
    {
        const auto C = [] (float v) { return MoogFilter::clip (v); };
        // With a at 0.05 the clean share comes to about 1.0000001 and the saturated share to about
        // -0.00000007, so the clip does nearly all the shaping.
        const float a = 0.05f, clean = 1.0500001f - a, saturated = a - 0.05000007f;
        const float l = C (MoogFilter::saturate (x) * saturated + clean * x);
        const float u = C (MoogFilter::saturate (s[4]) * saturated + clean * s[4]);
        float in[5];
        // The feedback u comes from the previous sample's y4. The term c adds input back to make
        // up for the level that feedback takes away: at a steady input and k = 0.964 the ladder
        // passes 1 / 4.856 = 0.21 with c = 0, but 2.928 / 4.856 = 0.60 with c = 0.5.
        in[0] = l - 4.0f * k * (u - c * l);
        // A + B + b is 1, so each stage passes a steady signal at unity gain.
        const float A = (1.0f - b) / 1.3f, B = 0.3f * (1.0f - b) / 1.3f;
        // Each stage needs the new output of the stage before it together with the old values in
        // s. The state is therefore written in the second loop, after the five new values are
        // known.
        for (int i = 1; i < 5; ++i)
            in[i] = A * in[i - 1] + B * s[i - 1] + b * s[i];
        float out = 0.0f;
        for (int i = 0; i < 5; ++i)
        {
            s[i] = in[i];
            out += w[i] * s[i];
        }
        return out;
    }
};

TEST (MmFilterBlock, EveryResponseFollowsTheLadderEquations)
{
    // One row per value of the Mode parameter, weighting the ladder input and its four stages. At
    // a steady input the stages are equal, so rows that sum to 0 (2 to 5) block it and rows that
    // sum to 1 (0, 1, 6 and 7) let it through.
    const float weights[8][5] { { 0, 0, 1, 0, 0 }, { 0, 0, 0, 0, 1 },   { 1, -2, 1, 0, 0 },  { 1, -4, 6, -4, 1 },
                                { 0, 0, -1, 1, 0 }, { 0, 0, 1, -2, 1 }, { 1, -2, 2, 0, 0 }, { 1, -4, 8, -8, 4 } };
    const float compensation[8] { 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f };
    for (int mode = 0; mode < 8; ++mode)
    {
        FilterFixture f;
        auto& mm = f.multi();
        f.set ("MultiFil_1", "Mode", (float) mode);
        f.set ("MultiFil_1", "Cutoff", 1500.0f);
        f.set ("MultiFil_1", "Reso", 0.6f);
        // The note jumps the smoothed values to their targets; the reference works with constant b
        // and k and could not follow a ramp.
        mm._on_note_on (260.0f);

        float w[5];
        for (int i = 0; i < 5; ++i)
            w[i] = 1.2f * weights[mode][i];
        LadderReference reference;
        // The pole of a one-pole lowpass at the cutoff: for 1500 Hz at 48 kHz it is exp(-0.196),
        // about 0.82.
        const float b = std::exp (-juce::MathConstants<float>::twoPi * mm.ladders[0].cutoff / 48000.0f);
        const float k = 0.9f * mm.ladders[0].resonance + 0.1f;
        auto l = sine (700.0f, 960, 0.8f);
        auto r = l;
        const auto in = l;
        run_block (mm, l, r);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (l[i], reference.process (in[i], b, k, compensation[mode], w), 2e-5f) << "mode " << mode << ", sample " << i;
    }
}

TEST (MmFilterBlock, ParallelIsHalfTheSumAndSerialTheCascade)
{
    for (const int routing : { MmFilterBlock::parallel, MmFilterBlock::serial })
    {
        FilterFixture f;
        auto& mm = f.multi();
        f.set ("MultiFil_1", "Routing", (float) routing);
        f.set ("MultiFil_1", "Cutoff", 800.0f);
        f.set ("MultiFil_1", "Offset", 7.0f);
        f.set ("MultiFil_1", "Reso", 0.4f);
        f.set ("MultiFil_1", "Mode", 3.0f);
        mm._on_note_on (260.0f);
        std::vector<float> silence (1);
        auto silence_r = silence;
        run_block (mm, silence, silence_r); // the Mode takes effect at a call
        // Copies of the block's own ladders, taken after mode, cutoffs and feedback have settled.
        // They start from the same state as the block, which is why the comparison below can be
        // exact. Ladders 0 and 2 are the first and second filter of the left channel.
        MoogFilter first = mm.ladders[0];
        MoogFilter second = mm.ladders[2];
        auto l = sine (440.0f, 640, 0.5f);
        auto r = l;
        const auto in = l;
        run_block (mm, l, r);
        for (size_t i = 0; i < in.size(); ++i)
        {
            // The function goes by the parameter value 3 set above; the mode number for that value
            // is 4.
            const float a = first.process_sample_3 (in[i]);
            // Either branch runs the second ladder exactly once per sample, so its state stays in
            // step with the block. Only its input differs: the first ladder's output in serial,
            // the dry input in parallel.
            const float expected =
                routing == MmFilterBlock::serial ? second.process_sample_3 (a) : 0.5f * (a + second.process_sample_3 (in[i]));
            ASSERT_EQ (l[i], expected) << routing << ", sample " << i;
            ASSERT_EQ (r[i], expected);
        }
        // Seven semitones above 800 Hz is about 1198.7 Hz.
        EXPECT_FLOAT_EQ (mm.ladders[2].cutoff, 800.0f * std::exp2 (7.0f / 12.0f));
    }
}

TEST (MmFilterBlock, AModeChangeClearsAllFourLadders)
{
    FilterFixture f;
    auto& mm = f.multi();
    f.set ("MultiFil_1", "Routing", 2.0f);
    mm._on_note_on (260.0f);
    auto l = sine (300.0f, 320, 0.5f);
    auto r = l;
    run_block (mm, l, r);
    std::vector<float> zeros (32);
    auto zl = zeros, zr = zeros;
    run_block (mm, zl, zr);
    // Makes sure the last ladder still rings after a silent call. Without this the zeros found
    // after the mode change would prove nothing.
    EXPECT_NE (mm.ladders[3].y4, 0.0f);

    f.set ("MultiFil_1", "Mode", 1.0f);
    zl = zeros, zr = zeros;
    run_block (mm, zl, zr);
    // The input is silent, so ladders cleared at the start of the call stay at exactly zero to its
    // end.
    for (const auto& ladder : mm.ladders)
        EXPECT_EQ (ladder.s0 + ladder.s1 + ladder.s2 + ladder.s3 + ladder.y4, 0.0f);
    EXPECT_EQ (mm.ladders[2].mode, 3);
}

TEST (MmFilterBlock, TheEffectChainTracksNothingAndBrokenPitchesStayFinite)
{
    {
        FilterFixture fx ("fx1");
        // 260 Hz is the reference pitch, so the tracking ratio is 1 whatever Track is set to.
        EXPECT_EQ (fx.multi().pitch, 260.0f);
    }

    FilterFixture f;
    auto& mm = f.multi();
    f.set ("MultiFil_1", "Track", 1.0f);
    f.set ("MultiFil_1", "Routing", 1.0f);
    for (const float pitch : { -1.0f, 0.0f, NAN, INFINITY, 1.0e30f })
    {
        mm._on_note_on (pitch);
        mm._update_pitch (pitch);
        auto l = sine (300.0f, 320, 0.5f);
        auto r = l;
        run_block (mm, l, r);
        for (float v : l)
            ASSERT_TRUE (std::isfinite (v)) << pitch;
        // A bad pitch counts as 260 Hz, so full tracking leaves the untouched default cutoff as it
        // was, at the 20500 Hz limit.
        EXPECT_FLOAT_EQ (mm.ladders[0].cutoff, 20500.0f) << pitch;
    }
}

// ---------------------------------------------------------------------------------------------
// Comb

TEST (CombFilterBlock, TuningDampingAndTheOutputStageAsTables)
{
    struct Tune
    {
        float note, pitch, expected;
    };
    // The note is shifted by the Pitch semitones and then limited to 25 .. 10000 Hz: 440 Hz down
    // 24 gives 110, while 3000 Hz up 24 would be 12000 and is cut to 10000.
    for (const auto& t : { Tune { 440.0f, 0.0f, 440.0f }, Tune { 440.0f, 12.0f, 880.0f }, Tune { 440.0f, -24.0f, 110.0f },
                           Tune { 10.0f, 0.0f, 25.0f }, Tune { 20000.0f, 0.0f, 10000.0f }, Tune { 3000.0f, 24.0f, 10000.0f },
                           Tune { -1.0f, 0.0f, 25.0f } })
        EXPECT_NEAR (CombFilterBlock::tuned_hz (t.note, t.pitch), t.expected, 1e-3f) << t.note << " " << t.pitch;

    // The control runs backwards: its low end gives the highest lowpass frequency. That is held to
    // 0.49 of the rate, 21609 Hz at 44.1 kHz; at 96 kHz the limit is 47040 and the full 22000 gets
    // through.
    EXPECT_NEAR (CombFilterBlock::damping_hz (20.0f, 44100.0), 21609.0, 0.01);
    EXPECT_EQ (CombFilterBlock::damping_hz (22000.0f, 44100.0), 20.0);
    EXPECT_EQ (CombFilterBlock::damping_hz (20.0f, 96000.0), 22000.0);

    // Strictly inside ±1.4, unchanged within ±1 after the gain of 4, no jump at ±1.
    // (±2 is beyond what the physical loop gives out.)
    float previous = CombFilterBlock::physis_out (-2.0f);
    for (float x = -2.0f; x <= 2.0f; x += 0.0005f)
    {
        const float y = CombFilterBlock::physis_out (x);
        ASSERT_LT (std::abs (y), 1.4f) << x;
        // A step of 0.0005 at the gain of 4 moves the output by 0.002, so a change just above that
        // already counts as a jump.
        ASSERT_LT (std::abs (y - previous), 0.0021f) << x;
        if (std::abs (x) <= 0.25f)
            ASSERT_EQ (y, 4.0f * x);
        previous = y;
    }
}

/** Runs the comb block of a fresh note over an impulse-rich signal and returns the left output. */
std::vector<float> comb_output (FilterFixture& f, float amt, int n = 4800)
{
    auto& comb = f.comb();
    f.set ("CombFil_1", "Amt", amt);
    comb._reset_audio(); // as a chain does when the block comes in: the amount is taken at once
    comb._update_pitch (220.0f);
    comb._on_note_on (220.0f);
    std::vector<float> l ((size_t) n), r ((size_t) n);
    // The fixed seed gives each run the same impulses, one every 100 samples, so runs with
    // different amounts can be compared sample by sample.
    juce::Random random (9);
    for (size_t i = 0; i < l.size(); i += 100)
        l[i] = r[i] = random.nextFloat() - 0.5f;
    run_block (comb, l, r);
    return l;
}

TEST (CombFilterBlock, AmountOneIsTheCombAloneAndZeroTheDryInput)
{
    FilterFixture f;
    f.set ("CombFil_1", "FB", 0.7f);
    // The three runs share one block. They are comparable because each begins with a reset and a
    // new note, which must leave no echo of the run before.
    const auto wet = comb_output (f, 1.0f);
    const auto half = comb_output (f, 0.5f);
    const auto dry = comb_output (f, 0.0f);
    double wet_energy = 0.0;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        // In a linear mix the half setting is the mean of dry and wet, so twice half minus dry
        // gives the wet signal back.
        ASSERT_NEAR (2.0f * half[i] - dry[i], wet[i], 1e-5f) << i;
        wet_energy += (double) wet[i] * wet[i];
    }
    EXPECT_GT (wet_energy, 1.0);
    juce::Random random (9);
    // Replays the generator, drawing a number only where an impulse was written. Drawing one for
    // each sample would put the two sequences out of step.
    for (size_t i = 0; i < dry.size(); ++i)
        ASSERT_EQ (dry[i], i % 100 == 0 ? random.nextFloat() - 0.5f : 0.0f) << i;
}

TEST (CombFilterBlock, NotesTuneTheCombsWithinTheirRangeAndFeedbackZeroIsNeutral)
{
    FilterFixture f;
    auto& comb = f.comb();
    std::vector<float> l (32), r (32);
    for (const auto& [note, expected] : { std::pair { 440.0f, 440.0f }, std::pair { 10.0f, 25.0f }, std::pair { 15000.0f, 10000.0f } })
    {
        // The pitch is given before the note, so that the note start finds it and can jump there.
        comb._update_pitch (note);
        comb._on_note_on (note);
        run_block (comb, l, r);
        EXPECT_FLOAT_EQ (comb.combs[0].frequency, expected);
        EXPECT_FLOAT_EQ (comb.combs[1].frequency, expected);
        // The delay already stands at its tuned length after one call, so there was no glide from
        // the previous note.
        EXPECT_EQ (comb.combs[0].current_delay, comb.combs[0].tuned_delay (expected)) << "a note jumps";
    }
    // The damping lowpass at its default, limited to 0.49 of the rate at 44.1 kHz.
    f.chain->set_sample_rate (44100.0);
    // One call is needed after the rate change before the damping filter's coefficients can be
    // read.
    run_block (comb, l, r);
    Biquad expected;
    EqCoefficients::butterworth_lowpass (expected, 0.49f * 44100.0, 44100.0);
    EXPECT_EQ (comb.combs[0].filter2.b0, expected.b0);
    EXPECT_EQ (comb.combs[0].filter2.a1, expected.a1);

    // Feedback 0: the echo of an impulse, and nothing that comes round again.
    f.set ("CombFil_1", "Amt", 1.0f);
    // Measures what still sounds long after an impulse. At 44.1 kHz a 441 Hz comb has a period of
    // 100 samples, so counting from sample 1000 leaves out about the first ten trips round the
    // loop.
    const auto late_energy = [&] (float fb) {
        f.set ("CombFil_1", "FB", fb);
        comb._update_pitch (441.0f);
        comb._on_note_on (441.0f);
        std::vector<float> x (4410), y (4410);
        x[0] = y[0] = 1.0f;
        run_block (comb, x, y);
        double late = 0.0;
        for (size_t i = 1000; i < x.size(); ++i)
            late += (double) x[i] * x[i];
        return late;
    };
    const double neutral = late_energy (0.0f);
    // Read before the second measurement changes the feedback to 0.5.
    EXPECT_EQ (comb.combs[0].fb, 0.0f);
    EXPECT_LT (neutral, 1e-4 * late_energy (0.5f));
}

TEST (CombFilterBlock, PhysisOutputStaysInsidePlusMinus1Point4)
{
    FilterFixture f;
    auto& comb = f.comb();
    f.set ("CombFil_1", "Mode", 1.0f);
    f.set ("CombFil_1", "Amt", 1.0f);
    f.set ("CombFil_1", "FB", 0.9f);
    comb._update_pitch (110.0f);
    comb._on_note_on (110.0f);
    std::vector<float> l (9600), r (9600);
    juce::Random random (3);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 4.0f * (random.nextFloat() - 0.5f);
    run_block (comb, l, r);
    float peak = 0.0f;
    for (float v : l)
        peak = std::max (peak, std::abs (v));
    // The upper bound is the output stage's ceiling. The lower one shows that the signal went past
    // ±1, where the stage starts to bend, so the limit was really at work.
    EXPECT_LT (peak, 1.4f);
    EXPECT_GT (peak, 1.0f);
    EXPECT_TRUE (comb.combs[0].physical);
    EXPECT_FLOAT_EQ (comb.combs[0].loop_gain, 0.99f);
}

TEST (CombFilterBlock, TheEffectChainTunesTo100HzAndARateChangeKeepsTheNote)
{
    {
        FilterFixture fx ("fx1");
        auto& comb = fx.comb();
        EXPECT_TRUE (comb.in_effect_chain);
        fx.set ("CombFil_1", "Pitch", 12.0f);
        std::vector<float> l (32), r (32);
        run_block (comb, l, r);
        // With no note to follow, the comb is tuned from 100 Hz, and 12 semitones up doubles it.
        EXPECT_NEAR (comb.combs[0].frequency, 200.0f, 1e-3f);
    }

    FilterFixture f;
    auto& comb = f.comb();
    f.set ("CombFil_1", "Amt", 0.3f);
    comb._update_pitch (330.0f);
    comb._on_note_on (330.0f);
    std::vector<float> l (320, 0.5f), r (320, 0.5f);
    run_block (comb, l, r);
    // No call runs between this change and the new rate, so the amount is still at 0.3 when the
    // rate change arrives.
    f.set ("CombFil_1", "Amt", 0.8f);
    f.chain->set_sample_rate (96000.0);
    // -1 stands for a comb that is not tuned yet. The next call has to tune it again from the note
    // the block remembers, without another note-on.
    EXPECT_EQ (comb.combs[0].frequency, -1.0f) << "cleared";
    std::vector<float> z (32), zr (32);
    run_block (comb, z, zr);
    EXPECT_FLOAT_EQ (comb.combs[0].frequency, 330.0f);
    EXPECT_EQ (comb.combs[0].current_delay, comb.combs[0].tuned_delay (330.0));
    EXPECT_EQ (comb.wet.current, 0.8f) << "the amount snaps";
    // 20 ms at 96 kHz is 1920 samples, again one less when counted in single precision.
    EXPECT_EQ (comb.wet.steps_to_target, 1919);
}

// ---------------------------------------------------------------------------------------------
// All

TEST (FilterBlocks, AudioThreadCallsAllocateNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    FilterFixture f;
    auto& lp = f.lowpass();
    auto& mm = f.multi();
    auto& comb = f.comb();
    f.set ("MultiFil_1", "Routing", 1.0f);
    f.set ("CombFil_1", "Amt", 0.7f);
    std::vector<float> l (32, 0.1f), r (32, 0.1f);
    int64_t allocations = 0, frees = 0;
    for (int k = 0; k < 40; ++k)
    {
        if (k == 15)
        {
            // Message-thread changes: a switch then runs two circuits, the ladders change mode.
            f.set ("AnalogFil_1", "Type", 3.0f);
            f.set ("MultiFil_1", "Mode", 5.0f);
            f.set ("CombFil_1", "Mode", 1.0f);
        }
        // Created after the parameter changes above, so what those allocate on the message thread
        // is not counted.
        test::AllocationCounter counter;
        // Notes fall at k = 0, 10, 20 and 30. The one at 20 ends the circuit switch begun at 15,
        // so two circuits run in the calls from 15 to 19.
        if (k % 10 == 0)
        {
            lp._on_note_on (220.0f + (float) k);
            mm._on_note_on (220.0f + (float) k);
            comb._on_note_on (220.0f + (float) k);
        }
        lp._update_pitch (300.0f);
        mm._update_pitch (300.0f);
        comb._update_pitch (300.0f + (float) k);
        run_block (lp, l, r);
        run_block (mm, l, r);
        run_block (comb, l, r);
        // The reset comes after processing and inside the counted span; the rounds that follow run
        // on the cleared blocks.
        if (k == 30)
        {
            lp._reset_audio();
            mm._reset_audio();
            comb._reset_audio();
        }
        allocations += counter.allocations();
        frees += counter.frees();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

/** A block of a fresh fixture as a stereo processor: parameters drawn within their ranges,
    a note started at preparation. */
template <typename Block>
test::ProcessorUnderTest filter_block (const juce::String& iid, juce::StringArray params, juce::StringArray choices)
{
    // The three functions below share ownership of the fixture. That keeps the chain alive, and
    // with it the block behind the raw pointer, after this function returns.
    auto f = std::make_shared<FilterFixture>();
    auto* block = &f->template get<Block> (iid);
    return { [f, block] (double sr) {
                f->chain->set_sample_rate (sr);
                // Comes after the rate is set, so the note starts with smoothers and filters
                // already prepared for that rate.
                block->_on_note_on (220.0f);
            },
             [f, iid, params, choices] (juce::Random& random) {
                 // The drawn number is the normalised value, so it spreads over the parameter's
                 // whole range without needing its limits.
                 for (const auto& p : params)
                     f->model.registry->get_param (f->id + "_" + iid + "_" + p)->value->set_value_01_wo_um (random.nextFloat());
                 for (const auto& p : choices)
                     f->model.registry->get_param (f->id + "_" + iid + "_" + p)->value->set_value_01_wo_um (random.nextFloat());
             },
             [f, block] (float* left, float* right, int n) {
                 // Wraps the caller's two channels, which the block then processes in place.
                 StereoBuffer io (left, right, n);
                 block->_process (io, n);
             } };
}

const test::RobustnessRows rows {
    { "AnalogFilterBlock",
      [] { return filter_block<AnalogFilterBlock> ("AnalogFil_1", { "Cutoff", "Reso", "Track" }, { "Type" }); }, 4.0f, 10.0f },
    { "MmFilterBlock",
      [] { return filter_block<MmFilterBlock> ("MultiFil_1", { "Cutoff", "Reso", "Track", "Offset" }, { "Mode", "Routing" }); },
      40.0f, 100.0f },
    // Harm jumping across its range re-tunes the loop's allpass at once; near full feedback
    // the loop briefly rings that up.
    { "CombFilterBlock",
      [] { return filter_block<CombFilterBlock> ("CombFil_1", { "Amt", "Pitch", "FB", "Harm", "Damp" }, { "Mode" }); }, 40.0f,
      4.0e5f },
};

} // namespace
} // namespace tlvn
