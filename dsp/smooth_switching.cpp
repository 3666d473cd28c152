/*
 * Runs processors so that taking them in or out of the path fades instead of jumping: a stereo one
 * against the dry signal, or one mono alternative against another. Blocks are cut into pieces
 * because the copies needed for mixing live in member arrays of dsp_chunk samples. In the mono
 * case a switch lasts while new_index differs from current_index: set_mode opens it, and
 * mix_in_incoming closes it once the ramp ends.
 */
#include "dsp/smooth_switching.h"

#include "dsp/recovery.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

void SmoothOnOffStereo::set_processor (std::function<void (float*, float*, int)> new_processor)
{
    processor = std::move (new_processor);
}

void SmoothOnOffStereo::process (float* left, float* right, int n)
{
    for_each_chunk (n, [this, left, right] (int start, int length) {
        process_chunk (left + start, right + start, length);
        Recovery::silence_if_broken (left + start, right + start, length);
    });
}

void SmoothOnOffStereo::process_chunk (float* left, float* right, int n)
{
    if (fade.current == 0.0f && fade.target == 0.0f)
        return;

    if (fade.current == 1.0f && fade.target == 1.0f)
    {
        if (processor)
            processor (left, right, n);
        return;
    }

    // Copied first, since the processor works in place; at f = 0.25 the output is a quarter
    // processed and three quarters dry.
    std::copy (left, left + n, dry_left);
    std::copy (right, right + n, dry_right);
    if (processor)
        processor (left, right, n);
    for (int i = 0; i < n; ++i)
    {
        const float f = fade.next();
        left[i] = left[i] * f + dry_left[i] * (1.0f - f);
        right[i] = right[i] * f + dry_right[i] * (1.0f - f);
    }
}

void SmoothMode::add_processor (std::function<void (float*, int)> processor)
{
    processors.add (std::move (processor));
}

void SmoothMode::set_switch_times (float fade_seconds, int settling_samples) noexcept
{
    fade.ramp_seconds = fade_seconds;
    settling_time = settling_samples;
    // Until a rate is known the times are only stored; giving the same rate again makes the ramp
    // take up the new seconds.
    if (fade.sample_rate > 0.0)
    {
        fade.set_sample_rate (fade.sample_rate);
        fade.jump_next = true;
    }
}

void SmoothMode::set_sample_rate (double sr) noexcept
{
    fade.set_sample_rate (sr);
}

void SmoothMode::set_mode (int m) noexcept
{
    if (m == current_index || is_switching() || ! juce::isPositiveAndBelow (m, processors.size()))
        return;

    new_index = m;
    fade.jump_next = false;
    fade.set_value (0.0f);
    fade.set_target (1.0f);
    // Counted down in whole pieces: 5000 samples in pieces of 64 take 79 pieces, and the crossfade
    // starts with the 80th.
    settling_countdown = settling_time;
}

void SmoothMode::jump_to_mode (int m) noexcept
{
    current_index = m;
    new_index = m;
    settling_countdown = -1;
}

void SmoothMode::process (float* buf, int n)
{
    for_each_chunk (n, [this, buf] (int start, int length) {
        process_chunk (buf + start, length);
        Recovery::silence_if_broken (buf + start, length);
    });
}

void SmoothMode::process_chunk (float* buf, int n)
{
    if (! juce::isPositiveAndBelow (current_index, processors.size()))
        return;

    auto& current = processors.getReference (current_index);
    if (! is_switching())
    {
        if (current)
            current (buf, n);
        return;
    }

    begin_piece (buf, n);
    if (current)
        current (buf, n);
    // An empty entry leaves work as the plain input, so the switch fades to the unprocessed
    // signal.
    if (auto& incoming = processors.getReference (new_index))
        incoming (work, n);
    mix_in_incoming (buf, n);
}

void SmoothMode::begin_piece (const float* buf, int n) noexcept
{
    std::copy (buf, buf + std::min (n, dsp_chunk), work);
}

void SmoothMode::end_piece (float* buf, int n) noexcept
{
    n = std::min (n, dsp_chunk);
    mix_in_incoming (buf, n);
    Recovery::silence_if_broken (buf, n);
}

void SmoothMode::mix_in_incoming (float* buf, int n) noexcept
{
    if (settling_countdown >= 1)
    {
        settling_countdown -= n;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float f = fade.next();
        buf[i] += (work[i] - buf[i]) * f;
    }
    // The incoming mode becomes current, which ends the switch and lets set_mode accept another.
    if (! fade.is_ramping())
        current_index = new_index;
}

} // namespace tlvn
