/*
 * Feeds generated images to the downscaler and checks the pixels that come back. The first tests
 * fix the contract: target size, ARGB output, and an invalid image for targets it refuses. The
 * next ones check what good resampling must preserve, namely flat colours, average brightness,
 * edge positions and valid premultiplied pixels. The last one looks at the weight plans and the
 * window function directly, which helps to locate a fault that the image tests show.
 */
#include "widgets/slider_styles/image_downscaler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace image_downscaler_test
{

/** An opaque image whose pixel (x, y) is `colour_at (x, y)`. */
template <typename F>
juce::Image make_image (juce::Image::PixelFormat format, int w, int h, F colour_at)
{
    // Left uncleared because the loops write every pixel, and `setPixelAt` replaces a pixel
    // instead of blending with it.
    juce::Image image (format, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, colour_at (x, y));
    return image;
}

// The finest pattern an image can hold. Black and white cover equal shares, so a correct average
// is 127.5, and uneven weights show up as stripes or blotches.
juce::Image checkerboard (int w, int h)
{
    return make_image (juce::Image::ARGB, w, h,
                       [] (int x, int y) { return (x + y) % 2 == 0 ? juce::Colours::black : juce::Colours::white; });
}

/** The raw premultiplied bytes of pixel (x, y) of an ARGB image. */
juce::uint32 raw_pixel (const juce::Image& image, int x, int y)
{
    // Raw bytes avoid the rounding of `getPixelAt`, which converts back from premultiplied colour.
    // The cast below is valid for ARGB images only.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
}

// Runs through source formats and size ratios, checking size and format; pixel values follow for
// the two cases where they are known exactly.
TEST (ImageDownscaler, ReturnsExactlyTheTargetSizeAsEightBitArgbFromAnySource)
{
    struct Case
    {
        const char* what;
        juce::Image::PixelFormat format;
        int src_w, src_h, w, h;
    };
    const Case cases[] = {
        { "large to the style's bar", juce::Image::ARGB, 1024, 1024, 60, 300 },
        { "RGB source", juce::Image::RGB, 100, 80, 37, 11 },
        { "alpha-only source", juce::Image::SingleChannel, 10, 10, 5, 5 },
        { "one pixel enlarged", juce::Image::ARGB, 1, 1, 60, 300 },
        { "small enlarged", juce::Image::RGB, 3, 3, 10, 10 },
        { "to one pixel", juce::Image::ARGB, 500, 7, 1, 1 },
        { "one axis up, one down", juce::Image::ARGB, 13, 900, 40, 9 },
        { "unchanged size", juce::Image::ARGB, 64, 48, 64, 48 },
        { "the largest side", juce::Image::ARGB, 2, 2, ImageDownscaler::max_side, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The casts wrap above 255 (x = 37 gives 259, stored as 3), which does no harm here
        // because these cases do not look at colours.
        const auto source =
            make_image (c.format, c.src_w, c.src_h,
                        [] (int x, int y) { return juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), 90); });
        const auto result = ImageDownscaler::downscale (source, c.w, c.h);
        ASSERT_TRUE (result.isValid());
        EXPECT_EQ (result.getWidth(), c.w);
        EXPECT_EQ (result.getHeight(), c.h);
        EXPECT_EQ (result.getFormat(), juce::Image::ARGB);
    }

    // Enlarging one pixel gives that pixel everywhere; a same-size copy is the source itself.
    const auto dot = make_image (juce::Image::RGB, 1, 1, [] (int, int) { return juce::Colour (10, 200, 30); });
    // The corners are the pixels furthest from the single source pixel's centre, where weights
    // running outside the source would show first.
    const auto big = ImageDownscaler::downscale (dot, 60, 300);
    EXPECT_EQ (big.getPixelAt (0, 0), juce::Colour (10, 200, 30));
    EXPECT_EQ (big.getPixelAt (59, 299), juce::Colour (10, 200, 30));
    // The factors stay within a byte (63 × 4 = 252, 47 × 5 = 235), so every pixel has its own
    // colour and a shift by one pixel would be noticed.
    const auto ramp =
        make_image (juce::Image::ARGB, 64, 48,
                    [] (int x, int y) { return juce::Colour ((juce::uint8) (x * 4), (juce::uint8) (y * 5), 7); });
    const auto same = ImageDownscaler::downscale (ramp, 64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ (same.getPixelAt (x, y), ramp.getPixelAt (x, y)) << x << ", " << y;
}

// A refusal is an invalid image, not an exception. `max_side + 1` is the first side over the
// limit; the test above accepts `max_side` itself.
TEST (ImageDownscaler, RefusesNoSourceEmptyAndOversizedTargets)
{
    const auto source = checkerboard (8, 8);
    struct Case
    {
        int w, h;
    };
    const Case cases[] = { { 0, 0 },      { 0, 10 }, { 10, -1 }, { 16384, 10 }, { 10, ImageDownscaler::max_side + 1 },
                           { 4096, 4096 } /* too many pixels */ };
    for (const auto& c : cases)
        EXPECT_FALSE (ImageDownscaler::downscale (source, c.w, c.h).isValid()) << c.w << " x " << c.h;
    EXPECT_FALSE (ImageDownscaler::downscale (juce::Image(), 10, 10).isValid());
}

// Compares for equality, without tolerance: a weight sum of 0.997 would already turn 255 into 254.
TEST (ImageDownscaler, KeepsAFlatColourExactlyFlatAtAnyRatio)
{
    // Premultiplied translucent colours too: the weights of every pixel sum to one.
    for (const auto colour : { juce::Colour (0xff336699), juce::Colour (0x80ff8000), juce::Colour (0x01ffffff),
                               juce::Colour (0xffffffff), juce::Colour (0x00000000) })
    {
        // The odd sides give uneven ratios, such as 301 / 60 ≈ 5.02 and 301 / 300 ≈ 1.003. The
        // targets 60 × 300 and 640 × 20 shrink one axis while enlarging the other.
        const auto source = make_image (juce::Image::ARGB, 301, 257, [&] (int, int) { return colour; });
        // Taken from the stored source, so rounding during premultiplication is already part of
        // the expected value.
        const auto expected = raw_pixel (source, 0, 0);
        for (const auto& size : { juce::Point<int> (60, 300), juce::Point<int> (17, 5), juce::Point<int> (300, 256),
                                  juce::Point<int> (1, 1), juce::Point<int> (640, 20) })
        {
            const auto result = ImageDownscaler::downscale (source, size.x, size.y);
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    ASSERT_EQ (raw_pixel (result, x, y), expected)
                        << colour.toString() << " to " << size.toString() << " at " << x << ", " << y;
        }
    }
}

// Shrinks the pattern by several ratios and measures the largest distance from mid grey over the
// whole result; a poor filter would leave moiré at uneven ratios.
TEST (ImageDownscaler, AveragesAOnePixelCheckerboardToGreyWithoutRinging)
{
    struct Case
    {
        int src_w, src_h, w, h;
    };
    const Case cases[] = {
        { 1024, 1024, 60, 300 },                         // the style's use: large ratios, area stage on both axes
        { 256, 256, 64, 64 },                            // 4: the window alone
        { 100, 100, 33, 50 },                            // odd ratios
        { 100, 100, 60, 60 },                            // below 2
        { 999, 333, 7, 100 },    { 640, 480, 640, 240 }, // one axis only: the other keeps the pattern
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.src_w) + " x " + juce::String (c.src_h) + " to " + juce::String (c.w) + " x "
                      + juce::String (c.h));
        const auto result = ImageDownscaler::downscale (checkerboard (c.src_w, c.src_h), c.w, c.h);
        // With the width unchanged, the columns pass through unfiltered and the grey has to come
        // from averaging rows alone, so this case is checked separately.
        const bool columns_kept = c.w == c.src_w;
        float worst = 0.0f;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
            {
                // Black and white are neutral and opaque, so every result pixel must be too; a
                // difference between channels would mean that they are weighted differently.
                const auto p = result.getPixelAt (x, y);
                EXPECT_EQ (p.getAlpha(), 255);
                EXPECT_EQ (p.getRed(), p.getGreen());
                EXPECT_EQ (p.getRed(), p.getBlue());
                if (! columns_kept)
                    worst = juce::jmax (worst, std::abs ((float)p.getRed() - 127.5f));
            }
        if (columns_kept)
        {
            // Halving the rows of a checkerboard averages each column pair to grey as well.
            for (int x = 0; x < c.w; x += 37)
                EXPECT_NEAR (result.getPixelAt (x, c.h / 2).getRed(), 127.5f, 2.5f);
        }
        else
        {
            // Allows grey levels from 125 to 130.
            EXPECT_LE (worst, 2.5f);
        }
    }
}

// Checks position and overshoot with a hard step first, then with a disc on a transparent ground.
TEST (ImageDownscaler, KeepsEdgesAndPositionsWhereTheyAre)
{
    // Left half black, right half white, 1000 to 100 pixels: the edge lands between pixels 49
    // and 50, the halves stay pure beyond the window's reach, and the overshoot is clipped.
    const auto halves = make_image (juce::Image::RGB, 1000, 10,
                                    [] (int x, int) { return x < 500 ? juce::Colours::black : juce::Colours::white; });
    // The ratio is 10, so the source edge at 500 falls on target position 50. The window reaches 3
    // target pixels, which leaves 47 to 52 as the transition; the loops below check everything
    // outside it.
    const auto result = ImageDownscaler::downscale (halves, 100, 1);
    for (int x = 0; x < 47; ++x)
        EXPECT_LE (result.getPixelAt (x, 0).getRed(), 1) << x;
    for (int x = 53; x < 100; ++x)
        EXPECT_GE (result.getPixelAt (x, 0).getRed(), 254) << x;
    // The two pixels beside the edge must fall on their own side of mid grey; a result shifted by
    // one pixel fails here or in the mirror check below.
    EXPECT_LT (result.getPixelAt (49, 0).getRed(), 128);
    EXPECT_GT (result.getPixelAt (50, 0).getRed(), 127);
    // Symmetric about the edge.
    for (int d = 0; d < 5; ++d)
        EXPECT_NEAR (result.getPixelAt (49 - d, 0).getRed() + result.getPixelAt (50 + d, 0).getRed(), 255, 1) << d;

    // A translucent picture on transparency: the colour never exceeds its alpha.
    const auto spot = make_image (juce::Image::ARGB, 64, 64,
                                  [] (int x, int y) {
                                      // A disc of radius about 14 (the square root of 200) around
                                      // (32, 32), with a hard step from opaque white to fully
                                      // transparent, which provokes overshoot.
                                      return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 200
                                                 ? juce::Colour (0xffffffff)
                                                 : juce::Colour (0x00000000);
                                  });
    const auto small = ImageDownscaler::downscale (spot, 9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const juce::Image::BitmapData data (small, juce::Image::BitmapData::readOnly);
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
            // In premultiplied pixels a channel above its alpha is not a valid colour. The disc is
            // white, so red stands for the other two channels.
            EXPECT_LE (p->getRed(), p->getAlpha());
        }
}

// A plan lists, for each target pixel, which source pixels it reads and with what weights. Both
// kinds of plan must meet the same rules for shrinking, enlarging and equal sizes.
TEST (ImageDownscaler, PlansWeighEveryTargetPixelByOne)
{
    for (const auto& [src, dst] :
         { std::pair<int, int> { 1024, 60 }, { 7, 3 }, { 3, 7 }, { 1, 9 }, { 9, 1 }, { 2, 2 } })
    {
        for (const auto& plan : { ImageDownscaler::plan_lanczos (src, dst), ImageDownscaler::plan_area (src, dst) })
        {
            ASSERT_EQ (plan.target_size(), dst);
            for (int j = 0; j < dst; ++j)
            {
                double sum = 0.0;
                // All weights share one array: those of pixel j start at `offset[j]`, run for
                // `count[j]` entries and belong to the source pixels from `first[j]` on.
                for (int t = 0; t < plan.count[(size_t)j]; ++t)
                    sum += plan.weights[(size_t)(plan.offset[(size_t)j] + t)];
                EXPECT_NEAR (sum, 1.0, 1e-5) << src << " to " << dst << ", pixel " << j;
                EXPECT_GE (plan.first[(size_t)j], 0);
                // Keeps reads inside the source at both borders. From 1 to 9 pixels this leaves
                // one choice: first 0, count 1 and weight 1.
                EXPECT_LE (plan.first[(size_t)j] + plan.count[(size_t)j], src);
            }
        }
    }

    // The window: 1 at 0, 0 at the other whole numbers and from 3 on.
    EXPECT_DOUBLE_EQ (ImageDownscaler::lanczos3 (0.0), 1.0);
    for (const double x : { 1.0, -2.0, 3.0, 3.5, -7.0 })
        EXPECT_NEAR (ImageDownscaler::lanczos3 (x), 0.0, 1e-12) << x;
    // Between 1 and 2 the window is negative, about −0.135 at 1.5. Such weights sharpen edges and
    // cause the overshoot that has to be clipped.
    EXPECT_LT (ImageDownscaler::lanczos3 (1.5), 0.0);
}

} // namespace image_downscaler_test
} // namespace tlvn
