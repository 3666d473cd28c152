/*
 * Tests the oversampler against JUCE's own oversampling object and the crush effect against values
 * worked out by hand. The oversampler tests move from choosing a factor and sharing filter designs
 * to the samples themselves: a block goes up, is worked on at the high rate and comes down through
 * the same object, in that order. The Crush tests share a fixture that prepares one instance at
 * 44.1 kHz, aims its wet ramp at 1 and feeds it pieces of at most 32 samples. The static functions
 * crush_sample and clip are called directly, so their numbers are free of filters and ramps.
 */
#include "dsp/crush.h"
#include "dsp/oversampling.h"
#include "dsp/poly_math.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace tlvn
{
namespace oversampling_test
{

// Copies would share filter memory: two channels built by copying would sound wrong.
static_assert (! std::is_copy_constructible_v<Crush> && ! std::is_copy_assignable_v<Crush>);
static_assert (! std::is_copy_constructible_v<OversamplingWrapper> && ! std::is_copy_assignable_v<OversamplingWrapper>);

TEST (OverSampler, SetFactorClampsAndIgnoresThePresentExponent)
{
    OverSampler os;
    // The base rate comes first here, so each later change of exponent has to work out
    // oversampled_rate from it again: 48000 * 16 at exponent 4, back to 48000 at 0.
    os.set_base_rate (48000.0);

    os.set_factor (-3); // clamped to 0, the present value
    EXPECT_EQ (os.exponent, 0);
    EXPECT_EQ (os.oversampling, nullptr);

    // The argument is an exponent, not a factor: 2 means 2^2 = 4 times the rate.
    os.set_factor (2);
    ASSERT_NE (os.oversampling, nullptr);
    const auto* filters = os.oversampling.get();
    EXPECT_EQ (os.oversampling->getOversamplingFactor(), 4u);
    // Asking for the exponent already in use must leave the filter object in place, so the pointer
    // taken before the call still matches.
    os.set_factor (2);
    EXPECT_EQ (os.oversampling.get(), filters);

    // 7 lies above the top exponent, so it is clamped to 4 and the factor becomes 2^4 = 16.
    os.set_factor (7);
    EXPECT_EQ (os.exponent, 4);
    EXPECT_EQ (os.oversampling->getOversamplingFactor(), 16u);
    EXPECT_EQ (os.oversampled_rate, 48000.0 * 16.0);

    // The filters' own latency stays fractional: nothing rounds it to whole samples.
    const float latency = os.oversampling->getLatencyInSamples();
    EXPECT_GT (latency, 0.0f);
    EXPECT_NE (latency, std::floor (latency));

    // At exponent 0 there is nothing to filter: the pointer goes back to null, and callers have to
    // expect that.
    os.set_factor (0);
    EXPECT_EQ (os.oversampling, nullptr);
    EXPECT_EQ (os.oversampled_rate, 48000.0);
}

TEST (OverSampler, SamplersOfOneExponentShareOneDesignWhileAnyHoldsIt)
{
    // Declared outside the inner scope so it outlives both wrappers; being weak, it does not keep
    // the design alive itself.
    std::weak_ptr<juce::dsp::Oversampling<float>> gone;
    {
        OversamplingWrapper a, b;
        // Starts at 1 because exponent 0 has no filters. At k = 1 the comparison with k - 1 is
        // therefore one against null.
        for (int k = 1; k <= OverSampler::max_exponent; ++k)
        {
            EXPECT_EQ (a.samplers[k].oversampling, b.samplers[k].oversampling) << k;
            EXPECT_NE (a.samplers[k].oversampling, a.samplers[k - 1].oversampling) << k;
            // The signal runs through each sampler's own cascade, never a shared one.
            EXPECT_NE (a.samplers[k].cascade, b.samplers[k].cascade) << k;
        }
        gone = a.samplers[3].oversampling;
        EXPECT_EQ (gone.lock()->getOversamplingFactor(), 8u);
    }
    // Both wrappers are destroyed by now. A cache that owned the design, rather than just watching
    // it, would keep it alive and fail here.
    EXPECT_TRUE (gone.expired());
}

TEST (OverSampler, UpAndDownPassesALowSineUnchangedButForTheLatency)
{
    for (int k = 0; k <= 4; ++k)
    {
        OverSampler os;
        os.set_factor (k);
        os.set_base_rate (48000.0);

        // One second at 48 kHz, which is 1500 whole blocks of 32, so the loop below needs no
        // shorter last block.
        std::vector<float> x (48000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.5f * std::sin (6.2831853f * 1000.0f * (float) i / 48000.0f);

        std::vector<float> y (x);
        for (size_t i = 0; i < y.size(); i += 32)
        {
            // AT_up returns 32 * factor samples at the high rate. AT_down is given no pointer to
            // them, so work on the signal has to be done in place through this pointer, before
            // AT_down writes the result back to y.
            float* up = os.AT_up (y.data() + i, 32);
            for (int j = 0; j < 32 * os.get_factor(); ++j)
                up[j] *= 1.0f; // the oversampled signal is there to be worked on
            os.AT_down (y.data() + i, 32);
        }

        double in_rms = 0.0;
        double out_rms = 0.0;
        // Compares levels over the second half, when the filters have settled. Comparing sample by
        // sample would fail because the filters delay the signal.
        for (size_t i = 24000; i < x.size(); ++i)
        {
            in_rms += (double) x[i] * x[i];
            out_rms += (double) y[i] * y[i];
        }
        EXPECT_NEAR (std::sqrt (out_rms / in_rms), 1.0, 0.01) << "2^" << k;
        // Exponent 0 has neither filters nor latency, so here the samples themselves must be
        // identical.
        if (k == 0)
            EXPECT_EQ (x, y);
    }
}

// The oversampler runs its own stages on the filters JUCE designs: up, worked on, down, every
// exponent gives JUCE's own object's samples to the last bit, alone and as a pair in SIMD lanes
// (the two channels of a pair get different signals, one of them loud, tiny or broken).
TEST (OverSampler, OwnStagesAndPairsGiveJuceOversamplingsSamplesExactly)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    for (int k = 1; k <= OverSampler::max_exponent; ++k)
    {
        SCOPED_TRACE (k);
        juce::dsp::Oversampling<float> reference_a (1), reference_b (1);
        for (auto* r : { &reference_a, &reference_b })
        {
            // Empties the stage list, so the reference holds just the k doubling stages added
            // below.
            r->clearOversamplingStages();
            r->addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.06f, -75.0f);
            // The stages after the first have wider transition bands and give up 10 dB of stopband
            // per step: i = 1 uses -80 and -65 dB, i = 3 uses -60 and -45 dB. These numbers must
            // match the oversampler's own design, or the bitwise comparison fails.
            for (int i = 1; i < k; ++i)
                r->addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, 0.1f, -90.0f + 10.0f * (float) i, 0.12f,
                                         -75.0f + 10.0f * (float) i);
            // With integer latency on, JUCE adds a fractional delay on the way down, and the
            // samples would no longer be those of the bare filters.
            r->setUsingIntegerLatency (false);
            r->initProcessing (32);
            r->reset();
        }
        OverSampler alone, pair_a, pair_b;
        for (auto* os : { &alone, &pair_a, &pair_b })
        {
            os->set_factor (k);
            os->set_base_rate (48000.0);
        }

        juce::Random random (k);
        for (int block = 0; block < 200; ++block)
        {
            // Block lengths run through 1 to 32 several times, so filter state has to carry over
            // between blocks of uneven size.
            const int n = 1 + block % 32;
            std::vector<float> a ((size_t) n), b ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                a[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                // Signal b is at 1e-12 for blocks 0 to 59, at 1e6 for 60 to 119 and at 0.5 after
                // that. If one lane leaked into the other, the loud stretch would show it in a.
                b[(size_t) i] = (block < 60 ? 1e-12f : block < 120 ? 1e6f : 0.5f) * (float) std::sin (0.01 * (block * 32 + i));
            }
            if (block == 150)
                b[0] = std::numeric_limits<float>::quiet_NaN();
            // Worked on at the high rate: something that mixes neighbours and changes the level.
            const auto work = [] (float* up, int count) {
                // Runs from the end down so that up[j - 1] is still the untouched neighbour. Three
                // ones become 1, 1.25, 1.25: the first sample has no left neighbour and stays as
                // it is.
                for (int j = count - 1; j > 0; --j)
                    up[j] = 0.75f * up[j] + 0.5f * up[j - 1];
            };

            auto ref_a = a, ref_b = b, own = a, pa = a, pb = b;
            for (auto [r, x] : { std::pair { &reference_a, &ref_a }, std::pair { &reference_b, &ref_b } })
            {
                float* channels[] = { x->data() };
                juce::dsp::AudioBlock<float> io (channels, 1, (size_t) n);
                auto up = r->processSamplesUp (io);
                work (up.getChannelPointer (0), (int) up.getNumSamples());
                r->processSamplesDown (io);
            }
            work (alone.AT_up (own.data(), n), n << k);
            alone.AT_down (own.data(), n);
            // The pair comes back in argument order: first belongs to pair_a, second to pair_b.
            // Each is worked on separately before the joint way down.
            const auto ups = OverSampler::AT_up_pair (pair_a, pa.data(), pair_b, pb.data(), n);
            work (ups.first, n << k);
            work (ups.second, n << k);
            OverSampler::AT_down_pair (pair_a, pa.data(), pair_b, pb.data(), n);

            for (int i = 0; i < n; ++i)
            {
                const auto s = (size_t) i;
                // Compares bits, because after the NaN in block 150 a plain == would fail even on
                // identical samples, and it would also take 0 and -0 as equal.
                ASSERT_EQ (std::memcmp (&own[s], &ref_a[s], sizeof (float)), 0) << "alone, block " << block << ", " << i;
                ASSERT_EQ (std::memcmp (&pa[s], &ref_a[s], sizeof (float)), 0) << "pair a, block " << block << ", " << i;
                ASSERT_EQ (std::memcmp (&pb[s], &ref_b[s], sizeof (float)), 0) << "pair b, block " << block << ", " << i;
            }
            // Resets just the b side, 20 blocks after its NaN. From block 171 on b must match a
            // freshly reset reference, while a carries on undisturbed with its old filter state.
            if (block == 170)
            {
                reference_b.reset();
                pair_b.reset();
            }
        }
    }
}

TEST (OversamplingWrapper, HoldsOneSamplerPerExponentAndSetsAllRates)
{
    OversamplingWrapper wrapper;
    ASSERT_EQ (wrapper.samplers.size(), 5);
    EXPECT_EQ (wrapper.samplers[0].oversampling, nullptr);
    EXPECT_EQ (wrapper.processor, nullptr);

    wrapper.set_sample_rate (44100.0);
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (wrapper.samplers[k].exponent, k);
        // The index doubles as the exponent, so the rates run from 44100 at index 0 to 44100 * 16
        // = 705600 at index 4.
        EXPECT_EQ (wrapper.samplers[k].oversampled_rate, 44100.0 * (1 << k));
        if (k > 0)
            EXPECT_EQ (wrapper.samplers[k].oversampling->getOversamplingFactor(), (size_t) (1 << k));
    }

    // An index outside the table is clamped to its ends: 9 selects sampler 4 and -1 selects
    // sampler 0.
    wrapper.set_index (9);
    EXPECT_EQ (wrapper.current().exponent, 4);
    wrapper.set_index (-1);
    EXPECT_EQ (wrapper.current().exponent, 0);
}

//==============================================================================
struct CrushTest : ::testing::Test
{
    Crush crush;

    void SetUp() override
    {
        crush.set_sample_rate (44100.0);
        // Sets a target, not a value: the wet level ramps, so the first samples of a test are
        // still a mix. A test that needs a level at once uses set_value.
        crush.wet_ramp.set_target (1.0f);
    }

    std::vector<float> run (std::vector<float> x)
    {
        run_into (x);
        return x;
    }

    void run_into (std::vector<float>& x)
    {
        // The last piece may be shorter: 44100 samples make 1378 pieces of 32 and one of 4.
        for (size_t i = 0; i < x.size(); i += 32)
            crush.process (x.data() + i, (int) std::min<size_t> (32, x.size() - i));
    }

    static std::vector<float> noise (int n)
    {
        juce::Random random (11);
        std::vector<float> x ((size_t) n);
        for (auto& s : x)
            s = random.nextFloat() * 1.6f - 0.8f;
        return x;
    }
};

TEST_F (CrushTest, StartsTwofoldAndDesignsItsHighPassForTwiceTheRate)
{
    EXPECT_EQ (crush.oversampler.exponent, 1);
    EXPECT_EQ (crush.oversampler.oversampled_rate, 88200.0);
    EXPECT_EQ (crush.dc_design_rate, 88200.0);

    // The expected coefficients are those of a second-order Butterworth high-pass at 10 Hz, from
    // the bilinear transform. The rate in the tangent is 88200, since the filter is designed for
    // the doubled rate; 44100 would put the corner at the wrong frequency.
    const double b = std::tan (3.141592653589793 * 10.0 / 88200.0);
    const double k = 1.0 / (1.0 + std::sqrt (2.0) * b + b * b);
    EXPECT_FLOAT_EQ (crush.dc_filter.b0, (float) k);
    EXPECT_FLOAT_EQ (crush.dc_filter.b1, (float) (-2.0 * k));
    EXPECT_FLOAT_EQ (crush.dc_filter.a1, (float) (k * (2.0 * b * b - 2.0)));
    EXPECT_FLOAT_EQ (crush.dc_filter.a2, (float) (k * (1.0 - std::sqrt (2.0) * b + b * b)));
    EXPECT_EQ (crush.wet_ramp.steps_to_target, 881);
}

TEST_F (CrushTest, SilenceStaysSilentAndWetZeroIsTheInput)
{
    crush.phase_amount = 0.7f;
    crush.amplitude_amount = 0.9f;
    for (const float s : run (std::vector<float> (4096, 0.0f)))
        ASSERT_EQ (s, 0.0f);

    Crush dry_only;
    dry_only.set_sample_rate (44100.0);
    dry_only.wet_ramp.set_target (0.0f);
    dry_only.phase_amount = 1.0f;
    dry_only.amplitude_amount = 1.0f;
    const auto x = noise (4096);
    auto y = x;
    for (size_t i = 0; i < y.size(); i += 32)
        dry_only.process (y.data() + i, 32);
    // Exact equality also shows that the dry signal does not pass through the oversampling
    // filters, which would delay it.
    EXPECT_EQ (x, y);
}

TEST_F (CrushTest, AtWetZeroTheDryInputStillPassesExactlyAfterABrokenSample)
{
    // SetUp has already aimed the ramp at 1, so the value is forced to 0 here to make the output
    // dry from the first sample.
    crush.wet_ramp.set_value (0.0f);
    auto x = noise (4096);
    x[100] = NAN;
    x[1000] = INFINITY;
    auto y = x;
    run_into (y);

    // The pieces holding the broken samples come out silent; every other sample is the input.
    for (size_t i = 0; i < y.size(); ++i)
    {
        // Integer division finds the piece of 32: sample 100 is in piece 3 (samples 96 to 127),
        // sample 1000 in piece 31 (992 to 1023).
        const bool broken_piece = i / 32 == 100 / 32 || i / 32 == 1000 / 32;
        ASSERT_EQ (y[i], broken_piece ? 0.0f : x[i]) << i;
    }
}

TEST_F (CrushTest, QuantisesPhaseAndAmplitudeTowardZero)
{
    // Two phase steps leave only the cosine at 0 and at half a turn: about ±m.
    struct Case
    {
        float t, w;
    };
    // The half turn decides the sign, not t: (-0.3, 0.4) has m = 0.5 and an angle of about 0.35
    // turns, which drops to step 0 and gives +0.49875 although t is negative. (-0.6, -0.1) lies
    // just past half a turn and comes out negative.
    for (const auto c : { Case { 0.3f, 0.4f }, Case { -0.3f, 0.4f }, Case { -0.6f, -0.1f }, Case { 0.2f, -0.9f } })
    {
        const float m = std::hypot (c.t, c.w);
        const float angle = PolyMath::angle_turns (c.t, c.w);
        const float expected = (angle < 0.5f ? 0.9975f : -0.9975f) * m;
        // A million amplitude steps make that rounding smaller than the tolerance, so just the
        // phase steps show.
        EXPECT_NEAR (Crush::crush_sample (c.t, c.w, 2.0f, 1.0e6f), expected, 1e-5) << c.t << ", " << c.w;

        // Two amplitude steps: multiples of 0.5, rounded toward zero.
        const float coarse = Crush::crush_sample (c.t, c.w, 502.0f, 2.0f);
        EXPECT_EQ (coarse * 2.0f, std::trunc (coarse * 2.0f));
        EXPECT_LE (std::abs (coarse), m);
    }
    struct Coarse
    {
        float t, w, out;
    };
    // With 502 phase steps the cosine part stays close to t, so the amplitude steps decide: 0.9 *
    // 2 = 1.8 is cut to 1 and gives 0.5, while 0.3 * 2 = 0.6 is cut to 0.
    for (const auto c : { Coarse { 0.9f, 0.1f, 0.5f }, Coarse { -0.9f, 0.1f, -0.5f }, Coarse { 1.2f, 0.0f, 1.0f },
                          Coarse { 0.3f, 0.4f, 0.0f } })
        EXPECT_EQ (Crush::crush_sample (c.t, c.w, 502.0f, 2.0f), c.out) << c.t << ", " << c.w;
    EXPECT_EQ (Crush::crush_sample (0.0f, 0.0f, 2.0f, 2.0f), 0.0f);
}

TEST_F (CrushTest, TheClipTriplesSmallLevelsAndFlattensAtTwoThirds)
{
    struct Case
    {
        float in, out;
    };
    // These values lie on 3x - 2.25x^2 for x from 0 to 2/3, mirrored below zero: 0.5 gives 1.5 -
    // 0.5625 = 0.9375. Beyond 2/3 the output stays at 1.
    for (const auto c : { Case { 0.5f, 0.9375f }, Case { 0.1f, 0.2775f }, Case { -0.5f, -0.9375f }, Case { 0.7f, 1.0f },
                          Case { -2.0f, -1.0f }, Case { 0.0f, 0.0f } })
        EXPECT_FLOAT_EQ (Crush::clip (c.in), c.out) << c.in;

    EXPECT_NEAR (Crush::clip (2.0f / 3.0f - 1e-4f), 1.0f, 1e-6); // zero slope at the ceiling
    EXPECT_NEAR (Crush::clip (1e-4f) / 1e-4f, 3.0f, 1e-3);
}

TEST_F (CrushTest, ADcInputDiesAwayThroughTheHighPass)
{
    auto y = run (std::vector<float> (44100, 0.3f));
    // At sample 100, about 2 ms in, a 10 Hz high-pass has hardly begun to remove the step, so the
    // signal must still be there. This keeps the test from passing on an effect that outputs
    // nothing.
    EXPECT_GT (std::abs (y[100]), 0.1f);
    for (size_t i = 30000; i < y.size(); ++i)
        ASSERT_LT (std::abs (y[i]), 1e-3f) << i;
}

} // namespace
} // namespace tlvn
