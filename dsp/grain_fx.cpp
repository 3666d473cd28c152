#include "dsp/grain_fx.h"

#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

void GrainFxImpl::set_sample_rate (double sr)
{
    if (! (sr > 0.0))
        return;
    sample_rate = sr;
    norm_ramp.steps_to_target = LinearRamp::length_for (0.002f, sr);
    norm_ramp.set_value (norm_ramp.target);

    const float seconds = std::clamp (buffer_s, 0.1f, max_buffer_s);
    unsigned bits = (unsigned) std::max (1, (int) ((double) seconds * sr) - 1);
    bits |= bits >> 1;
    bits |= bits >> 2;
    bits |= bits >> 4;
    bits |= bits >> 8;
    bits |= bits >> 16;
    const int size = (int) bits + 1;
    buffer_l.clearQuick();
    buffer_r.clearQuick();
    buffer_l.insertMultiple (0, 0.0f, size);
    buffer_r.insertMultiple (0, 0.0f, size);
    mask = size - 1;
    write_pos = 0;
}

void GrainFxImpl::reset() noexcept
{
    norm_ramp.set_value (0.0f);
    active = 0;
    std::fill (buffer_l.begin(), buffer_l.end(), 0.0f);
    std::fill (buffer_r.begin(), buffer_r.end(), 0.0f);
}

int GrainFxImpl::grain_interval() const noexcept
{
    // A rate of 0 or less (or a tiny one) waits about six hours at 48 kHz instead of overflowing.
    const double samples = sample_rate / (double) rate;
    if (! (samples < 1.0e9))
        return 1000000000;
    return std::max (1, (int) samples);
}

void GrainFxImpl::process (const StereoBuffer& in, StereoBuffer& out, int n) noexcept
{
    if (mask < 0)
    {
        std::fill (out.left(), out.left() + n, 0.0f);
        std::fill (out.right(), out.right() + n, 0.0f);
        return;
    }
    // The per-block steps run once per piece, so a long call sounds like pieces of dsp_chunk.
    for_each_chunk (n, [&] (int start, int length) {
        float beat_samples = 0.0f;
        begin_piece (beat_samples);
        float* ol = out.left() + start;
        float* orr = out.right() + start;
        const bool sane = process_piece (in.left() + start, in.right() + start, ol, orr, length, beat_samples);
        remove_finished();
        if (Recovery::silence_if_broken (ol, orr, length, sane))
            reset();
    });
}

void GrainFxImpl::begin_piece (float& beat_samples) noexcept
{
    countdown = std::min (countdown, grain_interval());
    if (beat_bpm > 0.0f)
    {
        beat_samples = (float) (sample_rate * 60.0 / (double) beat_bpm);
        beat_countdown = std::min (beat_countdown, beat_samples);
    }
    norm_ramp.set_target (1.0f / ((float) (active - 1) * 2.0f / 19.0f + 1.0f));
}

bool GrainFxImpl::process_piece (const float* in_l, const float* in_r, float* out_l, float* out_r, int n, float beat_samples) noexcept
{
    float* bl = buffer_l.getRawDataPointer();
    float* br = buffer_r.getRawDataPointer();
    const int size = buffer_size();
    const float fsize = (float) size;
    bool sane = true;
    for (int i = 0; i < n; ++i)
    {
        // A broken input sample is recorded as silence: the buffer holds ten seconds, and a
        // stored not-a-number would break every grain that later passes over it.
        const float xl = in_l[i];
        const float xr = in_r[i];
        bl[write_pos] = Recovery::is_sane (xl) ? xl : 0.0f;
        br[write_pos] = Recovery::is_sane (xr) ? xr : 0.0f;
        write_pos = (write_pos + 1) & mask;
        float sum_l = 0.0f, sum_r = 0.0f;

        const int c = countdown;
        countdown -= 1;

        if (beat_bpm > 0.0f)
        {
            beat_countdown -= 1.0f;
            if (beat_countdown < 0.0f)
            {
                beat_countdown += beat_samples;
                position = scan_speed > 0.0f ? 0.0f : 10.0f - beat_countdown * scan_speed;
            }
        }

        position += scan_speed;
        if (position >= fsize)
            position -= fsize;
        else if (position < 0.0f)
            position += fsize;
        if (! (position >= 0.0f && position < fsize)) // a scan far beyond the buffer per sample
            position = std::isfinite (position) ? position - fsize * std::floor (position / fsize) : 0.0f;

        if (c <= 1)
        {
            countdown = grain_interval();
            if (active < std::min (max_grains, grain_room))
                start_grain();
        }

        for (int g = 0; g < active; ++g)
        {
            auto& grain = grains[(size_t) g];
            if (! (grain.phase < 1.0f))
                continue;
            grain.phase += grain.phase < 0.0f ? grain.attack_inc : grain.release_inc;
            const float p2 = grain.phase * grain.phase;
            grain.window = (p2 * (p2 - 2.0f) + 1.0f) / (0.41894633f * p2 + 1.0f);
            grain.delay += grain.step;
            float r = (float) write_pos - grain.delay;
            if (r < 0.0f)
                r += fsize;
            if (r < 0.0f)
                r += fsize;
            const float whole = std::floor (r);
            const float frac = r - whole;
            const int a = (int) whole & mask;
            const int b = (a + 1) & mask;
            const float left = bl[a] + (bl[b] - bl[a]) * frac;
            const float right = br[a] + (br[b] - br[a]) * frac;
            sum_l += grain.gain_l * grain.window * left;
            sum_r += grain.gain_r * grain.window * right;
        }
        sane &= Recovery::is_sane (sum_l) && Recovery::is_sane (sum_r);

        const float gain = norm_ramp.next();
        out_l[i] = sum_l * gain;
        out_r[i] = sum_r * gain;
    }
    return sane;
}

void GrainFxImpl::start_grain() noexcept
{
    auto& grain = grains[(size_t) active];
    const double sr = sample_rate;
    const float size = (float) buffer_size();

    const float s = draw() * detune_st;
    const float d2 = draw();
    alternate = ! alternate;

    float m = pitch_st;
    if (glitter > 0.0f)
    {
        if (m > 12.0f)
            m -= 12.0f;
        if (alternate && draw() < glitter)
            m += 12.0f;
    }
    else if (glitter < 0.0f)
    {
        if (pitch_st < -12.0f)
            m += 12.0f;
        if (alternate && -draw() > glitter)
            m -= 12.0f;
    }
    const float x = std::pow (2.0f, (m + (d2 > 0.5f ? s : -s)) / 12.0f);

    grain.step = draw() < forward_chance ? 1.0f - x : 1.0f + x;

    float d = overlap / rate;
    if (std::abs (((float) (d * sr) + 10.0f) * grain.step) > size)
        d = (float) (((double) std::abs (size / grain.step) - 10.0) / sr);

    const float j = draw();
    const float q = draw();
    const float k = draw();
    const double start = std::clamp (sr * (double) (j * jitter_s + offset_s), -1.0e9, 1.0e9);
    grain.delay = std::clamp (position + (float) (int) start, 0.0f, size);

    if (2.0f * (float) (10.0 / sr) < d)
        d -= (float) (10.0 / sr);
    // A duration below zero (a negative overlap or rate) would leave the window running backwards
    // forever and hold the grain's slot; it becomes the shortest grain instead.
    d = std::max (d, 0.0f);
    const double h = (double) d / 2.0;
    const double sk = (double) std::clamp (skew, -1.0f, 1.0f);

    grain.phase = -1.0f;
    grain.attack_inc = (float) (1.0 / (sr * h * (1.0 + sk) + 1.0e-6));
    grain.release_inc = (float) (1.0 / (sr * h * (1.0 - sk) + 1.0e-6));

    // Where the grain's last step leaves it: a grain that would run past the oldest sample starts
    // earlier so it ends size - 1 behind, and one that would overtake the recording position
    // starts later so it ends on the newest sample, 1 behind. (Ending at -1 would read across
    // the seam into audio recorded ten seconds before.)
    const float t = std::ceil (1.0f / grain.attack_inc) + std::ceil (1.0f / grain.release_inc);
    const float e = t * grain.step + grain.delay;
    const float o1 = e < size ? 0.0f : e - size + 1.0f;
    const float e2 = e - o1;
    const float o2 = e2 >= 1.0f ? 0.0f : e2 - 1.0f;
    grain.delay -= o1 + o2;

    float pan = spread * q;
    if (k > 0.5f)
        pan = -pan;
    grain.gain_l = std::min (1.0f - pan, 1.0f);
    grain.gain_r = std::min (1.0f + pan, 1.0f);
    grain.window = 0.0f;

    active += 1;
}

void GrainFxImpl::remove_finished() noexcept
{
    // Swap removal: the last grain takes the finished one's slot and is looked at next time.
    for (int g = 0; g < active; ++g)
        if (! (grains[(size_t) g].phase < 1.0f))
            grains[(size_t) g] = grains[(size_t) --active];
}

GrainFx::GrainFx()
    : impl (std::make_shared<GrainFxImpl>())
{
}

} // namespace tlvn
