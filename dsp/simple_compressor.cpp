#include "dsp/simple_compressor.h"

#include "dsp/no_denormals.h"
#include "dsp/recovery.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tlvn
{
namespace simple_compressor_detail
{
namespace
{

/** The one-pole coefficient for a time constant: 1 (instant) when time × rate is 0. */
float coefficient_for (float seconds, double sr) noexcept
{
    const double t = (double) seconds * sr;
    return t == 0.0 ? 1.0f : (float) (1.0 - std::exp (-1.0 / t));
}

} // namespace
} // namespace simple_compressor_detail

void SimpleCompressor::Delay::prepare (const juce::dsp::ProcessSpec& new_spec)
{
    spec = new_spec;
    delay_samples = std::max (0, (int) ((double) delay_time * spec.sampleRate));
    const int length = delay_samples + (int) spec.maximumBlockSize;
    const int channels = (int) spec.numChannels;
    if (length != buffer_length || channels != num_channels)
    {
        buffer.setSize (channels, length);
        buffer_length = length;
        num_channels = channels;
        cleared = false;
    }
    if (! cleared)
    {
        buffer.clear();
        cleared = true;
    }
    write_position = 0;
}

void SimpleCompressor::Delay::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (context.isBypassed || buffer_length <= delay_samples)
        return;

    const ScopedDenormalsOff no_denormals;
    auto block = context.getOutputBlock();
    const int n = (int) block.getNumSamples();
    const int chunk = buffer_length - delay_samples;
    for (int start = 0; start < n; start += chunk)
        process_chunk (block, start, std::min (chunk, n - start));
}

void SimpleCompressor::Delay::process_chunk (juce::dsp::AudioBlock<float>& block, int start, int n) noexcept
{
    const int channels = std::min ((int) block.getNumChannels(), num_channels);
    for (int ch = 0; ch < channels; ++ch)
    {
        float* ring = buffer.getWritePointer (ch);
        float* io = block.getChannelPointer ((size_t) ch) + start;

        int w = write_position;
        for (int i = 0; i < n; ++i)
        {
            ring[w] = io[i];
            if (++w == buffer_length)
                w = 0;
        }

        int r = write_position - delay_samples;
        if (r < 0)
            r += buffer_length;
        for (int i = 0; i < n; ++i)
        {
            io[i] = ring[r];
            if (++r == buffer_length)
                r = 0;
        }
    }
    write_position = (write_position + n) % buffer_length;
    cleared = false;
}

void SimpleCompressor::Delay::reset()
{
    if (! cleared)
        buffer.clear();
    cleared = true;
}

void SimpleCompressor::prepare (const juce::dsp::ProcessSpec& spec)
{
    sample_rate = spec.sampleRate;
    attack_coeff = simple_compressor_detail::coefficient_for (attack_time, sample_rate);
    release_coeff = simple_compressor_detail::coefficient_for (release_time, sample_rate);

    look_ahead_rate = spec.sampleRate;
    max_block_size = (int) spec.maximumBlockSize;
    // Taken from the single-precision time exactly as the delay line takes it, so the gain
    // curve and the audio stay aligned (at 48 kHz both are 239 samples, the latency reported).
    look_ahead_samples = std::max (0, (int) ((double) look_ahead_time * look_ahead_rate));
    ring.assign ((size_t) (max_block_size + look_ahead_samples), 0.0f);
    write_position = 0;

    delay.delay_time = look_ahead_time;
    delay.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });

    side_chain.setSize (2, std::max (max_block_size, 1));
    side_chain.clear();
}

void SimpleCompressor::reset()
{
    gain_reduction.store (0.0f, std::memory_order_relaxed);
    delay.reset();
    // The look-ahead reductions belong to the audio just cleared.
    std::fill (ring.begin(), ring.end(), 0.0f);
}

float SimpleCompressor::compute_gain_db (float level_db) const noexcept
{
    const float over = level_db - threshold;
    // A level that is not a number or infinite says nothing about loudness; letting it into the
    // smoothed state would poison every later block.
    if (std::isnan (over) || over == std::numeric_limits<float>::infinity())
        return 0.0f;
    if (over <= -half_knee)
        return 0.0f;
    if (over >= half_knee)
        return slope * over;
    const float t = over + half_knee;
    return slope * t * t * 0.5f / knee;
}

void SimpleCompressor::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (context.isBypassed || max_block_size <= 0)
        return;

    auto block = context.getOutputBlock();
    if (block.getNumChannels() == 0)
        return;

    const auto n = block.getNumSamples();
    const auto chunk = (size_t) max_block_size;
    for (size_t start = 0; start < n; start += chunk)
    {
        auto sub = block.getSubBlock (start, std::min (chunk, n - start));
        process_block (sub);
    }
}

void SimpleCompressor::process_block (juce::dsp::AudioBlock<float>& block) noexcept
{
    const int n = (int) block.getNumSamples();
    const auto channels = block.getNumChannels();
    float* levels = side_chain.getWritePointer (0);
    float* reduction = side_chain.getWritePointer (1);

    // Side chain: the loudest channel per sample (channel 1 is scratch until it gets the gains).
    VectorOps::abs (levels, block.getChannelPointer (0), n);
    for (size_t ch = 1; ch < channels; ++ch)
    {
        VectorOps::abs (reduction, block.getChannelPointer (ch), n);
        VectorOps::max (levels, levels, reduction, n);
    }
    // A broken input sample would come out of the delay later: the piece that brings it in
    // resets the compressor at its end, so it never reaches the output.
    const bool input_sane = Recovery::all_sane (levels, n);

    float loudest = -std::numeric_limits<float>::infinity();
    float deepest = 0.0f;
    float state = gain_reduction.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
    {
        const float level_db = 20.0f * std::log10 (levels[i]);
        if (level_db > loudest)
            loudest = level_db;
        const float d = compute_gain_db (level_db) - state;
        state += d * (d < 0.0f ? attack_coeff : release_coeff);
        reduction[i] = state;
        if (state < deepest)
            deepest = state;
    }
    gain_reduction.store (state, std::memory_order_relaxed);
    max_input_level.store (loudest, std::memory_order_relaxed);
    max_gain_reduction.store (deepest, std::memory_order_relaxed);

    juce::dsp::ProcessContextReplacing<float> delayed (block);
    delay.process (delayed);

    fade_in_reductions (reduction, n);

    for (int i = 0; i < n; ++i)
    {
        const float db = reduction[i] + makeup_gain;
        reduction[i] = db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }
    for (size_t ch = 0; ch < channels; ++ch)
        VectorOps::multiply (block.getChannelPointer (ch), reduction, n);
    last_block_size = n;

    bool sane = input_sane && Recovery::is_sane (state);
    for (size_t ch = 0; ch < channels; ++ch)
        sane = sane && Recovery::all_sane (block.getChannelPointer (ch), n);
    if (! sane)
    {
        for (size_t ch = 0; ch < channels; ++ch)
            std::fill (block.getChannelPointer (ch), block.getChannelPointer (ch) + n, 0.0f);
        Recovery::note();
        reset();
    }
}

void SimpleCompressor::fade_in_reductions (float* reductions, int n) noexcept
{
    const int length = (int) ring.size();
    const int d = look_ahead_samples;

    for (int i = 0; i < n; ++i)
    {
        ring[(size_t) write_position] = reductions[i];
        if (++write_position == length)
            write_position = 0;
    }

    // Backwards from the newest value: each reduction deeper than the fade coming back from a
    // later one starts a new fade, which rises linearly to 0 over the look-ahead; shallower
    // values in its way are replaced by the fade.
    if (d > 0)
    {
        float v = 0.0f;
        float step = 0.0f;
        int idx = write_position;
        auto previous = [length] (int k) { return k == 0 ? length - 1 : k - 1; };
        for (int i = 0; i < n; ++i)
        {
            idx = previous (idx);
            const float r = ring[(size_t) idx];
            if (v >= r)
            {
                step = -r / (float) d;
                v = r + step;
            }
            else
            {
                ring[(size_t) idx] = v;
                v += step;
            }
        }
        for (int i = 0; i < d; ++i)
        {
            idx = previous (idx);
            const float r = ring[(size_t) idx];
            if (v >= r)
                break;
            ring[(size_t) idx] = v;
            v += step;
        }
    }

    int read = write_position - d - n;
    while (read < 0)
        read += length;
    for (int i = 0; i < n; ++i)
    {
        reductions[i] = ring[(size_t) read];
        if (++read == length)
            read = 0;
    }
}

SimpleLimiter::SimpleLimiter()
{
    threshold = 0.0f;
    set_knee (12.0f);
    slope = -0.999f;
    attack_time = 0.0f;
    release_time = 0.01f;
    makeup_gain = -0.2f;
    look_ahead_time = 0.005f;
}

} // namespace tlvn
