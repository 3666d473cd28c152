/*
 * Turns samples into a shaped phase, counted in turns, and an amplitude. The setters store
 * increments and ramp targets; get_polar_from_sample then advances the rotation and applies sync,
 * knee, offset and dispersion in that order. Dispersion coefficients are not computed here: a rate
 * change only raises update_flag.
 */
#include "dsp/syntify5.h"

#include "dsp/poly_math.h"

#include <cmath>

namespace tlvn
{

void Syntify5::_set_ramps_rate (double rate) noexcept
{
    for (auto* r : { &rise_slope, &fall_slope, &sync_amount, &dispersion_amount, &dispersion_mix })
        r->set_sample_rate (rate);
}

void Syntify5::set_sample_rate (double rate) noexcept
{
    if (! (rate > 0.0))
        return;
    sample_rate = rate;
    phase_increment = (float) (shift_frequency / rate);
    while (phase_increment > 1.0f)
        phase_increment -= 1.0f;
    running_phase -= std::floor (running_phase);
    sample_period = 1.0 / rate;
    _set_ramps_rate (rate);
    update_flag = true;
}

void Syntify5::set_shift_frequency (float hz) noexcept
{
    shift_frequency = hz;
    float inc = (float) (hz / sample_rate);
    // Subtracting the floor also folds negative shifts: -441 Hz at 44100 gives -0.01, stored as
    // 0.99, which is the same backward rotation.
    inc -= std::floor (inc);
    phase_increment = inc;
}

void Syntify5::set_saw_01 (float saw) noexcept
{
    saw = std::clamp (saw, 0.0f, 1.0f);
    if (saw == saw_amount)
        return;
    saw_amount = saw;
    knee = 0.5f - 0.49f * saw;
    // Both segments reach 0.5 at the knee: for saw = 1 the knee is 0.01, the rise 50 and the fall
    // about 0.505.
    rise_slope.set_target (0.5f / knee);
    fall_slope.set_target (0.5f / (0.49f * saw + 0.5f));
}

std::pair<float, float> Syntify5::get_polar_from_sample (float x, float phase_offset) noexcept
{
    float re = 0.0f, im = 0.0f;
    network.process (x, re, im);
    const float angle = PolyMath::angle_turns (re, im);

    running_phase += phase_increment;
    running_phase -= std::floor (running_phase);
    float r = running_phase + angle;

    const float v = sync_amount.next();
    if (v != 0.0f)
    {
        const float f = r - std::floor (r);
        const float w = PolyMath::frac (std::abs (v * f)) - 0.5f;
        const float w2 = w * w;
        // The last factor is a window: nearly 0 at w = -0.5 or 0.5, leaving the phase almost as it
        // was, and 0.99875 at w = 0, pushing it close to 1.
        r = f + (1.0f - f) * (0.5f * w2 * (w2 * (-55.9f * w2 + 59.87f) - 19.45375f) + 0.99875f);
    }
    else
    {
        r -= std::floor (r);
    }
    r -= std::floor (r);

    const float rise = rise_slope.next();
    const float fall = fall_slope.next();
    float s = r > knee ? fall * r + (1.0f - fall) : rise * r;
    s += phase_offset;

    if (dispersion_amount.current > 0.0f || dispersion_mix.current > 0.0f)
    {
        float u = 0.125f * s;
        for (auto& section : dispersion)
            u = section.process_flushed (u);
        const float m = dispersion_mix.next();
        // The 8 undoes the 0.125 at the input, so with m and the scale both 1 the filtered phase
        // replaces s.
        s += (8.0f * u - s) * m * dispersion_scale;
    }
    return { s, std::hypot (re, im) };
}

void Syntify5::clear() noexcept
{
    network.clear();
    for (auto& section : dispersion)
        section.clear();
}

bool Syntify5::is_sane() const noexcept
{
    bool sane = network.is_sane();
    for (const auto& section : dispersion)
        sane = sane && section.is_sane();
    return sane;
}

} // namespace tlvn
