#pragma once

#include "dsp/biquad.h"
#include "dsp/chunking.h"
#include "dsp/dc_blocker.h"
#include "dsp/linear_ramp.h"
#include "dsp/quadrature_network.h"
#include "dsp/ring_line.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

/** A tuned feedback comb with two loop modes. Classic: the delayed signal is fed back scaled by
    a shaped feedback gain, and the output is compensated for the loss. Physical: the fed-back
    signal keeps its level (times the loop gain) and the feedback turns its phase instead,
    through a 90-degree network, half a turn per unit (at feedback 0.5 the signal goes round as
    chain A of the network puts it out, unturned). Optional loop filters, soft clipping, DC
    blocking and a delay that glides to new frequencies instead of jumping. The whole loop is
    tuned, so the comb resonates at the set frequency in either mode. */
class CombFilter
{
public:
    /** Prepared for 44100 Hz and tuned to 100 Hz, so it can process at once. */
    CombFilter();

    /** Sizes the delay line for the lowest frequency at sr; the rate already stored changes
        nothing. Clears the phase network only (the line, DC blockers and loop filters keep their
        state). */
    void set_sample_rate (double sr);

    /** Feedback −1..1: the shaped gain in classic mode, the phase turn in physical mode.
        Ramps over 20 ms unless `immediate`; the same value in the same mode does nothing. */
    void set_fb (float value, bool immediate);

    /** The tuning in Hz, clamped to 25..10000 (a value that is not a number changes nothing).
        The delay glides to the new length at 0.3 samples per sample. */
    void set_freq (float hz) noexcept;

    /** The delay-line setting (whole samples plus the interpolation fraction) that makes the
        whole loop, with its extra sample, DC blockers, loop filters and, in physical mode, its
        phase network, one period long at `hz`: the comb then resonates at `hz`. */
    double tuned_delay (double hz) const noexcept;

    static constexpr float min_freq = 25.0f;
    static constexpr float max_freq = 10000.0f;

    /** Filters buf in place, in pieces of at most dsp_chunk samples. A piece that leaves a
        memory or an output sample broken (not a number, infinite, absurdly large) is silenced
        and the filter reset. */
    void process (float* buf, int n) noexcept;

    /** Clears the line, the blockers, the loop filters and the phase network; the tuning, the
        glide and the parameters stay. */
    void reset() noexcept;

    /** The loop's soft clip: unchanged within ±1, a cubic knee to ±5/3 at ±2 and beyond. */
    static float soft_clip (float x) noexcept;

    float lowest_freq = 20.0f;
    float fb = 0.0f;                 // feedback in use: shaped (classic) or raw (physical)
    float filter1_freq = -1.0f;      // -1: loop filter 1 off
    bool physical = false;
    bool physical_at_last_fb = false;
    float loop_gain = 0.99f;         // physical mode only
    bool filter2_on = false;
    Biquad filter1;
    Biquad filter2;
    QuadratureNetwork network;

    RingLine line;

    // The glide runs in double precision: 0.3 added up hundreds of times in float drifts by
    // a good part of a step, and a glide would take a sample longer than its distance says.
    // Both are line settings (see tuned_delay), -1 until a frequency is set.
    double current_delay = -1.0;
    double target_delay = -1.0;
    float glide = 0.3f;          // samples per sample

    double sample_rate = -1.0;
    float frequency = -1.0f;
    float last_fb_arg = -666.0f;
    float loss_comp = 1.0f;

    LinearRamp fb_ramp { 0.02f, false };
    LinearRamp comp_ramp { 0.02f, false };

    DcBlocker dc1;
    DcBlocker dc2;

private:
    void update_target_delay() noexcept;
    void process_chunk (float* buf, int n) noexcept;

    /** True when the mode or a loop filter changed since the delay was last tuned. */
    bool loop_changed() const noexcept;

    // What the delay was last tuned for: the owner writes these fields directly.
    bool _tuned_physical = false;
    bool _tuned_filter1_on = false;
    bool _tuned_filter2_on = false;
    Biquad _tuned_filter1;
    Biquad _tuned_filter2;
};

} // namespace tlvn
