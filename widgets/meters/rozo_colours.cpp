/*
 * Derives layer colours from oscillator parameters. On each tick RozoColourUpdater reads the
 * modulated values and stores them in RozoColours through set_amount, which raises the changed
 * flag only when a value moved. compute_final_clrs then blends each base colour with the amounts,
 * fills final_clrs and lowers the flag. The rozo helpers supply the clamping and easing, and
 * RozoInfo collects envelopes together with a smoothed copy.
 */
#include "widgets/meters/rozo_colours.h"

#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "ui_kit/layoutable.h"

#include <cmath>

namespace tlvn
{

//==============================================================================
namespace rozo
{
// A polynomial approximation of cos (2πx), with x in whole turns. Only the fraction of a turn
// matters, and the sign can be dropped because cosine is even. The extremes fall slightly short of
// 1: x = 0 gives 0.9975 and x = 0.5 gives −0.9975.
float turn_cos (float x)
{
    const float ax = std::abs (x);
    const float t = (ax - std::trunc (ax)) - 0.5f;
    const float s = t * t;
    return ((55.9f * s - 59.87f) * s + 19.45375f) * s - 0.9975f;
}

// Rises quickly, then flattens: 0 gives 0, 0.5 gives about 0.9 and 1 gives about 0.9975. The outer
// limit is needed because the approximation dips just below zero at a = 0.
float ease (float a)
{
    const float q = 0.25f * turn_cos (0.25f * a - 0.25f) - 0.25f;
    return limit_01 (turn_cos (q));
}

float limit_01 (float x)
{
    // The comparisons are ordered so that a value that is not a number fails the first one and
    // becomes 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

bool is_greyed_out (const juce::Component& component)
{
    // A component counts as greyed out when it or one of its ancestors is; the cast skips those
    // that are not Layoutable.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* element = dynamic_cast<const Layoutable*> (c); element != nullptr && element->_grayed_out)
            return true;
    return false;
}
} // namespace rozo

//==============================================================================
void RozoInfo::add_layer (juce::Colour clr, const juce::Array<float>& envelope)
{
    const int n = envelope.size();
    const auto at = [&envelope, n] (int i) { return juce::isPositiveAndBelow (i, n) ? envelope.getUnchecked (i) : 0.0f; };

    Layer layer { clr, envelope, {} };
    layer.smoothed.resize (n);
    for (int i = 0; i < n; ++i)
    {
        // Interpolates between samples taken every smoothing_step. The weight grows by 1/32 per
        // sample, so eight samples past a grid point the value is a quarter of the way from d to
        // e. The next grid index wraps at n; when n is a multiple of smoothing_step, the last
        // stretch leads back to the first sample. An empty envelope never enters the loop, so
        // there is no modulo by zero.
        const int g = i - i % smoothing_step;
        const float d = at (g);
        const float e = at ((g + smoothing_step) % n);
        layer.smoothed.setUnchecked (i, d + (float) (i % smoothing_step) * 0.03125f * (e - d));
    }
    layers.push_back (std::move (layer));
}

//==============================================================================
namespace rozo_colours_detail
{
/** x moved towards n by a: x at 0 or less, n at 1 or more. */
juce::Colour mix (juce::Colour x, juce::Colour n, float a)
{
    // Written as a negation so that an amount that is not a number also leaves the colour as it
    // is.
    if (! (a > 0.0f))
        return x;
    if (a >= 1.0f)
        return n;
    return x.interpolatedWith (n, a);
}

/** p with the hue of m. */
juce::Colour hue_move (juce::Colour p, juce::Colour m)
{
    return juce::Colour::fromHSV (m.getHue(), p.getSaturation(), p.getBrightness(), p.getFloatAlpha());
}
} // namespace rozo_colours_detail

RozoColours::RozoColours()
{
    for (int i = 0; i < num_layers; ++i)
        base_clrs.add (juce::Colour());
}

void RozoColours::set_base_clr (int index, juce::Colour clr)
{
    if (index < 0)
        return;
    if (index < base_clrs.size())
    {
        // An equal colour must not raise the flag, or the final colours would be computed again
        // for nothing.
        if (base_clrs.getReference (index) == clr)
            return;
        base_clrs.set (index, clr);
    }
    else
    {
        base_clrs.add (clr);
    }
    changed = true;
}

// The reference is meant for one of this object's own amounts; writing to them directly would
// leave the changed flag down and the final colours stale.
void RozoColours::set_amount (float& amount, float value)
{
    if (amount == value)
        return;
    amount = value;
    changed = true;
}

// The offset of 6.4 keeps a faint trace of a layer at zero: 0 gives 6, while full amounts give
// 134.4, rounded to 134. The clamp comes before the cast because converting an out-of-range float
// to an 8-bit integer is undefined.
juce::uint8 RozoColours::layer_alpha (float overall, float layer_amt)
{
    const float a = std::nearbyint (overall * layer_amt * 128.0f + 6.4f);
    return (juce::uint8) (a > 0.0f ? (a < 255.0f ? a : 255.0f) : 0.0f);
}

juce::Colour RozoColours::final_clr (juce::Colour base, float layer_amt)
{
    using namespace rozo_colours_detail;

    // The order matters: each pull starts from where the one before left the colour.
    const auto pure = pure_clr.get_clr();
    const auto c1 = mix (base, pure, 0.2f * pure_amt);
    const auto c2 = mix (c1, pure, 0.5f * pure_amt);
    // Only the hue comes from c2; saturation, brightness and alpha stay those of c1. A full
    // pure_amt then cuts lightness to 0.7 and raises saturation to 1.3 times.
    auto c = hue_move (c1, c2)
                 .withMultipliedLightness (1.0f - 0.3f * pure_amt)
                 .withMultipliedSaturation (1.0f + 0.3f * pure_amt);

    c = hue_move (c, mix (c, sq_clr.get_clr(), 0.5f * sq_amt));
    c = hue_move (c, mix (c, saw_clr.get_clr(), 0.7f * saw_amt));
    c = hue_move (c, mix (c, string_clr.get_clr(), 0.7f * string_amt));
    c = hue_move (c, mix (c, brass_clr.get_clr(), 0.7f * brass_amt));
    c = hue_move (c, mix (c, sync_clr.get_clr(), 0.7f * sync_amt));

    // Dirt is the one amount that takes the whole colour, not only its hue.
    c = mix (c, dirt_clr.get_clr(), 0.9f * dirt_amt);

    const float brighter = 1.4f * sync_amt + 1.7f * dirt_amt + 0.7f * (saw_amt + sq_amt + string_amt);
    // The floor of 1 means the amounts can brighten but never darken: saw and square at 0.5 each
    // sum to 0.7 and change nothing, while full dirt gives 1.7.
    c = c.withMultipliedBrightness (juce::jmax (1.0f, brighter));

    // The alpha is set anew from the amounts, so that of the base colour has no effect.
    return juce::Colour (c.getRed(), c.getGreen(), c.getBlue(), layer_alpha (overall, layer_amt));
}

void RozoColours::compute_final_clrs()
{
    for (int i = 0; i < num_layers; ++i)
        final_clrs[(size_t) i] = final_clr (i < base_clrs.size() ? base_clrs.getReference (i) : juce::Colour(),
                                            layer_amts[(size_t) i]);
    changed = false;
}

//==============================================================================
RozoColourUpdater::RozoColourUpdater (const ParamRegistry* registry, RozoColours* colours)
    : _colours (colours)
{
    // Without a registry the parameters stay null and read as 0 later. No timer is started here.
    const auto param = [registry] (const char* suffix) {
        return registry != nullptr ? registry->get_param (juce::String ("osc1_") + suffix) : nullptr;
    };
    _saw = param ("p0");
    _string = param ("p8");
    _sq = param ("p1");
    _sync = param ("p7");
    _pure = param ("pA");
    _dirt = param ("p3");
    _brass = param ("brass");
    _wtf = param ("wtf");
    _gain = param ("gain");
    _smooth = param ("smooth");
}

RozoColourUpdater::~RozoColourUpdater()
{
    stopTimer();
}

float RozoColourUpdater::modulated_01 (const PluginParam& param)
{
    const float modulation = param.modulated_value._agg_sum.load();
    // The modulation is scaled and added in the normalised range and the sum clamped: 0.8 plus 0.5
    // at a scale of 1 gives 1. modulated_ranged converts only after this clamp.
    return rozo::limit_01 (param.value->get_value_01() + modulation * param.description.mod_scale);
}

float RozoColourUpdater::modulated_ranged (const PluginParam& param)
{
    return param.value->convert_from_01 (modulated_01 (param));
}

float RozoColourUpdater::read_smooth() const
{
    return _smooth != nullptr ? modulated_ranged (*_smooth) : 0.0f;
}

// Layers fade in by index over the first half of w and fade out in the same order over the second.
// At 0.25, s is 2: layers 0 and 1 are full and layer 2 is still at 0. At 0.75, s is 6: layers 0
// and 1 are gone and layer 2 is full.
std::array<float, RozoColours::num_layers> RozoColourUpdater::layer_fades (float w)
{
    const float s = 8.0f * w;
    std::array<float, RozoColours::num_layers> fades {};
    for (int i = 0; i < RozoColours::num_layers; ++i)
        fades[(size_t) i] = rozo::limit_01 (w >= 0.5f ? (float) (5 + i) - s : s - (float) i);
    return fades;
}

// Even at zero gain 0.39 remains, and full visibility is reached at a gain of about 0.47.
float RozoColourUpdater::visibility (float gain_01)
{
    const float raw = gain_01 < 0.0f ? 0.39f : 0.39f + 1.3f * juce::jmin (gain_01, 1.0f);
    return rozo::limit_01 (raw);
}

void RozoColourUpdater::timerCallback()
{
    if (_colours == nullptr)
        return;
    auto& c = *_colours;

    const auto amount = [] (const std::shared_ptr<PluginParam>& p) { return p != nullptr ? modulated_01 (*p) : 0.0f; };

    const auto fades = layer_fades (_wtf != nullptr ? modulated_ranged (*_wtf) : 0.0f);
    c.set_amount (c.saw_amt, amount (_saw));
    c.set_amount (c.string_amt, amount (_string));
    c.set_amount (c.sq_amt, amount (_sq));
    c.set_amount (c.sync_amt, amount (_sync));
    c.set_amount (c.pure_amt, amount (_pure));
    c.set_amount (c.dirt_amt, amount (_dirt));
    c.set_amount (c.brass_amt, amount (_brass));

    const float overall = visibility (amount (_gain));
    c.set_amount (c.overall, overall);
    for (size_t i = 0; i < fades.size(); ++i)
        c.set_amount (c.layer_amts[i], fades[i] * overall);
}

} // namespace tlvn
