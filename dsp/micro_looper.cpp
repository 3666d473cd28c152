/*
 * Cuts stereo input into gated slices read back from delay lines and blends them with the dry
 * signal. A per-sample countdown moves each looper through its phases while an envelope shapes its
 * gate. Six loopers a channel get the same dry copy; their sum is scaled by the open gates,
 * high-passed and mixed in. Construction sizes the lines, and until update_controls gives a target
 * the mix ramp rests at 0, so the output is the dry input.
 */
#include "dsp/micro_looper.h"

#include "dsp/equalisers.h"
#include "dsp/recovery.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tlvn
{

void MonoMicroLooper::set_sample_rate (double sr)
{
    // time_rate comes first because ms_to_samples converts with it, and the line is sized before
    // max_read_delay takes its limit from line.size.
    sample_rate = time_rate = sr;
    envelope.sample_rate = sr;
    // Only the length is renewed here: LinearRamp::set_sample_rate would also end a running fade
    // at its target.
    envelope.steps_to_target = LinearRamp::length_for (envelope.ramp_seconds, sr);
    line.prepare (sr, max_delay_ms + 10.0f);
    line.clear();
    line.write_pos = 0;
    read_tap.jump_to (std::min (read_tap_samples(), max_read_delay()));
    feedback_tap.jump_to (std::min (ms_to_samples (feedback_ms), max_read_delay()));
}

void MonoMicroLooper::process (float* buf, int n, float* forward_sum, float* reversed_sum) noexcept
{
    int act = activity.load (std::memory_order_relaxed);
    int count = counter.load (std::memory_order_relaxed);
    int st = state.load (std::memory_order_relaxed);
    const double sr = time_rate;

    for (int i = 0; i < n; ++i)
    {
        // The old value is tested, so a phase set to N lasts N samples: the next sample sees N,
        // the Nth sees 1. A length of 0 still takes one sample, and the initial -1 triggers at
        // once.
        const int c = countdown;
        countdown -= 1;
        bool starts = false;
        if (c <= 1)
        {
            // st names the event due when the countdown ends, not the phase under way: it reads
            // fade_out during the hold, pause during the gap and slice_start during the pause.
            if (st == slice_start)
            {
                // The envelope restarts at 0 and rises over the fade. Its first-value flag is
                // spent here too: left set, the first slice would end with a jump to 0, a click
                // whenever that slice sounds.
                envelope.ramp_seconds = fade_ms * 0.001f;
                envelope.steps_to_target = LinearRamp::length_for (envelope.ramp_seconds, sample_rate);
                envelope.jump_next = false;
                if (envelope.steps_to_target <= 0)
                    envelope.set_value (1.0f);
                else
                {
                    envelope.set_value (0.0f);
                    envelope.set_target (1.0f);
                }
                countdown = (int) (hold_ms * 0.001 * sr);
                act = countdown + (int) (fade_ms * 0.001 * sr);
                count = 0;
                st = fade_out;
                starts = true;
            }
            else if (st == fade_out)
            {
                // The fall starts from the gate's present value and takes the steps fixed at the
                // slice start, so a new fade_ms waits for the next slice. It runs on into the
                // pause when the gap is shorter.
                envelope.set_target (0.0f);
                countdown = (int) (gap_ms * 0.001 * sr);
                st = pause;
            }
            else
            {
                countdown = (int) (pause_ms * 0.001 * sr);
                st = slice_start;
            }
        }

        // Reaching act zeroes it, which also freezes count until the next slice sets both again.
        if (act > 0 && ++count >= act)
            act = 0;

        const float g = envelope.next();
        if (starts)
        {
            // Latched once per slice, before the first read, so switching reverse mid-slice leaves
            // the current slice alone.
            reverse_active = reverse;
            if (reverse_active)
                read_tap.jump_to (std::min (read_tap_samples(), max_read_delay()));
        }

        const float a = line.read (read_tap);
        const float b = line.read (feedback_tap);
        // A broken input sample goes into the line as silence: the line holds seconds of loop.
        const float x = Recovery::is_sane (buf[i]) ? buf[i] : 0.0f;
        line.push (b * feedback + x);
        buf[i] = a * g;
        if (forward_sum != nullptr && reversed_sum != nullptr)
            (reverse_active ? reversed_sum : forward_sum)[i] += g;

        // The write position advances by 1 per sample, so a delay growing by 2 moves the read
        // point back by 1. At density 1 a draw near 1 gives a hold of about 1419 ms and a fade of
        // 426 ms: the delay grows from 400 to about 4090 ms, within that looper's line of nearly
        // 4.9 s.
        if (reverse_active && g > 0.0f)
            read_tap.jump_to (std::min (read_tap.current + 2.0f, max_read_delay()));
    }

    // Relaxed stores keep each value whole but do not tie them together: a reader may see values
    // from two different calls.
    activity.store (act, std::memory_order_relaxed);
    counter.store (count, std::memory_order_relaxed);
    state.store (st, std::memory_order_relaxed);
    reversed_slice.store (reverse_active, std::memory_order_relaxed);
}

MicroLooper::MicroLooper (double sr)
{
    // The seed and draw order match those of the holds in update_controls, so the looper with the
    // longest hold also has the longest line.
    juce::Random random (4831294);
    for (int i = 0; i < looper_count; ++i)
    {
        const float r = std::min (random.nextFloat(), 0.9999999f);
        left[(size_t) i].max_delay_ms = right[(size_t) i].max_delay_ms = 1000.0f * r + 3899.9998f;
    }
    set_sample_rate (sr);
}

void MicroLooper::set_sample_rate (double sr)
{
    sample_rate = sr;
    for (int i = 0; i < looper_count; ++i)
    {
        left[(size_t) i].set_sample_rate (sr);
        right[(size_t) i].set_sample_rate (sr);
    }
    for (auto* ramp : { &mix_ramp, &level_ramp })
    {
        ramp->set_sample_rate (sr);
        ramp->jump_next = true;
    }
    for (auto* hp : { &highpass_l, &highpass_r })
    {
        EqCoefficients::butterworth_highpass (*hp, highpass_hz, sr);
        hp->clear();
    }
}

float MicroLooper::level_for (float e, float d) noexcept
{
    // Density 1 gives (829.4 + 946) / 5676, about 0.31; below a density of about 0.7 the quotient
    // exceeds 1 and is clamped.
    return std::clamp ((1.3f * d + e) / ((float) looper_count * e), 0.25f, 1.0f);
}

float MicroLooper::level_for_feedback (float feedback) noexcept
{
    const float f = std::clamp (feedback, -1.0f, 1.0f);
    // A feedback of 0.9 gives sqrt(0.19), about 0.44; the floor takes over beyond about 0.95
    // either way.
    return std::sqrt (std::max (1.0f - f * f, 0.1f));
}

void MicroLooper::update_controls (float density, float feedback, float wet, int reverse_choice) noexcept
{
    const float e = hold_scale (density);
    const float d = pause_scale (density);
    for (int i = 0; i < looper_count; ++i)
        for (auto* looper : { &left[(size_t) i], &right[(size_t) i] })
        {
            looper->feedback = std::clamp (feedback, -1.0f, 1.0f);
            looper->reverse = reverse_choice == 1;
        }

    // Fixed seeds: a density always gives every looper the same timing, left and right alike.
    if (e != last_e)
    {
        juce::Random random (4831294);
        for (int i = 0; i < looper_count; ++i)
        {
            const float r = random.nextFloat();
            const float hold = (r + 0.5f) * e;
            // The shortest hold, 50 ms at density 0, equals the shortest fade, so the rise fits
            // within the hold.
            const float fade = std::clamp (0.3f * hold, 50.0f, 500.0f);
            for (auto* looper : { &left[(size_t) i], &right[(size_t) i] })
            {
                looper->hold_ms = hold;
                looper->fade_ms = fade;
            }
        }
    }
    if (d != last_d)
    {
        juce::Random random (437467289);
        for (int i = 0; i < looper_count; ++i)
        {
            const float r1 = random.nextFloat();
            const float r2 = random.nextFloat();
            for (auto* looper : { &left[(size_t) i], &right[(size_t) i] })
            {
                looper->pause_ms = 0.7f * d * (r1 + 0.2f);
                looper->gap_ms = 0.3f * d * (r2 + 0.5f);
            }
        }
    }
    // Both start at -1, which no density from 0 to 1 yields, so the first call draws all the
    // timing.
    last_e = e;
    last_d = d;
    mix_ramp.set_target (wet);
    level_ramp.set_target (level_for (e, d) * level_for_feedback (feedback));
}

void MicroLooper::process (float* l, float* r, int n) noexcept
{
    for_each_chunk (n, [&] (int start, int length) { process_chunk (l + start, r + start, length); });
}

void MicroLooper::process_chunk (float* l, float* r, int n) noexcept
{
    std::copy (l, l + n, dry_l);
    std::copy (r, r + n, dry_r);
    std::fill (forward_gains, forward_gains + n, 0.0f);
    std::fill (reversed_gains, reversed_gains + n, 0.0f);
    for (int i = 0; i < looper_count; ++i)
    {
        // Loopers work in place, so each needs the dry input put back first.
        std::copy (dry_l, dry_l + n, l);
        std::copy (dry_r, dry_r + n, r);
        // Left and right loopers share their timing: the left gates count for both.
        left[(size_t) i].process (l, n, forward_gains, reversed_gains);
        right[(size_t) i].process (r, n);
        for (int k = 0; k < n; ++k)
        {
            wet_l[k] = i == 0 ? l[k] : wet_l[k] + l[k];
            wet_r[k] = i == 0 ? r[k] : wet_r[k] + r[k];
        }
    }

    // Forward slices that overlap read the same moment of the same input: divided by the gains
    // sounding, their sum stays at one slice's level however many play.
    for (int k = 0; k < n; ++k)
    {
        // Two forward and four reversed gates fully open give 2 + sqrt(4) = 4, so the sum is
        // quartered. The floor of 1 leaves a lone slice's fade unaltered.
        const float compensation = 1.0f / std::max (1.0f, forward_gains[k] + std::sqrt (reversed_gains[k]));
        wet_l[k] *= compensation;
        wet_r[k] *= compensation;
    }

    for (int k = 0; k < n; ++k)
    {
        wet_l[k] = highpass_l.process (wet_l[k]);
        wet_r[k] = highpass_r.process (wet_r[k]);
    }
    for (auto* hp : { &highpass_l, &highpass_r })
    {
        // Zeroing tiny values avoids slow denormal arithmetic. A NaN fails the comparison and
        // stays for the check below.
        if (std::abs (hp->s1) <= 1e-8f)
            hp->s1 = 0.0f;
        if (std::abs (hp->s2) <= 1e-8f)
            hp->s2 = 0.0f;
    }
    const bool wet_sane = Recovery::all_sane (wet_l, n) && Recovery::all_sane (wet_r, n) && highpass_l.is_sane() && highpass_r.is_sane();

    for (int k = 0; k < n; ++k)
    {
        const float m = mix_ramp.next();
        const float g = level_ramp.next();
        l[k] = dry_l[k] * (1.0f - m) + wet_l[k] * m * g;
        r[k] = dry_r[k] * (1.0f - m) + wet_r[k] * m * g;
    }

    // A broken dry sample only costs its piece; broken loops are cleared.
    if (Recovery::silence_if_broken (l, r, n, wet_sane) && ! wet_sane)
        reset();
}

void MicroLooper::reset() noexcept
{
    for (int i = 0; i < looper_count; ++i)
    {
        left[(size_t) i].clear();
        right[(size_t) i].clear();
    }
    // The flag acts only at the next set_target; until then the ramps carry on as they were.
    mix_ramp.jump_next = true;
    level_ramp.jump_next = true;
    highpass_l.clear();
    highpass_r.clear();
}

} // namespace tlvn
