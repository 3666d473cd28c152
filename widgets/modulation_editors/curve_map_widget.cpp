/*
 * Samples a parameter on a timer and strokes a power curve bent by it. The timer callback stores
 * the modulated value in `_shown_value` and asks for a repaint; `paint` passes that stored number
 * to `curve_points` and strokes the result, then draws the frame on top.
 */
#include "widgets/modulation_editors/curve_map_widget.h"

#include "params/plugin_param.h"

#include <cmath>

namespace tlvn
{

CurveMapWidget::CurveMapWidget (PluginUi* plugin_ui, std::shared_ptr<PluginParam> param)
    : Layoutable (plugin_ui, *this, SizeHints())
    , _param (std::move (param))
{
    _named_strings.add ("line_clr", &_line_clr._name);
    _named_floats.add ("thick", &_thick);
    _named_floats.add ("curvature", &_curvature);
    startTimer (timer_ms);
}

CurveMapWidget::~CurveMapWidget()
{
    stopTimer();
}

void CurveMapWidget::timerCallback()
{
    if (_param == nullptr)
        return;

    // The value the mapper works with when no voice asks: plain value plus the published
    // modulation sum, limited to the range, converted. Atomics only.
    const float bend = _param->get_globally_modulated_value();
    if (bend == _shown_value)
        return;
    _shown_value = bend;
    repaint();
}

int CurveMapWidget::num_points (int width)
{
    // The floor of 20 also keeps the divisor n - 1 in `curve_points` above zero. A width of 300
    // gives 60 points, a width of 60 gives 20.
    return juce::jmax (width / 5, 20);
}

std::vector<juce::Point<float>> CurveMapWidget::curve_points (int width, int height, float bend, float curvature)
{
    // With curvature 2, a bend of 1 gives e = 0.5, so t = 0.25 is drawn at half the height; a bend
    // of -1 gives e = 2, so t = 0.5 rises only a quarter.
    const double e = std::pow ((double)curvature, -(double)bend);
    if (! std::isfinite (e) || e <= 0.0)
        return {};

    const int n = num_points (width);
    std::vector<juce::Point<float>> points;
    points.reserve ((size_t)n);
    const auto w = (double)width, h = (double)height;
    // For the positive e let through above, 0 to the power e is 0, so the curve starts at the
    // bottom-left corner (0, h).
    points.emplace_back (0.0f, (float)((1.0 - std::pow (0.0, e)) * h));
    for (int i = 1; i < n; ++i)
    {
        const double t = (double)i / (double)(n - 1);
        points.emplace_back ((float)(t * w), (float)((1.0 - std::pow (t, e)) * h));
    }
    return points;
}

void CurveMapWidget::paint (juce::Graphics& g)
{
    _paints.fetch_add (1, std::memory_order_relaxed);

    // Before the first tick there is no bend to show yet.
    if (_param != nullptr && _shown_value != not_shown_yet)
    {
        const auto points = curve_points (getWidth(), getHeight(), _shown_value, _curvature);
        if (points.size() > 1 && _thick > 0.0f)
        {
            juce::Path curve;
            curve.startNewSubPath (points.front());
            for (size_t i = 1; i < points.size(); ++i)
                curve.lineTo (points[i]);
            g.setColour (_line_clr.get_clr());
            g.strokePath (curve,
                          juce::PathStrokeType (_thick, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }
    paint_frame (g);
}

} // namespace tlvn
