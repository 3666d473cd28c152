/*
 * Draws a ring picture of a layered sample in two stages: tick() turns envelopes into stored paths
 * and amounts into stored colours, and paint() reads both. The updater's timer writes the amounts
 * into _clrs and marks them changed; the component's own timer picks that mark up in tick().
 * _dirty asks for new paths and stays set until a build has succeeded, so a request made while
 * hidden or without an info is not lost.
 */
#include "widgets/meters/rozo_display.h"

#include "the_plugin/model.h"
#include "ui_kit/plugin_ui.h"

#include <cmath>

namespace tlvn
{

namespace rozo_display_detail
{
/** Equal, with two values that are not numbers counting as equal: a setting the layout script
    made unreadable must not rebuild the picture on every tick. */
bool same (float a, float b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}

const ParamRegistry* registry_of (PluginUi* plugin_ui)
{
    if (plugin_ui == nullptr)
        return nullptr;
    const auto model = plugin_ui->_processor.get_model();
    return model != nullptr ? model->_param_registry.get() : nullptr;
}

/** A value of the envelope; 0 outside it. */
float at (const juce::Array<float>& values, int index)
{
    return juce::isPositiveAndBelow (index, values.size()) ? values.getUnchecked (index) : 0.0f;
}

void add_rays (const RozoInfo::Layer& layer, int i, const RozoDisplay::Shape& shape, float u, float v,
               juce::Random& random, juce::Path& path)
{
    const int n = layer.envelope.size();
    const float lines = juce::jmin (shape.lines, RozoDisplay::max_lines);
    for (int j = 0; (float) j < lines; ++j)
    {
        // One line or fewer: a single ray at the top rather than a division by zero.
        const float w = lines > 1.0f ? (float) j / (lines - 1.0f) : 0.0f;
        const int k = (int) ((float) (n - 1) * w);
        const float a = at (layer.envelope, k);
        const float as = at (layer.smoothed, k);

        // Three numbers are drawn per ray even when a jitter setting is 0, so turning p_rnd or
        // r_rnd scales the same pattern instead of reshuffling it.
        const float r1 = random.nextFloat();
        // Layer i is shifted by i thousandths of a turn so that the layers' rays do not coincide;
        // with p_rnd = 0.1 the jitter adds less than a hundredth of a turn.
        const float w2 = w + (float) i * 0.001f + r1 * 0.1f * shape.p_rnd;
        const float r2 = random.nextFloat();
        const float r = shape.ri * (1.0f + shape.r_rnd * r2);
        const float r3 = random.nextFloat();
        const float r_out = shape.ro * (1.0f + shape.r_rnd * r3);

        const float m = a + (as - a) * shape.smooth;
        const float reach = r + (r_out - r) * rozo::ease (m);

        // Turn 0 points up and turns run clockwise: w2 = 0.25 gives sn near 1 and cs near 0, a ray
        // to the right. Both axes scale by v, so the ring stays round in a wide component.
        const float sn = rozo::turn_cos (w2 - 0.25f);
        const float cs = rozo::turn_cos (w2);
        path.startNewSubPath (u + r * sn * v, v - r * cs * v);
        path.lineTo (u + reach * sn * v, v - reach * cs * v);
    }
}

void add_petals (const RozoInfo::Layer& layer, int i, const RozoDisplay::Shape& shape, float u, float v, int height,
                 juce::Random& random, juce::Path& path)
{
    const int n = layer.envelope.size();
    const float lines = juce::jmin (shape.lines, RozoDisplay::max_lines);
    // Half a petal's width in pixels: at height 200, smooth = 0 gives 2 and smooth = 1 gives 4.
    // The petal's length follows the raw envelope.
    const float k = (shape.smooth + 1.0f) * 0.01f * (float) height;
    for (int j = 0; (float) j < lines; j += 3)
    {
        // Each layer takes every third place, starting i places on, so the layers interleave. As j
        // < lines and i is at most 3, t stays below 1: with 400 lines the largest is 402 / 403.
        const float t = (float) (i + j) / (lines + 3.0f);
        const float a = at (layer.envelope, (int) ((float) (n - 1) * t));

        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        const float r_in = shape.ri * (1.0f + shape.r_rnd * r1);
        const float r_out = shape.ro * (1.0f + shape.r_rnd * r2);
        const float e = rozo::ease (a);
        const float rho = r_in + (r_out - r_in) * e;

        // A petal standing on the inner radius above the centre, turned into place.
        juce::Path petal;
        // The ellipse spans from rho down to r_in: with v = 100, r_in = 0.2, r_out = 0.7 and e =
        // 0.5, rho is 0.45, so the top lies at y = 55 and the foot at 80, 20 above the centre.
        petal.addEllipse (u - k, (1.0f - rho) * v, 2.0f * k, (r_out - r_in) * e * v);
        petal.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * t, u, v));
        path.addPath (petal);
    }
}
} // namespace rozo_display_detail

// tick() rebuilds on a difference found here, so a setting added to Shape must be compared too, or
// changing it leaves the old paths.
bool RozoDisplay::Shape::operator== (const Shape& other) const
{
    using rozo_display_detail::same;
    return same (ri, other.ri) && same (ro, other.ro) && same (p_rnd, other.p_rnd) && same (r_rnd, other.r_rnd)
           && same (shift, other.shift) && same (lines, other.lines) && same (smooth, other.smooth);
}

RozoDisplay::RozoDisplay (PluginUi* plugin_ui, int)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _updater (rozo_display_detail::registry_of (plugin_ui), &_clrs)
{
    // Without an editor there are no parameters to follow.
    if (rozo_display_detail::registry_of (plugin_ui) != nullptr)
        _updater.startTimer (RozoColourUpdater::timer_ms);

    _named_floats.add ("lightness", &_lightness);
    _named_floats.add ("alpha", &_alpha);
    _named_floats.add ("ri", &_shape.ri);
    _named_floats.add ("ro", &_shape.ro);
    _named_floats.add ("p_rnd", &_shape.p_rnd);
    _named_floats.add ("r_rnd", &_shape.r_rnd);
    _named_floats.add ("shift", &_shape.shift);
    _named_floats.add ("lines", &_shape.lines);
    _built_shape = _shape;

    startTimer (timer_ms);
    if (getCachedComponentImage() == nullptr)
        setBufferedToImage (true);
}

RozoDisplay::~RozoDisplay()
{
    stopTimer();
    _updater.stopTimer();
}

void RozoDisplay::set_info (std::shared_ptr<RozoInfo> info)
{
    _info = std::move (info);
    _dirty = true;
    // Without an info the paths already built stay and go on being drawn.
    if (_info == nullptr)
        return;
    for (int i = 0; i < RozoColours::num_layers && i < (int) _info->layers.size(); ++i)
        _clrs.set_base_clr (i, _info->layers[(size_t) i].clr);
}

void RozoDisplay::resized()
{
    // The size is not part of Shape, so the flag is set by hand; the direct tick rebuilds at once
    // if showing, without waiting for the timer.
    _dirty = true;
    timerCallback();
}

void RozoDisplay::timerCallback()
{
    tick (isShowing());
}

void RozoDisplay::tick (bool showing)
{
    if (showing && _was_hidden)
        _dirty = true;

    if (_updater._smooth != nullptr)
        _shape.smooth = _updater.read_smooth();
    if (_shape != _built_shape)
        _dirty = true;

    if (_dirty)
    {
        if (! showing)
        {
            // Nobody sees it: the rebuild waits until the picture shows again.
            _was_hidden = true;
        }
        else
        {
            _was_hidden = false;
            if (_info != nullptr)
            {
                build_paths (*_info, _shape, getWidth(), getHeight(), _paths);
                _petals = _info->mode == RozoInfo::grain_mode;
                _has_paths = true;
                _dirty = false;
                _built_shape = _shape;
                ++_rebuilds;
                repaint();
            }
        }
    }

    // The countdown drops before the greyed-out test: from 25 the wait lasts 26 ticks (25 down to
    // 0) and the 27th recomputes, after about 1.35 s. The changed mark stays set meanwhile, so the
    // early return loses nothing.
    if (_clrs.changed)
    {
        // While the oscillator is greyed out, nobody watches its colours closely.
        if (_clr_countdown-- >= 0 && rozo::is_greyed_out (*this))
            return;
        _clrs.compute_final_clrs();
        repaint();
        _clr_countdown = colour_countdown;
    }
}

void RozoDisplay::build_paths (const RozoInfo& info, const Shape& shape, int width, int height, Paths& paths)
{
    const float u = (float) (width / 2);
    const float v = (float) (height / 2);
    const bool petals = info.mode == RozoInfo::grain_mode;

    // One generator runs through the layers in order, so a layer's jitter depends on how many
    // numbers the earlier ones took.
    juce::Random random (jitter_seed);
    for (int i = 0; i < RozoColours::num_layers; ++i)
    {
        auto& path = paths[(size_t) i];
        // Cleared before the test, so a layer the info lacks keeps no old path. The negated
        // comparison also turns away a lines value that is not a number.
        path.clear();
        if (i >= (int) info.layers.size() || ! (shape.lines > 0.0f))
            continue;

        const auto& layer = info.layers[(size_t) i];
        if (petals)
            rozo_display_detail::add_petals (layer, i, shape, u, v, height, random, path);
        else
            rozo_display_detail::add_rays (layer, i, shape, u, v, random, path);
    }
}

void RozoDisplay::paint (juce::Graphics& g)
{
    _paints.fetch_add (1, std::memory_order_relaxed);
    if (! _has_paths)
        return;

    const int u = getWidth() / 2;
    const int v = getHeight() / 2;
    const float cx = (float) u;
    const float cy = (float) v;
    const float r = (float) juce::jmin (u, v);
    const auto byte = [] (float a) {
        return a <= 0.0f ? (juce::uint8) 0 : a >= 255.0f ? (juce::uint8) 255 : (juce::uint8) juce::roundToInt (a);
    };

    for (int i = 0; i < RozoColours::num_layers; ++i)
    {
        const auto col = _clrs.final_clrs[(size_t) i];
        const float a = rozo::limit_01 ((float) col.getAlpha() / 255.0f * _alpha);
        const auto c = col.withMultipliedLightness (_lightness).withAlpha (byte (a * 255.0f));

        auto inner = c.withMultipliedSaturation (2.0f).withMultipliedBrightness (2.5f);
        if (_petals)
            inner = inner.withAlpha (byte ((float) inner.getAlpha() * 0.7f));
        // Used for the faint middle: a layer alpha of 200 gives 20 out to a fifth of r, rises to
        // 200 (140 for petals) at two fifths and falls to 0 at r.
        const auto outer = c.withAlpha (byte ((float) c.getAlpha() * 0.1f));
        const auto edge = c.withAlpha ((juce::uint8) 0);

        juce::ColourGradient gradient (outer, cx, cy, edge, cx + r, cy, true);
        gradient.addColour (0.2, outer);
        gradient.addColour (0.4, inner);
        g.setGradientFill (gradient);

        // Amounts under 0.4 shrink the ring about its centre: 0 gives 0.6, 0.2 gives 0.8, and from
        // 0.4 on it has full size.
        const float s = juce::jlimit (0.6f, 1.0f, _clrs.layer_amts[(size_t) i] + 0.6f);
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::scale (s, s, cx, cy));
        const auto& path = _paths[(size_t) i];
        if (_petals)
            g.fillPath (path);
        else
            g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

} // namespace tlvn
