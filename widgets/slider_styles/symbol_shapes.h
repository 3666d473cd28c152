#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <utility>
#include <vector>

namespace tlvn
{

/** The shapes of the oscillator page's round symbol knobs, as pure functions of the drawing area
    (the centred square of side S, or for the gain triangle the inset rectangle), the plain
    value v and the modulated value m (both 0..1), the style's keys and its colours.

    Each painter fills the symbol's circle with its background colour first. Keys the layout
    script can set are checked before anything is built from them: a count that is not a
    number, below what the shape needs or beyond `max_points`, and any key that is not finite,
    leave the background only, so a broken script line can neither crash the editor nor make it
    draw millions of points. Angles as the framework counts them: radians, 0 at twelve o'clock,
    clockwise. */
namespace SymbolShapes
{
/** More points or lines than this draw the background only. */
constexpr float max_points = 10000.0f;

/** A polynomial close to −cos (2πu), for phase u in turns: it shapes the spiral and rose curves
    the way their look was designed. */
float approx_minus_cos (float u);

/** The point at phase u (turns) and radius r about (cx, cy): about (cx − r·cos 2πu, cy + r·sin 2πu),
    placed with the polynomial. */
juce::Point<float> circle_point (float cx, float cy, float r, float u);

/** True when every value is a finite number. */
bool all_finite (std::initializer_list<float> values);

// Keys of each symbol, with the defaults a new style starts from -----------------------------

/** A key the layout script sets: its name and the value it sets. */
using ScriptKey = std::pair<const char*, float*>;

struct ColourDotKeys
{
    float ring_thick = 0.04f, min_r = 0.15f, alpha0 = 1.0f, alpha1 = 1.0f;
};
struct SpreadKeys
{
    float line_thick = 0.02f, radius = 0.7f;
};
struct PanKeys
{
    float line_thick = 0.05f, radius = 0.7f, dist = 0.7f;
};
struct GainKeys
{
    float line_thick = 0.05f, db0 = 0.7f;
};
struct RozoPosKeys
{
    float line_thick = 0.01f, radius = 0.2f;
};
struct TiltKeys
{
    float line_thick = 0.05f;
};
struct MoireKeys
{
    float n_lines = 8.0f, line_thick = 0.04f;
};
struct SpiralKeys
{
    float n_circles = 8.0f, n_points = 100.0f, line_thick = 0.02f;
};
struct StarKeys
{
    float line_thick = 0.02f;
};
struct RoseKeys
{
    float n_points = 100.0f, line_thick = 0.02f, max_phi = 10.0f, min_fact = 1.0f, max_fact = 2.0f;
};
struct SmoothKeys
{
    float thick = 0.1f;
};
struct MoonKeys
{
    float excursion = 0.5f, darken = 0.7f;
};

/** Each symbol's keys as the layout script names them, in the order it lists them. */
inline std::array<ScriptKey, 4> script_keys (ColourDotKeys& k)
{
    return {
        { { "ring_thick", &k.ring_thick }, { "min_r", &k.min_r }, { "alpha0", &k.alpha0 }, { "alpha1", &k.alpha1 } }
    };
}
inline std::array<ScriptKey, 2> script_keys (SpreadKeys& k)
{
    return { { { "line_thick", &k.line_thick }, { "radius", &k.radius } } };
}
inline std::array<ScriptKey, 3> script_keys (PanKeys& k)
{
    return { { { "line_thick", &k.line_thick }, { "radius", &k.radius }, { "dist", &k.dist } } };
}
inline std::array<ScriptKey, 2> script_keys (GainKeys& k)
{
    return { { { "line_thick", &k.line_thick }, { "db0", &k.db0 } } };
}
inline std::array<ScriptKey, 2> script_keys (RozoPosKeys& k)
{
    return { { { "line_thick", &k.line_thick }, { "radius", &k.radius } } };
}
inline std::array<ScriptKey, 1> script_keys (TiltKeys& k)
{
    return { { { "line_thick", &k.line_thick } } };
}
inline std::array<ScriptKey, 2> script_keys (MoireKeys& k)
{
    return { { { "n_lines", &k.n_lines }, { "line_thick", &k.line_thick } } };
}
inline std::array<ScriptKey, 3> script_keys (SpiralKeys& k)
{
    return { { { "n_circles", &k.n_circles }, { "n_points", &k.n_points }, { "line_thick", &k.line_thick } } };
}
inline std::array<ScriptKey, 1> script_keys (StarKeys& k)
{
    return { { { "line_thick", &k.line_thick } } };
}
inline std::array<ScriptKey, 5> script_keys (RoseKeys& k)
{
    return { { { "n_points", &k.n_points },
               { "line_thick", &k.line_thick },
               { "max_phi", &k.max_phi },
               { "min_fact", &k.min_fact },
               { "max_fact", &k.max_fact } } };
}
inline std::array<ScriptKey, 1> script_keys (SmoothKeys& k)
{
    return { { { "thick", &k.thick } } };
}
inline std::array<ScriptKey, 2> script_keys (MoonKeys& k)
{
    return { { { "excursion", &k.excursion }, { "darken", &k.darken } } };
}

// Geometry -----------------------------------------------------------------------------------

/** The dot's diameter for a value: (u·(1 − min_r) + min_r)·(1 − ring_thick)·S. */
float clr_dot_diameter (float u, const ColourDotKeys& keys, float side);

/** The spread symbol's left and right circles for m. */
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> spread_circles (juce::Rectangle<float> area, float m,
                                                                          const SpreadKeys& keys);

/** The pan symbol's left and right circles for m: full at 0.5, one shrinking to nothing
    towards either end. */
std::pair<juce::Rectangle<float>, juce::Rectangle<float>> pan_circles (juce::Rectangle<float> area, float m,
                                                                       const PanKeys& keys);

/** The level triangle for u in the inset rectangle, u limited to 0.03..1. */
juce::Path gain_triangle (juce::Rectangle<float> area, float u);

/** The start and end angle of the position pie for m: shrinking clockwise to nothing at 0.5,
    growing again from twelve o'clock to the full circle at 1. */
std::pair<float, float> rozo_pie_angles (float m);

/** The right half of the circle of radius 0.46·S, from twelve to six o'clock, in steps of 0.05. */
juce::Path tilt_half_disc (juce::Rectangle<float> area);

/** The tilt symbol's rotation for a value: 162° at 0 down to 18° at 1. */
float tilt_angle (float u);

/** The moiré symbol's turn for m: −2.57 at 0 to +2.57 at 1. */
float moire_angle (float m);

/** The spiral's points after its centre: trunc((n_points − 30)·m) + 31 of them, point i at phase
    m + (i + 1)·n_circles/n_points and radius i·(S/2)/n_points. Empty when the keys are unusable. */
std::vector<juce::Point<float>> spiral_points (juce::Rectangle<float> area, float m, const SpiralKeys& keys);

/** The star's closed outline for m (before its turn by 3.14·m): a cross at 0.5. */
juce::Path star_path (juce::Rectangle<float> area, float m);

/** The rose's points: point j at phase b = 0.2 + (j + 1)·d with radius 0.46·S·(−c(k·(b − d))),
    d = max_phi/n_points, k = lerp(min_fact, max_fact, m), for j = 0 … floor(n_points). Empty
    when n_points is below 1 or the keys are unusable. */
std::vector<juce::Point<float>> rose_points (juce::Rectangle<float> area, float m, const RoseKeys& keys);

/** Where the smooth symbol's band starts and ends along its gradient for m (0..1). */
std::pair<float, float> smooth_band (float m, const SmoothKeys& keys);

/** The lit ellipse of the moon for m; empty when the keys give none. */
juce::Rectangle<float> moon_lit_ellipse (juce::Rectangle<float> area, float m, const MoonKeys& keys);

// Painters -----------------------------------------------------------------------------------

void paint_clr_dot (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const ColourDotKeys& keys,
                    juce::Colour back, juce::Colour bar);
void paint_spread (juce::Graphics& g, juce::Rectangle<float> area, float m, const SpreadKeys& keys, juce::Colour back,
                   juce::Colour bar);
void paint_pan (juce::Graphics& g, juce::Rectangle<float> area, float m, const PanKeys& keys, juce::Colour back,
                juce::Colour bar);
/** No background: the triangle stands on the slider's own. */
void paint_gain (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const GainKeys& keys,
                 juce::Colour top, juce::Colour bottom, juce::Colour bar);
void paint_rozo_pos (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const RozoPosKeys& keys,
                     juce::Colour back, juce::Colour ring);
void paint_tilt (juce::Graphics& g, juce::Rectangle<float> area, float v, float m, const TiltKeys& keys,
                 juce::Colour back, juce::Colour bar, juce::Colour grab);
void paint_moire (juce::Graphics& g, juce::Rectangle<float> area, float m, const MoireKeys& keys, juce::Colour back,
                  juce::Colour bar);
void paint_spiral (juce::Graphics& g, juce::Rectangle<float> area, float m, const SpiralKeys& keys, juce::Colour back,
                   juce::Colour bar);
void paint_star (juce::Graphics& g, juce::Rectangle<float> area, float m, const StarKeys& keys, juce::Colour back,
                 juce::Colour bar);
void paint_rose (juce::Graphics& g, juce::Rectangle<float> area, float m, const RoseKeys& keys, juce::Colour back,
                 juce::Colour bar);
void paint_smooth (juce::Graphics& g, juce::Rectangle<float> area, float m, const SmoothKeys& keys, juce::Colour back,
                   juce::Colour bar);
/** `moon` is the lit colour (the selected colour while the slider is selected). */
void paint_moon (juce::Graphics& g, juce::Rectangle<float> area, float m, const MoonKeys& keys, juce::Colour back,
                 juce::Colour moon);

} // namespace SymbolShapes

} // namespace tlvn
