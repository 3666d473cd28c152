#include "dsp/comb_filter.h"

#include "dsp/poly_math.h"

#include <cmath>

namespace tlvn
{

CombFilter::CombFilter()
{
    line.resize (4096);
    set_sample_rate (44100.0);
    set_freq (100.0f);
}

void CombFilter::set_sample_rate (double sr)
{
    if (sr == sample_rate)
        return;

    sample_rate = sr;
    line.resize (next_power_of_two ((int) (sr / (double) lowest_freq)));

    if (frequency > 0.0f)
        update_target_delay();

    fb_ramp.set_sample_rate (sr);
    comp_ramp.set_sample_rate (sr);

    network.clear();
}

void CombFilter::set_freq (float hz) noexcept
{
    if (sample_rate <= 0.0 || hz == frequency)
        return;
    frequency = hz;
    update_target_delay();
}

void CombFilter::update_target_delay() noexcept
{
    float delay = (float) (sample_rate / (double) frequency);
    if (physical)
        delay -= 9.99988f;
    target_delay = (double) std::max (delay, 0.0f);

    if (current_delay == -1.0)
    {
        current_delay = target_delay;
        line.set_delay ((float) current_delay);
    }
}

void CombFilter::set_fb (float value, bool immediate)
{
    const float v = juce::jlimit (-1.0f, 1.0f, value);
    if (v == last_fb_arg && physical == physical_at_last_fb)
        return;

    bool jump = immediate;
    if (physical)
    {
        fb = v;
        // The first setting (from -666) and a swing across the whole range are taken at once.
        jump = jump || std::abs (last_fb_arg - v) > 1.0f;
    }
    else
    {
        fb = std::copysign (std::pow (std::abs (v), 0.2f), v);
    }

    if (jump)
        fb_ramp.set_value (fb);
    else
        fb_ramp.set_target (fb);

    loss_comp = 1.0f - 0.75f * v * v;
    if (jump)
        comp_ramp.set_value (loss_comp);
    else
        comp_ramp.set_target (loss_comp);

    last_fb_arg = v;
    physical_at_last_fb = physical;
}

float CombFilter::soft_clip (float x) noexcept
{
    if (x >= -1.0f && x <= 1.0f)
        return x;
    if (x >= 2.0f)
        return 1.6666666f;
    if (x <= -2.0f)
        return -1.6666666f;
    if (x > 1.0f)
        return x * x * (1.0f - x / 3.0f) + 1.0f / 3.0f;
    if (x < -1.0f)
        return x * x * (-x / 3.0f - 1.0f) - 1.0f / 3.0f;
    return 0.0f; // not a number: the loop stays finite
}

void CombFilter::process (float* buf, int n) noexcept
{
    const bool filter1_on = filter1_freq != -1.0f;

    for (int i = 0; i < n; ++i)
    {
        const float delayed = line.read();
        const float feedback = fb_ramp.next();
        float v = buf[i] + delayed * (physical ? 1.0f : feedback);

        v = soft_clip (dc1.process (v));

        if (filter1_on)
            v = filter1.process_flushed (v);

        if (physical)
        {
            float t = 0.0f;
            float w = 0.0f;
            network.process (v, t, w);
            const float amplitude = std::hypot (t, w);
            const float q = PolyMath::angle_turns (t, w) - 0.75f - 0.5f * feedback;
            v = amplitude * loop_gain * PolyMath::cos_turns (q);
            v = dc2.process (soft_clip (v));
        }

        if (filter2_on)
            v = filter2.process_flushed (v);

        line.push (v);

        if (current_delay != target_delay)
        {
            const double diff = target_delay - current_delay;
            current_delay = std::abs (diff) <= (double) glide ? target_delay
                                                              : current_delay + std::copysign ((double) glide, diff);
            line.set_delay ((float) current_delay); // used from the next sample on
        }

        buf[i] = physical ? delayed : delayed * comp_ramp.next();
    }
}

} // namespace tlvn
