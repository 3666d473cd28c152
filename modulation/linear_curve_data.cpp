#include "modulation/linear_curve_data.h"

namespace tlvn
{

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
