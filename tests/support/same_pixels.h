#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace tlvn::test
{

/** Whether two images of one size hold the same colour at every pixel; a failure names the
    first pixel that differs. */
inline ::testing::AssertionResult same_pixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure()
               << "sizes differ: " << a.getBounds().toString() << " against " << b.getBounds().toString();
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure()
                       << "first difference at " << x << ", " << y << ": " << a.getPixelAt (x, y).toString()
                       << " against " << b.getPixelAt (x, y).toString();
    return ::testing::AssertionSuccess();
}

} // namespace tlvn::test
