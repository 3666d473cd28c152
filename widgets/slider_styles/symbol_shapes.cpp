/*
 * Turns control values into the outlines of small symbols and paints them. The geometry functions
 * return points, paths, angles or boxes; the painters call them and add colours, stroke widths and
 * rotations. Sizes are mostly fractions of the area's width, so a square area is expected, except
 * by the gain triangle, which scales its height separately. Where a painter takes both `v` and
 * `m`, `m` drives the filled shape and `v` the outline or pointer. Unusable areas draw nothing,
 * and numbers that are not finite leave at most the background.
 */
#include "widgets/slider_styles/symbol_shapes.h"

#include <cmath>

namespace tlvn
{
namespace SymbolShapes
{

namespace symbol_shapes_detail
{
float lerp (float a, float b, float t)
{
    return a + (b - a) * t;
}

/** A drawing area something can be drawn in: finite and not empty. */
bool usable (juce::Rectangle<float> area)
{
    return all_finite ({ area.getX(), area.getY(), area.getWidth(), area.getHeight() }) && area.getWidth() > 0.0f
           && area.getHeight() > 0.0f;
}

/** The square of side 0.92·S centred in the area. */
juce::Rectangle<float> inner_box (juce::Rectangle<float> area)
{
    const float s = area.getWidth();
    return { area.getX() + 0.04f * s, area.getY() + 0.04f * s, 0.92f * s, 0.92f * s };
}

void fill_back (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour back)
{
    g.setColour (back);
    g.fillEllipse (area);
}

/** The common start of a symbol: nothing for an unusable area, else the background; true when
    the values the symbol needs are all numbers. */
bool begin_symbol (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour back,
                   std::initializer_list<float> values)
{
    if (! usable (area))
        return false;
    // Drawn before the values are judged, so a bad key leaves a plain disc instead of a gap.
    fill_back (g, area, back);
    return all_finite (values);
}

/** The circle of that diameter centred at (cx, cy). */
juce::Rectangle<float> circle (float cx, float cy, float diameter)
{
    return { cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter };
}

void outline (juce::Graphics& g, juce::Rectangle<float> box, float thickness)
{
    if (box.getWidth() > 0.0f && box.getHeight() > 0.0f && thickness > 0.0f)
        g.drawEllipse (box, thickness);
}

void stroke (juce::Graphics& g, const juce::Path& path, float thickness,
             const juce::AffineTransform& transform = juce::AffineTransform())
{
    if (thickness > 0.0f)
        g.strokePath (path, juce::PathStrokeType (thickness), transform);
}

/** The path through the points, in order. */
juce::Path polyline (juce::Point<float> start, const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    path.startNewSubPath (start);
    for (const auto& p : points)
        path.lineTo (p);
    return path;
}
} // namespace symbol_shapes_detail

float approx_minus_cos (float u)
{
    // `u` counts turns, not radians. Taking the fraction of |u| makes the curve even and periodic,
    // with `f` = 0 at the half turn. At u = 0, w = 0.25 gives -0.9975; at 0.25, w = 0.0625 gives
    // about 0.002; at 0.5, w = 0 gives 0.9975. The peak stays just short of 1, so circles built on
    // it are a touch smaller than their radius.
    const float f = std::abs (u) - std::floor (std::abs (u)) - 0.5f;
    const float w = f * f;
    return 0.9975f - 19.45375f * w + 59.87f * w * w - 55.9f * w * w * w;
}

juce::Point<float> circle_point (float cx, float cy, float r, float u)
{
    // The quarter-turn shift supplies the sine. With y growing downwards, u = 0 is at nine
    // o'clock, 0.25 at six and 0.5 at three, so rising `u` runs anticlockwise.
    return { cx + r * approx_minus_cos (u), cy - r * approx_minus_cos (u - 0.25f) };
}

bool all_finite (std::initializer_list<float> values)
{
    // An empty list passes; `paint_spiral` and `paint_rose` rely on that to get their background
    // before the point functions check the keys.
    for (const float v : values)
        if (! std::isfinite (v))
            return false;
    return true;
}

//==============================================================================================
float clr_dot_diameter (float u, const ColourDotKeys& keys, float side)
{
    // The factor 1 - ring_thick leaves room for the ring's stroke, so at u = 1 the ring ends flush
    // with the area. With min_r = 0.2, ring_thick = 0.1 and side 100, u = 0 gives 18 and u = 1
    // gives 90.
    return (u * (1.0f - keys.min_r) + keys.min_r) * (1.0f - keys.ring_thick) * side;
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> spread_circles (juce::Rectangle<float> area, float m,
                                                                          const SpreadKeys& keys)
{
    const float s = area.getWidth();
    const float d = keys.radius * s;
    const float top = area.getY() + (1.0f - keys.radius) * s / 2.0f;
    // At m = 0 the circles coincide. For width 100 and radius 0.6, m = 1 shifts each by 0.4 · 30 =
    // 12, so their boxes start 8 and 32 from the left edge. With radius and `m` within 0..1 both
    // stay inside the area.
    const float shift = (1.0f - keys.radius) * (d / 2.0f) * m;
    const float left = area.getX() + s / 2.0f - d / 2.0f;
    return { { left - shift, top, d, d }, { left + shift, top, d, d } };
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> pan_circles (juce::Rectangle<float> area, float m,
                                                                       const PanKeys& keys)
{
    const float s = area.getWidth();
    // The centres stay put and `m` changes the diameters: at 0.5 both are full, at 0.25 the right
    // one is half size, and at 0 it is gone, its empty box being skipped by `outline`.
    const float offset = keys.dist * keys.radius * s / 2.0f;
    const auto centre = area.getCentre();
    return { symbol_shapes_detail::circle (centre.x - offset, centre.y,
                                           keys.radius * s * juce::jmin (2.0f - 2.0f * m, 1.0f)),
             symbol_shapes_detail::circle (centre.x + offset, centre.y,
                                           keys.radius * s * juce::jmin (2.0f * m, 1.0f)) };
}

juce::Path gain_triangle (juce::Rectangle<float> area, float u)
{
    // The lower limit keeps a sliver visible at zero. Width and height both scale with `u` from a
    // fixed tip, so the slanted sides of different triangles line up. In a 100 × 100 area, u = 0.5
    // puts the upper edge at y = 50, from x = 26.25 to 73.75.
    u = juce::jlimit (0.03f, 1.0f, u);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float top = y + 0.1f * h + 0.8f * h * (1.0f - u);
    juce::Path triangle;
    triangle.startNewSubPath (x + 0.5f * w, y + 0.9f * h);
    triangle.lineTo (x + 0.5f * w - 0.475f * w * u, top);
    triangle.lineTo (x + 0.5f * w + 0.475f * w * u, top);
    triangle.closeSubPath();
    return triangle;
}

std::pair<float, float> rozo_pie_angles (float m)
{
    // Angles start at twelve o'clock, which stands for the middle value: m = 0.25 gives π to 2π,
    // 0.5 an empty pie, 0.75 gives 0 to π. The moving edge sits at 4π·m, give or take a whole
    // turn, which is where `paint_rozo_pos` puts the pointer for the same value.
    const float two_pi = juce::MathConstants<float>::twoPi;
    if (m < 0.5f)
        return { 2.0f * two_pi * m, two_pi };
    return { 0.0f, 2.0f * two_pi * m - two_pi };
}

juce::Path tilt_half_disc (juce::Rectangle<float> area)
{
    const auto c = area.getCentre();
    const float r = 0.46f * area.getWidth();
    juce::Path path;
    path.startNewSubPath (c.x, c.y - r);
    // The step is summed in single precision, as the shape was drawn; the last point lies
    // just short of six o'clock.
    for (float phi = 0.0f; phi < juce::MathConstants<float>::pi; phi += 0.05f)
        path.lineTo (c.x + r * std::sin (phi), c.y - r * std::cos (phi));
    // Ends exactly below the start, so the straight side is a true diameter. The path stays open:
    // filling closes it implicitly, while `paint_tilt` must close it before stroking or that side
    // would be missing.
    path.lineTo (c.x, c.y + r);
    return path;
}

float tilt_angle (float u)
{
    // Runs from 162° at 0 through 90° at 0.5 to 18° at 1. The half disc starts out on the right,
    // so at 0.5 it has turned clockwise into the lower half.
    return 0.9f * juce::MathConstants<float>::pi - 0.8f * juce::MathConstants<float>::pi * u;
}

float moire_angle (float m)
{
    return 5.14f * m - 2.57f;
}

std::vector<juce::Point<float>> spiral_points (juce::Rectangle<float> area, float m, const SpiralKeys& keys)
{
    if (! symbol_shapes_detail::usable (area) || ! all_finite ({ m, keys.n_circles, keys.n_points })
        || keys.n_points < 1.0f || keys.n_points > max_points || std::abs (keys.n_circles) > max_points)
        return {};

    // `m` also sets the length: n_points = 100 gives 31 points at m = 0, 66 at 0.5 and 101 at 1,
    // where the last one reaches the full radius. Below 30 the count falls with `m` instead. The
    // early return is for an `m` outside 0..1 that would leave no points.
    const float grow = std::trunc ((keys.n_points - 30.0f) * m);
    if (grow < -30.0f)
        return {};
    const int count = (int)grow + 31;

    const auto c = area.getCentre();
    const float s = area.getWidth();
    std::vector<juce::Point<float>> points;
    points.reserve ((size_t)count);
    // The radius rises evenly from 0, the angle by n_circles / n_points turns a step, and `m`
    // turns the whole spiral. With n_points = 100, n_circles = 5 and width 100, point 50 lies at
    // radius 25 and angle m + 2.55 turns.
    for (int i = 0; i < count; ++i)
        points.push_back (circle_point (c.x, c.y, (float)i * (s / 2.0f) / keys.n_points,
                                        m + (float)(i + 1) * keys.n_circles / keys.n_points));
    return points;
}

juce::Path star_path (juce::Rectangle<float> area, float m)
{
    const auto c = area.getCentre();
    const float r = area.getWidth() / 2.0f;
    // The four tips stay fixed while the corners between them slide along the diagonals. At m = 0
    // the outline is nearly a regular octagon; at 0.5, k = 0 and it collapses to a cross; above
    // that the corners have passed through the centre and the lines intersect.
    const float k = symbol_shapes_detail::lerp (-0.707f, 0.707f, m) * r;
    juce::Path star;
    star.startNewSubPath (c.x - r, c.y);
    star.lineTo (c.x + k, c.y + k);
    star.lineTo (c.x, c.y - r);
    star.lineTo (c.x - k, c.y + k);
    star.lineTo (c.x + r, c.y);
    star.lineTo (c.x - k, c.y - k);
    star.lineTo (c.x, c.y + r);
    star.lineTo (c.x + k, c.y - k);
    star.lineTo (c.x - r, c.y);
    return star;
}

std::vector<juce::Point<float>> rose_points (juce::Rectangle<float> area, float m, const RoseKeys& keys)
{
    if (! symbol_shapes_detail::usable (area)
        || ! all_finite ({ m, keys.n_points, keys.max_phi, keys.min_fact, keys.max_fact }) || keys.n_points < 1.0f
        || keys.n_points > max_points)
        return {};

    // Angles are in turns, as in `circle_point`. The loop includes both ends, so the smallest
    // accepted n_points, 1, still yields two points.
    const float d = keys.max_phi / keys.n_points;
    const float k = symbol_shapes_detail::lerp (keys.min_fact, keys.max_fact, m);
    const float r0 = 0.46f * area.getWidth();
    const auto c = area.getCentre();
    const int last = (int)std::floor (keys.n_points);

    std::vector<juce::Point<float>> points;
    points.reserve ((size_t)last + 1);
    for (int j = 0; j <= last; ++j)
    {
        // The radius follows the cosine of k·a, while the point is placed one step further on, at
        // `b`. A negative radius lands on the opposite side of the centre: k = 2 and a = 0.25 give
        // about -r0.
        const float a = 0.2f + (float)j * d;
        const float b = a + d;
        points.push_back (circle_point (c.x, c.y, r0 * -approx_minus_cos (k * a), b));
    }
    return points;
}

std::pair<float, float> smooth_band (float m, const SmoothKeys& keys)
{
    // The band grows from `thick` wide at m = 0 to the full 0..1 at m = 1; thick = 0.2 and m = 0.5
    // give 0.2 to 0.8. The limits keep 0.5, where `paint_smooth` puts its peak colour, between the
    // two stops.
    const float t = keys.thick / 2.0f;
    const float e = m * (0.5f - t);
    return { juce::jlimit (0.0f, 0.5f, 0.5f - t - e), juce::jlimit (0.5f, 1.0f, 0.5f + t + e) };
}

juce::Rectangle<float> moon_lit_ellipse (juce::Rectangle<float> area, float m, const MoonKeys& keys)
{
    const float s = area.getWidth();
    // Up to 0.5 the left edge stays put and the right edge moves out; above 0.5 the box is the
    // mirror image. With excursion 0.1 and width 100, m = 0.25 spans x = 40 to 75 and m = 0.75
    // spans 25 to 60.
    const float p = m <= 0.5f ? m : 1.0f - m;
    const float width = p + keys.excursion;
    // At m = 0 or 1 `width` equals `excursion` and the squares cancel, so 0.0001 keeps the divisor
    // above zero. A negative excursion can make the root NaN or the width negative; the check
    // below then returns an empty box.
    const float stretch = std::sqrt (width * width / (0.0001f - keys.excursion * keys.excursion + width * width));
    const float a = 1.0f - 0.8f * std::abs (0.5f - m);
    const float q = m > 0.5f ? 1.0f - m : keys.excursion;
    const float height = a * stretch * s;
    const juce::Rectangle<float> lit { area.getX() + s * (0.5f - q), area.getY() + s / 2.0f - height / 2.0f, s * width,
                                       height };
    if (! symbol_shapes_detail::usable (lit))
        return {};
    return lit;
}

//==============================================================================================
void paint_clr_dot (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const ColourDotKeys& keys,
                    juce::Colour back, juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back,
                                              { v, m, keys.ring_thick, keys.min_r, keys.alpha0, keys.alpha1 }))
        return;

    const float s = area.getWidth();
    const auto c = area.getCentre();
    const float d_m = clr_dot_diameter (m, keys, s);
    const float d_v = clr_dot_diameter (v, keys, s);
    // The key opacities scale the bar's own: 255 with alpha0 = 0.2, alpha1 = 1 and m = 0.5 gives
    // 153. Without the limit, a result above 255 would wrap in the 8-bit cast.
    const float alpha = (float)bar.getAlpha() * symbol_shapes_detail::lerp (keys.alpha0, keys.alpha1, m);
    const auto colour = bar.withAlpha ((juce::uint8)juce::jlimit (0, 255, (int)std::lround (alpha)));

    g.setColour (colour);
    if (d_m > 0.0f)
        g.fillEllipse (symbol_shapes_detail::circle (c.x, c.y, d_m));
    // A ring inside the dot would vanish in it: it turns black there.
    g.setColour (d_v > d_m ? colour : juce::Colours::black);
    symbol_shapes_detail::outline (g, symbol_shapes_detail::circle (c.x, c.y, d_v), keys.ring_thick * s);
}

void paint_spread (juce::Graphics& g, juce::Rectangle<float> area, float m, const SpreadKeys& keys, juce::Colour back,
                   juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { m, keys.line_thick, keys.radius }))
        return;

    const auto [left, right] = spread_circles (area, m, keys);
    g.setColour (bar);
    symbol_shapes_detail::outline (g, left, keys.line_thick * area.getWidth());
    symbol_shapes_detail::outline (g, right, keys.line_thick * area.getWidth());
}

void paint_pan (juce::Graphics& g, juce::Rectangle<float> area, float m, const PanKeys& keys, juce::Colour back,
                juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { m, keys.line_thick, keys.radius, keys.dist }))
        return;

    const auto [left, right] = pan_circles (area, m, keys);
    g.setColour (bar);
    symbol_shapes_detail::outline (g, left, keys.line_thick * area.getWidth());
    symbol_shapes_detail::outline (g, right, keys.line_thick * area.getWidth());
}

void paint_gain (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const GainKeys& keys,
                 juce::Colour top, juce::Colour bottom, juce::Colour bar)
{
    if (! symbol_shapes_detail::usable (area) || ! all_finite ({ v, m, keys.line_thick, keys.db0 }))
        return;

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The gradient spans the tallest triangle, and the added stop ends the blend at height `db0`.
    // With db0 = 0.7 it sits 0.3 of the way down, level with the upper edge of the triangle for
    // 0.7, so fills up to that value are plain `bottom`.
    juce::ColourGradient gradient (top, x, y + 0.1f * h, bottom, x, y + 0.9f * h, false);
    gradient.addColour (juce::jlimit (0.0, 1.0, 1.0 - (double)keys.db0), bottom);
    g.setGradientFill (gradient);
    g.fillPath (gain_triangle (area, m));

    g.setColour (bar);
    symbol_shapes_detail::stroke (g, gain_triangle (area, v), 0.95f * w * keys.line_thick);
}

void paint_rozo_pos (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const RozoPosKeys& keys,
                     juce::Colour back, juce::Colour ring)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { v, m, keys.line_thick, keys.radius }))
        return;

    const float s = area.getWidth();
    const auto c = area.getCentre();
    const auto inner = symbol_shapes_detail::inner_box (area);
    g.setColour (ring);
    symbol_shapes_detail::outline (g, inner, keys.line_thick * s);

    const auto [from, to] = rozo_pie_angles (m);
    if (to > from)
    {
        juce::Path pie;
        pie.addPieSegment (inner, from, to, 0.0f);
        g.setColour (ring.withAlpha ((juce::uint8)std::lround (ring.getAlpha() / 2.0)));
        g.fillPath (pie);
    }

    // Drawn after the pie and before the pointer, so the hub covers the pie's centre and the
    // pointer stays visible across it.
    g.setColour (juce::Colours::black);
    if (keys.radius > 0.0f)
        g.fillEllipse (symbol_shapes_detail::circle (c.x, c.y, keys.radius * s));

    juce::Path pointer;
    pointer.startNewSubPath (c.x, inner.getY());
    pointer.lineTo (c.x, c.y);
    g.setColour (ring);
    symbol_shapes_detail::stroke (
        g, pointer, 2.5f * keys.line_thick * s,
        juce::AffineTransform::rotation (2.0f * juce::MathConstants<float>::twoPi * v, c.x, c.y));
}

void paint_tilt (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const TiltKeys& keys,
                 juce::Colour back, juce::Colour bar, juce::Colour grab)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { v, m, keys.line_thick }))
        return;

    const auto c = area.getCentre();
    auto half = tilt_half_disc (area);
    g.setColour (bar);
    g.fillPath (half, juce::AffineTransform::rotation (tilt_angle (m), c.x, c.y));

    half.closeSubPath();
    g.setColour (grab);
    symbol_shapes_detail::stroke (g, half, area.getWidth() * keys.line_thick,
                                  juce::AffineTransform::rotation (tilt_angle (v), c.x, c.y));
}

void paint_moire (juce::Graphics& g, juce::Rectangle<float> area, float m, const MoireKeys& keys, juce::Colour back,
                  juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { m, keys.n_lines, keys.line_thick })
        || keys.n_lines < 1.0f || keys.n_lines > max_points)
        return;

    const float s = area.getWidth();
    const auto inner = symbol_shapes_detail::inner_box (area);
    const int n = (int)keys.n_lines;
    const float pitch = 0.92f * s / keys.n_lines;

    // Restores the clip and the rotation on each way out, including the early return below.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path disc;
    disc.addEllipse (inner);
    g.reduceClipRegion (disc);

    g.setColour (bar);
    for (int i = 0; i < n; ++i)
        g.fillRect (juce::Rectangle<float> (inner.getX() + (float)i * pitch, inner.getY(), 1.0f, inner.getHeight()));

    // The second grating turns over the first: at 0.5 it lies on it.
    g.reduceClipRegion (inner.getSmallestIntegerContainer());
    g.addTransform (juce::AffineTransform::rotation (moire_angle (m), inner.getCentreX(), inner.getCentreY()));
    const float thickness = juce::jmin (1.0f, keys.line_thick * s * (m + 0.2f));
    if (thickness <= 0.0f)
        return;
    for (int i = -4; i < n; ++i)
    {
        const float x = inner.getX() + (float)i * pitch;
        g.drawLine (x, inner.getY() - 20.0f, x, inner.getBottom() + 20.0f, thickness);
    }
}

void paint_spiral (juce::Graphics& g, juce::Rectangle<float> area, float m, const SpiralKeys& keys, juce::Colour back,
                   juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, {}))
        return;
    const auto points = spiral_points (area, m, keys);
    if (points.empty() || ! std::isfinite (keys.line_thick))
        return;

    const float s = area.getWidth();
    const auto c = area.getCentre();
    g.setColour (bar);
    symbol_shapes_detail::stroke (g, symbol_shapes_detail::polyline (c, points), keys.line_thick * s);
    // The stroke straddles this circle, so its outer edge meets the rim of the background.
    symbol_shapes_detail::outline (g, symbol_shapes_detail::circle (c.x, c.y, (1.0f - keys.line_thick) * s),
                                   keys.line_thick * s);
}

void paint_star (juce::Graphics& g, juce::Rectangle<float> area, float m, const StarKeys& keys, juce::Colour back,
                 juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { m, keys.line_thick }))
        return;

    const auto c = area.getCentre();
    g.setColour (bar);
    symbol_shapes_detail::stroke (g, star_path (area, m), area.getWidth() * keys.line_thick,
                                  juce::AffineTransform::rotation (3.14f * m, c.x, c.y));
}

void paint_rose (juce::Graphics& g, juce::Rectangle<float> area, float m, const RoseKeys& keys, juce::Colour back,
                 juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, {}))
        return;
    const auto points = rose_points (area, m, keys);
    if (points.size() < 2 || ! std::isfinite (keys.line_thick))
        return;

    g.setColour (bar);
    symbol_shapes_detail::stroke (
        g,
        symbol_shapes_detail::polyline (points.front(),
                                        std::vector<juce::Point<float>> (points.begin() + 1, points.end())),
        keys.line_thick * area.getWidth());
}

void paint_smooth (juce::Graphics& g, juce::Rectangle<float> area, float m, const SmoothKeys& keys, juce::Colour back,
                   juce::Colour bar)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { m, keys.thick }))
        return;

    const float x = area.getX(), y = area.getY(), s = area.getWidth();
    // Named copies, not a structured binding: lambdas may capture those only from C++20 on.
    const auto stops = smooth_band (m, keys);
    const auto start = stops.first, end = stops.second;
    const auto clear = juce::Colours::transparentBlack;
    // The colour peaks halfway along the given line and fades to clear at the stops, so the
    // visible band runs across that line; the two calls below cross each other.
    const auto band = [&] (float x1, float y1, float x2, float y2)
    {
        juce::ColourGradient gradient (clear, x1, y1, clear, x2, y2, false);
        gradient.addColour (start, clear);
        gradient.addColour (0.5, bar);
        gradient.addColour (end, clear);
        g.setGradientFill (gradient);
        g.fillEllipse (symbol_shapes_detail::inner_box (area));
    };
    band (x, y + s, x + s, y);
    band (x, y, x + s, y + s);
}

void paint_moon (juce::Graphics& g, juce::Rectangle<float> area, float m, const MoonKeys& keys, juce::Colour back,
                 juce::Colour moon)
{
    if (! symbol_shapes_detail::begin_symbol (g, area, back, { m, keys.excursion, keys.darken }))
        return;
    const auto lit = moon_lit_ellipse (area, m, keys);
    if (lit.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addEllipse (lit);
    // The full disc is filled through this clip, so parts of the ellipse that reach beyond the
    // disc do not show.
    g.reduceClipRegion (clip);
    // Spans the whole area, not the lit box, so the shading stays in place as `m` moves the edge.
    g.setGradientFill (juce::ColourGradient (moon.withMultipliedLightness (keys.darken), area.getX(), area.getY(), moon,
                                             area.getRight(), area.getY(), false));
    g.fillEllipse (area);
}

} // namespace SymbolShapes
} // namespace tlvn
