#include "dsp/no_denormals.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace tlvn
{
namespace no_denormals_test
{

/** A subnormal the compiler cannot fold away: its fate shows the mode in force. */
float halved (float x)
{
    volatile float v = x;
    return v * 0.5f;
}

constexpr float smallest_normal = 1.1754944e-38f;

// Inside the scope a subnormal result is flushed to zero, whether the mode was already on (an
// outer scope's, as in the audio loop) or not; at its end the mode is what it was before.
TEST (ScopedDenormalsOff, FlushesInsideAndLeavesTheModeAsItFoundIt)
{
    const auto mode = [] { return juce::FloatVectorOperations::areDenormalsDisabled(); };
    for (const bool outer_on : { false, true })
    {
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (outer_on);
        ASSERT_EQ (mode(), outer_on);
        EXPECT_EQ (halved (smallest_normal) == 0.0f, outer_on) << "the mode shows in the results";
        {
            const ScopedDenormalsOff scope;
            EXPECT_TRUE (mode()) << "outer " << outer_on;
            EXPECT_EQ (halved (smallest_normal), 0.0f) << "outer " << outer_on;
            {
                const ScopedDenormalsOff nested;
                EXPECT_EQ (halved (smallest_normal), 0.0f) << "nested, outer " << outer_on;
            }
            EXPECT_TRUE (mode()) << "a nested scope leaves its outer one's mode, outer " << outer_on;
        }
        EXPECT_EQ (mode(), outer_on) << "restored";
    }
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
}

} // namespace no_denormals_test
} // namespace tlvn
