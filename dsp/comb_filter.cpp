#include "dsp/comb_filter.h"

#include "dsp/poly_math.h"

#include <algorithm>
#include <cmath>
#include <complex>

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
    if (std::isnan (hz))
        return;
    // 0 Hz would ask for an endless delay; the line is sized for the lowest note.
    hz = std::clamp (hz, min_freq, max_freq);
    if (sample_rate <= 0.0 || hz == frequency)
        return;
    frequency = hz;
    update_target_delay();
}

namespace comb_filter_detail
{
namespace
{

/** The phase delay in samples at w radians per sample of y = c × previous y + (x − previous x):
    negative, since the blocker leads, most of all at the lowest notes. */
double dc_blocker_delay (double c, double w) noexcept
{
    const double phase = 0.5 * juce::MathConstants<double>::pi - 0.5 * w - std::atan2 (c * std::sin (w), 1.0 - c * std::cos (w));
    return -phase / w;
}

/** The phase delay of one section of the phase network, (a − z^-2) / (1 − a z^-2), without its
    half turn (four sections add up to whole turns). */
double network_section_delay (double a, double w) noexcept
{
    return (2.0 * w + 2.0 * std::atan2 (a * std::sin (2.0 * w), 1.0 - a * std::cos (2.0 * w))) / w;
}

/** The phase delay of a loop filter; its phase is taken within a half turn either way. */
double biquad_delay (const Biquad& f, double w) noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const auto h = ((double) f.b0 + (double) f.b1 * z1 + (double) f.b2 * z2) / (1.0 + (double) f.a1 * z1 + (double) f.a2 * z2);
    return -std::arg (h) / w;
}

} // namespace
} // namespace comb_filter_detail

double CombFilter::tuned_delay (double hz) const noexcept
{
    const double period = sample_rate / hz;
    const double w = 2.0 * juce::MathConstants<double>::pi / period;

    // Everything in the loop but the line: its blockers, filters and network.
    double others = comb_filter_detail::dc_blocker_delay ((double) dc1.coefficient, w);
    if (filter1_freq != -1.0f)
        others += comb_filter_detail::biquad_delay (filter1, w);
    if (physical)
    {
        // With the feedback turning the phase by nothing, the loop carries chain A's output one
        // sample late.
        for (const auto& section : network.chain_a)
            others += comb_filter_detail::network_section_delay ((double) section.a, w);
        others += 1.0 + comb_filter_detail::dc_blocker_delay ((double) dc2.coefficient, w);
    }
    if (filter2_on)
        others += comb_filter_detail::biquad_delay (filter2, w);

    // The line reads whole + 1 and whole + 2 samples back: at least one sample, and as many whole
    // periods as the rest of the loop needs.
    const double periods = std::max (1.0, std::ceil ((1.0 + others) / period));
    const double line_delay = std::min (periods * period - others, (double) line.size - 3.0);
    const double whole = std::floor (line_delay - 1.0);

    // The fraction whose linear interpolation delays w by the rest: the interpolation's phase
    // delay is not its fraction at high notes.
    const double theta = w * (line_delay - 1.0 - whole);
    const double sin_theta = std::sin (theta);
    const double denominator = sin_theta + std::sin (w - theta);
    const double fraction = denominator > 0.0 ? sin_theta / denominator : 0.0;
    return std::max (0.0, whole + std::clamp (fraction, 0.0, 1.0));
}

void CombFilter::update_target_delay() noexcept
{
    _tuned_physical = physical;
    _tuned_filter1_on = filter1_freq != -1.0f;
    _tuned_filter2_on = filter2_on;
    _tuned_filter1 = filter1;
    _tuned_filter2 = filter2;

    target_delay = tuned_delay ((double) frequency);

    if (current_delay == -1.0)
    {
        current_delay = target_delay;
        line.set_delay ((float) current_delay);
    }
}

bool CombFilter::loop_changed() const noexcept
{
    const auto differs = [] (const Biquad& a, const Biquad& b) {
        return a.b0 != b.b0 || a.b1 != b.b1 || a.b2 != b.b2 || a.a1 != b.a1 || a.a2 != b.a2;
    };
    const bool filter1_on = filter1_freq != -1.0f;
    return physical != _tuned_physical || filter1_on != _tuned_filter1_on || filter2_on != _tuned_filter2_on
           || (filter1_on && differs (filter1, _tuned_filter1)) || (filter2_on && differs (filter2, _tuned_filter2));
}

void CombFilter::set_fb (float value, bool immediate)
{
    if (std::isnan (value))
        return;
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
    if (frequency > 0.0f && loop_changed())
        update_target_delay();

    for_each_chunk (n, [this, buf] (int start, int length) {
        process_chunk (buf + start, length);
        const bool memories_sane = dc1.is_sane() && dc2.is_sane() && filter1.is_sane() && filter2.is_sane() && network.is_sane();
        if (Recovery::silence_if_broken (buf + start, length, memories_sane))
            reset();
    });
}

void CombFilter::reset() noexcept
{
    line.clear();
    dc1.clear();
    dc2.clear();
    filter1.clear();
    filter2.clear();
    network.clear();
}

void CombFilter::process_chunk (float* buf, int n) noexcept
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
