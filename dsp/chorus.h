#pragma once

#include "dsp/delay_line.h"
#include "dsp/ifx.h"
#include "dsp/linear_ramp.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace tlvn
{

/** The sine shape every line of one chorus reads its LFO from: 100 points over one cycle. */
using ChorusShape = juce::dsp::LookupTableTransform<float>;

/** One modulated line of the chorus: its delay swings around a centre by the LFO and is computed
    afresh each sample (no glide), read with the line's interpolated tap. */
struct ChorusDelayLine
{
    MonoDelayLine line;
    float applied = 0.0f;
    float fraction = 0.0f;
    int whole = 0;
    float phase = 0.0f;
    float lfo_hz = 0.0f;
    float phase_inc = 0.0f;
    double sample_rate = -1.0;
    double inv_sample_rate = -1.0;
    std::shared_ptr<const ChorusShape> shape;
    float swing_ms = 0.0f;
    float spare_ms = 0.0f; // extra room in the line only
    float centre_ms = 0.0f;
    float depth = 1.0f;
    float feedback = 0.0f;
    float samples_per_ms = -1.0f;

    void set_sample_rate (double sr);

    /** One sample in, the delayed sample out; the feedback is subtracted in the line. */
    float process (float x) noexcept
    {
        phase += phase_inc;
        if (phase > 1.0f)
            phase -= 1.0f;
        const float s = shape->processSample (phase);
        const float d = std::abs ((s * depth * swing_ms + centre_ms) * samples_per_ms);
        if (d != applied)
        {
            applied = d;
            whole = (int) d;
            fraction = d - (float) whole;
        }
        const float y = line.read_at (whole, fraction);
        line.push (x - feedback * y);
        return y;
    }
};

/** The ensemble effect: up to 20 short lines with their own random centre delays and LFO speeds,
    fed crosswise from the stereo input and panned alternately hard left and right. The thickness
    decides how many sound; lines joining or leaving fade over 10 ms (an S-shaped fade) while the
    output level for their number glides over 50 ms, and a line faded to exactly 0 freezes until it is faded in
    again. Fully wet: the holder mixes. */
class Chorus : public IFx
{
public:
    static constexpr int max_lines = 20;

    float depth = 0.5f;
    float rate = 0.5f;
    float feedback = 0.5f;
    float thickness = 0.5f;
    double sample_rate = -1.0;
    bool fade_lines = true;
    std::array<ChorusDelayLine, max_lines> lines;
    std::array<float, max_lines> pans {};
    std::array<float, max_lines> rate_factors {};
    std::shared_ptr<const ChorusShape> shape;
    std::array<LinearRamp, max_lines> line_gains;
    /** The lines' depth and feedback and the output level for the number of lines glide per
        sample over 50 ms, so a jump of a knob does not step the signal (a depth stepped once per
        piece moved every delay by samples at once); a reset takes the next values at once. */
    LinearRamp depth_ramp { 0.05f, true };
    LinearRamp feedback_ramp { 0.05f, true };
    LinearRamp level_ramp { 0.05f, true };
    /** The last inputs (left, right), as long as the longest line: a silent line that joins runs
        over them first, so its fade-in brings the signal in instead of a step where the input
        first reaches its read position. */
    std::array<MonoDelayLine, 2> recent_input;

    Chorus();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;

    /** The lines sounding for a thickness: 20 × thickness made even, 2 to 20. */
    static int active_lines (float thickness) noexcept;

private:
    /** The once-per-piece parameter step: targets of the line gains, feedback and level. */
    void begin_piece() noexcept;
    bool process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept;
    void settle_glides() noexcept;
    void refill (int j, float fb) noexcept;
};

} // namespace tlvn
