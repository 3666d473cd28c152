/*
 * Converts a stored breakpoint array to a piecewise linear curve and back, and samples the curve
 * into a fixed table. The editing methods are const: each builds a changed curve, resamples it
 * once its points are final and returns it, so the object being edited keeps its points and table.
 * The breakpoints are the source of truth, and the table is recomputed after each change to them.
 */
#include "modulation/linear_curve_data.h"

#include "core/var_reading.h"

#include <cmath>

namespace tlvn
{

LinearCurveData::LinearCurveData (const juce::var& stored)
{
    if (read_points (stored, xs, ys))
        _compute_lookup();
    else
        _init();
}

bool LinearCurveData::read_points (const juce::var& stored, juce::Array<float>& xs, juce::Array<float>& ys)
{
    xs.clearQuick();
    ys.clearQuick();
    const auto* elements = stored.getArray();
    // The null test comes first because the later ones dereference the array. Two breakpoints make
    // 2 * 2 + 2 = 6 elements, the smallest form accepted.
    if (elements == nullptr || elements->size() <= 5 || VarReading::to_string ((*elements)[0]) != stored_form_marker)
        return false;

    const int n = VarReading::to_int ((*elements)[1]);
    // The 64-bit sum keeps a huge count from overflowing: n = 2000000000 gives 4000000002.
    // Equality also bounds the loop below, whose last read is at 2n + 1, the final element.
    if (n < 0 || (juce::int64) n * 2 + 2 != (juce::int64) elements->size())
        return false;

    xs.ensureStorageAllocated (n);
    ys.ensureStorageAllocated (n);
    for (int k = 0; k < n; ++k)
    {
        xs.add (VarReading::to_float ((*elements)[2 + 2 * k]));
        ys.add (VarReading::to_float ((*elements)[3 + 2 * k]));

        // A breakpoint that is no number would carry NaN into every modulated parameter.
        if (! std::isfinite (xs.getLast()) || ! std::isfinite (ys.getLast()))
        {
            // Drops the points already read, because the constructor then calls `_init`, which
            // appends to these arrays.
            xs.clear();
            ys.clear();
            return false;
        }
    }
    return true;
}

bool LinearCurveData::is_readable (const juce::var& stored)
{
    juce::Array<float> xs, ys;
    return read_points (stored, xs, ys);
}

std::pair<LinearCurveData, int> LinearCurveData::with_point_added (float x, float y) const
{
    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);

    LinearCurveData copy;
    int index = -1;
    const int n = juce::jmin (xs.size(), ys.size());
    for (int i = 0; i < n; ++i)
    {
        if (xs[i] == x)
        {
            copy.xs.add (xs[i]);
            copy.ys.add (y);
            index = copy.xs.size() - 1;
            continue;
        }

        copy.xs.add (xs[i]);
        copy.ys.add (ys[i]);
        // Both comparisons are strict, so an x equal to a breakpoint is left to the overwrite
        // above. Adding 0.25 between 0 and 1 appends 0, then 0.25 with index 1, then 1.
        if (xs[i] < x && i + 1 < n && x < xs[i + 1])
        {
            copy.xs.add (x);
            copy.ys.add (y);
            index = copy.xs.size() - 1;
        }
    }

    copy._compute_lookup();
    return { std::move (copy), index };
}

LinearCurveData LinearCurveData::with_point_removed (int i) const
{
    auto copy = *this;
    const int n = juce::jmin (xs.size(), ys.size());
    if (0 < i && i < n - 1)
    {
        copy.xs.remove (i);
        copy.ys.remove (i);
        copy._compute_lookup();
    }
    return copy;
}

std::pair<LinearCurveData, int> LinearCurveData::with_y_changed (int i, float y) const
{
    auto copy = *this;
    if (juce::isPositiveAndBelow (i, copy.ys.size()))
        copy.ys.set (i, y);
    for (auto& value : copy.ys)
        value = juce::jlimit (0.0f, 1.0f, value);
    copy._compute_lookup();
    return { std::move (copy), i };
}

LinearCurveData LinearCurveData::with_point_moved (int i, float x, float y) const
{
    auto copy = *this;
    const int n = juce::jmin (xs.size(), ys.size());
    if (! juce::isPositiveAndBelow (i, n))
        return copy;

    if (std::isfinite (y))
        copy.ys.set (i, juce::jlimit (0.0f, 1.0f, y));

    if (0 < i && i < n - 1 && std::isfinite (x))
    {
        const float prev = xs[i - 1], next = xs[i + 1];
        // Neighbours this close would put the lower limit above the upper one. For 0.5 and 0.501
        // the gap is below 0.002, so x becomes about 0.5005.
        if (next - prev < 2.0f * min_spacing)
            x = prev + (next - prev) * 0.5f;
        else
            x = juce::jlimit (prev + min_spacing, next - min_spacing, x);
        copy.xs.set (i, juce::jlimit (0.0f, 1.0f, x));
    }

    copy._compute_lookup();
    return copy;
}

void LinearCurveData::_init()
{
    xs.add (0.0f);
    ys.add (0.0f);
    xs.add (1.0f);
    ys.add (1.0f);
    _compute_lookup();
}

void LinearCurveData::_compute_lookup()
{
    lookup.clearQuick();
    lookup.ensureStorageAllocated (lookup_size);

    const int n = juce::jmin (xs.size(), ys.size());
    const float step = 1.0f / float (lookup_size - 1);

    for (int i = 0; i < lookup_size; ++i)
    {
        const float a = juce::jlimit (0.0f, 1.0f, float (i) * step);

        // Past the last breakpoint, before the first and with fewer than two points, the curve
        // holds the last y.
        float value = n > 0 ? ys[n - 1] : 0.0f;

        for (int j = 0; j < n - 1; ++j)
        {
            if (xs[j] <= a && a < xs[j + 1])
            {
                // The half-open test above makes the two x differ, so the divisor is not zero.
                // Between (0, 0) and (0.5, 1), a = 0.25 gives (-1 * -0.25) / -0.5 + 1 = 0.5.
                value = (ys[j] - ys[j + 1]) * (a - xs[j + 1]) / (xs[j] - xs[j + 1]) + ys[j + 1];
                break;
            }
        }

        lookup.add (value);
    }
}

juce::var LinearCurveData::create_var() const
{
    const int n = juce::jmin (xs.size(), ys.size());

    juce::Array<juce::var> stored;
    stored.add (stored_form_marker);
    stored.add (n);

    for (int i = 0; i < n; ++i)
    {
        stored.add (double (xs[i]));
        stored.add (double (ys[i]));
    }

    return stored;
}

} // namespace tlvn
