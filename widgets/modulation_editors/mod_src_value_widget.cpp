/*
 * Shows the current value of a modulation source as a bar. A timer reads the source into atomics
 * and asks for a repaint when the value differs from the one last painted; paint() draws from the
 * atomics and never asks the source.
 */
#include "widgets/modulation_editors/mod_src_value_widget.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace mod_src_value_widget_detail
{
float clamp01 (float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace mod_src_value_widget_detail

ModSrcValueWidget::ModSrcValueWidget (PluginUi* plugin_ui, std::shared_ptr<IModSrc> source)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _mod_src (std::move (source))
{
    _named_floats.add ("bipolar_fact", &_bipolar_fact);
    // Runs even without a source; such ticks return at once.
    startTimer (timer_interval_ms);
}

ModSrcValueWidget::~ModSrcValueWidget()
{
    stopTimer();
    unlink_from_all();
}

juce::Rectangle<int> ModSrcValueWidget::bar_bounds (int width, int height, float value, bool bipolar, float bipolar_fact)
{
    using mod_src_value_widget_detail::clamp01;
    if (std::isnan (value))
        value = 0.0f;

    if (bipolar)
    {
        // Maps -1..1 to 0..1 around the centre: in a width of 100 with a factor of 1, 0.5 gives
        // 0.75 and a bar from 50 to 75, and -1 gives one from 0 to 50.
        float e = clamp01 (value * 0.5f * bipolar_fact + 0.5f);
        // An infinite value times a factor of 0 is no number: the centre, as for 0.
        if (std::isnan (e))
            e = 0.5f;
        const int left = (int) (std::min (e, 0.5f) * (float) width);
        const int right = (int) (std::max (e, 0.5f) * (float) width);
        return { left, 0, right - left, height };
    }

    const float e = clamp01 (1.0f - value);
    // Cutting the empty part down rounds the bar up, so 0.001 in a width of 100 still shows one
    // pixel.
    const int w = width - (int) ((float) width * e);
    return { 0, 0, w > 0 ? w : 0, height };
}

void ModSrcValueWidget::timerCallback()
{
    if (_mod_src == nullptr)
        return;

    float value = _mod_src->get_agg_value();
    // A source's NaN would never equal the painted value and repaint at every tick.
    if (std::isnan (value))
        value = 0.0f;
    _agg_value.store (value, std::memory_order_relaxed);
    _is_bipolar.store (_mod_src->is_bipolar(), std::memory_order_relaxed);

    if (_painted_value.load (std::memory_order_relaxed) != value)
        repaint();
}

void ModSrcValueWidget::paint (juce::Graphics& g)
{
    const float value = _agg_value.load (std::memory_order_relaxed);
    const auto bar = bar_bounds (getWidth(), getHeight(), value, _is_bipolar.load (std::memory_order_relaxed),
                                 _bipolar_fact);
    if (! bar.isEmpty())
    {
        g.setColour (_value_clr.get_clr());
        g.fillRect (bar);
    }
    // Records what was really drawn, so the timer keeps asking until a paint has caught up.
    _painted_value.store (value, std::memory_order_relaxed);
}

} // namespace tlvn
