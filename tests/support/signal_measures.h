#pragma once

// Measures of whole recordings that the tests on real notes print and compare: level, peak,
// finiteness and how far a processor moved its input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tlvn::test
{

/** The RMS of x[from, to). */
inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, x.size());
    double e = 0.0;
    for (size_t i = from; i < to; ++i)
        e += (double) x[i] * x[i];
    return std::sqrt (e / (double) std::max<size_t> (1, to - from));
}

/** An amplitude ratio in dB; 0 and below read -240 dB. */
inline double db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1e-12));
}

inline float peak (const std::vector<float>& x)
{
    float p = 0.0f;
    for (const float v : x)
        p = std::max (p, std::abs (v));
    return p;
}

inline bool all_finite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}

/** RMS of y - x relative to x, in dB: how far a processor moved the signal. */
inline double change_db (const std::vector<float>& y, const std::vector<float>& x)
{
    double d = 0.0, e = 0.0;
    for (size_t t = 0; t < x.size(); ++t)
    {
        d += ((double) y[t] - x[t]) * ((double) y[t] - x[t]);
        e += (double) x[t] * x[t];
    }
    return 10.0 * std::log10 (std::max (d, 1e-30) / std::max (e, 1e-30));
}

} // namespace tlvn::test
