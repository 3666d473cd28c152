#pragma once

#include "dsp/chunking.h"
#include "dsp/linear_ramp.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** Switches a stereo processor in and out of a signal path with a linear crossfade between the
    dry and the processed signal. While fully off the processor is not run at all; while fully
    on it runs in place with no copy. The owner switches by giving `fade` the target 1 or 0. */
class SmoothOnOffStereo
{
public:
    void set_processor (std::function<void (float*, float*, int)> new_processor);

    /** The fade length for a rate: floor(fade.ramp_seconds × rate) steps (50 ms unless the
        owner sets another time); the fade lands on its target. */
    void set_sample_rate (double sr) noexcept { fade.set_sample_rate (sr); }

    /** In place, in pieces of at most dsp_chunk samples. A broken piece (not a number, infinite,
        absurdly large) comes out silent. */
    void process (float* left, float* right, int n);

    LinearRamp fade { 0.05f, false }; // processed share: 0 off, 1 on
    std::function<void (float*, float*, int)> processor;
    float dry_left[dsp_chunk] {};
    float dry_right[dsp_chunk] {};

private:
    void process_chunk (float* left, float* right, int n);
};

/** Holds alternative mono processors of which one is active and changes between them without a
    click: the newcomer first runs alongside the old one for a settling time (so its filters and
    envelopes are live), then a linear crossfade moves over to it. A switch cannot be
    interrupted; a selection made during one is ignored, and since owners repeat their selection
    every block, the latest choice follows as soon as the switch is over. */
class SmoothMode
{
public:
    /** Appends an alternative; its index is the number added before it. */
    void add_processor (std::function<void (float*, int)> processor);

    /** Crossfade time in seconds and settling time in samples. With a known rate the fade length
        follows at once and the fade lands on its target. */
    void set_switch_times (float fade_seconds, int settling_samples) noexcept;

    /** Fade length floor(fade time × rate); the fade lands on its target. */
    void set_sample_rate (double sr) noexcept;

    /** Starts a switch to mode m, unless m is the current mode, a switch is under way or m is no
        index of the list. */
    void set_mode (int m) noexcept;

    /** Makes m current at once, ending any switch without a crossfade. */
    void jump_to_mode (int m) noexcept;

    /** In place, in pieces of at most dsp_chunk samples. A broken piece (not a number, infinite,
        absurdly large) comes out silent. */
    void process (float* buf, int n);

    bool is_switching() const noexcept { return new_index != current_index; }

    /** For an owner that runs the processors itself (several owners' together): one piece of at
        most dsp_chunk samples during a switch. `begin_piece` gives the incoming processor its
        input, a copy of buf in `work`; the owner runs processors[current_index] over buf and
        processors[new_index] over work; `end_piece` settles or crossfades and silences a broken
        piece. The same samples as `process`. */
    void begin_piece (const float* buf, int n) noexcept;
    void end_piece (float* buf, int n) noexcept;

    LinearRamp fade { 0.02f, true };
    juce::Array<std::function<void (float*, int)>> processors;
    float work[dsp_chunk] {};
    int current_index = 0;
    int new_index = 0;
    int settling_time = 5000; // samples
    int settling_countdown = -1;

private:
    void process_chunk (float* buf, int n);
    /** While settling, counts the piece off; then crossfades buf towards work. */
    void mix_in_incoming (float* buf, int n) noexcept;
};

} // namespace tlvn
