/*
 * Splits each sample into magnitude and angle, reshapes the angle and plays it back as a cosine
 * scaled by the magnitude. Two accumulators and six ramps carry state between calls, so
 * process_sample must run exactly once per sample, in order. A reset clears the accumulators but
 * leaves the ramps where they are.
 */
#include "dsp/syntify3.h"

#include "dsp/saturation.h"

#include <cmath>

namespace tlvn
{

namespace syntify3_detail
{
namespace
{
constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;
} // namespace
} // namespace syntify3_detail

float Syntify3::fast_atan2 (float im, float re) noexcept
{
    const float ar = std::abs (re), ai = std::abs (im);
    const float hi = std::max (ar, ai);
    if (hi == 0.0f)
        return 0.0f;
    // Dividing the smaller by the larger keeps t within 0..1; the steps below restore the octant.
    // For im = 1, re = -1: t = 1, a = 0.785, then pi - a = 2.356.
    const float t = std::min (ar, ai) / hi;
    const float t2 = t * t;
    float a = t + t * t2 * (-0.32762277f + t2 * (0.15931422f - 0.046496473f * t2));
    if (ai > ar)
        a = 1.5707964f - a;
    if (re < 0.0f)
        a = syntify3_detail::pi - a;
    if (im < 0.0f)
        a = -a;
    return a;
}

float Syntify3::process_sample (float x) noexcept
{
    float re = 0.0f, im = 0.0f;
    network.process (x, re, im);

    const float m = std::hypot (re, im);
    const float phi = fast_atan2 (im, re);

    const float o = _phase_offset.next();
    _phase += _phase_step;
    if (_phase > 6.28318530718f)
        _phase -= syntify3_detail::two_pi * std::floor (_phase / syntify3_detail::two_pi);
    if (_phase_free == 0.0f && _phase > _reset_length)
        _phase -= _reset_length;

    _carrier += _carrier_step;
    if (_carrier >= syntify3_detail::two_pi)
        _carrier -= syntify3_detail::two_pi;
    if (_carrier_free == 0.0f && _carrier > _reset_length)
        _carrier -= _reset_length;

    float theta = o + phi + _phase;
    theta -= syntify3_detail::two_pi * std::floor (theta / syntify3_detail::two_pi);
    theta -= syntify3_detail::pi;
    const float u = _warp_centre.next();
    const float slope_low = _warp_slope_low.next();
    const float slope_high = _warp_slope_high.next();
    // Either slope gives 0 at u, so the warp has no jump there.
    theta = (theta - u) * (theta < u ? slope_low : slope_high);

    float v = std::cos (_carrier + theta);

    const float d = _drive.next();
    const float g = _drive_gain.next();
    if (d != 0.0f)
        v = (1.0f - d) * v + saturate_tanh (50.0f * v * d) * g;

    // Amplitude is applied last, so the drive saturates a cosine of fixed level however quiet the
    // input is.
    return m * v;
}

void Syntify3::reset() noexcept
{
    network.clear();
    _phase = 0.0f;
    _carrier = 0.0f;
}

} // namespace tlvn
