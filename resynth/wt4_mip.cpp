#include "resynth/wt4_mip.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{

namespace wt4_mip_detail
{
namespace
{
/** The largest power of two not above n; 0 for n below 1. */
int largest_power_of_two_in (int n)
{
    int p = 0;
    for (int candidate = 1; candidate > 0 && candidate <= n; candidate <<= 1)
        p = candidate;
    return p;
}

/** The position clamped to 0 … 1, NaN read as 0. */
float clamp_01 (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}
} // namespace
} // namespace wt4_mip_detail

Wt4::Wt4 (const std::array<FloatArray::Floats, 4>& tables)
    : length (tables[0].size())
{
    allocated_frames = length + 1;
    samples = std::make_unique<Frame4[]> ((size_t)allocated_frames);

    for (int k = 0; k < 4; ++k)
    {
        const auto& table = tables[(size_t)k];
        const int count = std::min (table.size(), length);
        for (int i = 0; i < count; ++i)
            samples[(size_t)i].lane[k] = table.getUnchecked (i);
    }

    if (length > 0)
        samples[(size_t)length] = samples[0];
}

Wt4Mip::Wt4Mip (int spectrum_length)
    : base_harmonics (wt4_mip_detail::largest_power_of_two_in (spectrum_length))
    , transform_size (2 * base_harmonics)
{
    while (transform_size > 0 && (1 << transform_order) < transform_size)
        ++transform_order;
}

std::shared_ptr<Wt4Mip> Wt4Mip::create (const std::array<Spectrum, 4>& spectra, int lowest)
{
    auto mip = std::make_shared<Wt4Mip> (spectra[0].size());
    if (mip->base_harmonics < 3)
        return mip;

    juce::dsp::FFT fft (mip->transform_order);
    if (lowest < 0)
        lowest = lowest_partial (spectra, mip->base_harmonics);

    // N, N/2, … down to 4 harmonics, or to the last level that still holds the lowest partial:
    // a table holds several cycles of a high sound (its fundamental lies at bin 128 of a
    // piano's top keys), and the levels past it would play silence. The previous count decides
    // whether another level follows.
    for (int m = mip->base_harmonics;; m /= 2)
    {
        std::array<FloatArray::Floats, 4> tables;
        for (size_t k = 0; k < 4; ++k)
            tables[k] = mip->_compute_samples (fft, spectra[k], m);

        mip->add_level (std::make_shared<Wt4> (tables));

        if (m <= 5 || m / 2 <= lowest)
            break;
    }

    return mip;
}

FloatArray::Floats Wt4Mip::_compute_samples (juce::dsp::FFT& fft, const Spectrum& spectrum, int m, int) const
{
    // Twice the transform size: the layout the framework's real-only inverse works in.
    FloatArray::Floats result;
    result.insertMultiple (0, 0.0f, 2 * transform_size);

    // Bins from N on have no place in a table of 2N samples.
    m = std::clamp (m, 0, std::min (base_harmonics, spectrum.size()));

    std::vector<float> mags ((size_t)m);
    float sum = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const float a = std::abs (spectrum.getReference (i));
        // A damaged stored partial must not turn the whole table into NaN.
        mags[(size_t)i] = std::isfinite (a) ? a : 0.0f;
        sum += mags[(size_t)i];
    }

    // Outliers far above the mean are left out of the threshold that decides which harmonics
    // keep a fixed phase, so that one dominant harmonic does not make all the others random.
    const float outlier_threshold = m > 0 ? 2.0f * sum / (float)(m + 1) : 0.0f;

    std::vector<float> ascending (mags);
    std::sort (ascending.begin(), ascending.end());
    size_t left = ascending.size();
    for (int removals = 0; removals < 100; ++removals)
    {
        const float largest = left > 0 ? ascending[left - 1] : 0.0f;
        if (! (largest >= outlier_threshold))
            break;
        if (left > 0)
            --left;
    }
    const float fixed_phase_threshold = left > 0 ? ascending[left - 1] : 0.0f;

    // Restarted for every table, so a table depends only on its spectrum.
    juce::Random generator (314159265);
    float* bins = result.getRawDataPointer();

    for (int i = 0; i < m; ++i)
    {
        const float a = mags[(size_t)i];
        if (a >= fixed_phase_threshold)
        {
            // a·e^(iπ/2) as float gives it: cos(π/2) in float is −4.371139e-8.
            bins[2 * i] = a * -4.371139e-8f;
            bins[2 * i + 1] = a;
        }
        else
        {
            const float phi = std::min (generator.nextFloat(), 0.9999999f) * 6.2831855f;
            bins[2 * i] = a * std::cos (phi);
            bins[2 * i + 1] = a * std::sin (phi);
        }
    }

    fft.performRealOnlyInverseTransform (bins);
    result.resize (transform_size);
    return result;
}

int Wt4Mip::lowest_partial (const std::array<Spectrum, 4>& spectra, int bins)
{
    float strongest = 0.0f;
    for (const auto& spectrum : spectra)
        for (int b = 1; b < std::min (bins, spectrum.size()); ++b)
            if (const float a = std::abs (spectrum.getReference (b)); std::isfinite (a))
                strongest = std::max (strongest, a);
    if (! (strongest > 0.0f))
        return 0;

    int lowest = bins;
    for (const auto& spectrum : spectra)
        for (int b = 1; b < std::min (lowest, spectrum.size()); ++b)
            if (const float a = std::abs (spectrum.getReference (b)); std::isfinite (a) && a >= 1.0e-3f * strongest)
            {
                lowest = b;
                break;
            }
    return lowest < bins ? lowest : 0;
}

void Wt4Mip::add_level (std::shared_ptr<Wt4> level)
{
    level_ptrs.add (level.get());
    levels.add (std::move (level));
}

int Wt4Mip::AT_choose_level (int current, double ratio, int num_levels) noexcept
{
    const int last = num_levels - 1;
    if (last < 0)
        return -1;

    if (current >= 0 && current <= last)
    {
        const double scale = std::ldexp (1.0, current);
        const bool not_too_low = current == 0 || 0.375 * scale <= ratio;
        const bool not_aliasing = current == last || ratio <= scale;
        if (not_too_low && not_aliasing)
            return current;
    }

    int level = 0;
    double upper = 1.0;
    while (ratio > upper && level < last)
    {
        ++level;
        upper *= 2.0;
    }
    return level;
}

void Wt4MipSet::add (std::shared_ptr<Wt4Mip> mip)
{
    mips.add (std::move (mip));
    last_index = mips.size() - 1;
}

MipSetPos::MipSetPos (int num_sets, float ramp_seconds)
    : last_set_index (std::max (1, num_sets - 1))
    , smoothed (ramp_seconds, true)
{
    _update_positions();
}

void MipSetPos::prepare (double rate) noexcept
{
    sample_rate = rate;
    smoothed.set_sample_rate (rate);
}

void MipSetPos::seat (float detail_01) noexcept
{
    const float v = wt4_mip_detail::clamp_01 (detail_01);
    lower_set = std::min ((int)(v * (float)last_set_index), last_set_index);
    upper_set = std::min (lower_set + 1, last_set_index);
    _update_positions();
    smoothed.set_value (v);
    smoothed.jump_next = false;
}

void MipSetPos::update_spec01 (float x) noexcept
{
    const float current = smoothed.current;
    bool moved = false;

    if (current == lower_pos && x < current && lower_set > 0)
    {
        const int old_lower = lower_set;
        --lower_set;
        upper_set = std::min (old_lower, last_set_index);
        moved = true;
    }
    else if (current == upper_pos && x > current && lower_set < last_set_index)
    {
        ++lower_set;
        upper_set = std::min (lower_set + 1, last_set_index);
        moved = true;
    }

    if (moved)
        _update_positions();

    // Below the band (or NaN) gives its lower edge.
    const float clamped = x > lower_pos ? std::min (x, upper_pos) : lower_pos;
    smoothed.set_target (clamped);
}

float MipSetPos::get_lower_weight() const noexcept
{
    if (lower_set == upper_set)
        return 1.0f;

    const float v = std::clamp (smoothed.current, lower_pos, upper_pos);
    return (upper_pos - v) / (upper_pos - lower_pos);
}

void MipSetPos::_update_positions() noexcept
{
    lower_pos = (float)lower_set / (float)last_set_index;
    upper_pos = (float)upper_set / (float)last_set_index;
}

Wt4Player::Wt4Player()
    : spectral_position (8, detail_ramp_seconds)
{
}

void Wt4Player::prepare (double rate) noexcept
{
    spectral_position.prepare (rate);
}

void Wt4Player::AT_set_ratio (double playback_ratio, int num_levels) noexcept
{
    // A ratio that is not a finite forward speed (no note frequency or sample rate yet) stands.
    ratio = playback_ratio >= 0.0 && playback_ratio < 1.0e9 ? playback_ratio : 0.0;
    level = Wt4Mip::AT_choose_level (level, ratio, num_levels);
}

} // namespace tlvn
