#include "ui_kit/std_layouts.h"

namespace tlvn
{
namespace std_layouts_detail
{
namespace
{

/** Truncation towards zero that stays defined for shares no pixel count can hold (a weight
    that is NaN or tiny against its sum). */
int truncate_share (float value)
{
    if (! (value == value))
        return 0;
    constexpr float limit = 1.0e9f;
    return (int) juce::jlimit (-limit, limit, value);
}

/** The share of `remaining` for `weight` out of `sum`; nothing when there is no weight to divide. */
int weighted_share (int remaining, float weight, float sum)
{
    if (sum == 0.0f)
        return 0;
    return truncate_share ((float) remaining * weight / sum);
}

/** The weight of a child along the layout's direction. */
float weight_of (juce::Component& child, bool vertical)
{
    const auto* element = Layoutable::as_element (&child);
    jassert (element != nullptr); // standard layouts hold elements only
    if (element == nullptr)
        return 0.0f;
    return vertical ? element->_hints.H : element->_hints.W;
}

/** Places the children one after the other, each getting a share of the room still left. Only
    the vertical direction gives every child at least one pixel and stops once the weight still
    to hand out is exactly 0. When the weights add up to exactly 0 there is no proportion to
    follow, so every child counts as 1: equal shares instead of a division by zero. */
void place_by_weight (juce::Component& layout, bool vertical)
{
    // A copy: placing a child may change the list.
    const auto children = layout.getChildren();
    if (children.isEmpty())
        return;

    float sum = 0.0f;
    for (auto* child : children)
        sum += weight_of (*child, vertical);
    const bool all_equal = (sum == 0.0f);
    if (all_equal)
        sum = (float) children.size();

    const int across = vertical ? layout.getWidth() : layout.getHeight();
    int remaining = vertical ? layout.getHeight() : layout.getWidth();
    int position = 0;

    for (int k = 0; k < children.size(); ++k)
    {
        auto& child = *children.getUnchecked (k);
        const float weight = all_equal ? 1.0f : weight_of (child, vertical);

        int size = weighted_share (remaining, weight, sum);
        if (vertical && size < 2)
            size = 1;
        if (k == children.size() - 1)
            size = remaining;

        Layoutable::set_bounds (child, vertical ? juce::Rectangle<int> (0, position, across, size)
                                                : juce::Rectangle<int> (position, 0, size, across));

        sum -= weight;
        if (vertical && sum == 0.0f)
            break;

        remaining -= size;
        position += size;
    }
}

void paint_layout (juce::Graphics& g, NamedColour& back, Layoutable& element)
{
    g.fillAll (back.get_clr());
    element.paint_frame (g);
}

} // namespace
} // namespace std_layouts_detail

//==============================================================================
V_Layout::V_Layout (PluginUi* plugin_ui, const SizeHints& hints)
    : Layoutable (plugin_ui, *this, hints)
{
    _named_strings.add ("back_clr", &_back_clr._name);
}

void V_Layout::paint (juce::Graphics& g)
{
    std_layouts_detail::paint_layout (g, _back_clr, *this);
}

void V_Layout::resized()
{
    std_layouts_detail::place_by_weight (*this, true);
}

//==============================================================================
H_Layout::H_Layout (PluginUi* plugin_ui, const SizeHints& hints)
    : Layoutable (plugin_ui, *this, hints)
{
    _named_strings.add ("back_clr", &_back_clr._name);
}

void H_Layout::paint (juce::Graphics& g)
{
    std_layouts_detail::paint_layout (g, _back_clr, *this);
}

void H_Layout::resized()
{
    std_layouts_detail::place_by_weight (*this, false);
}

//==============================================================================
Layered_Layout::Layered_Layout (PluginUi* plugin_ui, const SizeHints& hints)
    : Layoutable (plugin_ui, *this, hints)
{
    _named_strings.add ("back_clr", &_back_clr._name);
}

void Layered_Layout::paint (juce::Graphics& g)
{
    std_layouts_detail::paint_layout (g, _back_clr, *this);
}

void Layered_Layout::resized()
{
    const auto children = getChildren();
    const auto area = getLocalBounds();
    for (auto* child : children)
        Layoutable::set_bounds (*child, area);
}

//==============================================================================
FixedPosLayout::FixedPosLayout (PluginUi* plugin_ui, const SizeHints& hints)
    : Layoutable (plugin_ui, *this, hints)
{
    _named_strings.add ("back_clr", &_back_clr._name);
}

void FixedPosLayout::paint (juce::Graphics& g)
{
    std_layouts_detail::paint_layout (g, _back_clr, *this);
}

void FixedPosLayout::resized()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    for (int i = 0; i < getNumChildComponents(); ++i)
    {
        auto* child = getChildComponent (i);
        const auto* element = as_element (child);
        jassert (element != nullptr);
        const SizeHints hints = element != nullptr ? element->_hints : SizeHints();

        const int x = hints.pos_hint_x == -1.0f ? std_layouts_detail::truncate_share ((w - hints.W * w) * 0.5f)
                                                : std_layouts_detail::truncate_share (hints.pos_hint_x * w);
        const int y = std_layouts_detail::truncate_share (hints.pos_hint_y * h);
        Layoutable::set_bounds (*child, { x, y, std_layouts_detail::truncate_share (hints.W * w), std_layouts_detail::truncate_share (hints.H * h) });
    }
}

} // namespace tlvn
