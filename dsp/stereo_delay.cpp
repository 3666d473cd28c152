/*
 * Two stereo feedback delays that subtract the scaled delayed signal from the input and write the
 * result back to a pair of lines. The first mixes its taps with the dry input and can cross the
 * channels; the second puts out the delayed signal alone, filters what enters the lines and can
 * bounce between the sides. In both, process sets the ramp targets once per block, then each chunk
 * reports whether its line writes were sane, and a failed chunk clears the delay. The rate has to
 * be set before processing, since the line sizes depend on it.
 */
#include "dsp/stereo_delay.h"

#include "dsp/chunking.h"
#include "dsp/equalisers.h"
#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

namespace stereo_delay_detail
{
namespace
{

/** Sizes both lines and the ramps for a rate; false when the rate is the one in use. */
template <typename Delay, typename... Ramps>
bool prepare_delay (Delay& d, double sr, Ramps&... ramps)
{
    // Repeating the rate in use keeps the lines' contents, so a tail plays on.
    if (sr == d.sample_rate)
        return false;
    d.sample_rate = sr;
    d.line_l.prepare (sr, d.max_delay_ms);
    d.line_r.prepare (sr, d.max_delay_ms);
    const int steps = LinearRamp::length_for (0.01f, sr);
    for (LinearRamp* r : { &ramps... })
    {
        r->steps_to_target = steps;
        r->jump_next = true;
    }
    d.reset();
    return true;
}

/** Runs a chunked stereo pass; `chunk` returns whether all it wrote to its lines was sane. A
    broken output or line write silences the piece and clears the delay: a broken value in a line
    would otherwise only come out a whole delay time later. */
template <typename Chunk>
void run_recovering (const StereoBuffer& in, StereoBuffer& out, int n, IFx& fx, Chunk&& chunk)
{
    for_each_chunk (n, [&] (int start, int length) {
        // The chunk runs first and its verdict goes into the check, so a bad line write silences
        // the piece even while the output still looks sound.
        const bool lines_sane = chunk (in.left() + start, in.right() + start, out.left() + start, out.right() + start, length);
        if (Recovery::silence_if_broken (out.left() + start, out.right() + start, length, lines_sane))
            fx.reset();
    });
}

} // namespace
} // namespace stereo_delay_detail

//==============================================================================
void StereoDelay::set_sample_rate (double sr)
{
    stereo_delay_detail::prepare_delay (*this, sr, mix_ramp, feedback_l_ramp, feedback_r_ramp);
}

void StereoDelay::reset()
{
    line_l.clear();
    line_r.clear();
}

void StereoDelay::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    mix_ramp.set_target (mix);
    feedback_l_ramp.set_target (feedback_l);
    feedback_r_ramp.set_target (feedback_r);

    stereo_delay_detail::run_recovering (in, out, n, *this, [this] (const float* il, const float* ir, float* ol, float* or_, int length) {
        return process_chunk (il, ir, ol, or_, length);
    });
}

bool StereoDelay::process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept
{
    // Crossing swaps the lines both in the feedback and at the output; each gain stays with the
    // line it feeds, so gl scales whatever enters the left one.
    const bool crossed = cross > 0.5f;
    bool sane = true; // every value written to the lines
    for (int i = 0; i < n; ++i)
    {
        const float m = mix_ramp.next();
        const float gl = feedback_l_ramp.next();
        const float gr = feedback_r_ramp.next();
        const float xl = in_l[i];
        const float xr = in_r[i];

        out_tap_l.advance();
        out_tap_r.advance();
        fb_tap_l.advance();
        fb_tap_r.advance();

        // The feedback taps are read before this sample is pushed, because the value to push
        // depends on them; the output taps are read after it.
        const float fl = line_l.read (fb_tap_l);
        const float fr = line_r.read (fb_tap_r);
        // The minus sign flips each repeat: uncrossed with gl = 0.5, a 1 coming back is written as
        // -0.5, and that in turn as 0.25.
        const float ul = xl - (crossed ? fr : fl) * gl;
        const float ur = xr - (crossed ? fl : fr) * gr;
        sane &= Recovery::is_sane (ul) && Recovery::is_sane (ur);
        line_l.push (ul);
        line_r.push (ur);

        const float ol = line_l.read (out_tap_l);
        const float orr = line_r.read (out_tap_r);
        const float w = std::clamp (m, 0.0f, 1.0f);
        out_l[i] = (crossed ? orr : ol) * w + xl * (1.0f - w);
        out_r[i] = (crossed ? ol : orr) * w + xr * (1.0f - w);
    }
    return sane;
}

//==============================================================================
void StereoDelay2::set_sample_rate (double sr)
{
    stereo_delay_detail::prepare_delay (*this, sr, feedback_ramp);
}

void StereoDelay2::reset()
{
    line_l.clear();
    line_r.clear();
    // The filters sit inside the feedback loop, so a broken value left in their memories would go
    // straight back into the cleared lines.
    for (Biquad* b : { &lowpass_l, &highpass_l, &lowpass_r, &highpass_r })
        b->clear();
}

void StereoDelay2::update_filters() noexcept
{
    const bool rate_changed = coefficients_rate != sample_rate;
    coefficients_rate = sample_rate;
    // A cutoff at or past half the rate (20 kHz at 32 kHz) would turn the bilinear law unstable,
    // and 0 Hz degenerate: the law sees the cutoff kept within 1 Hz..0.49 of the rate.
    auto kept = [this] (float hz) { return std::clamp ((double) hz, 1.0, 0.49 * sample_rate); };

    // The comparison uses the requested cutoff, not the kept one. 20 kHz at 32 kHz is designed at
    // 15680 Hz; after a move to 48 kHz the request is unchanged, and only rate_changed brings the
    // redesign at 20 kHz.
    if (rate_changed || highpass_hz != last_highpass_hz)
    {
        last_highpass_hz = highpass_hz;
        EqCoefficients::butterworth_highpass (highpass_l, kept (highpass_hz), sample_rate);
        EqCoefficients::butterworth_highpass (highpass_r, kept (highpass_hz), sample_rate);
    }
    if (rate_changed || lowpass_hz != last_lowpass_hz)
    {
        last_lowpass_hz = lowpass_hz;
        EqCoefficients::butterworth_lowpass (lowpass_l, kept (lowpass_hz), sample_rate);
        EqCoefficients::butterworth_lowpass (lowpass_r, kept (lowpass_hz), sample_rate);
    }
}

void StereoDelay2::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    feedback_ramp.set_target (feedback);
    update_filters();

    // The upper limit is the length the lines were prepared for; 250 ms at 48 kHz gives 12000
    // samples.
    const float t = std::clamp (time_ms, 1.0f, max_delay_ms);
    const float d = (float) sample_rate * 0.001f * t;
    tap_l.set_delay (d);
    tap_r.set_delay (d);

    stereo_delay_detail::run_recovering (in, out, n, *this, [this] (const float* il, const float* ir, float* ol, float* or_, int length) {
        // The filter memories are checked as well, as they carry over into the next chunk.
        return process_chunk (il, ir, ol, or_, length) && lowpass_l.is_sane() && highpass_l.is_sane() && lowpass_r.is_sane() && highpass_r.is_sane();
    });
}

bool StereoDelay2::process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept
{
    const bool pong = ping_pong > 0.5f;
    // Symmetric counts only together with ping-pong.
    const bool sym = pong && symmetric > 0.5f;
    bool sane = true;
    for (int i = 0; i < n; ++i)
    {
        const float g = feedback_ramp.next();
        const float xl = in_l[i];
        const float xr = in_r[i];
        tap_l.advance();
        tap_r.advance();
        const float tl = line_l.read (tap_l);
        const float tr = line_r.read (tap_r);

        float ul, ur;
        if (! pong)
        {
            ul = xl - g * tl;
            ur = xr - g * tr;
            out_l[i] = tl;
            out_r[i] = tr;
        }
        else if (! sym)
        {
            // The input enters the left line only, and each line feeds the other. With g = 0.5 and
            // the filters left aside, xl = 1 gives 0.7 on the right after one delay time, -0.35 on
            // the left after two and 0.175 on the right after three.
            ul = 0.7f * (xl + xr) - g * tr;
            ur = -g * tl;
            out_l[i] = tr;
            out_r[i] = tl;
        }
        else
        {
            // Here the gain acts once per round trip, so both sides of a bounce are equally loud:
            // with g = 0.5 the same input gives 0.7 right, -0.7 left, then 0.175 right and -0.175
            // left.
            ul = 0.7f * (xl + xr) - 0.5f * g * tr;
            ur = -tl;
            out_l[i] = tr;
            out_r[i] = tl;
        }
        // Filtering before the write means each repeat passes the filters once more and loses
        // further highs and lows.
        const float wl = highpass_l.process_flushed (lowpass_l.process_flushed (ul));
        const float wr = highpass_r.process_flushed (lowpass_r.process_flushed (ur));
        sane &= Recovery::is_sane (wl) && Recovery::is_sane (wr);
        line_l.push (wl);
        line_r.push (wr);
    }
    return sane;
}

} // namespace tlvn
