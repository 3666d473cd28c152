#include "playback_fixtures.h"
#include "resynth/wt4_mip.h"
#include "resynth/wt4_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace tlvn
{
namespace wt4_mip_test
{

using Spectrum = Wt4Mip::Spectrum;

Spectrum spectrum_of_mags (const std::vector<float>& mags)
{
    Spectrum s;
    for (const float a : mags)
        s.add ({ 0.6f * a, -0.8f * a }); // the phase given is ignored: only magnitudes count
    return s;
}

/** The 48-bit generator of the phases, written out independently: state·25214903917 + 11 mod
    2^48, bits 16 … 47 as a fraction. */
struct ReferencePhases
{
    uint64_t state = 314159265;

    float next_angle()
    {
        state = (state * 25214903917ULL + 11ULL) & ((1ULL << 48) - 1);
        float u = (float)(uint32_t)(state >> 16) * (1.0f / 4294967296.0f);
        u = std::min (u, 0.9999999f);
        return u * 6.2831855f;
    }
};

TEST (Wt4Mip, LevelsFollowTheLengthOfTheFirstSpectrum)
{
    struct Case
    {
        int spectrum_length, base, size, levels;
    };
    const Case cases[] = {
        { 1024, 1024, 2048, 9 }, { 1025, 1024, 2048, 9 }, { 1000, 512, 1024, 8 },
        { 4, 4, 8, 1 },          { 3, 2, 4, 0 },          { 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        std::vector<float> mags;
        for (int i = 0; i < c.spectrum_length; ++i)
            mags.push_back (1.0f + 0.5f * std::sin (0.37f * (float)i));
        const auto s = spectrum_of_mags (mags);

        const auto mip = Wt4Mip::create ({ s, s, s, s });
        EXPECT_EQ (mip->base_harmonics, c.base) << c.spectrum_length;
        EXPECT_EQ (mip->transform_size, c.size) << c.spectrum_length;
        ASSERT_EQ (mip->levels.size(), c.levels) << c.spectrum_length;
        ASSERT_EQ (mip->level_ptrs.size(), c.levels) << c.spectrum_length;

        for (int l = 0; l < c.levels; ++l)
        {
            const auto& level = *mip->levels[l];
            EXPECT_EQ (mip->level_ptrs[l], &level);
            ASSERT_EQ (level.length, c.size);
            ASSERT_EQ (level.allocated_frames, c.size + 1);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (level.samples[(size_t)c.size].lane[k], level.samples[0].lane[k]) << "guard frame";
        }
    }
}

TEST (Wt4Mip, EachLevelKeepsHalfTheHarmonicsOfTheOneAbove)
{
    std::vector<float> mags (1024, 1.0f);
    const auto s = spectrum_of_mags (mags);
    std::vector<float> quiet (1024, 0.25f);
    const auto q = spectrum_of_mags (quiet);

    const auto mip = Wt4Mip::create ({ s, q, s, q });
    ASSERT_EQ (mip->levels.size(), 9);

    for (int l = 0; l < 9; ++l)
    {
        const int harmonics = 1024 >> l;
        const auto& level = *mip->levels[l];

        for (int k = 0; k < 2; ++k)
        {
            std::vector<float> table;
            for (int i = 0; i < level.length; ++i)
                table.push_back (level.samples[(size_t)i].lane[k]);

            const auto bins = test::spectrum_of (table.data(), level.length);
            const float expected = k == 0 ? 1.0f : 0.25f; // the lanes keep their own layer
            EXPECT_NEAR (std::abs (bins[(size_t)harmonics - 1]), expected, 1e-3f) << "level " << l;
            EXPECT_NEAR (std::abs (bins[(size_t)harmonics]), 0.0f, 1e-3f) << "level " << l;
            EXPECT_NEAR (std::abs (bins[bins.size() - 1]), 0.0f, 1e-3f) << "level " << l;
        }
    }
}

TEST (Wt4Mip, StrongHarmonicsGetAFixedPhaseAndTheRestTheSeededOnes)
{
    struct Case
    {
        const char* what;
        std::vector<float> mags;
        std::set<int> fixed; // bins expected at a quarter turn; the others draw phases in order
    };

    std::vector<float> flat (16, 1.0f);

    std::vector<float> dominant;
    for (int i = 0; i < 16; ++i)
        dominant.push_back (1.0f + 0.01f * (float)i);
    dominant[5] = 50.0f; // above the outlier threshold: left out, so bin 15 sets the bar

    // 120 bins above the threshold, but only 100 are dropped: the bar stays at 2 and the weak
    // bins keep random phases.
    std::vector<float> many_strong (512, 0.01f);
    for (int i = 1; i <= 120; ++i)
        many_strong[(size_t)i] = 2.0f;
    std::set<int> strong_bins;
    for (int i = 1; i <= 120; ++i)
        strong_bins.insert (i);

    std::set<int> all_flat;
    for (int i = 0; i < 16; ++i)
        all_flat.insert (i);

    const Case cases[] = {
        { "flat", flat, all_flat },
        { "one dominant", dominant, { 5, 15 } },
        { "more strong bins than removals", many_strong, strong_bins },
    };

    for (const auto& c : cases)
    {
        const int m = (int)c.mags.size();
        const Wt4Mip mip (m);
        juce::dsp::FFT fft (mip.transform_order);
        const auto table = mip._compute_samples (fft, spectrum_of_mags (c.mags), m);
        ASSERT_EQ (table.size(), 2 * m) << c.what;

        ReferencePhases phases;
        const auto bins = test::spectrum_of (table.getRawDataPointer(), table.size());

        for (int i = 0; i < m; ++i)
        {
            const float a = c.mags[(size_t)i];
            std::complex<float> expected { a * -4.371139e-8f, a };
            if (c.fixed.count (i) == 0)
            {
                const float phi = phases.next_angle();
                expected = { a * std::cos (phi), a * std::sin (phi) };
            }

            // The constant term of a real table keeps only its real part.
            if (i == 0)
                EXPECT_NEAR (bins[0].real(), expected.real(), 1e-4f) << c.what;
            else
                EXPECT_LT (std::abs (bins[(size_t)i] - expected), 1e-4f * std::max (a, 1.0f)) << c.what << " bin " << i;
        }
    }
}

TEST (Wt4Mip, TheSameSpectrumAlwaysGivesTheSameTable)
{
    std::vector<float> mags;
    for (int i = 0; i < 64; ++i)
        mags.push_back (1.0f / (float)(1 + i));
    const auto s = spectrum_of_mags (mags);
    const auto other = spectrum_of_mags (std::vector<float> (64, 0.3f));

    const Wt4Mip mip (64);
    juce::dsp::FFT fft (mip.transform_order);
    const auto first = mip._compute_samples (fft, s, 64);
    (void)mip._compute_samples (fft, other, 32); // the generator must not carry over
    const auto again = mip._compute_samples (fft, s, 64);

    EXPECT_EQ (first, again);
}

TEST (Wt4Mip, LevelChoiceHoldsALevelWhileItNeitherAliasesNorWastes)
{
    struct Case
    {
        int current;
        double ratio;
        int levels;
        int expected;
    };
    const Case cases[] = {
        { 0, 0.75, 9, 0 },                             // level 0 up to a ratio of 1
        { 0, 1.0, 9, 0 },
        { 0, 1.5, 9, 1 },                              // above 1 its top half would fold: level 1 (bounds 0.75 and 2)
        { 0, 3.0, 9, 2 },                              // level 2 (bounds 1.5 and 4)
        { 1, 0.8, 9, 1 },                              // falling back, still above 0.75
        { 1, 0.7, 9, 0 },                              // below 0.75: chosen again
        { 0, 0.1, 9, 0 },                              // level 0 has no lower bound
        { 3, 1e6, 9, 8 },                              // the last level serves everything above
        { 8, 1e6, 9, 8 },           { 12, 1.0, 9, 0 }, // a level the set does not have is chosen again
        { 0, 3.0, 0, -1 },                             // no levels at all
        { 2, std::nan (""), 9, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Wt4Mip::AT_choose_level (c.current, c.ratio, c.levels), c.expected)
            << c.current << " at " << c.ratio;
}

TEST (Wt4Mip, TheLevelChosenForARatioKeepsEveryBinBelowTheOutputsNyquistFrequency)
{
    // Level l keeps the bins below 1024 / 2^l of a table of 2048 samples; read at a ratio r, bin b
    // sounds at b·r/2048 of the output rate. Below the last level nothing kept may pass half of it.
    for (double ratio = 0.05; ratio < 200.0; ratio *= 1.07)
    {
        const int level = Wt4Mip::AT_choose_level (0, ratio, 9);
        if (level < 8)
            EXPECT_LE ((1024 >> level) * ratio / 2048.0, 0.5) << ratio;
        if (level > 0)
            EXPECT_GT ((1024 >> (level - 1)) * ratio / 2048.0, 0.5) << ratio << ": a level with more bins would do";
    }
}

TEST (Wt4Mip, LevelsEndWithTheLastOneThatKeepsTheLowestPartial)
{
    // A high note's table holds many of its cycles: its partials start at bin 128 (a piano's top
    // keys), and every level past the one keeping bin 128 would play nothing at all.
    struct Case
    {
        int lowest_bin, lowest_given, levels;
    };
    const Case cases[] = {
        { 1, -1, 9 },    // from bin 1: down to 4 harmonics, as ever
        { 128, -1, 3 },  // 1024, 512, 256 bins
        { 129, -1, 3 },  //
        { 127, -1, 4 },  // 128 bins keep bin 127
        { 512, -1, 1 },  // only the full level keeps it
        { 128, 8, 7 },   // a lower partial given (of another detail set) keeps its levels
        { 128, 0, 9 },   // none given: every level
    };
    for (const auto& c : cases)
    {
        std::vector<float> mags (1024, 0.0f);
        for (int b = c.lowest_bin; b < 1024; b += c.lowest_bin)
            mags[(size_t)b] = 1.0f;
        if (c.lowest_bin > 1)
            mags[(size_t)c.lowest_bin / 2] = 1.0e-4f; // dust 80 dB below is no partial
        const auto s = spectrum_of_mags (mags);
        const std::vector<float> none (1024, 0.0f);
        const auto z = spectrum_of_mags (none);

        EXPECT_EQ (Wt4Mip::lowest_partial ({ z, s, z, z }, 1024), c.lowest_bin);
        const auto mip = Wt4Mip::create ({ z, s, z, z }, c.lowest_given);
        EXPECT_EQ (mip->levels.size(), c.levels) << c.lowest_bin << " given " << c.lowest_given;

        // Ended at its own lowest partial, the last level still sounds it.
        if (c.lowest_given >= 0)
            continue;
        const auto& last = *mip->levels.getLast();
        std::vector<float> table;
        for (int i = 0; i < last.length; ++i)
            table.push_back (last.samples[(size_t)i].lane[1]);
        EXPECT_GT (std::abs (test::spectrum_of (table.data(), last.length)[(size_t)c.lowest_bin]), 0.5f)
            << c.lowest_bin << " given " << c.lowest_given;
    }
    EXPECT_EQ (Wt4Mip::lowest_partial ({ Spectrum(), Spectrum(), Spectrum(), Spectrum() }, 1024), 0);
}

TEST (Wt4Player, ReadsTheTwoSetsInterpolatedAndWrapsThePhase)
{
    const auto ramp = [] (float scale)
    {
        std::array<FloatArray::Floats, 4> tables;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 8; ++i)
                tables[(size_t)k].add (scale * (float)((k + 1) * i));
        return tables;
    };
    Wt4Mip lower (4);
    lower.add_level (std::make_shared<Wt4> (ramp (1.0f)));
    Wt4Mip upper (4);
    upper.add_level (std::make_shared<Wt4> (ramp (-1.0f)));

    Wt4Player player;
    player.AT_set_ratio (2.5, 1);
    ASSERT_EQ (player.level, 0);

    const Frame4 gains_lower { { 1.0f, 0.0f, 0.0f, 0.0f } };
    const Frame4 gains_upper { { 0.0f, 0.25f, 0.0f, 0.0f } };

    // Frame i sums to i − 0.5·i. Phases 0, 2.5, 5 and 7.5; at 7.5 the guard frame (frame 0) is
    // the right neighbour.
    const float expected[] = { 0.0f, 1.25f, 2.5f, 0.5f * 3.5f };
    for (const float e : expected)
        EXPECT_FLOAT_EQ (player.AT_next_sample (lower, upper, gains_lower, gains_upper), e);
    EXPECT_DOUBLE_EQ (player.phase, 2.0);

    const Frame4 only_lower { { 0.0f, 0.0f, 1.0f, 0.0f } };
    player.phase = 7.5;
    EXPECT_FLOAT_EQ (player.AT_next_sample (lower, upper, only_lower, {}), 0.5f * 21.0f); // 21 → 0
}

TEST (Wt4Player, ASampleWithoutLevelsPlaysSilence)
{
    // The placeholder sample, which an oscillator holds until a sample is dropped on it.
    const Wt4Sample placeholder (nullptr);
    const auto& lower = *placeholder.wavetables->mips[0];
    const auto& upper = *placeholder.wavetables->mips[1];
    ASSERT_TRUE (lower.levels.isEmpty());

    Wt4Player player;
    player.prepare (48000.0);
    player.AT_set_ratio (1.0, lower.levels.size());
    EXPECT_EQ (player.level, -1);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (player.AT_next_sample (lower, upper, { { 1.0f, 1.0f, 1.0f, 1.0f } }, {}), 0.0f);

    // Sets with levels afterwards choose one again.
    Wt4Mip with_level (4);
    std::array<FloatArray::Floats, 4> tables;
    for (auto& table : tables)
        table = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    with_level.add_level (std::make_shared<Wt4> (tables));
    player.AT_set_ratio (1.0, 1);
    EXPECT_EQ (player.level, 0);
    EXPECT_FLOAT_EQ (player.AT_next_sample (with_level, with_level, { { 1.0f, 0.0f, 0.0f, 0.0f } }, {}), 1.0f);
}

TEST (MipSetPos, ThePairMovesOneSetAtATimeWhenTheSmoothedValueReachesItsEdge)
{
    MipSetPos pos (8, 0.05f);
    pos.prepare (48000.0); // 2400 steps, 75 blocks of 32
    pos.seat (0.0f);
    ASSERT_EQ (pos.lower_set, 0);
    ASSERT_EQ (pos.upper_set, 1);

    std::vector<int> blocks_per_pair;
    int blocks = 0;
    int lower = 0;
    float previous = pos.smoothed.current;

    for (int i = 0; i < 2000 && pos.smoothed.current < 1.0f; ++i)
    {
        pos.update_spec01 (1.0f);
        if (pos.lower_set != lower)
        {
            // Only from the edge, and only by one.
            EXPECT_EQ (previous, (float)(lower + 1) / 7.0f) << "moved before the edge";
            EXPECT_EQ (pos.lower_set, lower + 1);
            blocks_per_pair.push_back (blocks);
            blocks = 0;
            lower = pos.lower_set;
        }
        EXPECT_EQ (pos.upper_set, std::min (pos.lower_set + 1, 7));
        pos.advance (32);
        previous = pos.smoothed.current;
        ++blocks;
    }

    EXPECT_EQ (pos.lower_set, 6);
    EXPECT_EQ (pos.smoothed.current, 1.0f);
    // Every pair in between was crossed with a full ramp.
    EXPECT_EQ (blocks_per_pair, std::vector<int> (6, 75));
}

TEST (MipSetPos, SeatingClampingAndWeights)
{
    MipSetPos pos (8, 0.05f);
    pos.prepare (48000.0);

    // A fresh position takes its first value at once.
    pos.update_spec01 (0.1f);
    EXPECT_EQ (pos.smoothed.current, 0.1f);
    pos.update_spec01 (0.12f);
    EXPECT_EQ (pos.smoothed.current, 0.1f);
    EXPECT_TRUE (pos.smoothed.is_ramping());

    pos.seat (0.5f);
    EXPECT_EQ (pos.lower_set, 3);
    EXPECT_EQ (pos.upper_set, 4);
    EXPECT_FLOAT_EQ (pos.get_lower_weight(), 0.5f);
    pos.update_spec01 (0.0f); // not at an edge: clamped into the band, no move
    EXPECT_EQ (pos.lower_set, 3);
    EXPECT_EQ (pos.smoothed.target, 3.0f / 7.0f);

    pos.seat (1.0f);
    EXPECT_EQ (pos.lower_set, 7);
    EXPECT_EQ (pos.upper_set, 7);
    EXPECT_EQ (pos.get_lower_weight(), 1.0f);
    pos.update_spec01 (0.5f); // at the top edge, heading down
    EXPECT_EQ (pos.lower_set, 6);
    EXPECT_EQ (pos.upper_set, 7);
    EXPECT_EQ (pos.smoothed.target, 6.0f / 7.0f);

    // Without a ramp the value follows the clamped input at once.
    MipSetPos instant (8, 0.05f);
    instant.prepare (0.0);
    instant.seat (0.2f);
    instant.update_spec01 (0.25f);
    EXPECT_EQ (instant.smoothed.current, 0.25f);
    instant.update_spec01 (0.9f);
    EXPECT_EQ (instant.smoothed.current, 2.0f / 7.0f);
    EXPECT_EQ (instant.get_lower_weight(), 0.0f);
}

} // namespace
} // namespace tlvn
