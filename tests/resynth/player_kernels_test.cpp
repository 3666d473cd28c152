#include "resynth/player_kernels.h"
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

} // namespace
} // namespace tlvn
