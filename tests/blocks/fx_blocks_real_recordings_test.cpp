// The granular, micro-looper, ensemble chorus and shimmer blocks on real instrument notes (rendered from a
// General MIDI sound font at build time), each registered into a chain definition of the test's
// own: finite output at a sane level, the effect audible where it should be, and wet 0 passing the
// notes untouched. The figures are printed, one line per case.

#include "blocks/ens60_chorus_block.h"
#include "blocks/fx_grains_block.h"
#include "blocks/fx_loophole_block.h"
#include "blocks/fx_shimmer_block.h"
#include "support/block_robustness.h"
#include "support/real_notes.h"
#include "support/shimmer_fixture.h"
#include "support/signal_measures.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <vector>

namespace tlvn
{
namespace fx_blocks_real_recordings_test
{

#ifdef TLVN_PITCH_NOTES_DIR

/** A mono phrase: the first note of every instrument family, one after the other. */
const std::vector<float>& phrase()
{
    static const std::vector<float> notes = []
    {
        std::vector<float> p;
        for (const auto& note : test::first_note_of_each_family())
            for (const float v : note.samples())
                p.push_back (v);
        return p;
    }();
    return notes;
}

using test::change_db;
using test::db;
using test::peak;
using test::rms;

/** Normalised correlation of two channels at lag 0. */
double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t t = 0; t < a.size(); ++t)
    {
        ab += (double)a[t] * b[t];
        aa += (double)a[t] * a[t];
        bb += (double)b[t] * b[t];
    }
    return ab / std::sqrt (std::max (aa * bb, 1e-30));
}

struct Output
{
    std::vector<float> left, right;

    double level_db() const { return db ((rms (left) + rms (right)) / (2.0 * rms (phrase()))); }
    float peak_of() const { return std::max (peak (left), peak (right)); }
    double change() const { return 0.5 * (change_db (left, phrase()) + change_db (right, phrase())); }
};

/** The phrase on both channels through the block, in pieces of 32 as a chain hands them over. */
Output play (VoiceBlock& b)
{
    Output out { phrase(), phrase() };
    test::run_block_in_pieces (b, out.left.data(), out.right.data(), (int)out.left.size());
    return out;
}

/** Finite, the level within lo..hi dB of the notes, the peak bounded; one printed line. */
void expect_sane (const juce::String& name, const Output& out, double lo, double hi, const juce::String& figure = {},
                  float max_peak = 4.0f)
{
    ASSERT_TRUE (test::all_finite (out.left) && test::all_finite (out.right)) << name;
    std::cout << name.paddedRight (' ', 34) << " level " << juce::String (out.level_db(), 1).paddedLeft (' ', 6)
              << " dB  peak " << juce::String (out.peak_of(), 2).paddedLeft (' ', 5) << "  change "
              << juce::String (out.change(), 1).paddedLeft (' ', 6) << " dB  " << figure << std::endl;
    EXPECT_GE (out.level_db(), lo) << name;
    EXPECT_LE (out.level_db(), hi) << name;
    EXPECT_LE (out.peak_of(), max_peak) << name;
}

void expect_passed (const juce::String& name, const Output& out)
{
    expect_sane (name, out, -0.01, 0.01);
    EXPECT_EQ (out.left, phrase()) << name;
    EXPECT_EQ (out.right, phrase()) << name;
}

struct OnRealNotes : ::testing::Test
{
    void SetUp() override { ASSERT_GT (phrase().size(), 44100u * 8u) << "no notes in " << TLVN_PITCH_NOTES_DIR; }
};

// The granular block -----------------------------------------------------------------------------

std::shared_ptr<BlockChainDef> make_grains_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "DELAYS";
    def->add<FxGrainsBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

struct GrainsOnRealNotes : OnRealNotes
{
    test::StripFixture f { make_grains_def() };
    FxGrainsBlock& a = f.block<FxGrainsBlock> ("GrainFx_1");

    void TearDown() override
    {
        a._after_remove();
        test::run_message_loop_for (5);
    }

    /** The grains' random draws from a fixed seed, so the figures repeat run to run. */
    void engine_draws()
    {
        a._effect.get()->impl->injected_draws = [random = std::make_shared<juce::Random> (7)]
        { return random->nextFloat(); };
    }
};

TEST_F (GrainsOnRealNotes, GrainsSoundAtASaneLevelAndWetZeroPasses)
{
    struct Row
    {
        float calm, glitter01, wet;
        double lo, hi, first_second_min_db; // the last relative to the notes in the same window
    };
    for (const auto& row : { Row { 0.0f, 0.5f, 1.0f, -30.0, 6.0, -12.0 }, Row { 0.5f, 0.5f, 1.0f, -30.0, 6.0, -20.0 },
                             Row { 1.0f, 0.5f, 1.0f, -40.0, 6.0, -200.0 }, Row { 0.0f, 1.0f, 1.0f, -30.0, 6.0, -12.0 },
                             Row { 0.5f, 0.5f, 0.5f, -12.0, 6.0, -200.0 } })
    {
        f.set_01 ("fx1_GrainFx_1_Calm", row.calm);
        f.set_01 ("fx1_GrainFx_1_Glitter", row.glitter01);
        f.set_01 ("fx1_GrainFx_1_Wet", row.wet);
        a._before_insert();
        engine_draws();
        const auto out = play (a);
        const auto name = "grains calm " + juce::String (row.calm, 1) + " glitter01 " + juce::String (row.glitter01, 2)
                          + " wet " + juce::String (row.wet, 1);
        // The first second after the opening 0.1 s: grains of a short Calm sound at once.
        const double first = db (rms (out.left, 4800, 48000) / rms (phrase(), 4800, 48000));
        expect_sane (name, out, row.lo, row.hi, "first second " + juce::String (first, 1) + " dB");
        EXPECT_GE (first, row.first_second_min_db) << name;
        if (row.wet == 1.0f)
            EXPECT_GT (out.change(), -10.0) << name << ": the grains, not the notes";
        a._after_remove();
    }

    f.set_01 ("fx1_GrainFx_1_Wet", 0.0f);
    a._before_insert();
    expect_passed ("grains wet 0", play (a));
}

// The micro-looper block -------------------------------------------------------------------------

std::shared_ptr<BlockChainDef> make_loop_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "DELAYS";
    def->add<FxLoophole> (2, "z02_00");
    def->add_all_param_defs();
    return def;
}

struct LoopholeOnRealNotes : OnRealNotes
{
    test::StripFixture f { make_loop_def() };
    FxLoophole& a = f.block<FxLoophole> ("Loophole_1");

    void TearDown() override
    {
        a._after_remove();
        test::run_message_loop_for (5);
    }
};

TEST_F (LoopholeOnRealNotes, LoopsDifferFromTheNotesStayBoundedAndWetZeroPasses)
{
    struct Row
    {
        float dense, reverse, wet;
    };
    for (const auto& row : { Row { 0.0f, 0.0f, 1.0f }, Row { 0.5f, 0.0f, 1.0f }, Row { 1.0f, 0.0f, 1.0f },
                             Row { 0.5f, 1.0f, 1.0f }, Row { 0.5f, 0.0f, 0.5f } })
    {
        f.set_01 ("z02_00_fx1_Loophole_1_Dense", row.dense);
        f.set_01 ("z02_00_fx1_Loophole_1_Reverse", row.reverse);
        f.set_01 ("z02_00_fx1_Loophole_1_Wet", row.wet);
        a._before_insert();
        const auto out = play (a);
        const auto name = "loophole dense " + juce::String (row.dense, 1) + " reverse " + juce::String ((int)row.reverse)
                          + " wet " + juce::String (row.wet, 1);
        // Six loopers overlap at the densest settings: the peak runs well above the notes' 0.98.
        expect_sane (name, out, -30.0, 9.0, {}, 6.0f);
        EXPECT_GT (out.change(), -20.0) << name << ": the loops are heard";
        a._after_remove();
    }

    f.set_01 ("z02_00_fx1_Loophole_1_Wet", 0.0f);
    a._before_insert();
    expect_passed ("loophole wet 0", play (a));
}

// The ensemble chorus block ----------------------------------------------------------------------

std::shared_ptr<BlockChainDef> make_ens_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "MOD FX";
    def->add<Ens60ChorusBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

struct Ens60OnRealNotes : OnRealNotes
{
    test::StripFixture f { make_ens_def() };
    Ens60ChorusBlock& a = f.block<Ens60ChorusBlock> ("E60Chorus_1");
};

TEST_F (Ens60OnRealNotes, ChorusDecorrelatesAMonoInputAndWetZeroPasses)
{
    struct Row
    {
        int mode;
        float wet;
        double max_correlation;
    };
    // Wet 0 on the fresh block, as the block's own tests set it up.
    f.set_01 ("fx1_E60Chorus_1_Wet", 0.0f);
    expect_passed ("e60 wet 0", play (a));

    for (const auto& row : { Row { 0, 0.44f, 0.8 }, Row { 1, 0.44f, 0.8 }, Row { 2, 0.44f, 0.99 },
                             Row { 0, 1.0f, 0.3 }, Row { 1, 1.0f, 0.3 }, Row { 2, 1.0f, 0.99 } })
    {
        f.set_01 ("fx1_E60Chorus_1_Mode", (float)row.mode / 2.0f);
        f.set_01 ("fx1_E60Chorus_1_Wet", row.wet);
        a._reset_audio();
        const auto out = play (a);
        const double c = correlation (out.left, out.right);
        const auto name = "e60 mode " + juce::String (row.mode) + " wet " + juce::String (row.wet, 2);
        expect_sane (name, out, -6.0, 3.0, "L/R correlation " + juce::String (c, 4));
        EXPECT_LE (c, row.max_correlation) << name;
        EXPECT_GT (out.change(), -30.0) << name << ": the chorus is heard";
    }

    // Turned down to 0 from full: once the mix has glided there, the notes pass untouched.
    f.set_01 ("fx1_E60Chorus_1_Wet", 0.0f);
    const auto out = play (a);
    size_t last_changed = 0;
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] != phrase()[i] || out.right[i] != phrase()[i])
            last_changed = i;
    std::cout << "e60 wet 1 -> 0: last sample changed at " << juce::String ((double)last_changed / 48.0, 1) << " ms" << std::endl;
    EXPECT_LT (last_changed, 4800u) << "the mix glides to 0 within 0.1 s";
}

// The shimmer block ------------------------------------------------------------------------------

struct ShimmerOnRealNotes : OnRealNotes
{
    test::StripFixture f { test::make_shimmer_def() };
    FxShimmerBlock& a = f.block<FxShimmerBlock> ("ShimmerFx_1");

    void TearDown() override
    {
        a._after_remove();
        test::run_message_loop_for (5);
    }

    /** Zero crossings per second of the left channel over [from, to): the tail's brightness. */
    static double crossings_per_s (const std::vector<float>& x, size_t from, size_t to)
    {
        int n = 0;
        for (size_t i = from + 1; i < to; ++i)
            n += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
        return n * 48000.0 / (double)(to - from);
    }
};

TEST_F (ShimmerOnRealNotes, TailRingsOnRisesWithTheShiftAndWetZeroPasses)
{
    struct Row
    {
        float shift_01, dark_01, size;
    };
    const size_t tail_s = 3;
    double crossings[3] {};
    int k = 0;
    for (const auto& row : { Row { 0.5f, 0.0f, 0.5f }, Row { 1.0f, 0.0f, 0.5f }, Row { 0.0f, 0.0f, 0.5f },
                             Row { 1.0f, 0.5f, 0.9f } })
    {
        f.set_01 ("fx1_ShimmerFx_1_Shift", row.shift_01);
        f.set_01 ("fx1_ShimmerFx_1_Dark", row.dark_01);
        f.set_01 ("fx1_ShimmerFx_1_Size", row.size);
        f.set_01 ("fx1_ShimmerFx_1_Wet", 1.0f);
        a._before_insert();
        ASSERT_TRUE (test::wait_for_shimmer_response (a));
        a._reset_audio();

        // The phrase, then tail_s seconds of silence.
        const size_t notes = phrase().size();
        Output out { phrase(), phrase() };
        out.left.resize (notes + tail_s * 48000, 0.0f);
        out.right.resize (out.left.size(), 0.0f);
        test::run_block_in_pieces (a, out.left.data(), out.right.data(), (int)out.left.size());
        const auto shift = f.param ("fx1_ShimmerFx_1_Shift")->value->get_ranged_value();
        const double tail = db (rms (out.left, notes + 48000, notes + 2 * 48000) / rms (phrase()));
        const double zc = crossings_per_s (out.left, notes, notes + tail_s * 48000);
        const auto name = "shimmer shift " + juce::String (shift, 0) + " dark01 " + juce::String (row.dark_01, 1)
                          + " size " + juce::String (row.size, 1);
        Output during { std::vector<float> (out.left.begin(), out.left.begin() + (long)notes),
                        std::vector<float> (out.right.begin(), out.right.begin() + (long)notes) };
        // A feedback reverb at full wet: it builds up well above the notes.
        expect_sane (name, during, -30.0, 12.0,
                     "tail 1-2 s after " + juce::String (tail, 1) + " dB, tail crossings " + juce::String (zc, 0)
                         + "/s, L/R corr " + juce::String (correlation (during.left, during.right), 3),
                     12.0f);
        EXPECT_TRUE (test::all_finite (out.left) && test::all_finite (out.right)) << name;
        EXPECT_GT (tail, -60.0) << name << ": the reverb rings on after the notes";
        if (k < 3)
            crossings[k] = zc;
        ++k;
        a._after_remove();
    }
    EXPECT_GT (crossings[1], crossings[0]) << "an octave up each pass brightens the tail";
    EXPECT_LT (crossings[2], crossings[0]) << "an octave down darkens it";

    f.set_01 ("fx1_ShimmerFx_1_Wet", 0.0f);
    a._before_insert();
    expect_passed ("shimmer wet 0", play (a));
}

#endif

} // namespace
} // namespace tlvn
