/*
 * Builds a reverb whose tail climbs or falls in pitch, because the shifter sits inside the
 * feedback loop. Each piece adds the loop's earlier output to the input, filters and delays it in
 * stereo, sums it to mono, darkens, shifts and convolves it, then spreads it back to stereo,
 * diffuses and clips it. The result goes to the output and into two 32-sample rings that feed
 * later pieces. A governor compares loop and input level and scales the feedback, and checks along
 * the way clear the states once a value breaks.
 */
#include "dsp/shimmer.h"

#include "core/the_log.h"
#include "dsp/chunking.h"
#include "dsp/equalisers.h"
#include "dsp/recovery.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace tlvn
{

//==============================================================================
void Conv::set_sample_rate (double sr)
{
    // An unchanged rate returns early, so a repeated call does not cut off the tail.
    if (sr == sample_rate)
        return;
    sample_rate = sr;
    const float d = std::abs (0.001f * (float) sr * (float) width_ms);
    width_tap = DelayTap();
    width_tap.set_delay (d);
    width_line.prepare (sr, (float) width_ms);
    // Prepared for one channel and at most 32 samples a call, so process must not be handed a
    // longer piece.
    convolution.prepare ({ sr, 32, 1 });
    convolution.reset();
    width_line.clear();
}

bool Conv::load_impulse_response (const void* data, size_t size)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        data != nullptr && size > 0 ? formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false))
                                    : nullptr);

    // A response is a second or so; anything far longer or at no usable rate is not one.
    constexpr double longest_s = 10.0;
    // The rate test is negated as a whole so that a NaN rate, which fails both comparisons, is
    // refused too. The limits also keep the frame count within an int: 10 s at 1,000,000 Hz is 10
    // million.
    if (reader == nullptr || ! (reader->sampleRate >= 1000.0 && reader->sampleRate <= 1.0e6) || reader->numChannels < 1
        || reader->numChannels > 8 || reader->lengthInSamples < 1
        || (double) reader->lengthInSamples > longest_s * reader->sampleRate)
    {
        TheLog::log_static_error ("shimmer impulse response unreadable: skipped");
        return false;
    }

    const int channels = (int) reader->numChannels;
    const int frames = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> samples (channels, frames);
    if (! reader->read (&samples, 0, frames, 0, true, true))
    {
        TheLog::log_static_error ("shimmer impulse response unreadable: skipped");
        return false;
    }
    // JUCE prepares the response in the background, so true means it was handed over, not that it
    // already sounds.
    convolution.loadImpulseResponse (std::move (samples), reader->sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    return true;
}

void Conv::process (const Buffer& in, StereoBuffer& out, int n) noexcept
{
    // The convolution works in place, and the dry input is still needed for the mix below.
    std::copy (in.data, in.data + n, scratch.begin());
    {
        float* channel = scratch.data();
        juce::dsp::AudioBlock<float> block (&channel, 1, (size_t) n);
        convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    const float m = std::clamp (mix, 0.0f, 1.0f);
    const float w = std::clamp (width, 0.0f, 1.0f);
    // Square roots keep the summed power of unrelated signals constant: a width of 0.36 gives 0.8
    // and 0.6, whose squares add up to 1.
    const float keep = std::sqrt (1.0f - w);
    const float add = std::sqrt (w);
    float* left = out.left();
    float* right = out.right();
    for (int i = 0; i < n; ++i)
    {
        const float x = in.data[i];
        const float y = scratch[(size_t) i];
        // Mix 0 gives x and mix 1 gives 6y; at 0.5, x = 0.2 and y = 0.1 give 0.4. The input may
        // share memory with the left output, as x is read before left[i] is written.
        const float c = (6.0f * y - x) * m + x;
        left[i] = c;
        if (width <= 0.0f)
        {
            right[i] = c;
            continue;
        }
        const float r = width_line.read (width_tap);
        right[i] = c * keep + r * add;
        width_line.push (c);
    }
}

void Conv::reset() noexcept
{
    width_line.clear();
    convolution.reset();
}

void Conv::idle() noexcept
{
    // The convolution installs a finished response only while processing: an empty call hands
    // it over, and a reset then ends the crossfade it begins, which has nothing to fade here.
    const int before = convolution.getCurrentIRSize();
    float* channel = scratch.data();
    juce::dsp::AudioBlock<float> block (&channel, 1, 0);
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
    // An unchanged size means no reset, so further idle calls leave the history alone.
    if (convolution.getCurrentIRSize() != before)
        convolution.reset();
}

//==============================================================================
PitchShift::PitchShift()
{
    for (int i = 0; i < grain_count; ++i)
        grains[(size_t) i].pos = (float) i * 4.0f / 8.0f;
}

void PitchShift::set_sample_rate (double sr)
{
    if (sr == sample_rate)
        return;
    sample_rate = sr;
    ring.prepare (sr, ring_ms);
    grain_len = (int) (0.001 * grain_ms * sr);
    window.assign ((size_t) std::max (grain_len, 0), 0.0f);
    // A Hann window, zero at both ends. Two or more evenly spaced grains have windows that sum to
    // about grain_count / 2, so the factor brings the total to about 2 whatever the count.
    for (int i = 0; i < grain_len; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (grain_len - 1)))
                             * (4.0f / (float) grain_count);
    // Ages are spread evenly so the grains restart in turn; 8 grains of 8000 samples would start
    // at 0, 1000, 2000 and so on.
    for (int i = 0; i < grain_count; ++i)
        grains[(size_t) i].age = (int) ((long long) i * grain_len / grain_count);
    EqCoefficients::butterworth_highpass (highpass, highpass_hz, sr);
    highpass.clear();
    ring.clear();
    // A rate change keeps the interval: the anti-alias filter follows the new rate.
    if (last_shift != -666.0f)
    {
        const float s = last_shift;
        // This marker lies outside the ±12 clamp, so set_shift cannot take the interval for
        // unchanged and return before redesigning the filter.
        last_shift = -666.0f;
        set_shift (s);
    }
}

// Sets the ratio, which each grain picks up only at its next restart, so the reading speed never
// jumps inside a grain. NaN keeps the previous interval.
void PitchShift::set_shift (float semitones) noexcept
{
    if (std::isnan (semitones))
        return;
    const float s = std::clamp (semitones, -12.0f, 12.0f);
    if (s == last_shift)
        return;
    last_shift = s;
    ratio = std::pow (2.0f, s / 12.0f);
    // Shifting up moves the content up by the ratio, so it is cut beforehand: +12 semitones give
    // ratio 2 and a 10 kHz cutoff. Downward shifts stay at 20 kHz.
    if (sample_rate > 0.0)
        EqCoefficients::butterworth_lowpass (lowpass, std::min (20000.0 / ratio, 20000.0), sample_rate);
}

// Sums the windowed grains read from the ring, then pushes the filtered input, so grains see only
// earlier samples. Input and output may be the same buffer.
void PitchShift::process (const Buffer& in, Buffer& out, int n) noexcept
{
    const float* line = ring.buffer.getRawDataPointer();
    const int mask = ring.mask;
    const int window_len = (int) window.size();
    for (int i = 0; i < n; ++i)
    {
        float g = 0.0f;
        for (int k = 0; k < grain_count; ++k)
        {
            auto& grain = grains[(size_t) k];
            const float p = grain.pos;
            const int whole = (int) p;
            const float y1 = line[whole & mask];
            const float y2 = line[(whole + 1) & mask];
            const float w = grain.age < window_len ? window[(size_t) grain.age] : 0.0f;
            ++grain.age;
            grain.pos += grain.step;
            g += w * (y1 + (y2 - y1) * (p - (float) whole));
            // The window is zero at a grain's first and last sample, so the jump to a new position
            // happens in silence.
            if (grain.age >= grain_len)
            {
                grain.age = 0;
                grain.step = ratio;
                const float jitter = (float) (jitter_ms * 0.001 * sample_rate * next_jitter() * 0.001);
                // Starting grain_len × ratio back, a grain ends about one grain length behind the
                // write position at any ratio, before jitter: at ratio 2 it starts two lengths
                // back and gains one. Adding the ring size keeps the position positive, where the
                // int cast rounds down.
                grain.pos = (float) (ring.size + ring.write_pos) - (float) grain_len * ratio - jitter;
            }
        }

        const float y = lowpass.process_flushed (in.data[i]);
        ring.push (y);
        const float h = y + mix * (g - y);
        out.data[i] = highpass.process_flushed (h);
    }
}

//==============================================================================
Shimmer2::Shimmer2()
    : conv (std::make_shared<Conv>())
    , pitch (std::make_shared<PitchShift>())
    , delay (std::make_shared<StereoDelay>())
{
}

void Shimmer2::set_sample_rate (double sr)
{
    if (sr == sample_rate)
        return;

    delay->set_sample_rate (sr);
    conv->set_sample_rate (sr);
    pitch->set_sample_rate (sr);

    delay->cross = 1.0f;
    const float taps_ms[] { 550.0f, 930.0f, 720.0f, 811.0f };
    DelayTap* taps[] { &delay->out_tap_l, &delay->out_tap_r, &delay->fb_tap_l, &delay->fb_tap_r };
    // Limited to the longest delay the line can hold; 550 ms at 44100 Hz is 24255 samples.
    for (int i = 0; i < 4; ++i)
        taps[i]->set_delay ((float) ((double) std::min (taps_ms[i], delay->max_delay_ms) * 0.001 * sr));

    // At full width the right channel is only the delayed copy of the left, which turns the mono
    // loop signal back into stereo.
    conv->mix = 1.0f;
    conv->width = 1.0f;
    pitch->mix = 1.0f;

    for (auto* d : { &diffusers_a.left, &diffusers_a.right, &diffusers_b.left, &diffusers_b.right })
        for (auto& stage : d->stages)
            stage->set_sample_rate (sr);
    diffusers_b.set_mod (0.31f, 0.05f, -0.26f);

    EqCoefficients::butterworth_highpass (hp_l, 30.0, sr);
    EqCoefficients::butterworth_highpass (hp_r, 30.0, sr);
    hp_l_enabled = hp_r_enabled = true;

    sample_rate = sr;
    // The dark filter follows the new rate at the next block.
    last_cutoff_hz = -1.0f;
}

void Shimmer2::flush_dark() noexcept
{
    for (auto* b : { &dark, &hp_l, &hp_r })
    {
        // The negated comparison zeroes NaN as well as tiny values, which would otherwise decay
        // into slow denormals.
        if (! (std::abs (b->s1) > 1e-8f))
            b->s1 = 0.0f;
        if (! (std::abs (b->s2) > 1e-8f))
            b->s2 = 0.0f;
    }
}

void Shimmer2::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // A size of 0.5 gives a delay mix of 0.45 and a feedback of 0.475.
    delay->mix = 0.3f * size + 0.3f;
    delay->feedback_l = delay->feedback_r = 0.95f * size;

    if (cutoff_hz != last_cutoff_hz && ! std::isnan (cutoff_hz) && sample_rate > 0.0)
    {
        // Held below the rate's Nyquist limit, where the design stays stable.
        const double hz = std::clamp ((double) cutoff_hz, 1.0, 0.49 * sample_rate);
        EqCoefficients::butterworth_lowpass (dark, hz, sample_rate);
        dark_enabled = true;
        // The requested value is stored, not the clamped one: 30000 Hz at a 44100 Hz rate is held
        // to 21609, and comparing against that would redesign the filter every block.
        last_cutoff_hz = cutoff_hz;
    }

    diffusers_a.set_mod (0.25f, drunk, -0.25f);
    pitch->set_shift (shift);

    if (n <= 0)
    {
        flush_dark();
        return;
    }

    for_each_chunk (n, [&] (int start, int length) {
        float* ol = out.left() + start;
        float* or_ = out.right() + start;
        process_piece (in.left() + start, in.right() + start, ol, or_, length);
        if (Recovery::silence_if_broken (ol, or_, length, states_sane()))
            recover();
    });
}

// Runs one piece through the loop. All n ring reads come before the n writes, so n must not exceed
// the distance between the read and write indices, which is 32 at most.
void Shimmer2::process_piece (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept
{
    float* wl = work.left();
    float* wr = work.right();

    // Measured first: the output may overwrite the input.
    double in_sum = 0.0;
    for (int i = 0; i < n; ++i)
        in_sum += (double) in_l[i] * in_l[i] + (double) in_r[i] * in_r[i];

    // The governor's factor moves from where the last piece ended to its new value.
    const float from = applied_scale;
    // The ramp lands on the new factor at the last sample: from 1 to 0.5 over 32 samples, each
    // step is -1/64. A sudden change would click.
    const float step = (loop_scale - from) / (float) n;
    for (int i = 0; i < n; ++i)
    {
        const float g = loop_gain * (from + step * (float) (i + 1));
        // The returns are crossed: the left input gets the right channel's ring and the right
        // input the left's, so echoes swap sides on each pass.
        wl[i] = dc_l.process (ring_b[(size_t) read_b] * g + in_l[i]);
        wr[i] = dc_r.process (ring_a[(size_t) read_a] * g + in_r[i]);
        read_a = (read_a + 1) & 31;
        read_b = (read_b + 1) & 31;
    }
    applied_scale = loop_scale;

    if (hp_r_enabled)
        for (int i = 0; i < n; ++i)
            wr[i] = hp_r.process (wr[i]);
    if (hp_l_enabled)
        for (int i = 0; i < n; ++i)
            wl[i] = hp_l.process (wl[i]);

    delay->process (work, work, n);

    // From here to the convolution only the left work buffer carries signal; the right one is
    // stale until the convolution refills it.
    for (int i = 0; i < n; ++i)
        wl[i] += wr[i];
    if (dark_enabled)
        for (int i = 0; i < n; ++i)
            wl[i] = dark.process (wl[i]);

    Buffer mono (wl, n);
    pitch->process (mono, mono, n);
    // The convolution's memories cannot be cleaned from outside: nothing broken goes in.
    if (Recovery::silence_if_broken (wl, n, pitch->lowpass.is_sane() && pitch->highpass.is_sane()))
        recover();
    conv->process (mono, work, n);

    diffusers_a.left.process (wl, n);
    diffusers_a.right.process (wr, n);

    for (int i = 0; i < n; ++i)
    {
        // The clamp bounds what re-enters the loop, but NaN passes through it; the ring test in
        // states_sane catches that.
        wl[i] = std::clamp (wl[i], -1.0f, 1.0f);
        wr[i] = std::clamp (wr[i], -1.0f, 1.0f);
        out_l[i] = wl[i];
        out_r[i] = wr[i];
        ring_a[(size_t) write_a] = wl[i];
        ring_b[(size_t) write_b] = wr[i];
        write_a = (write_a + 1) & 31;
        write_b = (write_b + 1) & 31;
    }

    // Measures the loop signal before the second diffusers, which shape only the output. The new
    // factor takes effect in the next piece.
    govern_loop (in_sum / (2.0 * n), wl, wr, n);
    diffusers_b.left.process (out_l, n);
    diffusers_b.right.process (out_r, n);
    flush_dark();
}

void Shimmer2::govern_loop (double in_ms, const float* loop_l, const float* loop_r, int n) noexcept
{
    if (n <= 0 || sample_rate <= 0.0)
        return;
    double loop_sum = 0.0;
    for (int i = 0; i < n; ++i)
        loop_sum += (double) loop_l[i] * loop_l[i] + (double) loop_r[i] * loop_r[i];
    const double loop_ms = loop_sum / (2.0 * n);
    const double seconds = n / sample_rate;

    // A broken input says nothing about the level; the recovery deals with it.
    const auto fall = (float) std::pow (10.0, -0.1 * ceiling_fall_db_per_s * seconds);
    input_level *= fall;
    if (std::isfinite (in_ms))
        input_level = std::max (input_level, (float) std::min (in_ms, 1.0e12));
    if (input_level < 1.0e-30f)
        input_level = 0.0f;

    // Rises at once, settles over about 50 ms.
    if (std::isfinite (loop_ms))
    {
        const auto settle = (float) (1.0 - std::exp (-seconds / 0.05));
        loop_level = loop_ms > loop_level ? (float) loop_ms : loop_level + ((float) loop_ms - loop_level) * settle;
        if (loop_level < 1.0e-30f)
            loop_level = 0.0f;
    }

    // Beyond the ceiling the gain is cut by the ratio of the mean squares: a loop that runs
    // away settles just above the ceiling and follows it. The cut comes within about 5 ms and
    // lets go over about 200 ms, so it neither lets a burst pass nor pumps.
    const float ceiling = loop_headroom * loop_headroom * input_level;
    // The power ratio is used as an amplitude gain, so it cuts harder than needed to level out: a
    // loop at four times the ceiling gets 0.25, where 0.5 would match it. A loop level above the
    // ceiling is above zero, so the division holds even for silent input.
    const float wanted = loop_level > ceiling ? ceiling / loop_level : 1.0f;
    // Deriving the coefficients from the piece's duration keeps the times independent of its
    // length: 32 samples at 48 kHz give about 0.125 for attack and 0.0033 for release.
    const auto attack = (float) (1.0 - std::exp (-seconds / 0.005));
    const auto release = (float) (1.0 - std::exp (-seconds / 0.2));
    loop_scale += (wanted - loop_scale) * (wanted < loop_scale ? attack : release);
    loop_scale = std::clamp (loop_scale, 0.0f, 1.0f);
}

void Shimmer2::clear_governor() noexcept
{
    input_level = loop_level = 0.0f;
    // Both factors are set, or the next piece would ramp up from the old one.
    loop_scale = applied_scale = 1.0f;
}

bool Shimmer2::states_sane() const noexcept
{
    return dc_l.is_sane() && dc_r.is_sane() && dark.is_sane() && hp_l.is_sane() && hp_r.is_sane()
           && pitch->lowpass.is_sane() && pitch->highpass.is_sane() && Recovery::all_sane (ring_a.data(), 32)
           && Recovery::all_sane (ring_b.data(), 32);
}

void Shimmer2::recover() noexcept
{
    // Only what may hold the broken value: the histories keep their good samples, so the
    // pitched path (a grain reads up to 200 ms back) is not emptied for the length of a grain.
    dc_l.clear();
    dc_r.clear();
    for (auto* b : { &dark, &hp_l, &hp_r, &pitch->lowpass, &pitch->highpass })
        b->clear();
    ring_a.fill (0.0f);
    ring_b.fill (0.0f);
    clear_governor();
    // Grain positions stay valid, since only single bad entries are zeroed and the lines keep
    // their write positions.
    for (auto* line : { &pitch->ring, &conv->width_line })
        for (auto& v : line->buffer)
            if (! Recovery::is_sane (v))
                v = 0.0f;
}

// Silences the sound but keeps settings, filter designs and ring indices, so the loop's delay is
// the same afterwards.
void Shimmer2::reset()
{
    conv->reset();
    pitch->ring.clear();
    delay->reset();
    dark.clear();
    ring_a.fill (0.0f);
    ring_b.fill (0.0f);
    hp_r.clear();
    hp_l.clear();
    clear_governor();
    // The diffusers, DC blockers and the pitch shifter's filters too: a reset must not let the
    // last sound ring on into the next start.
    dc_l.clear();
    dc_r.clear();
    pitch->lowpass.clear();
    pitch->highpass.clear();
    for (auto* d : { &diffusers_a.left, &diffusers_a.right, &diffusers_b.left, &diffusers_b.right })
        for (auto& stage : d->stages)
            stage->reset();
}

} // namespace tlvn
