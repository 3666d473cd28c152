/*
 * Sweeps six allpass stages with an LFO and subtracts the scaled output of the last one from the
 * next input sample. Phaser::process turns the parameters into ramp targets once per block, copies
 * the input to the output and runs JucePhaser on that copy in chunks. For each chunk a first pass
 * computes the cutoffs that fall due, and a second applies them to one channel after the other.
 * The channels share the stages' coefficients but keep their own states, feedback sample and
 * feedback ramp. A new sample rate has to go through prepare, since the ramp lengths and
 * coefficients depend on it.
 */
#include "dsp/phaser.h"

#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace tlvn
{

namespace phaser_detail
{
namespace
{
// Phaser::process subtracts this to normalise the centre and JucePhaser::process adds it back to
// get Hz, so both must use the same value.
constexpr float log10_20 = 1.30103f;
} // namespace
} // namespace phaser_detail

// The tangent has its pole at sr / 2, so f must stay below that; top_for keeps the sweep at 0.49 ×
// sr or less. At f = sr / 4 the tangent is 1 and the result 0.5.
float JucePhaser::Stage::coefficient (float f, double sr) noexcept
{
    const float g = (float) std::tan (juce::MathConstants<double>::pi * (double) f / sr);
    return g / (1.0f + g);
}

JucePhaser::JucePhaser()
    : lfo_function ([] (float x) { return std::sin (x); })
{
    lfo_frequency.set_value (440.0f);
}

float JucePhaser::top_for (double sr) noexcept
{
    return std::min (0.49f * (float) sr, 20000.0f);
}

void JucePhaser::prepare (double sr)
{
    sample_rate = sr;
    for (auto& stage : stages)
    {
        stage.sample_rate = sr;
        stage.set_cutoff (stage.cutoff);
        stage.s = {};
    }
    last_outputs = {};
    lfo_sample_rate = (float) (sr * 0.25);
    lfo_phase = 0.0f;
    lfo_frequency.steps_to_target = LinearRamp::length_for (0.05f, lfo_sample_rate);
    lfo_frequency.set_value (lfo_frequency.target);
    lfo_buffer = {};
    // Targets first: reset then puts the ramps straight onto them, so processing does not begin
    // with a glide.
    update();
    reset();
}

void JucePhaser::update() noexcept
{
    lfo_frequency.set_target (rate);
    centre_ramp.set_target (normalised_centre);
    lfo_volume.set_target (depth * 0.5f);
    for (auto& ramp : feedback_ramps)
        ramp.set_target (feedback);
}

void JucePhaser::reset() noexcept
{
    last_outputs = {};
    for (auto& stage : stages)
        stage.s = {};
    lfo_phase = 0.0f;
    if (lfo_sample_rate > 0.0f)
    {
        lfo_frequency.steps_to_target = LinearRamp::length_for (0.05f, lfo_sample_rate);
        lfo_frequency.set_value (lfo_frequency.target);
        centre_ramp.steps_to_target = LinearRamp::length_for (0.05f, lfo_sample_rate);
    }
    centre_ramp.set_value (centre_ramp.target);
    centre_ramp.jump_next = true;
    // This ramp advances once per LFO point, every fourth sample, so 12.5 ms counted at the full
    // rate lasts 50 ms: at 48 kHz, 600 steps of 4 samples.
    lfo_volume.steps_to_target = LinearRamp::length_for (0.0125f, sample_rate);
    lfo_volume.set_value (lfo_volume.target);
    for (auto& ramp : feedback_ramps)
    {
        ramp.steps_to_target = LinearRamp::length_for (0.05f, sample_rate);
        ramp.set_value (ramp.target);
    }
    update_counter = 0;
}

void JucePhaser::set_all_cutoffs (float f) noexcept
{
    // prepare gives every stage the same rate, so one tangent serves all of them.
    const float G = Stage::coefficient (f, stages[0].sample_rate);
    for (auto& stage : stages)
    {
        stage.cutoff = f;
        stage.G = G;
    }
}

bool JucePhaser::is_sane() const noexcept
{
    // A NaN or an infinity in any term survives the sum, and the absolute values keep large terms
    // of opposite sign from cancelling, so one test covers every memory.
    float sum = std::abs (last_outputs[0]) + std::abs (last_outputs[1]);
    for (const auto& stage : stages)
        sum += std::abs (stage.s[0]) + std::abs (stage.s[1]);
    return Recovery::is_sane (sum);
}

void JucePhaser::process (float* left, float* right, int n) noexcept
{
    n = std::min (n, max_block);
    // m is the number of cutoff points due in this piece: with update_counter 3 and n 6 they fall
    // on i = 1 and i = 5, so m is 2.
    int m = 0;
    for (int i = 0; i < n; ++i)
        m += (update_counter + i) % 4 == 0 ? 1 : 0;

    if (m > 0)
    {
        lfo_buffer = {};
        const float two_pi = juce::MathConstants<float>::twoPi;
        // x runs from 0 at 20 Hz to 1 at the top. At 48 kHz top_log is 3, so x = 0.5 gives 10^(1.5
        // + 1.301), about 632 Hz.
        const float top_log = std::log10 (top_for (sample_rate)) - phaser_detail::log10_20;
        for (int k = 0; k < m; ++k)
        {
            float e = lfo_function (lfo_phase - juce::MathConstants<float>::pi);
            lfo_phase += (two_pi / lfo_sample_rate) * lfo_frequency.next();
            while (lfo_phase >= two_pi)
                lfo_phase -= two_pi;
            e *= lfo_volume.next();
            const float centred = e + centre_ramp.next();
            const float x = centred > 0.0f ? std::min (centred, 1.0f) : 0.0f; // a centre of 0 Hz or less sits at the bottom
            lfo_buffer[(size_t) k] = std::pow (10.0f, top_log * x + phaser_detail::log10_20);
        }
    }

    // The left channel's pass leaves the stages at its last cutoff. A piece that starts between
    // two points puts c0 back, so the right channel starts from the same cutoff as the left.
    const float c0 = stages[0].cutoff;
    float* channels[] { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x_io = channels[ch];
        int counter = update_counter;
        int k = 0;
        // One ramp per channel, because the channels run one after the other: a shared ramp would
        // already have moved on when the second starts.
        auto& fb = feedback_ramps[(size_t) ch];
        for (int i = 0; i < n; ++i)
        {
            if (counter == 0)
                set_all_cutoffs (lfo_buffer[(size_t) k++]);
            else if (i == 0)
                set_all_cutoffs (c0);

            float x = x_io[i] - last_outputs[(size_t) ch];
            for (auto& stage : stages)
            {
                float& s = stage.s[(size_t) ch];
                // y is a one-pole lowpass of x and s its state; 2y − x turns that into an allpass.
                const float v = stage.G * (x - s);
                const float y = v + s;
                s = y + v;
                x = 2.0f * y - x;
            }
            x_io[i] = x;
            last_outputs[(size_t) ch] = x * fb.next();
            counter = (counter + 1) % 4;
        }
    }
    update_counter = (update_counter + n) % 4;
}

void Phaser::set_sample_rate (double sr)
{
    sample_rate = sr;
    stage->prepare (sr);
}

void Phaser::reset()
{
    stage->reset();
}

void Phaser::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // Every field first and one update: the first update after a reset takes the centre at once.
    auto& s = *stage;
    s.rate = rate;
    s.depth = depth;
    const float top = JucePhaser::top_for (s.sample_rate);
    // Beyond -1 or 2 the sweep (at most ±0.5 around the centre) sits at one end anyway; held
    // there, a centre of 0 Hz or less gives the glide a finite place to start from.
    const float centre = (std::log10 (centre_hz) - phaser_detail::log10_20) / (std::log10 (top) - phaser_detail::log10_20);
    // The logarithm of 0 is minus infinity and that of a negative centre is not a number; both
    // fail the comparison and take −1.
    s.normalised_centre = centre > -1.0f ? std::min (centre, 2.0f) : -1.0f;
    s.feedback = feedback;
    s.centre_frequency = centre_hz;
    s.update();

    if (in.left() != out.left())
        std::copy (in.left(), in.left() + n, out.left());
    if (in.right() != out.right())
        std::copy (in.right(), in.right() + n, out.right());

    for_each_chunk (n, [&] (int start, int length) {
        float* l = out.left() + start;
        float* r = out.right() + start;
        s.process (l, r, length);
        if (Recovery::silence_if_broken (l, r, length, s.is_sane()))
            s.reset();
    });
}

} // namespace tlvn
