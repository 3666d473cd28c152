#pragma once

#include "dsp/chunking.h"
#include "dsp/stereo_buffer.h"

#include <juce_dsp/juce_dsp.h>

namespace tlvn
{

/** One band of the colouring compressor: a linked-stereo gain computer whose signed amount picks
    the law. Downward (amount 0..1) pulls levels above a threshold of amount × -60 dB down at
    ratio 2 with a soft knee and adds make-up gain; upward (amount -1..0) lifts levels below
    -120 × (1 + amount) dB. Both work in place, on blocks of any length. */
class SingleBandCompressor
{
public:
    /** Downward law, linked stereo, in place; nothing for n <= 0 or before a sample rate. */
    void downward_compression (float* left, float* right, int n) noexcept;

    /** Upward law, linked stereo, in place; nothing for n <= 0 or before a sample rate. */
    void upwards_compression (float* left, float* right, int n) noexcept;

    /** The band's sine clip: sin(3πx/4) inside ±2/3, ±1 outside. */
    static float clip (float x) noexcept;
    static void clip (float* samples, int n) noexcept;

    /** The make-up gain of the downward law for its threshold: max(0, -2 - T/R) dB. */
    float downward_makeup_db() const noexcept;

    float amount = 0.0f;            // -1..1, sign selects the law
    float release_ms = 20.0f;       // downward law
    float attack_ms = 60.0f;        // downward law
    float threshold_range = -60.0f; // downward threshold = amount × this
    float knee = 10.0f;             // dB
    float ratio = 2.0f;
    bool clip_on = false;           // sine-clip this band after compression
    double sample_rate = -1.0;
    float gain_db = 0.0f;           // the smoothed gain state
    int silence_count = 0;          // upward law: samples of digital silence in a row
};

/** Three bands split by Linkwitz-Riley crossovers at 400 and 4000 Hz, each compressed by its own
    signed amount, summed and sine-clipped. The low and high bands are optional; without them the
    mid band is the whole signal. Processes stereo in place, in pieces of at most dsp_chunk
    samples. */
class MultiBandCompressor
{
public:
    MultiBandCompressor();

    /** Gives the bands the rate and prepares the four crossovers (allocates their state). */
    void set_sample_rate (double sr);

    /** Stereo in place, in pieces of at most dsp_chunk samples. Passes audio untouched until a
        sample rate is set. A piece whose sum is broken (not a number, infinite, absurdly large)
        is silenced and the crossovers and gain states reset. */
    void process (float* left, float* right, int n) noexcept;

    /** Clears the crossover memories and the bands' gain states (silence counters stay). */
    void reset_audio() noexcept;

    float low_amount = 0.0f;
    float mid_amount = 0.0f;
    float high_amount = 0.0f;
    bool use_low = false;
    bool use_high = false;
    bool clip_sum = true;
    float low_crossover = 400.0f;
    float high_crossover = 4000.0f;
    SingleBandCompressor low_band;
    SingleBandCompressor mid_band;
    SingleBandCompressor high_band;
    juce::dsp::LinkwitzRileyFilter<float> low_split_left;
    juce::dsp::LinkwitzRileyFilter<float> low_split_right;
    juce::dsp::LinkwitzRileyFilter<float> high_split_left;
    juce::dsp::LinkwitzRileyFilter<float> high_split_right;
    StereoBuffer low_buffer { dsp_chunk };
    StereoBuffer high_buffer { dsp_chunk };

private:
    void process_chunk (float* left, float* right, int n) noexcept;

    bool _prepared = false;
};

/** Multiplies a stereo pair by one gain. */
class Gainer
{
public:
    explicit Gainer (float initial_gain = 1.0f)
        : gain (initial_gain)
    {
    }

    void process (float* left, float* right, int n) noexcept;

    float gain;
};

} // namespace tlvn
