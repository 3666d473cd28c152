#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

namespace tlvn
{

/** A feed-forward compressor with look-ahead: one gain for all channels from the loudest channel
    per sample, a soft-knee gain computer, one-pole attack and release, and a look-ahead that lets
    every reduction fade in linearly over the look-ahead time before the (delayed) sound that
    causes it arrives. The audio is delayed by exactly the look-ahead in samples.

    `prepare` sizes everything; `process` allocates nothing and must come after `prepare`.
    The three meter values are atomics so other threads may read them while audio runs. */
class SimpleCompressor : public juce::dsp::ProcessorBase
{
public:
    /** An exact integer delay of every channel, in a ring of delay + block length. */
    class Delay : public juce::dsp::ProcessorBase
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& spec) override;
        void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
        void reset() override;

        juce::dsp::ProcessSpec spec { -1.0, 0, 0 };
        float delay_time = 0.005f; // seconds
        int delay_samples = 0;
        int write_position = 0;
        int num_channels = 0;
        int buffer_length = 0;
        juce::AudioBuffer<float> buffer;
        bool cleared = false;

    private:
        void process_chunk (juce::dsp::AudioBlock<float>& block, int start, int n) noexcept;
    };

    SimpleCompressor() = default;
    ~SimpleCompressor() override = default;

    void prepare (const juce::dsp::ProcessSpec& spec) override;

    /** In place; blocks longer than the prepared maximum run in pieces. Does nothing before
        `prepare`. A piece that brings in or puts out a broken sample (not a number, infinite,
        absurdly large) is silenced and the compressor reset. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    /** Gain reduction back to 0 dB, the delayed audio and its look-ahead reductions cleared. */
    void reset() override;

    /** The knee and its half, kept together. */
    void set_knee (float width_db) noexcept
    {
        knee = width_db;
        half_knee = 0.5f * width_db;
    }

    /** The static gain change in dB (0 or negative) for a level in dB. */
    float compute_gain_db (float level_db) const noexcept;

    float get_max_input_level() const noexcept { return max_input_level.load (std::memory_order_relaxed); }
    float get_max_gain_reduction() const noexcept { return max_gain_reduction.load (std::memory_order_relaxed); }
    float get_gain_reduction() const noexcept { return gain_reduction.load (std::memory_order_relaxed); }

    double sample_rate = -1.0;
    float knee = 0.0f;       // dB
    float half_knee = 0.0f;  // dB
    float threshold = -10.0f; // dB
    float attack_time = 0.01f; // s
    float release_time = 0.15f; // s
    float slope = -0.5f;     // 1/ratio - 1
    float makeup_gain = 0.0f; // dB

    std::atomic<float> max_input_level { -std::numeric_limits<float>::infinity() }; // dB, last block
    std::atomic<float> max_gain_reduction { 0.0f }; // dB, most negative of the last block
    std::atomic<float> gain_reduction { 0.0f };     // dB, the smoothed state

    float attack_coeff = 1.0f;
    float release_coeff = 1.0f;

    // look-ahead
    double look_ahead_rate = -1.0;
    int max_block_size = 0;
    float look_ahead_time = 0.005f; // s
    int look_ahead_samples = 0;
    int write_position = 0;
    int last_block_size = 0;
    std::vector<float> ring; // max block + look-ahead reduction values

    juce::AudioBuffer<float> side_chain; // channel 0: levels, channel 1: gain reduction
    Delay delay;

private:
    void process_block (juce::dsp::AudioBlock<float>& block) noexcept;
    void fade_in_reductions (float* reductions, int n) noexcept;
};

/** The output stage's limiter: a compressor at 0 dB, 12 dB knee, 1000:1, instant attack, 10 ms
    release, -0.2 dB make-up and 5 ms look-ahead. */
class SimpleLimiter : public SimpleCompressor
{
public:
    SimpleLimiter();
    ~SimpleLimiter() override = default;
};

} // namespace tlvn
