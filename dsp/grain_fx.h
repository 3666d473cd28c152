#pragma once

#include "dsp/ifx.h"
#include "dsp/linear_ramp.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>

namespace tlvn
{

/** One sounding grain: its window's pace before and after the centre, where the window stands
    (-1 when new, 1 when done), the window value, the pan gains, and how far behind the recording
    position it reads, which changes by `step` each sample. */
struct Grain
{
    float attack_inc = 0.0f;
    float release_inc = 0.0f;
    float phase = -1.0f;
    float window = 0.0f;
    float gain_l = 1.0f;
    float gain_r = 1.0f;
    float step = 0.0f;
    float delay = 0.0f;
};

/** The granular engine: records the stereo input into a circular buffer of about ten seconds and
    plays up to 20 overlapping grains out of it, each started a randomly varied distance behind
    the recording position, read (by default backwards) at its own transposed speed, shaped by a
    smooth window and panned randomly. Every other grain may jump an octave ("glitter"). Fully
    wet, normalised for the number of grains sounding. The owner writes the parameter fields
    before each block. */
struct GrainFxImpl
{
    static constexpr int grain_room = 32;

    float skew = 0.0f;           // window asymmetry -1..1, 0 symmetric
    float overlap = 0.8f;        // grain duration = overlap / rate seconds
    float pitch_st = 0.0f;       // base transposition, semitones
    float forward_chance = 0.0f; // probability that a grain reads forward
    float rate = 1.0f;           // grains started per second
    float jitter_s = 0.1f;       // range of the random start offset, seconds
    float beat_bpm = 0.0f;       // tempo of the position reset; 0 = off
    float scan_speed = 1.0f;     // change of `position` per sample
    float spread = 0.0f;         // range of the random pan
    float detune_st = 0.0f;      // range of the random transposition, semitones
    float glitter = 0.0f;        // octave-jump probability -1..1, the sign gives the direction
    bool alternate = false;      // toggles at every grain start
    double sample_rate = -1.0;
    int countdown = 0;           // samples until the next grain start
    float position = 0.0f;       // base distance behind the recording position, samples
    float offset_s = 0.0f;       // fixed extra start offset, seconds
    float beat_countdown = 0.0f; // samples until the next position reset
    float buffer_s = 10.0f;      // recording length in seconds, 0.1 .. max_buffer_s
    juce::Array<float> buffer_l, buffer_r;
    int mask = -1;
    int write_pos = 0;
    int max_grains = 20; // at most grain_room
    int active = 0;
    std::array<Grain, grain_room> grains {};
    LinearRamp norm_ramp;

    /** Each instance draws from a generator of its own, seeded at random: the process-wide one
        would be shared by the audio threads of several instances without a lock. */
    juce::Random random;

    /** When set, replaces `random` (tests give known sequences); a draw is in 0 .. 1 - 2^-23. */
    std::function<float()> injected_draws;

    /** Longest recording an owner may ask for: keeps the buffer size inside the int range. */
    static constexpr float max_buffer_s = 60.0f;

    /** Sizes both buffers for the rate (a power of two covering buffer_s), clears them, jumps the
        normalisation. Never on the audio thread; a rate of 0 or less changes nothing. */
    void set_sample_rate (double sr);

    /** Silence: grains dropped, buffers zeroed, normalisation at 0. */
    void reset() noexcept;

    /** Records n input samples and writes n wet samples (in place allowed). */
    void process (const StereoBuffer& in, StereoBuffer& out, int n) noexcept;

    int buffer_size() const noexcept { return mask + 1; }

private:
    float draw() noexcept { return injected_draws ? injected_draws() : random.nextFloat(); }
    int grain_interval() const noexcept;
    void begin_piece (float& beat_samples) noexcept;
    bool process_piece (const float* in_l, const float* in_r, float* out_l, float* out_r, int n, float beat_samples) noexcept;
    void start_grain() noexcept;
    void remove_finished() noexcept;
};

/** The granular effect as its holder runs it; the owner reaches the engine's fields through
    `impl`. */
class GrainFx : public IFx
{
public:
    GrainFx();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override { impl->process (in, out, n); }
    void set_sample_rate (double sr) override { impl->set_sample_rate (sr); }
    void reset() override { impl->reset(); }

    std::shared_ptr<GrainFxImpl> impl;
};

} // namespace tlvn
