/*
 * Checks the symbol shapes in two stages: first the numbers, then the pixels. The first three
 * tests call the geometry functions with values at and between the ends of the range and compare
 * radii, angles, bounds and point counts. The later ones paint into a small transparent image
 * through paint() and read single pixels or compare whole images. The geometry is measured against
 * the shared area, whose side is 57 and centre (30, 30), so the expected numbers follow from its
 * size and the default keys. Unusable keys, values and areas come last, where the expected picture
 * is the plain background or an untouched image.
 */
#include "support/same_pixels.h"
#include "widgets/slider_styles/symbol_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tlvn
{
namespace symbol_shapes_test
{

using namespace SymbolShapes;

// These colours are far apart on purpose: bar and grab differ by 255 in red, green and blue, so a
// check with a tolerance of a few steps cannot take one for the other.
const juce::Colour back (0xff202020);
const juce::Colour bar (0xff00ff00);
const juce::Colour grab (0xffff00ff);
// Fully transparent, so with this as the background a pixel of alpha 0 proves that the symbol
// itself drew nothing there.
const juce::Colour none (0x00000000);

/** The 60 x 60 symbol area the oscillator page uses, as its style lays it out (side 57). */
const juce::Rectangle<float> area (1.5f, 1.5f, 57.0f, 57.0f);

// The image is cleared to transparent before draw runs, and its 60 x 60 pixels hold the whole of
// area. Two results can therefore be compared pixel by pixel, and whatever has alpha came from
// draw.
juce::Image paint (const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** Opaque enough to count as drawn on. */
bool drawn (juce::Colour c)
{
    // The comparison is strict: an alpha of exactly 128, which a half transparent fill gives, does
    // not count as drawn.
    return c.getAlpha() > 0x80;
}

/** Drawn on in that colour, give or take the edge's smoothing. */
bool drawn_in (juce::Colour c, juce::Colour expected)
{
    // The channels are bytes, but they are promoted to int before the subtraction, so a difference
    // can be negative and std::abs sees its true size instead of a wrapped one.
    return drawn (c) && std::abs (c.getRed() - expected.getRed()) < 8
           && std::abs (c.getGreen() - expected.getGreen()) < 8 && std::abs (c.getBlue() - expected.getBlue()) < 8;
}

// Walks through four full turns, two of them at negative phase, so the wrapping of the phase is
// tested as well as the curve. The approximation stands for minus cosine, so adding the true
// cosine leaves just the error.
TEST (SymbolShapes, ThePolynomialCircleIsCloseToTheLibrarysCosine)
{
    float worst = 0.0f;
    for (float u = -2.0f; u <= 2.0f; u += 0.001f)
        worst = juce::jmax (worst, std::abs (approx_minus_cos (u) + std::cos (juce::MathConstants<float>::twoPi * u)));
    // Checking the largest error once, after the loop, gives one failure with the worst figure
    // instead of thousands of failures.
    EXPECT_LT (worst, 0.01f);
    // A point at phase 0 lies left of the centre, at a quarter turn below it.
    EXPECT_NEAR (circle_point (10, 10, 5, 0.0f).x, 5.0f, 0.02f);
    // Screen y grows downwards, so a quarter turn ends at 10 + 5 = 15. An error of 0.01 in the
    // curve would be 0.05 at radius 5; the tolerance of 0.02 asks for more precision than that at
    // these two phases.
    EXPECT_NEAR (circle_point (10, 10, 5, 0.25f).y, 15.0f, 0.02f);
}

// Takes the shapes that need one or two numbers to describe and checks them at the ends of their
// range, at the middle or beyond the ends. Widths are fractions of the side: 0.7 of 57 is 39.9.
TEST (SymbolShapes, SimpleShapesMeetTheirExtremes)
{
    const auto c = area.getCentre();
    const float s = area.getWidth();

    // pan: two equal full circles at 0.5; only the left one at 0, only the right one at 1.
    const PanKeys pan;
    auto [left, right] = pan_circles (area, 0.5f, pan);
    EXPECT_FLOAT_EQ (left.getWidth(), 0.7f * s);
    EXPECT_FLOAT_EQ (right.getWidth(), 0.7f * s);
    EXPECT_FLOAT_EQ (c.x - left.getCentreX(), right.getCentreX() - c.x);
    // std::tie assigns to the two names bound above, so the same pair is reused for the next
    // position.
    std::tie (left, right) = pan_circles (area, 0.0f, pan);
    EXPECT_FLOAT_EQ (left.getWidth(), 0.7f * s);
    EXPECT_FLOAT_EQ (right.getWidth(), 0.0f);
    std::tie (left, right) = pan_circles (area, 1.0f, pan);
    EXPECT_FLOAT_EQ (left.getWidth(), 0.0f);

    // spread: one circle at 0, furthest apart at 1.
    const SpreadKeys spread;
    std::tie (left, right) = spread_circles (area, 0.0f, spread);
    EXPECT_EQ (left, right);
    std::tie (left, right) = spread_circles (area, 1.0f, spread);
    // With side 57 the two circles end up 2 * 0.3 * 0.35 * 57 = 11.97 apart. Comparing left edges
    // is enough as long as both circles have the same width.
    EXPECT_FLOAT_EQ (right.getX() - left.getX(), 2.0f * 0.3f * 0.35f * s);

    // rozopos: a full pie at 0 and 1, none at 0.5; it shrinks clockwise towards 0.5 and grows
    // again from twelve o'clock.
    struct Pie
    {
        // Angles are in radians, clockwise from twelve o'clock. At m = 0.25 the pie starts at pi
        // and spans pi, which leaves the left half; at 0.75 it starts at 0 with the same span,
        // which is the right half.
        float m, from, span;
    };
    const float pi = juce::MathConstants<float>::pi;
    for (const auto& p : { Pie { 0.0f, 0.0f, 2 * pi }, Pie { 0.5f, 0.0f, 0.0f }, Pie { 1.0f, 0.0f, 2 * pi },
                           Pie { 0.25f, pi, pi }, Pie { 0.75f, 0.0f, pi } })
    {
        const auto [from, to] = rozo_pie_angles (p.m);
        EXPECT_NEAR (from, p.from, 1e-5f) << p.m;
        EXPECT_NEAR (to - from, p.span, 1e-5f) << p.m;
    }

    // clr_dot: never below min_r of the inner size.
    const ColourDotKeys dot;
    // The inner size is 96 of 100, since the ring takes 0.04 of the size. The smallest dot is then
    // 0.15 * 96 = 14.4, so a value of 0 still leaves something to see.
    EXPECT_FLOAT_EQ (clr_dot_diameter (0.0f, dot, 100.0f), 0.15f * 96.0f);
    EXPECT_FLOAT_EQ (clr_dot_diameter (1.0f, dot, 100.0f), 96.0f);

    // gain: below 0.03 the triangle of 0.03, never an empty one.
    EXPECT_EQ (gain_triangle (area, 0.0f).getBounds(), gain_triangle (area, 0.03f).getBounds());
    // A value far below the range must end at the same small triangle and not turn inside out; the
    // next line checks the upper end, where 2 is treated as 1.
    EXPECT_GT (gain_triangle (area, -5.0f).getBounds().getWidth(), 1.0f);
    EXPECT_EQ (gain_triangle (area, 2.0f).getBounds(), gain_triangle (area, 1.0f).getBounds());

    // tilt: 162 degrees at 0 to 18 at 1, the half disc from twelve to six o'clock.
    EXPECT_NEAR (juce::radiansToDegrees (tilt_angle (0.0f)), 162.0f, 1e-3f);
    // The angle falls as the value rises, and halfway between 162 and 18 lies 90 degrees, which
    // the painted tilt case further down relies on.
    EXPECT_NEAR (juce::radiansToDegrees (tilt_angle (1.0f)), 18.0f, 1e-3f);
    // The half disc is measured before any rotation: its flat side stands on the vertical centre
    // line, its height is 0.92 * 57 = 52.44 and its width half of that. The width gets a looser
    // tolerance of 0.57.
    const auto half = tilt_half_disc (area).getBounds();
    EXPECT_NEAR (half.getX(), c.x, 1e-3f);
    EXPECT_NEAR (half.getHeight(), 0.92f * s, 1e-3f);
    EXPECT_NEAR (half.getWidth(), 0.46f * s, 0.01f * s);
}

// Takes the shapes made of many lines or points, plus the two that are shaded by a band or an
// ellipse. Counts are compared exactly and positions with a tolerance.
TEST (SymbolShapes, PatternShapesMeetTheirExtremes)
{
    const auto c = area.getCentre();
    const float s = area.getWidth();

    // moiré: the second grating lies on the first at 0.5.
    EXPECT_NEAR (moire_angle (0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR (moire_angle (0.0f), -2.57f, 1e-6f);

    // spiral: 31 points at 0, ending at radius 30·(S/2)/n_points; n_points + 1 at 1, ending on
    // the outer radius, also when n_points is below 30.
    struct Spiral
    {
        // The rows follow from 30 + m * (n_points - 30) steps, with one point more than steps. For
        // m = 0.5 and 100 points that is 30 + 35 = 65 steps, so 66 points, the last at 65 / 100 of
        // the outer radius 28.5, about 18.5.
        float m, n_points;
        size_t count;
        float last_radius;
    };
    for (const auto& sp :
         { Spiral { 0.0f, 100.0f, 31, 30.0f / 100.0f * s / 2.0f }, Spiral { 1.0f, 100.0f, 101, s / 2.0f },
           Spiral { 1.0f, 20.0f, 21, s / 2.0f }, Spiral { 0.5f, 100.0f, 66, 65.0f / 100.0f * s / 2.0f } })
    {
        SpiralKeys keys;
        keys.n_points = sp.n_points;
        const auto points = spiral_points (area, sp.m, keys);
        // This has to be an ASSERT: back() and front() below are undefined on an empty vector, so
        // a wrong count must end the test first.
        ASSERT_EQ (points.size(), sp.count) << sp.m << " " << sp.n_points;
        EXPECT_NEAR (points.back().getDistanceFrom (c), sp.last_radius, 0.01f * s) << sp.m << " " << sp.n_points;
        EXPECT_EQ (points.front(), c) << "the first point has radius 0";
    }

    // star: the inner corners meet in the centre at 0.5, a cross of four lines.
    const auto cross = star_path (area, 0.5f);
    // The iterator steps over path elements, which include the opening move and the closing, so
    // corners counts elements and not distinct points: nine in total, four of them lying on the
    // centre.
    juce::Path::Iterator it (cross);
    int at_centre = 0, corners = 0;
    while (it.next())
    {
        ++corners;
        if (juce::Point<float> (it.x1, it.y1).getDistanceFrom (c) < 1e-4f)
            ++at_centre;
    }
    EXPECT_EQ (corners, 9);
    EXPECT_EQ (at_centre, 4);
    // At 0 the outer corners reach the edges of the area, so the bounds are compared exactly and
    // not with a tolerance.
    EXPECT_EQ (star_path (area, 0.0f).getBounds(), area);

    // rose: 0 points draws no line; 50.5 draws 50 lines (51 points).
    RoseKeys rose;
    // Fewer than two points give no line segment, so an empty list and a single point are both
    // accepted here.
    rose.n_points = 0.0f;
    EXPECT_LT (rose_points (area, 0.5f, rose).size(), 2u);
    rose.n_points = 50.5f;
    EXPECT_EQ (rose_points (area, 0.5f, rose).size(), 51u);
    // The curve must stay within 0.46 * 57 = 26.22 of the centre, with one percent of slack for
    // rounding and approximation.
    for (const auto& p : rose_points (area, 0.5f, rose))
        EXPECT_LE (p.getDistanceFrom (c), 0.46f * s * 1.01f);

    // smooth: the band spans the whole gradient at 1, thick at 0.
    const SmoothKeys smooth;
    // The pair holds the start and the end of the band as positions in the gradient. At 0 it is
    // 0.1 wide around the middle, hence 0.45 to 0.55.
    EXPECT_EQ (smooth_band (1.0f, smooth), std::make_pair (0.0f, 1.0f));
    EXPECT_EQ (smooth_band (0.0f, smooth), std::make_pair (0.45f, 0.55f));

    // moon: the left half lit at 0, (almost) the full disc at 0.5, the right half at 1.
    const MoonKeys moon;
    // The lit part is an ellipse whose position and width change with the value. It starts as 28.5
    // wide at the left edge, x = 1.5, grows to the full 57 at 0.5, and is 28.5 wide again from the
    // centre, x = 30, at 1.
    const auto lit0 = moon_lit_ellipse (area, 0.0f, moon);
    EXPECT_FLOAT_EQ (lit0.getX(), area.getX());
    EXPECT_FLOAT_EQ (lit0.getWidth(), 0.5f * s);
    const auto lit_half = moon_lit_ellipse (area, 0.5f, moon);
    EXPECT_FLOAT_EQ (lit_half.getX(), area.getX());
    EXPECT_FLOAT_EQ (lit_half.getWidth(), s);
    const auto lit1 = moon_lit_ellipse (area, 1.0f, moon);
    EXPECT_FLOAT_EQ (lit1.getX(), area.getCentreX());
    EXPECT_FLOAT_EQ (lit1.getWidth(), 0.5f * s);
}

/** One symbol painted with the given values; `background` paints its background alone. */
struct Painted
{
    // Goes into the trace, so a failing pixel check inside a shared loop names the symbol it
    // belongs to.
    const char* what;
    std::function<void (juce::Graphics&)> draw;
    // Receives the finished image. The reference is good for the duration of the call, as the
    // image is a temporary of the loop below.
    std::function<void (const juce::Image&)> check;
};

TEST (SymbolShapes, EverySymbolPaintsItsShapeOverItsBackground)
{
    const auto c = area.getCentre();
    const int cx = (int)c.x, cy = (int)c.y;
    // Coordinates are cut to whole pixels, so 30.0 reads the pixel that spans 30 to 31, just right
    // of and below the exact centre.
    const auto at = [] (const juce::Image& image, float x, float y) { return image.getPixelAt ((int)x, (int)y); };

    // The check lambdas capture the locals above by reference, so this table must not outlive the
    // test body. The draw lambdas need no capture, because area and the colours belong to the
    // namespace.
    const Painted cases[] = {
        { "clr_dot at 0 still shows its smallest dot, ringed black when plain equals modulated",
          [] (juce::Graphics& g) { paint_clr_dot (g, area, 0.0f, 0.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              EXPECT_EQ (at (image, c.x, c.y), bar);
              // The edge of the smallest dot lies 0.15 * 0.96 * 57 / 2, about 4.1 pixels from the
              // centre, so this reads pixel 34, which must belong to the black ring.
              EXPECT_EQ (at (image, c.x + 0.15f * 0.96f * 57.0f / 2.0f, c.y), juce::Colour (0xff000000));
              EXPECT_EQ (at (image, c.x + 15, c.y).getAlpha(), 0);
          } },
        { "pan at 0 shows the left circle only", [] (juce::Graphics& g) { paint_pan (g, area, 0.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              const auto [left, right] = pan_circles (area, 0.0f, {});
              EXPECT_TRUE (drawn_in (at (image, left.getCentreX(), left.getY() + 0.5f), bar));
              EXPECT_EQ (at (image, right.getCentreX(), right.getCentreY()).getAlpha(), 0);
          } },
        { "rozopos at 0 fills the whole circle at half alpha, pointer up",
          [] (juce::Graphics& g) { paint_rozo_pos (g, area, 0.0f, 0.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              EXPECT_NEAR (at (image, c.x + 12, c.y + 12).getAlpha(), 128, 2);
              // The pointer lies over the pie, and the pie's own alpha of 128 fails drawn(), so
              // this passes through the pointer's more opaque colour and not through the pie
              // beneath it.
              EXPECT_TRUE (drawn_in (at (image, c.x, c.y - 20), bar));     // the pointer
              EXPECT_EQ (at (image, c.x, c.y), juce::Colour (0xff000000)); // the black centre
          } },
        { "rozopos at 0.5 has no pie, the pointer again at twelve",
          [] (juce::Graphics& g) { paint_rozo_pos (g, area, 0.5f, 0.5f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              EXPECT_EQ (at (image, c.x + 12, c.y + 12).getAlpha(), 0);
              EXPECT_TRUE (drawn_in (at (image, c.x, c.y - 20), bar));
          } },
        { "rozopos at 1 fills the whole circle again",
          [] (juce::Graphics& g) { paint_rozo_pos (g, area, 1.0f, 1.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              // Samples the lower left, where the case for 0 samples the lower right, so the two
              // halves of the full pie are both looked at across the cases.
              EXPECT_NEAR (at (image, c.x - 12, c.y + 12).getAlpha(), 128, 2);
              EXPECT_TRUE (drawn_in (at (image, c.x, c.y - 20), bar));
          } },
        { "star at 0.5 is a cross through the centre",
          [] (juce::Graphics& g) { paint_star (g, area, 0.5f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              EXPECT_TRUE (drawn (image.getPixelAt (cx, cy)));
              // The point (40, 40) lies on the diagonal between two arms. A star with open inner
              // corners could cover it; the cross must not.
              EXPECT_EQ (at (image, c.x + 10, c.y + 10).getAlpha(), 0);
          } },
        { "tilt with equal values draws its outline on the half disc",
          [] (juce::Graphics& g) { paint_tilt (g, area, 0.5f, 0.5f, {}, none, bar, grab); },
          [&] (const juce::Image& image)
          {
              // At 0.5 the half disc turns by 90 degrees: the lower half.
              EXPECT_EQ (at (image, c.x, c.y + 12), bar);
              // The flat edge now runs horizontally through the centre: twelve pixels above it is
              // empty, twelve below is filled, and ten to the left on the edge itself the outline
              // shows in the grab colour.
              EXPECT_EQ (at (image, c.x, c.y - 12).getAlpha(), 0);
              EXPECT_EQ (at (image, c.x - 10, c.y + 0.5f), grab);
          } },
        { "gain paints no background, even a visible one",
          [] (juce::Graphics& g)
          { paint_gain (g, area, 0.0f, 0.0f, {}, juce::Colours::red, juce::Colours::green, bar); },
          [&] (const juce::Image& image) { EXPECT_EQ (at (image, area.getX() + 3, area.getY() + 3).getAlpha(), 0); } },
        { "smooth at 1 shades the whole circle",
          [] (juce::Graphics& g) { paint_smooth (g, area, 1.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              // The centre must be almost opaque, while a point 17 pixels out on the diagonal may
              // be much fainter, since the shading fades outwards.
              EXPECT_GT (at (image, c.x, c.y).getAlpha(), 0xf0);
              EXPECT_GT (at (image, c.x + 12, c.y - 12).getAlpha(), 0x40);
          } },
        { "moon at 0 lights the left half", [] (juce::Graphics& g) { paint_moon (g, area, 0.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              EXPECT_TRUE (drawn (at (image, c.x - 10, c.y)));
              EXPECT_EQ (at (image, c.x + 10, c.y).getAlpha(), 0);
          } },
        { "spiral at 1 reaches its outer ring", [] (juce::Graphics& g) { paint_spiral (g, area, 1.0f, {}, none, bar); },
          [&] (const juce::Image& image)
          { EXPECT_TRUE (drawn (at (image, c.x, area.getY() + 0.5f * 0.02f * 57.0f + 0.5f))); } },
        { "moire at 0.5 lays both gratings on the same lines",
          [] (juce::Graphics& g) { paint_moire (g, area, 0.5f, {}, none, bar); },
          [&] (const juce::Image& image)
          {
              // The lines start 0.04 * 57 = 2.28 inside the area, at x = 3.78, and are 52.44 / 8 =
              // 6.555 apart. Line four is then at x = 30, and four and a half pitches land in the
              // gap at about 33.3. A second grating at another angle would cross such gaps.
              const auto inner_x = area.getX() + 0.04f * 57.0f;
              const float pitch = 0.92f * 57.0f / 8.0f;
              EXPECT_TRUE (drawn (at (image, inner_x + 4 * pitch, c.y)));
              EXPECT_EQ (at (image, inner_x + 4.5f * pitch, c.y).getAlpha(), 0);
          } },
    };
    for (const auto& p : cases)
    {
        SCOPED_TRACE (p.what);
        p.check (paint (p.draw));
    }
}

// Bad input must not crash, draw stray lines or take time in proportion to a nonsensical count.
// Each comparison is against an image made without the function under test.
TEST (SymbolShapes, UnusableKeysAndSizesDrawTheBackgroundOnly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto background = paint (
        [] (juce::Graphics& g)
        {
            g.setColour (back);
            g.fillEllipse (area);
        });

    // The list covers negative counts, values that are not finite, a finite but huge count and
    // zero. By the rule checked above, a spiral at 1 with 1e9 points would otherwise ask for a
    // list of a billion entries.
    for (const float bad : { -1.0f, -100.0f, nan, inf, 1e9f, 0.0f })
    {
        SCOPED_TRACE (bad);
        SpiralKeys spiral;
        spiral.n_points = bad;
        EXPECT_TRUE (test::same_pixels (
            paint ([&] (juce::Graphics& g) { paint_spiral (g, area, 1.0f, spiral, back, bar); }), background));
        RoseKeys rose;
        rose.n_points = bad;
        EXPECT_TRUE (test::same_pixels (
            paint ([&] (juce::Graphics& g) { paint_rose (g, area, 0.7f, rose, back, bar); }), background));
        MoireKeys moire;
        moire.n_lines = bad;
        EXPECT_TRUE (test::same_pixels (
            paint ([&] (juce::Graphics& g) { paint_moire (g, area, 0.2f, moire, back, bar); }), background));
    }

    // A key that is no number leaves any symbol at its background.
    PanKeys pan;
    pan.radius = nan;
    EXPECT_TRUE (
        test::same_pixels (paint ([&] (juce::Graphics& g) { paint_pan (g, area, 0.3f, pan, back, bar); }), background));
    StarKeys star;
    star.line_thick = inf;
    EXPECT_TRUE (test::same_pixels (paint ([&] (juce::Graphics& g) { paint_star (g, area, 0.3f, star, back, bar); }),
                                    background));
    // Here the value is not a number while the keys are the defaults, so the same outcome is asked
    // of a bad position as of a bad key.
    EXPECT_TRUE (test::same_pixels (
        paint ([&] (juce::Graphics& g) { paint_tilt (g, area, nan, 0.2f, {}, back, bar, grab); }), background));

    // No area, or one that is no number: nothing at all, and no crash.
    const auto empty = paint ([] (juce::Graphics&) {});
    // Covers an area of zero size, one with undefined width and height, and one with negative
    // sides. Unlike a bad key, a bad area leaves no place for the background either, so the image
    // must stay untouched.
    for (const auto& bad_area :
         { juce::Rectangle<float>(), juce::Rectangle<float> (0, 0, nan, nan), juce::Rectangle<float> (0, 0, -5, -5) })
    {
        EXPECT_TRUE (test::same_pixels (
            paint ([&] (juce::Graphics& g) { paint_spiral (g, bad_area, 0.5f, {}, back, bar); }), empty));
        EXPECT_TRUE (test::same_pixels (
            paint ([&] (juce::Graphics& g) { paint_moon (g, bad_area, 0.5f, {}, back, bar); }), empty));
        EXPECT_TRUE (test::same_pixels (
            paint ([&] (juce::Graphics& g) { paint_gain (g, bad_area, 0.5f, 0.5f, {}, bar, bar, bar); }), empty));
    }

    // A huge area is drawn without trouble (the work does not grow with it).
    juce::Image big (juce::Image::ARGB, 64, 64, true);
    // No pixel is compared: these two calls pass by returning. The area is 16384 wide but the
    // image just 64, so nearly everything falls outside the clip.
    juce::Graphics g (big);
    paint_spiral (g, { 0, 0, 16384, 16384 }, 0.5f, {}, back, bar);
    paint_moire (g, { 0, 0, 16384, 16384 }, 0.5f, {}, back, bar);
}

} // namespace symbol_shapes_test
} // namespace tlvn
