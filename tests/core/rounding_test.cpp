#include "core/rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tlvn
{
namespace rounding_test
{

/** The first float x whose rounding differs from std::round's in its bits, or none. */
testing::AssertionResult same_bits (float x)
{
    const auto ours = std::bit_cast<std::uint32_t> (round_half_away (x));
    const auto library = std::bit_cast<std::uint32_t> (std::round (x));
    if (ours == library)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "x = " << x << " (bits " << std::hex << std::bit_cast<std::uint32_t> (x)
                                       << "): ours " << ours << ", library " << library;
}

TEST (RoundHalfAway, GivesTheLibrarysBitsAtEveryEdge)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : { 0.0f, -0.0f, 0.49999997f, -0.49999997f, 0.5f, -0.5f, 0.50000006f, 1.5f, -1.5f, 2.5f, -2.5f,
                     -0.3f, -1e-30f, 1e-45f, -1e-45f, 8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 16777217.0f,
                     2147483648.0f, -2147483648.0f, 1e30f, -1e30f, inf, -inf })
        EXPECT_TRUE (same_bits (x));
    EXPECT_TRUE (std::isnan (round_half_away (std::numeric_limits<float>::quiet_NaN())));

    // Every float within a few steps of each whole number and each half up to ±300, the
    // settings' ranges many times over, where a wrong comparison or carry would show.
    for (int k = -600; k <= 600; ++k)
    {
        const float centre = 0.5f * (float) k;
        float x = centre;
        for (int step = 0; step < 8; ++step)
            x = std::nextafter (x, -inf);
        for (int step = 0; step < 17; ++step, x = std::nextafter (x, inf))
            ASSERT_TRUE (same_bits (x));
    }
}

TEST (RoundHalfAway, GivesTheLibrarysBitsOverASpreadOfAllFloats)
{
    // One bit pattern in every 4,099 (a prime, so every exponent and many fractions come up),
    // not-a-number patterns aside.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099)
    {
        const float x = std::bit_cast<float> ((std::uint32_t) bits);
        if (! std::isnan (x))
            ASSERT_TRUE (same_bits (x));
    }
}

} // namespace rounding_test
} // namespace tlvn
