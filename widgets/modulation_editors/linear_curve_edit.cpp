/*
 * Turns pointer positions into edits of a breakpoint curve, without keeping state between calls.
 * `CurveFrame` converts between curve units and pixels, `hit_point` picks the point meant, and
 * `press`, `drag` and `double_click` combine the two into a new curve. The caller carries the
 * index from `press` into `drag`.
 */
#include "widgets/modulation_editors/linear_curve_edit.h"

#include <cmath>

namespace tlvn
{

juce::Point<float> CurveFrame::to_pixels (float x, float y) const noexcept
{
    const float m = margin();
    // The half margin keeps a dot at either end whole inside the widget. At 200 × 100 with dot
    // size 0.05, m is 5, so (0, 0) lands on (2.5, 97.5) and (1, 1) on (197.5, 2.5).
    return { x * area_width() + m * 0.5f, (1.0f - y) * area_height() + m * 0.5f };
}

juce::Point<float> CurveFrame::to_curve (juce::Point<float> pixel) const noexcept
{
    const float m = margin();
    const float x = (pixel.x - m * 0.5f) / area_width();
    const float y = 1.0f - (pixel.y - m * 0.5f) / area_height();
    return { juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y) };
}

int LinearCurveEdit::hit_point (const LinearCurveData& curve, const CurveFrame& frame, juce::Point<float> pointer)
{
    const auto at = frame.to_curve (pointer);
    // The coordinates sit in two arrays; the shorter one sets how many points can be read.
    const int n = juce::jmin (curve.xs.size(), curve.ys.size());
    int nearest = -1;
    float best = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float d = std::abs (curve.xs[i] - at.x) + std::abs (curve.ys[i] - at.y);
        if (nearest < 0 || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    if (nearest < 0)
        return -1;

    // The nearest point was chosen in curve units, but reach is judged in pixels, so the grab
    // distance stays the same at every widget size. A total of exactly 20 pixels is already a
    // miss.
    const auto centre = frame.to_pixels (curve.xs[nearest], curve.ys[nearest]);
    const float pixels = std::abs (centre.x - pointer.x) + std::abs (centre.y - pointer.y);
    return pixels < hit_pixels ? nearest : -1;
}

LinearCurveEdit::Press LinearCurveEdit::press (const LinearCurveData& curve, const CurveFrame& frame,
                                               juce::Point<float> pointer)
{
    if (! frame.is_editable())
        return { curve, -1, false };

    if (const int hit = hit_point (curve, frame, pointer); hit >= 0)
        return { curve, hit, false };

    const auto at = frame.to_curve (pointer);
    auto added = curve.with_point_added (at.x, at.y);
    // A negative index means no point was added: the curve goes back untouched with nothing to
    // drag.
    if (added.second < 0)
        return { curve, -1, false };
    return { std::move (added.first), added.second, true };
}

LinearCurveData LinearCurveEdit::drag (const LinearCurveData& curve, const CurveFrame& frame, int index,
                                       juce::Point<float> pointer)
{
    if (! frame.is_editable())
        return curve;
    const auto at = frame.to_curve (pointer);
    return curve.with_point_moved (index, at.x, at.y);
}

std::optional<LinearCurveData> LinearCurveEdit::double_click (const LinearCurveData& curve, const CurveFrame& frame,
                                                              juce::Point<float> pointer)
{
    if (! frame.is_editable())
        return std::nullopt;
    const int hit = hit_point (curve, frame, pointer);
    if (hit < 0)
        return std::nullopt;
    // A returned curve means a point was hit, not that the curve differs.
    return curve.with_point_removed (hit);
}

} // namespace tlvn
