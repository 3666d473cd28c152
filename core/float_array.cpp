#include "core/float_array.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{
namespace float_array_detail
{
namespace
{
// Both windows share the same phase arithmetic, in float, so they agree to the bit.
template <typename Shape>
FloatArray::Floats make_window (int n, Shape shape)
{
    FloatArray::Floats window;
    if (n <= 0)
        return window;

    window.resize (n);
    const float step = 1.0f / float (n);
    auto* w = window.getRawDataPointer();

    for (int i = 0; i < n; ++i)
        w[i] = shape (std::sin (float (i) * juce::MathConstants<float>::pi * step));

    return window;
}
} // namespace
} // namespace float_array_detail

void FloatArray::normalize (Floats& values)
{
    const int n = values.size();
    if (n == 0)
        return;

    // Plain loops over raw pointers with independent minimum and maximum: the compiler turns
    // them into vector code.
    const float* in = values.getRawDataPointer();
    float lo = in[0];
    float hi = in[0];

    for (int i = 1; i < n; ++i)
    {
        lo = std::min (lo, in[i]);
        hi = std::max (hi, in[i]);
    }

    const float peak = std::max (std::abs (lo), std::abs (hi));
    if (! (peak > 0.0f))
        return;

    // A peak below about 3e-39 has no finite reciprocal: scaling by infinity would turn near
    // silence into infinities and NaNs, so such data stays as it is.
    const float scale = 1.0f / peak;
    if (! std::isfinite (scale))
        return;

    float* out = values.getRawDataPointer();

    for (int i = 0; i < n; ++i)
        out[i] *= scale;
}

FloatArray::Ints FloatArray::find_idxs_of_local_maxima (const Floats& a)
{
    Ints maxima;
    const int n = a.size();
    if (n < 3)
        return maxima;

    const float* v = a.getRawDataPointer();
    int j = 1;

    while (j <= n - 2)
    {
        if (! (v[j - 1] < v[j]))
        {
            ++j;
            continue;
        }

        // The run of equal values starting at j, looking no further than n − 2.
        int p = j;
        while (p + 1 <= n - 2 && v[p + 1] == v[j])
            ++p;

        if (v[p + 1] < v[j])
        {
            maxima.add ((j + p) / 2);
            j = p + 2;
        }
        else
        {
            ++j;
        }
    }

    return maxima;
}

FloatArray::Ints FloatArray::get_sorted_idx (const Floats& values)
{
    const int n = values.size();
    Ints order;
    order.resize (n);

    auto* idx = order.getRawDataPointer();
    for (int i = 0; i < n; ++i)
        idx[i] = i;

    const float* v = values.getRawDataPointer();

    // A total order even with NaN in the data, which a plain "<" would not give the sort.
    std::sort (idx, idx + n, [v] (int x, int y)
               {
                   const bool x_nan = std::isnan (v[x]);
                   const bool y_nan = std::isnan (v[y]);
                   if (x_nan != y_nan)
                       return y_nan;
                   if (! x_nan && v[x] != v[y])
                       return v[x] < v[y];
                   return x < y;
               });

    return order;
}

FloatArray::Ints FloatArray::argsort (const Floats& values)
{
    return get_sorted_idx (values);
}

FloatArray::Floats FloatArray::create_hann (int n)
{
    return float_array_detail::make_window (n, [] (float s) { return s * s; });
}

FloatArray::Floats FloatArray::create_sine_win (int n, float amplitude)
{
    return float_array_detail::make_window (n, [amplitude] (float s) { return amplitude * s; });
}

FloatArray::Floats FloatArray::pad_back (const Floats& a, int n)
{
    Floats padded (a);
    padded.insertMultiple (-1, 0.0f, std::max (n, 0));
    return padded;
}

FloatArray::Floats FloatArray::pad_front_and_back (const Floats& a, int n)
{
    const int zeros = std::max (n, 0);
    Floats padded;
    padded.ensureStorageAllocated (a.size() + 2 * zeros);
    padded.insertMultiple (-1, 0.0f, zeros);
    padded.addArray (a);
    padded.insertMultiple (-1, 0.0f, zeros);
    return padded;
}

FloatArray::Floats FloatArray::add (const Floats& a, const Floats& b)
{
    const int n = std::min (a.size(), b.size());
    Floats sum;
    sum.resize (n);

    const float* x = a.getRawDataPointer();
    const float* y = b.getRawDataPointer();
    float* out = sum.getRawDataPointer();

    for (int i = 0; i < n; ++i)
        out[i] = x[i] + y[i];

    return sum;
}

} // namespace tlvn
