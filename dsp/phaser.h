#pragma once

#include "dsp/ifx.h"
#include "dsp/linear_ramp.h"

#include <array>
#include <functional>
#include <memory>

namespace tlvn
{

/** The six-stage allpass phaser with feedback. Its output is the phased signal only. The LFO runs
    at a quarter of the rate: a new cutoff every 4 samples, on points that stay 4 apart across
    blocks, swept logarithmically between 20 Hz and min(0.49 × rate, 20 kHz) around the centre.
    Rate and centre glide over 50 ms, the feedback too, so no knob move clicks. */
class JucePhaser
{
public:
    static constexpr int num_stages = 6;
    static constexpr int max_block = 32;

    /** A first-order allpass with one state per channel. */
    struct Stage
    {
        float G = 0.0f;
        std::array<float, 2> s {};
        double sample_rate = 44100.0;
        float cutoff = 1000.0f;

        Stage() { set_cutoff (cutoff); }
        static float coefficient (float f, double sr) noexcept;
        void set_cutoff (float f) noexcept
        {
            cutoff = f;
            G = coefficient (f, sample_rate);
        }
    };

    std::function<float (float)> lfo_function;
    LinearRamp lfo_frequency;
    float lfo_sample_rate = 48000.0f;
    float lfo_phase = 0.0f;
    LinearRamp lfo_volume;
    std::array<Stage, num_stages> stages;
    std::array<LinearRamp, 2> feedback_ramps;
    std::array<float, 2> last_outputs {};
    std::array<float, max_block / 4 + 1> lfo_buffer {};
    float normalised_centre = 0.5f;
    /** The centre glides like the LFO's rate, 50 ms at the LFO's quarter rate, on the same
        logarithmic scale the sweep uses; a reset makes it take the next centre at once. */
    LinearRamp centre_ramp { 0.05f, true };
    double sample_rate = 44100.0;
    int update_counter = 0;

    float rate = 1.0f;
    float depth = 0.5f;
    float feedback = 0.0f;
    float centre_frequency = 1300.0f;

    JucePhaser();

    void prepare (double sr);
    void update() noexcept;
    void reset() noexcept;

    /** n (at most max_block) samples of both channels in place. */
    void process (float* left, float* right, int n) noexcept;

    /** The top of the sweep for a rate: min(0.49 × rate, 20 kHz). */
    static float top_for (double sr) noexcept;

    /** Every allpass memory and fed-back sample is a usable number. */
    bool is_sane() const noexcept;

private:
    void set_all_cutoffs (float f) noexcept;
};

/** The effect chain's phaser: hands its four parameters to the stage once per block and runs it
    on a copy of the input. Fully wet: the holder mixes. */
class Phaser : public IFx
{
public:
    float rate = 0.5f;
    float depth = 0.5f;
    float centre_hz = 500.0f;
    float feedback = 0.0f;
    double sample_rate = -1.0;
    std::shared_ptr<JucePhaser> stage = std::make_shared<JucePhaser>();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;
};

} // namespace tlvn
