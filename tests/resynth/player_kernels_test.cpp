#include "resynth/player_kernels.h"
#include "resynth/pv4.h"
#include "resynth/wt4_mip.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace tlvn
{
namespace player_kernels_test
{

const PlayerKernels* const builds[] = { &PlayerKernels::plain(), &PlayerKernels::sse2() };

/** Four random layer tables of one length, as one mip level. */
std::shared_ptr<Wt4> random_level (std::mt19937& random, int length)
{
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::array<FloatArray::Floats, 4> tables;
    for (auto& t : tables)
        for (int i = 0; i < length; ++i)
            t.add (value (random));
    return std::make_shared<Wt4> (tables);
}

TEST (PlayerKernels, WavetableBuildsReadAsTheSampleBySamplePlayerDoes)
{
    // Lengths that are and are not multiples of the four-sample step, ratios that wrap within a
    // call, and per-sample gains: every build matches n single reads (and keeps the phase).
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Wt4Mip lower (64), upper (64);
    lower.add_level (random_level (random, 128));
    upper.add_level (random_level (random, 128));

    for (const auto* kernels : builds)
        for (const int n : { 1, 3, 4, 7, 32 })
            for (const double ratio : { 0.37, 1.0, 5.9, 127.5 })
            {
                std::vector<Frame4> gains_lower ((size_t)n), gains_upper ((size_t)n);
                for (size_t i = 0; i < (size_t)n; ++i)
                    for (int k = 0; k < 4; ++k)
                        gains_lower[i].lane[k] = value (random), gains_upper[i].lane[k] = value (random);

                Wt4Player reference, block;
                reference.phase = block.phase = 120.25;
                reference.ratio = block.ratio = ratio;
                std::vector<float> out ((size_t)n);
                block.AT_render (lower, upper, gains_lower.data(), gains_upper.data(), out.data(), n, *kernels);

                for (size_t i = 0; i < (size_t)n; ++i)
                {
                    const float expected = reference.AT_next_sample (lower, upper, gains_lower[i], gains_upper[i]);
                    ASSERT_NEAR (out[i], expected, 1e-5f) << kernels->name << " n " << n << " ratio " << ratio << " at " << i;
                }
                EXPECT_DOUBLE_EQ (block.phase, reference.phase) << kernels->name;
            }
}

TEST (PlayerKernels, WavetableWithoutTheLevelIsSilent)
{
    Wt4Mip empty (64);
    std::array<Frame4, 8> gains {};
    std::array<float, 8> out;
    out.fill (1.0f);
    Wt4Player player;
    player.AT_render (empty, empty, gains.data(), gains.data(), out.data(), 8, PlayerKernels::best());
    for (const float x : out)
        EXPECT_EQ (x, 0.0f);
}

TEST (PlayerKernels, GrainTapsAddTheWeightedLayersOfBothSets)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    constexpr int length = 300;
    std::array<std::vector<float>, 8> tables;
    std::array<const float*, 8> pointers {};
    for (size_t k = 0; k < 8; ++k)
    {
        for (int i = 0; i <= length; ++i)
            tables[k].push_back (value (random));
        pointers[k] = tables[k].data();
    }
    std::vector<float> gains (4 * 16);
    for (auto& g : gains)
        g = value (random);

    // Two or three taps per sample, all inside the tables (the kernels read t and t + 1), the last
    // sample's reads at the table's end.
    std::vector<GrainTap> taps;
    for (int i = 0; i < 16; ++i)
        for (int g = 0; g < 2 + i % 2; ++g)
        {
            const int t = i == 15 ? length - 1 : (17 * i + 90 * g) % length;
            taps.push_back ({ value (random), (float)(i * g) / 40.0f, t, i });
        }

    for (const int stride : { 4, 0 })
        for (const auto set_weights : { std::array<float, 2> { 0.3f, 0.7f }, std::array<float, 2> { 1.0f, 0.0f } })
        {
            std::vector<double> expected (16, 0.0);
            for (const auto& tap : taps)
            {
                double sum = 0.0;
                for (int k = 0; k < 8; ++k)
                {
                    const auto& x = tables[(size_t)k];
                    const double v = x[(size_t)tap.t] + (x[(size_t)tap.t + 1] - x[(size_t)tap.t]) * (double)tap.frac;
                    sum += v * gains[(size_t)(stride * tap.index + k % 4)] * set_weights[(size_t)k / 4];
                }
                expected[(size_t)tap.index] += sum * tap.weight;
            }

            for (const auto* kernels : builds)
            {
                std::array<float, 16> out {};
                kernels->grain_taps (pointers.data(), set_weights.data(), gains.data(), stride, taps.data(),
                                     (int)taps.size(), out.data());
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR (out[i], expected[i], 1e-5) << kernels->name << " stride " << stride << " at " << i;
            }
        }
}

TEST (PlayerKernels, SincGrainTapsReadAPartialNearNyquistBetweenSamplesAndWrapAtTheTableEnd)
{
    // Eight tables of one tone each, 0.4 cycles per sample (four fifths of the way to Nyquist)
    // and a length of whole cycles, so the tone runs on across the wrap.
    constexpr int length = 1000;
    constexpr double cycles_per_sample = 0.4;
    std::array<std::vector<float>, 8> tables;
    std::array<const float*, 8> pointers {};
    for (size_t k = 0; k < 8; ++k)
    {
        for (int i = 0; i < length; ++i)
            tables[k].push_back ((float)std::sin (juce::MathConstants<double>::twoPi * (cycles_per_sample * i + 0.1 * (double)k)));
        tables[k].insert (tables[k].end(), 3, 0.0f); // guard samples that a wrapped read must not take
        pointers[k] = tables[k].data();
    }
    const auto tone = [&] (size_t k, double at)
    { return std::sin (juce::MathConstants<double>::twoPi * (cycles_per_sample * at + 0.1 * (double)k)); };

    // Reads at fractions across a sample, at the start and end of the table, where the taps wrap.
    std::vector<GrainTap> taps;
    const int places[] = { 0, 3, 500, length - 5, length - 1 };
    for (int i = 0; i < 20; ++i)
        taps.push_back ({ 0.5f + 0.05f * (float)i, (float)(i % 10) / 10.0f + 0.03f, places[i % 5], i });
    std::vector<float> gains (4 * 20);
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = 0.25f + 0.1f * (float)(i % 4);

    const float* weights = Pv4Player::read_weights();
    for (const auto set_weights : { std::array<float, 2> { 0.3f, 0.7f }, std::array<float, 2> { 1.0f, 0.0f } })
        for (const auto* kernels : builds)
        {
            std::array<float, 20> sinc {}, line {};
            kernels->grain_taps_sinc (pointers.data(), set_weights.data(), gains.data(), 4, taps.data(), (int)taps.size(),
                                      weights, length, sinc.data());
            kernels->grain_taps (pointers.data(), set_weights.data(), gains.data(), 4, taps.data(), (int)taps.size(),
                                 line.data());
            double sinc_error = 0.0, line_error = 0.0;
            for (const auto& tap : taps)
            {
                double expected = 0.0;
                for (size_t k = 0; k < 8; ++k)
                    expected += tone (k, tap.t + (double)tap.frac) * gains[(size_t)(4 * tap.index) + k % 4]
                              * set_weights[k / 4];
                expected *= tap.weight;
                sinc_error = std::max (sinc_error, std::abs (sinc[(size_t)tap.index] - expected));
                line_error = std::max (line_error, std::abs (line[(size_t)tap.index] - expected));
            }
            // The taps' full level is about 1: the sinc reads the tone 30 dB closer than 1 at any
            // fraction, wrapped or not, where the straight line is off by a third of it.
            EXPECT_LT (sinc_error, 0.03) << kernels->name;
            EXPECT_GT (line_error, 0.3) << kernels->name;
        }
}

} // namespace
} // namespace tlvn
