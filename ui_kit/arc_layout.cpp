/*
 * Paints a background and frame, and spreads child components along a circular arc. The
 * constructor publishes the geometry fields and the background colour under names; resized() reads
 * the current field values, turns the children's W weights into angles and cell widths, and gives
 * the resulting rectangles to set_bounds().
 */
#include "ui_kit/arc_layout.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace arc_layout_detail
{
namespace
{
// Truncation towards zero, kept inside the range of int: the script may set any number.
int truncated (float v)
{
    // NaN is unequal to itself; std::clamp would let it through, and converting it to int is
    // undefined.
    if (! (v == v))
        return 0;
    return int (std::clamp (v, -2.0e9f, 2.0e9f));
}
} // namespace
} // namespace arc_layout_detail

ArcLayout::ArcLayout (PluginUi* plugin_ui, const SizeHints& hints)
    : Layoutable (plugin_ui, *this, hints)
{
    _named_floats.add ("cx", &_cx);
    _named_floats.add ("cy", &_cy);
    _named_floats.add ("rad", &_rad);
    _named_floats.add ("phi1", &_phi1);
    _named_floats.add ("phi2", &_phi2);
    _named_floats.add ("scale", &_scale);
    _named_strings.add ("back_clr", &_back_clr._name);
}

ArcLayout::~ArcLayout()
{
    unlink_from_all();
}

void ArcLayout::paint (juce::Graphics& g)
{
    g.setColour (_back_clr.get_clr());
    g.fillAll();
    paint_frame (g);
}

void ArcLayout::resized()
{
    const auto children = getChildren();
    if (children.isEmpty())
        return;

    float total = 0.0f;
    for (auto* child : children)
        if (auto* element = as_element (child))
            total += element->_hints.W;

    // Weights that add up to nothing divide nothing: the children keep their bounds.
    if (! (total > 0.0f) || ! std::isfinite (total))
        return;

    const float inv = 1.0f / total;
    const int w = getWidth();
    const int h = getHeight();
    const float centre_x = float (w) * _cx + float (w / 2);
    const float centre_y = float (h / 2) + _cy * float (h);
    // With h = 100, _cy = 2 and _rad = 1 the centre is at y = 250 and the radius is 200, so the
    // arc's top is at y = 50, the layout's middle.
    const float radius = _rad * (_cy * float (h));

    float remaining = float (w);
    float rest = total;
    float before = 0.0f;

    for (int k = 0; k < children.size(); ++k)
    {
        auto* child = children[k];
        auto* element = as_element (child);
        const float weight = element != nullptr ? element->_hints.W : 0.0f;

        float size = remaining;
        // Dividing by the weight still left spreads the rounding: width 100 and three equal
        // weights give 33, 33 and, for the last child, the remaining 34.
        if (k < children.size() - 1)
            size = rest > 0.0f ? float (arc_layout_detail::truncated (remaining * weight / rest)) : 0.0f;
        const float cw = size * _scale;
        const float ch = _scale * float (h);
        // Weights 1, 1, 2 between -0.2 and 0.2 turns put the children at -0.15, -0.05 and 0.1
        // turns; the last factor converts to radians.
        const float angle = ((_phi2 - _phi1) * inv * (weight * 0.5f + before) + _phi1) * 6.2831855f;

        const float cell_w = float (arc_layout_detail::truncated (cw));
        const float cell_h = float (arc_layout_detail::truncated (ch));
        const int x = arc_layout_detail::truncated (cell_w * -0.5f + (centre_x + std::sin (angle) * radius));
        const int y = arc_layout_detail::truncated ((cell_h * -0.5f + centre_y) - std::cos (angle) * radius);
        set_bounds (*child, { x, y, std::max (0, arc_layout_detail::truncated (cw)), std::max (0, arc_layout_detail::truncated (ch)) });

        remaining -= size;
        rest -= weight;
        before += weight;
    }
}

} // namespace tlvn
