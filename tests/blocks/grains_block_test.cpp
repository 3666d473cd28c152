// The granular effect block registered into a chain definition of the test's own: how its four
// sound rows become the grain engine's settings, its memory that exists only while inserted,
// and that grains sound from the first second after a reset.

#include "blocks/fx_grains_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace grains_block_test
{

// Drives one grains block by hand through insertion, processing, reset and removal, and reads the
// engine behind it to see what each step left there. Knob positions set by parameter id show up in
// the engine with the next processed piece, and two tests check the static mapping from knob
// values to settings alone, without a block. The engine lives from _before_insert to
// _after_remove, so a test must insert before it touches engine(). The last lines hand the same
// definition to the shared robustness tests.
std::shared_ptr<BlockChainDef> make_grains_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "DELAYS";
    // Two instances, so the ids carry a number: the tests run GrainFx_1, and the defaults test
    // also reads a row of GrainFx_2.
    def->add<FxGrainsBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

struct GrainsBlock : ::testing::Test
{
    // Must stay declared before the block reference, which is looked up in this fixture while the
    // members are initialised in order.
    test::StripFixture f { make_grains_def() };
    FxGrainsBlock& a = f.block<FxGrainsBlock> ("GrainFx_1");

    // Runs after every test, including those that never inserted the block or have already removed
    // it, so _after_remove has to accept a block without an effect.
    void TearDown() override
    {
        a._after_remove();
        test::run_message_loop_for (5);
    }

    // Dereferences the current effect, so it needs an inserted block; a reference taken from it
    // must not be used after the removal.
    GrainFxImpl& engine() { return *a._effect.get()->impl; }

    /** n samples of a 220 Hz sine (or silence) through the block in pieces of 32; the left
        channel out. */
    std::vector<float> run (int n, float level)
    {
        // The sine starts at phase zero in each call, so two calls in a row do not join into one
        // continuous tone. Level 0 gives the silent input.
        std::vector<float> l ((size_t)n), r ((size_t)n);
        for (int i = 0; i < n; ++i)
            l[(size_t)i] = r[(size_t)i] =
                level * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float)i / 48000.0f);
        test::run_block_in_pieces (a, l.data(), r.data(), n);
        return l;
    }

    // Covers the half-open range from `from` up to but not including `to`, which must not be empty
    // because the sum is divided by its length.
    static float rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double)x[i] * x[i];
        return (float)std::sqrt (sum / (double)(to - from));
    }
};

TEST_F (GrainsBlock, RowsDefaultsAndIdentity)
{
    const auto info = FxGrainsBlock::get_block_type_info();
    EXPECT_EQ (info.name, "GRAINS");
    EXPECT_EQ (info.short_name, "GRAINS");
    EXPECT_EQ (info.type_id, "GrainFx");
    EXPECT_EQ (info.description, "This is a granular effect.");
    EXPECT_EQ (a.get_layout_id(), "GenericFxBlockWidget");
    EXPECT_EQ (a.get_tail_length_in_s(), 120.0f);
    EXPECT_TRUE (a.get_default_properties().isEmpty());

    for (const auto& [id, ranged] :
         { std::pair { "fx1_GrainFx_1_Glitter", 0.0f }, std::pair { "fx1_GrainFx_1_Detune", 0.1f },
           std::pair { "fx1_GrainFx_2_Jit", 0.5f }, std::pair { "fx1_GrainFx_1_Calm", 0.5f },
           std::pair { "fx1_GrainFx_1_Wet", 0.5f } })
    {
        const auto param = f.param (id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_NEAR (param->value->get_ranged_value(), ranged, 1e-6f) << id;
    }
    const auto glitter = f.param ("fx1_GrainFx_1_Glitter");
    EXPECT_TRUE (glitter->description.bipolar);
    // The knob runs linearly from -2 to 2, so 0.75 gives -2 + 0.75 * 4 = 1, and a 01 value of 1
    // means glitter 2.
    EXPECT_FLOAT_EQ (glitter->value->convert_from_01 (0.0f), -2.0f);
    EXPECT_FLOAT_EQ (glitter->value->convert_from_01 (0.75f), 1.0f);
}

// The rows describe three segments. From -1 up to just below 1 the transpose is 0 and the chance
// is the glitter itself; from 1 on the transpose is 12 and the chance is glitter - 2, so 1 gives
// -1; below -1 the transpose is -12 and the chance is glitter + 2. The two borders differ: -1
// still belongs to the middle segment, 1 already to the upper one.
TEST (GrainsBlockSettings, GlitterFoldsIntoTransposeAndChance)
{
    const float below_minus_1 = std::nextafter (-1.0f, -2.0f);
    struct Row
    {
        float glitter, transpose, chance;
    };
    for (const auto& row :
         { Row { -2.0f, -12.0f, 0.0f }, Row { -1.0f, 0.0f, -1.0f }, Row { below_minus_1, -12.0f, below_minus_1 + 2.0f },
           Row { 0.0f, 0.0f, 0.0f }, Row { 0.5f, 0.0f, 0.5f }, Row { 1.0f, 12.0f, -1.0f }, Row { 2.0f, 12.0f, 0.0f } })
    {
        const auto s = FxGrainsBlock::settings_for (row.glitter, 0.1f, 0.5f, 0.5f);
        EXPECT_EQ (s.transpose_st, row.transpose) << row.glitter;
        // This comparison tolerates four units in the last place, so for the row just below -1 it
        // would also accept a chance of exactly 1; the strict check after the loop rules that out.
        EXPECT_FLOAT_EQ (s.chance, row.chance) << row.glitter;
    }
    // Just below -1 every other grain almost surely jumps up from an octave down: the chance is
    // just below 1, not above it.
    EXPECT_LT (FxGrainsBlock::settings_for (below_minus_1, 0, 0, 0).chance, 1.0f);
}

// The expected values fit an overlap of 2 + 10 * calm and a length of 0.02 + 9 * calm cubed: calm
// 0.5 gives 7 and 0.02 + 1.125 = 1.145 s. The rate is overlap divided by length, so calm 0 starts
// 2 / 0.02 = 100 grains a second.
TEST (GrainsBlockSettings, CalmJitAndDetune)
{
    struct Row
    {
        float calm, overlap, length_s, rate;
    };
    for (const auto& row : { Row { 0.0f, 2.0f, 0.02f, 100.0f }, Row { 0.5f, 7.0f, 1.145f, 7.0f / 1.145f },
                             Row { 1.0f, 12.0f, 9.02f, 12.0f / 9.02f } })
    {
        const auto s = FxGrainsBlock::settings_for (0.0f, 0.1f, 0.5f, row.calm);
        EXPECT_FLOAT_EQ (s.overlap, row.overlap) << row.calm;
        EXPECT_FLOAT_EQ (s.length_s, row.length_s) << row.calm;
        EXPECT_NEAR (s.rate, row.rate, 1e-4f * row.rate) << row.calm;
    }
    // Jitter grows with the cube of its knob, up to 3 s: 3 * 0.125 = 0.375 at the middle.
    EXPECT_FLOAT_EQ (FxGrainsBlock::settings_for (0, 0, 0.5f, 0.5f).jitter_s, 0.375f);
    EXPECT_FLOAT_EQ (FxGrainsBlock::settings_for (0, 0, 1.0f, 0.5f).jitter_s, 3.0f);

    // Beyond the rows' ends and NaN: inside the engine's ranges.
    for (const float x : { -50.0f, 50.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        // All four arguments are out of range together. A NaN that got through would fail the
        // range checks too, since comparisons with NaN are false.
        const auto s = FxGrainsBlock::settings_for (x, x, x, x);
        EXPECT_TRUE (s.transpose_st >= -24.0f && s.transpose_st <= 24.0f) << x;
        EXPECT_TRUE (s.chance >= -1.0f && s.chance <= 1.0f) << x;
        EXPECT_TRUE (s.overlap >= 0.001f && s.overlap <= 20.0f) << x;
        EXPECT_TRUE (s.length_s >= 0.01f && s.length_s <= 20.0f) << x;
        EXPECT_TRUE (s.jitter_s >= 0.0f && s.jitter_s <= 3.0f) << x;
        EXPECT_TRUE (s.detune_st >= 0.0f && s.detune_st <= 1.0f) << x;
        EXPECT_TRUE (std::isfinite (s.rate) && s.rate > 0.0f) << x;
    }
}

TEST_F (GrainsBlock, EveryCallWritesTheRecordFromTheModulatedRows)
{
    // A block that is not inserted still gets process and reset calls; both must do nothing and
    // must not create an effect.
    StereoBuffer untouched (32);
    untouched.left()[0] = 1.0f;
    a._process (untouched, 32);
    a._reset_audio();
    EXPECT_EQ (untouched.left()[0], 1.0f) << "not inserted: the buffer stays";
    EXPECT_EQ (a._effect.get(), nullptr);

    a._before_insert();
    ASSERT_NE (a._effect.get(), nullptr);
    EXPECT_EQ (a._holder.get()->fx, a._effect.get()) << "the block's effect is the holder's";
    EXPECT_EQ (engine().sample_rate, 48000.0) << "inserted at the chain's rate";
    EXPECT_EQ (engine().max_grains, 20);
    // A value set by hand before processing, so that a block writing this field would be noticed
    // below.
    engine().forward_chance = 0.25f; // the block leaves the read direction alone

    run (32, 0.1f);
    // Refers to the live engine, so the checks after later runs see what those runs wrote.
    const auto& e = engine();
    EXPECT_EQ (e.skew, 0.0f);
    EXPECT_FLOAT_EQ (e.overlap, 7.0f);
    EXPECT_EQ (e.pitch_st, 0.0f);
    EXPECT_EQ (e.forward_chance, 0.25f);
    EXPECT_NEAR (e.rate, 7.0f / 1.145f, 1e-3f);
    EXPECT_FLOAT_EQ (e.jitter_s, 0.375f);
    EXPECT_EQ (e.beat_bpm, 480.0f);
    EXPECT_EQ (e.scan_speed, 0.0f);
    EXPECT_EQ (e.spread, 1.0f);
    EXPECT_NEAR (e.detune_st, 0.1f, 1e-6f);
    EXPECT_EQ (e.glitter, 0.0f);
    EXPECT_EQ (e.offset_s, 0.0f);

    // Modulation far beyond the knob's end stays at the end.
    const auto glitter = f.param ("fx1_GrainFx_1_Glitter");
    f.set_01 ("fx1_GrainFx_1_Glitter", 1.0f);
    // Writes the modulation sum directly, without a modulation source. With the knob at glitter 2,
    // the clamped result is 12 semitones and chance 0; on the way back, -2 gives -12 and again 0.
    // A value stopping short of an end, such as 1.5, would give a chance of -0.5.
    glitter->modulated_value._agg_sum.store (9.0f);
    run (32, 0.1f);
    EXPECT_EQ (e.pitch_st, 12.0f);
    EXPECT_EQ (e.glitter, 0.0f);
    glitter->modulated_value._agg_sum.store (-9.0f);
    run (32, 0.1f);
    EXPECT_EQ (e.pitch_st, -12.0f);
    EXPECT_EQ (e.glitter, 0.0f);
    glitter->modulated_value._agg_sum.store (0.0f);
}

TEST_F (GrainsBlock, GrainsSoundSoonAfterEveryReset)
{
    // Grains start just behind the recording position, set back eight times a second, and
    // read backwards: they reach audio recorded before the reset (silence) only by running
    // longer than the time since the reset. Short grains sound at once, grains of a second within
    // the first second, never only once the position has wrapped round the ten-second buffer.
    struct Row
    {
        float calm;
        size_t from, to; // samples at 48 kHz
        float min_rms;
    };
    f.set_01 ("fx1_GrainFx_1_Wet", 1.0f);
    // Calm 0 makes grains of 20 ms, measured from 0.1 to 0.3 s; calm 0.5 makes grains of 1.145 s,
    // measured over the second half of the first second with a lower threshold.
    for (const auto& row : { Row { 0.0f, 4800, 14400, 0.05f }, Row { 0.5f, 24000, 48000, 0.02f } })
    {
        f.set_01 ("fx1_GrainFx_1_Calm", row.calm);
        a._before_insert();
        // Fixed draws make the measured levels repeatable. They are set after each insertion
        // because that brings a new engine, and the shared pointer keeps the generator alive
        // inside the callable.
        engine().injected_draws = [random = std::make_shared<juce::Random> (7)] { return random->nextFloat(); };
        // The first pass starts from the insertion, the second from the reset that ends the first,
        // so both starting points are measured.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto out = run (48000, 0.5f);
            EXPECT_GT (rms (out, row.from, row.to), row.min_rms) << row.calm << " pass " << pass;
            a._reset_audio();
        }
        a._after_remove();
    }
}

TEST_F (GrainsBlock, ResetAndReinsertStartFromEmptyRecordings)
{
    a._before_insert();
    run (9600, 0.5f);
    const auto first = a._effect.get();
    const auto nonzero = [] (const juce::Array<float>& b)
    { return std::any_of (b.begin(), b.end(), [] (float v) { return v != 0.0f; }); };
    // Without this check the test for a cleared buffer could pass on a recording that never held
    // anything.
    ASSERT_TRUE (nonzero (engine().buffer_l));
    a._reset_audio();
    EXPECT_FALSE (nonzero (engine().buffer_l)) << "cleared at the reset, before the next call";
    EXPECT_FALSE (nonzero (engine().buffer_r));

    // Fills the recording again, so that the removal, not the earlier reset, is what has to get
    // rid of it.
    run (9600, 0.5f);
    a._after_remove();
    EXPECT_EQ (a._effect.get(), nullptr);
    EXPECT_EQ (a._holder.get(), nullptr);
    a._before_insert();
    EXPECT_NE (a._effect.get(), first);
    EXPECT_FALSE (nonzero (engine().buffer_l));
    // Silent input into an empty recording must give exact zeros; anything else would be sound
    // left from before the removal.
    for (const float v : run (4800, 0.0f))
        ASSERT_EQ (v, 0.0f);
}

TEST_F (GrainsBlock, WetZeroPassesTheInput)
{
    f.set_01 ("fx1_GrainFx_1_Wet", 0.0f);
    a._before_insert();
    std::vector<float> l (9600), r (9600);
    juce::Random random (5);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = random.nextFloat() - 0.5f;
    const auto in = l;
    test::run_block_in_pieces (a, l.data(), r.data(), 9600);
    // Compared for exact equality: at wet 0 the dry signal must come through unscaled and
    // unrounded.
    EXPECT_EQ (l, in);
}

TEST_F (GrainsBlock, ProcessingAllocatesNothing)
{
    // An inactive counter would count nothing and let the test pass without having tested
    // anything.
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    // Insertion creates the effect, so it has to happen before the counting starts. Calm 1 then
    // asks for the largest overlap, 12 grains.
    a._before_insert();
    f.set_01 ("fx1_GrainFx_1_Calm", 1.0f);
    EXPECT_EQ (test::allocations_while_processing ({ &a }), 0);
}

TEST_F (GrainsBlock, InsertAndRemoveWhileTheAudioThreadRuns)
{
    EXPECT_GT (test::insert_and_remove_while_processing (a, 40, 10), 0);
}

test::ProcessorUnderTest grains_under_test()
{
    // Passes the definition's maker rather than a finished definition, so the helper can build its
    // own.
    return test::block_under_test (make_grains_def, "GrainFx_1",
                                   test::param_ids ("fx1_GrainFx_1_", { "Glitter", "Detune", "Jit", "Calm", "Wet" }),
                                   true);
}

const test::RobustnessRows rows {
    { "FxGrainsBlock", grains_under_test, 20.0f, 1.0e7f },
};

} // namespace
} // namespace tlvn
