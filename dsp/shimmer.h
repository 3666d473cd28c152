#pragma once

#include "dsp/biquad.h"
#include "dsp/dc_blocker.h"
#include "dsp/delay_line.h"
#include "dsp/diffusers.h"
#include "dsp/ifx.h"
#include "dsp/stereo_delay.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace tlvn
{

/** Mono convolution with an impulse response, plus a short delayed copy on the right output
    that widens it. The response is read and handed to the convolution's own loader thread; the
    audio thread never waits for it, and until it arrives the convolution gives silence. */
class Conv
{
public:
    float mix = 0.5f;   // weight of the convolved signal, 0..1
    float width = 0.0f; // weight of the delayed copy on the right, 0..1
    int width_ms = 20;
    double sample_rate = -1.0;
    MonoDelayLine width_line;
    DelayTap width_tap;
    juce::dsp::Convolution convolution;
    std::array<float, 32> scratch {};

    /** Sizes the widening delay and prepares the convolution for blocks of 32 at sr. */
    void set_sample_rate (double sr);

    /** Reads a response file held in memory through the basic audio formats and hands its
        samples to the convolution (first channel, normalised). Data no reader accepts, or a
        response longer than 10 s, is logged and skipped: the convolution keeps what it had.
        Returns whether a response was handed over. */
    bool load_impulse_response (const void* data, size_t size);

    /** n samples (at most 32) of the mono `in` into both channels of `out`; `in` may be the
        left channel of `out`. */
    void process (const Buffer& in, StereoBuffer& out, int n) noexcept;

    void reset() noexcept;

    /** While the loop holds no sound (just reset, and fed nothing since): takes up a response
        the loader has finished and drops the one before at once, instead of crossfading the
        first sound from one to the other. Waits for nothing and allocates nothing. */
    void idle() noexcept;
};

/** A granular pitch shifter: eight Hann grains of 100 ms read a 220 ms history at the shift
    ratio, each restarting behind the writing position with a random offset of up to 40 ms. */
class PitchShift
{
public:
    struct Grain
    {
        int age = 0;
        float pos = 0.0f;
        float step = 1.0f;
    };

    PitchShift();

    float mix = 0.5f;
    float ratio = 1.0f;
    float last_shift = -666.0f;
    double sample_rate = -1.0;
    int grain_count = 8;
    int grain_ms = 100;
    int jitter_ms = 40;
    int grain_len = -1;
    float ring_ms = 220.0f;
    MonoDelayLine ring;
    std::vector<float> window;
    std::array<Grain, 8> grains;
    Biquad lowpass;
    Biquad highpass;
    float highpass_hz = 10.0f;

    void set_sample_rate (double sr);

    /** A new interval in semitones, clamped to ±12: the ratio and the anti-alias low-pass. */
    void set_shift (float semitones) noexcept;

    /** n samples; in place allowed. */
    void process (const Buffer& in, Buffer& out, int n) noexcept;

    /** A start offset of 0..999 thousandths of the jitter span. */
    int next_jitter() noexcept { return (int) (jitter_source() % 1000u); }

private:
    std::minstd_rand jitter_source { 48271u };
};

/** The shimmer reverb: a loop of a cross-coupled stereo delay, a dark low-pass, a pitch shifter
    and a convolution, closed through two short rings at gain 0.3, so every pass rises or falls by
    the set interval; output diffusers spread it. Blocks of any length run in pieces of 32.

    With a long size the loop's gain passes 1 for some responses and intervals, and its sound
    would grow for as long as it runs. A governor keeps it below `loop_headroom` times the level
    of what came in: the input's level is held and then falls by `ceiling_fall_db_per_s`, and
    while the loop's level stands above that ceiling the rings' gain is cut in proportion. A loop
    that decays by itself never meets the ceiling; one that would grow follows it down. */
class Shimmer2 : public IFx
{
public:
    Shimmer2();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;
    /** The convolution takes up a response its loader has finished. */
    void idle() noexcept override { conv->idle(); }

    float size = 0.5f;
    float cutoff_hz = 10000.0f;
    float shift = 0.0f;
    float drunk = 0.0f;
    double sample_rate = -1.0;
    float loop_gain = 0.3f;

    static constexpr float loop_headroom = 2.8f;         // about 9 dB over the input's level
    static constexpr float ceiling_fall_db_per_s = 2.0f; // 60 dB in 30 s of silence
    float input_level = 0.0f;   // mean square of the input, held and falling
    float loop_level = 0.0f;    // mean square of what goes into the rings, smoothed
    float loop_scale = 1.0f;    // the governor's factor on the rings' gain for the next piece
    float applied_scale = 1.0f; // the factor the last piece ended with
    std::shared_ptr<Conv> conv;
    std::shared_ptr<PitchShift> pitch;
    std::shared_ptr<StereoDelay> delay;
    StereoDiffuser diffusers_a { 7218371, 7465497, 50.0f };
    StereoDiffuser diffusers_b { 9321382, 9568508, 65.0f };
    Biquad dark;
    bool dark_enabled = false;
    float last_cutoff_hz = 20000.0f;
    StereoBuffer work { 32 };
    std::array<float, 32> ring_a {}, ring_b {};
    int read_a = 0, write_a = 0, read_b = 0, write_b = 0;
    DcBlocker dc_l, dc_r;
    Biquad hp_r, hp_l;
    bool hp_r_enabled = false, hp_l_enabled = false;

private:
    void process_piece (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept;
    void flush_dark() noexcept;
    bool states_sane() const noexcept;
    void recover() noexcept;
    /** After a piece: the input's mean square and what went into the rings set the next factor. */
    void govern_loop (double in_mean_square, const float* loop_l, const float* loop_r, int n) noexcept;
    void clear_governor() noexcept;
};

} // namespace tlvn
