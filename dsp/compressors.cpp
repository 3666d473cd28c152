#include "dsp/compressors.h"

#include "dsp/recovery.h"
#include "dsp/vector_ops.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{
namespace compressors_detail
{
namespace
{

/** The louder channel's level in dB, never below -120. */
inline float linked_level_db (float l, float r) noexcept
{
    return 20.0f * std::log10 (std::max (std::max (std::abs (l), 0.000001f), std::abs (r)));
}

/** A quadratic soft knee of width w around 0: 0 below -w/2, slope × x above w/2. */
inline float soft_knee (float x, float w, float slope) noexcept
{
    // A level from a sample that is not a number or infinite gives no change, so it cannot
    // poison the smoothed state for every later block.
    if (! std::isfinite (x))
        return 0.0f;
    const float half = 0.5f * w;
    if (x <= -half)
        return 0.0f;
    if (x >= half)
        return slope * x;
    const float t = x + half;
    return slope * t * t / (2.0f * w);
}

inline float db_to_gain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

} // namespace
} // namespace compressors_detail

float SingleBandCompressor::downward_makeup_db() const noexcept
{
    return std::max (0.0f, -2.0f - amount * threshold_range / ratio);
}

void SingleBandCompressor::downward_compression (float* left, float* right, int n) noexcept
{
    if (n <= 0 || sample_rate <= 0.0)
        return;

    const float threshold = amount * threshold_range;
    const float makeup = downward_makeup_db();
    const float slope = 1.0f / ratio - 1.0f;
    const auto sr = (float) sample_rate;
    // Time constants in milliseconds; the numerator is the single-precision value the stored
    // tuning of this law was made with.
    const float release_coeff = std::exp (-999.99994f / (release_ms * sr));
    const float attack_coeff = std::exp (-999.99994f / (attack_ms * sr));

    float state = gain_db;
    for (int i = 0; i < n; ++i)
    {
        const float over = compressors_detail::linked_level_db (left[i], right[i]) - threshold;
        const float g = compressors_detail::soft_knee (over, knee, slope);
        const float coeff = g > state ? release_coeff : attack_coeff;
        state = (state - g) * coeff + g;
        const float gain = compressors_detail::db_to_gain (state + makeup);
        left[i] *= gain;
        right[i] *= gain;
    }
    gain_db = state;
}

void SingleBandCompressor::upwards_compression (float* left, float* right, int n) noexcept
{
    if (n <= 0 || sample_rate <= 0.0)
        return;

    const auto sr = (float) sample_rate;
    const float rise_coeff = std::exp (-2.5f / sr);
    const float fall_coeff = std::exp (-2.222222f / sr);
    const float threshold = -120.0f * (1.0f + amount);

    float state = gain_db;
    for (int i = 0; i < n; ++i)
    {
        // The boost that builds up during digital silence must not hit the next sound at full
        // strength: after a long enough pause the gain starts again from 0 dB.
        if (std::max (std::abs (left[i]), std::abs (right[i])) > 0.000001f)
        {
            if (silence_count > 500)
                state = 0.0f;
            silence_count = 0;
        }
        else if (silence_count < 0x7fffffff)
        {
            ++silence_count;
        }

        const float below = threshold - compressors_detail::linked_level_db (left[i], right[i]);
        const float boost = compressors_detail::soft_knee (below, knee, 0.95f);
        const float coeff = state < boost ? rise_coeff : fall_coeff;
        state = (state - boost) * coeff + boost;
        const float gain = compressors_detail::db_to_gain (state);
        left[i] *= gain;
        right[i] *= gain;
    }
    gain_db = state;
}

float SingleBandCompressor::clip (float x) noexcept
{
    if (x >= 2.0f / 3.0f)
        return 1.0f;
    if (x <= -2.0f / 3.0f)
        return -1.0f;
    return std::sin (2.3561945f * x);
}

void SingleBandCompressor::clip (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = clip (samples[i]);
}

MultiBandCompressor::MultiBandCompressor()
{
    for (auto* f : { &low_split_left, &low_split_right, &high_split_left, &high_split_right })
        f->setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
}

void MultiBandCompressor::set_sample_rate (double sr)
{
    for (auto* band : { &low_band, &mid_band, &high_band })
        band->sample_rate = sr;

    const juce::dsp::ProcessSpec spec { sr, (juce::uint32) dsp_chunk, 1 };
    for (auto* f : { &low_split_left, &low_split_right })
    {
        f->prepare (spec);
        f->setCutoffFrequency (low_crossover);
    }
    for (auto* f : { &high_split_left, &high_split_right })
    {
        f->prepare (spec);
        f->setCutoffFrequency (high_crossover);
    }
    _prepared = sr > 0.0;
}

void MultiBandCompressor::reset_audio() noexcept
{
    for (auto* f : { &low_split_left, &low_split_right, &high_split_left, &high_split_right })
        f->reset();
    for (auto* band : { &low_band, &mid_band, &high_band })
        band->gain_db = 0.0f;
}

namespace compressors_detail
{
namespace
{

/** Compresses one band with the law its amount's sign selects (0 counts as downward), then
    clips it if the band asks for that. */
void run_band (SingleBandCompressor& band, float amount, float* left, float* right, int n) noexcept
{
    band.amount = amount;
    if (amount >= 0.0f)
        band.downward_compression (left, right, n);
    else
        band.upwards_compression (left, right, n);
    if (band.clip_on)
    {
        SingleBandCompressor::clip (left, n);
        SingleBandCompressor::clip (right, n);
    }
}

/** Splits a channel in place into what stays (written back) and what leaves (written to band):
    the low output leaves when `low_leaves`, else the high output. */
void split (juce::dsp::LinkwitzRileyFilter<float>& filter, float* channel, float* band, int n,
            bool low_leaves) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float low = 0.0f;
        float high = 0.0f;
        filter.processSample (0, channel[i], low, high);
        band[i] = low_leaves ? low : high;
        channel[i] = low_leaves ? high : low;
    }
}

} // namespace
} // namespace compressors_detail

void MultiBandCompressor::process (float* left, float* right, int n) noexcept
{
    if (! _prepared)
        return;
    for_each_chunk (n, [this, left, right] (int start, int length) { process_chunk (left + start, right + start, length); });
}

void MultiBandCompressor::process_chunk (float* left, float* right, int n) noexcept
{
    if (use_low)
    {
        compressors_detail::split (low_split_left, left, low_buffer.left(), n, true);
        compressors_detail::split (low_split_right, right, low_buffer.right(), n, true);
        compressors_detail::run_band (low_band, low_amount, low_buffer.left(), low_buffer.right(), n);
    }
    if (use_high)
    {
        compressors_detail::split (high_split_left, left, high_buffer.left(), n, false);
        compressors_detail::split (high_split_right, right, high_buffer.right(), n, false);
        compressors_detail::run_band (high_band, high_amount, high_buffer.left(), high_buffer.right(), n);
    }

    compressors_detail::run_band (mid_band, mid_amount, left, right, n);

    if (use_high)
    {
        VectorOps::add (left, high_buffer.left(), n);
        VectorOps::add (right, high_buffer.right(), n);
    }
    if (use_low)
    {
        VectorOps::add (left, low_buffer.left(), n);
        VectorOps::add (right, low_buffer.right(), n);
    }

    // Checked before the clip, which would hide a runaway crossover behind full scale.
    const bool gains_sane = Recovery::is_sane (std::abs (low_band.gain_db) + std::abs (mid_band.gain_db) + std::abs (high_band.gain_db));
    if (Recovery::silence_if_broken (left, right, n, gains_sane))
        reset_audio();

    if (clip_sum)
    {
        SingleBandCompressor::clip (left, n);
        SingleBandCompressor::clip (right, n);
    }
}

void Gainer::process (float* left, float* right, int n) noexcept
{
    if (n <= 0)
        return;
    VectorOps::multiply (left, gain, n);
    VectorOps::multiply (right, gain, n);
}

} // namespace tlvn
