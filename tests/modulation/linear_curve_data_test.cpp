#include "modulation/linear_curve_data.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace
{

TEST (LinearCurveData, TheIdentityAndItsTable)
{
    LinearCurveData identity;
    identity._init();

    const juce::var stored = juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 1.0 };
    EXPECT_TRUE (identity.create_var().equalsWithSameType (stored)) << identity.create_var().toString();

    ASSERT_EQ (identity.lookup.size(), 128);
    EXPECT_FLOAT_EQ (identity.lookup[63], 63.0f / 127.0f);
    EXPECT_FLOAT_EQ (identity.lookup[127], 1.0f) << "at the last x the last y";

    // A triangle: up to (0.5, 1), down to (1, 0).
    LinearCurveData triangle;
    triangle.xs.addArray ({ 0.0f, 0.5f, 1.0f });
    triangle.ys.addArray ({ 0.0f, 1.0f, 0.0f });
    triangle._compute_lookup();
    EXPECT_FLOAT_EQ (triangle.lookup[0], 0.0f);
    EXPECT_NEAR (triangle.lookup[63], 0.992f, 0.001f);
    EXPECT_NEAR (triangle.lookup[64], 0.992f, 0.001f);
    EXPECT_FLOAT_EQ (triangle.lookup[127], 0.0f);

    // Two points at one x form no segment; no points at all give 0.
    LinearCurveData step;
    step.xs.addArray ({ 0.5f, 0.5f });
    step.ys.addArray ({ 0.2f, 0.7f });
    step._compute_lookup();
    EXPECT_FLOAT_EQ (step.lookup[10], 0.7f);
    LinearCurveData empty;
    empty._compute_lookup();
    EXPECT_FLOAT_EQ (empty.lookup[64], 0.0f);
}

} // namespace
} // namespace tlvn
