#pragma once

#include "dsp/biquad.h"
#include "dsp/chunking.h"
#include "dsp/delay_line.h"
#include "dsp/linear_ramp.h"

#include <array>
#include <atomic>
#include <cmath>

namespace tlvn
{

/** One channel's looper: cuts its input into gated slices (fade in over the hold, fade out,
    gap, pause) and plays them from a delay line 400 ms behind, with a feedback tap 1.2 s behind
    feeding the line. A slice started while `reverse` is set plays backwards: its read tap starts
    at the read-tap delay and moves back through the recording at normal speed. */
class MonoMicroLooper
{
public:
    enum State
    {
        slice_start = 0,
        fade_out = 1,
        pause = 2
    };

    double sample_rate = -1.0;
    double time_rate = -1.0; // the rate the timing is converted with
    LinearRamp envelope { 0.0f, true };
    float pause_ms = 320.0f;
    float hold_ms = 120.0f;
    float gap_ms = 560.0f;
    float fade_ms = 500.0f;
    int countdown = -1; // the first sample starts a slice

    // What a display reads from the message thread: written by the audio thread after each
    // call, without locks.
    std::atomic<int> activity { 0 }; // samples of the current slice counted as active
    std::atomic<int> counter { 0 };  // samples counted so far
    std::atomic<int> state { slice_start };
    std::atomic<bool> reversed_slice { false }; // the current slice plays backwards

    MonoDelayLine line;
    DelayTap read_tap;     // moved only by jumps: set with the rate, at reverse slice starts,
    DelayTap feedback_tap; // and stepping back during reverse slices
    float read_ms = 400.0f;
    float feedback_ms = 1200.0f;
    float feedback = 0.9f;
    float max_delay_ms = 4000.0f;
    bool reverse_active = false;
    bool reverse = false;

    /** Sizes the line for the maximum delay + 10 ms (zeroed) and sets both taps. Never on the
        audio thread. */
    void set_sample_rate (double sr);

    /** n samples in place. When sums are given, each sample's gate gain is added to the forward
        or, during a reversed slice, the reversed one. */
    void process (float* buf, int n, float* forward_sum = nullptr, float* reversed_sum = nullptr) noexcept;

    /** Zeroes the line (the taps and the timing keep their place). */
    void clear() noexcept { line.clear(); }

    /** The read tap's restart value in samples. */
    float read_tap_samples() const noexcept { return ms_to_samples (read_ms); }

private:
    /** A tap time in samples, in double so that whole milliseconds give whole samples. */
    float ms_to_samples (float ms) const noexcept { return (float)std::abs ((double)ms * 0.001 * time_rate); }

    /** How far a reverse slice may take the read tap: the line's end. */
    float max_read_delay() const noexcept { return (float)(line.size - 3); }
};

/** The stereo texture effect: six loopers per channel with their own slice timing, drawn from
    fixed seeds for the density, summed, freed of DC by a 10 Hz high-pass and mixed with the dry
    signal. Higher density means shorter pauses and a lower level. Every looper reads the same
    distance back, so overlapping forward slices add up in phase: the sum is divided by the gate
    gains sounding at each sample when they add up to more than 1 (reversed slices, which read
    different moments, add up in power and count by the square root of theirs), and the level law
    shapes the rest. The decay's repeats add up in power too: the level is lowered by
    sqrt(1 - feedback²), never below sqrt(0.1), so a long passage keeps about the input's level.
    Built and sized off the audio thread (several megabytes of lines); controls, processing and
    reset run on the audio thread. */
class MicroLooper
{
public:
    static constexpr int looper_count = 6;

    double sample_rate = -1.0;
    float last_e = -1.0f;
    float last_d = -1.0f;
    LinearRamp mix_ramp { 0.02f, true };
    LinearRamp level_ramp { 0.02f, true };
    std::array<MonoMicroLooper, looper_count> left, right;
    float dry_l[dsp_chunk] {}, dry_r[dsp_chunk] {}, wet_l[dsp_chunk] {}, wet_r[dsp_chunk] {};
    float forward_gains[dsp_chunk] {}, reversed_gains[dsp_chunk] {}; // the loopers' gate gains summed, per sample
    Biquad highpass_l, highpass_r;
    float highpass_hz = 10.0f;

    /** Six pairs of loopers with maximum delays of 3.9 to 4.9 s, sized for the rate. */
    explicit MicroLooper (double sr);

    /** Resizes every looper's line and designs the high-passes. Never on the audio thread. */
    void set_sample_rate (double sr);

    /** Once per block, before processing: density 0..1, feedback -1..1, wet amount 0..1,
        reverse (1) or forward (0). The slice timing is redrawn only when the density moved. */
    void update_controls (float density, float feedback, float wet, int reverse_choice) noexcept;

    /** n samples of both channels in place, dry and loops mixed. */
    void process (float* left_samples, float* right_samples, int n) noexcept;

    /** Silence: every line zeroed, the ramps take their next targets at once, the high-passes
        cleared. */
    void reset() noexcept;

    /** The two quantities the density sets: slice hold scale e and pause scale d (ms). */
    static float hold_scale (float density) noexcept { return 846.0f * density + 100.0f; }
    static float pause_scale (float density) noexcept { return 7500.0f - 6862.0f * density; }

    /** The output level for the scales: (1.3 d + e) / (6 e), 0.25 .. 1. */
    static float level_for (float e, float d) noexcept;

    /** The factor for the repeats a feedback adds: sqrt(1 - feedback²), at least sqrt(0.1). */
    static float level_for_feedback (float feedback) noexcept;

private:
    void process_chunk (float* l, float* r, int n) noexcept;
};

} // namespace tlvn
