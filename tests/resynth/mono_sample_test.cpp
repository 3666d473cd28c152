/*
 * Checks the chain of copies that MultiMonoSample makes of one recording, each with half the table
 * rate of the one before. The tests cover the size, padding and guard values of the copies, the
 * copy that choose_table() picks for a frequency, the filter between copies, and how long copies
 * live once the set is gone. Filter results are compared with a ramp worked out by hand and with
 * the JUCE filter run separately. The last test needs the shared ReleasePool, which can hold
 * decimated copies beyond the life of their set.
 */
#include "core/release_pool.h"
#include "playback_fixtures.h"
#include "resynth/mono_sample.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tlvn
{
namespace mono_sample_test
{

// The range is half open and is not checked, so the caller must keep it inside the copy.
float peak_after (const MonoSample& copy, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (copy.data[i]));
    return peak;
}

TEST (MultiMonoSample, CopiesHalveRateAndLengthAndCarryGuards)
{
    struct Case
    {
        int length;
        std::vector<int> counts;
    };
    // The first copy ends in three guards and the later ones in one: 48000 samples give 48003
    // values, 24000 give 24001.
    const Case cases[] = {
        { 48000, { 48003, 24001, 12001, 6001, 3001 } },
        { 600, { 1027, 1025 } }, // 600 input, 424 zeros, 3 guards; then 300 decimated, 724 zeros, 1 guard
        { 0, { 1027, 1025 } },
    };

    for (const auto& c : cases)
    {
        FloatArray::Floats audio;
        for (int i = 0; i < c.length; ++i)
            audio.add (0.5f + 0.25f * std::sin (0.001f * (float)i)); // slow enough to pass every copy

        const MultiMonoSample multi (audio, 48000.0, 440.0, (int)c.counts.size(), false);
        ASSERT_EQ (multi.tables.size(), (int)c.counts.size());
        // The duration comes from the input length, not the padded one: 600 samples last 0.0125 s
        // although the copy holds 1024 and its guards.
        EXPECT_DOUBLE_EQ (multi.duration, c.length / 48000.0);
        EXPECT_EQ (multi.octave_margin, 1.4);

        for (int k = 0; k < multi.tables.size(); ++k)
        {
            const auto& copy = *multi.tables[k];
            const int guards = k == 0 ? 3 : 1;
            const int size = c.counts[(size_t)k];

            EXPECT_EQ (copy.samples.size(), size) << c.length << " copy " << k;
            EXPECT_EQ (copy.data, copy.samples.getRawDataPointer());
            EXPECT_EQ (copy.end, size - 2 * guards);
            // Copy 1 holds 24000 values per second of sound, so stepping through it one value per
            // output sample at 48000 sounds an octave up, at 880.
            EXPECT_EQ (copy.sample_rate, 48000.0);
            EXPECT_EQ (copy.table_rate, 48000.0 / (1 << k));
            EXPECT_EQ (copy.pitch, 440.0 * (1 << k));
            for (int g = 1; g <= guards; ++g)
                EXPECT_EQ (copy.data[size - g], copy.data[size - guards - 1]) << "guard " << g;
        }
    }
}

TEST (MultiMonoSample, TheCopyForANoteIsNeverReadFarAboveItsPitch)
{
    FloatArray::Floats audio;
    audio.insertMultiple (0, 0.0f, 4800);
    const MultiMonoSample multi (audio, 48000.0, 440.0, 5, false);

    // 500 is 1.14 times the pitch and stays with copy 0, while 800 is 1.82 times and moves to copy
    // 1, whose pitch is 880. Zero, negative and NaN frequencies give copy 0, and huge ones stop at
    // the last copy.
    const std::pair<double, int> cases[] = {
        { 440.0, 0 }, { 500.0, 0 }, { 800.0, 1 }, { 880.0, 1 },         { 50000.0, 4 }, { 5.0, 0 },
        { 40.0, 0 },  { 0.0, 0 },   { -10.0, 0 }, { std::nan (""), 0 }, { 1e300, 4 },
    };
    for (const auto& [frequency, index] : cases)
        EXPECT_EQ (multi.choose_table (frequency), index) << frequency;
}

TEST (MultiMonoSample, DecimationKeepsTheOutputsAfterOddInputsAndFiltersAliases)
{
    // A ramp through the symmetric 7-tap filter comes out delayed by 3 and scaled by its DC
    // gain G: copy 1 sample j is G·(2j + 1 − 3), taken after the odd input 2j + 1.
    FloatArray::Floats ramp;
    for (int i = 0; i < 2048; ++i)
        ramp.add ((float)i);
    const MultiMonoSample from_ramp (ramp, 48000.0, 100.0, 2, false);
    const float* half = from_ramp.tables[1]->data;
    // Sample 5 is G·(2·5 + 1 − 3) = 8G, hence the division by 8.
    const float gain = half[5] / 8.0f;
    EXPECT_NEAR (gain, 1.0f, 0.01f);
    for (const int j : { 10, 100, 1000 })
        EXPECT_NEAR (half[j], gain * (float)(2 * j - 2), 1e-3f * (float)j) << j;

    // Above a quarter of the source rate a tone would alias in copy 1; it is filtered out,
    // while a low tone passes.
    const MultiMonoSample high (test::sine (8192, 48000.0 / 19000.0), 48000.0, 100.0, 2, false);
    // Copy 1 carries tones up to 12000 Hz. Left unfiltered, 19000 Hz would fold to 24000 − 19000 =
    // 5000 Hz.
    const MultiMonoSample low (test::sine (8192, 48000.0 / 2000.0), 48000.0, 100.0, 2, false);
    // The range skips the filter's start from rest and stays inside the 4096 values of copy 1.
    EXPECT_LT (peak_after (*high.tables[1], 100, 4000), 0.1f);
    EXPECT_GT (peak_after (*low.tables[1], 100, 4000), 0.95f);
}

TEST (MultiMonoSample, EachCopyIsTheHalfBandFilterOfThePreviousEverySecondOutput)
{
    // The filter of the framework, run over every sample from rest, kept after odd inputs:
    // the copies must be exactly that, down the whole chain.
    juce::Random random (2);
    FloatArray::Floats audio;
    // An odd length checks the rounding: 5001 gives 2500, 1250, 625 and 312. The last two are
    // under the minimum length and so are padded.
    for (int i = 0; i < 5001; ++i)
        audio.add (random.nextFloat() - 0.5f);
    const MultiMonoSample copies (audio, 48000.0, 100.0, 5, false);

    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.18f, -20.0f);
    juce::dsp::FIR::Filter<float> filter (coefficients);
    FloatArray::Floats expected (audio);
    for (int k = 1; k < 5; ++k)
    {
        // Each copy starts from rest; without the reset the tail of the previous level would leak
        // into the first samples.
        filter.reset();
        FloatArray::Floats next;
        for (int i = 0; i < expected.size(); ++i)
        {
            // The filter must see every input, also those whose output is dropped, or its delay
            // line would be wrong.
            const float y = filter.processSample (expected[i]);
            if ((i & 1) != 0)
                next.add (y);
        }
        expected = next;

        const auto& copy = *copies.tables[k];
        ASSERT_EQ (copy.end, std::max (expected.size(), MonoSample::min_length) - 1) << k;
        for (int i = 0; i < expected.size(); ++i)
            ASSERT_EQ (copy.data[i], expected[i]) << "copy " << k << ", sample " << i;
    }
}

TEST (MultiMonoSample, KeptAliveCopiesOutliveTheSetUntilThePoolDropsThem)
{
    juce::SharedResourcePointer<ReleasePool> pool;

    for (const bool keep_alive : { true, false })
    {
        // Weak pointers watch the copies without keeping them alive.
        std::weak_ptr<MonoSample> full, decimated;
        {
            const MultiMonoSample multi (test::sine (4096, 50.0), 48000.0, 960.0, 3, keep_alive);
            full = multi.tables[0];
            decimated = multi.tables[2];
        }

        EXPECT_TRUE (full.expired()) << "the full-band copy belongs to the set alone";
        EXPECT_EQ (decimated.expired(), ! keep_alive);

        // Called directly instead of waiting for the timer. The pool then lets go of the copy that
        // it alone still holds.
        pool->timerCallback();
        EXPECT_TRUE (decimated.expired());
    }
}

} // namespace
} // namespace tlvn
