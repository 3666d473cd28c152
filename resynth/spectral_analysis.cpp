#include "resynth/spectral_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tlvn
{
namespace spectral_analysis_detail
{
namespace
{
int valid_order (int order)
{
    jassert (order <= 24);
    return std::max (order, 2);
}

/** Sample x[index] with everything outside the array read as 0, copied window-weighted into
    `dest` for frame positions 0 … count − 1 starting at `start`. */
void add_windowed (float* dest, const float* window, const float* x, int length, juce::int64 start, int count)
{
    const auto first = std::max<juce::int64> (0, -start);
    const auto end = std::min<juce::int64> (count, juce::int64 (length) - start);

    for (auto k = first; k < end; ++k)
        dest[k] += window[k] * x[start + k];
}
} // namespace
} // namespace spectral_analysis_detail

Spec::Spec (const Array2D<float>& mags, const Array2D<float>& phases)
    : Array2D (mags.rows, mags.cols)
{
    // std::polar has no defined result for a negative or NaN magnitude (some libraries assert,
    // others flip the phase); such an element is marked NaN so it cannot pass for a real value.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < cols; ++c)
        {
            const float magnitude = mags.get_or_zero (r, c);
            at (r, c) =
                magnitude >= 0.0f ? std::polar (magnitude, phases.get_or_zero (r, c)) : std::complex<float> (nan, nan);
        }
    }
}

STFTComputer::STFTComputer (int order_to_use, int overlap_factor, bool)
    : order (spectral_analysis_detail::valid_order (order_to_use))
    , num_bins ((1 << (order - 1)) + 1)
    , fft_size (1 << order)
    , buffer_size (2 * fft_size)
    , hop_size (fft_size / std::clamp (overlap_factor, 1, fft_size))
    , overlap (std::clamp (overlap_factor, 1, fft_size))
    , fft (order)
    , analysis_window (FloatArray::create_sine_win (fft_size, 1.0f))
    , synthesis_window (analysis_window)
{
    buffer.insertMultiple (0, 0.0f, buffer_size);
}

Spec STFTComputer::perform_stft (const FloatArray::Floats& x, const std::function<bool()>& should_stop)
{
    const int length = x.size();
    const int frames = int (std::ceil (double (length + juce::int64 (fft_size)) / double (hop_size)));
    Spec result (num_bins, frames);

    float* work = buffer.getRawDataPointer();
    const float* window = analysis_window.getRawDataPointer();
    const float* samples = x.getRawDataPointer();

    for (int f = 0; f < frames; ++f)
    {
        if (f % 64 == 0 && should_stop && should_stop())
            return {};

        const juce::int64 start = juce::int64 (f) * hop_size - fft_size / 2;

        std::fill (work, work + buffer_size, 0.0f);
        spectral_analysis_detail::add_windowed (work, window, samples, length, start, fft_size);
        fft.performRealOnlyForwardTransform (work, true);

        for (int b = 0; b < num_bins; ++b)
            result.at (b, f) = { work[2 * b], work[2 * b + 1] };
    }

    return result;
}

FloatArray::Floats STFTComputer::perform_inverse_stft (const Spec& s)
{
    const int length = s.cols * hop_size;
    FloatArray::Floats out;
    out.insertMultiple (0, 0.0f, length);

    float* work = buffer.getRawDataPointer();
    float* output = out.getRawDataPointer();
    const float* window = synthesis_window.getRawDataPointer();

    // Bins beyond the transform's own cannot be used; missing ones count as 0.
    const int bins = std::min (s.rows, num_bins);

    for (int f = 0; f < s.cols; ++f)
    {
        std::fill (work, work + buffer_size, 0.0f);
        for (int b = 0; b < bins; ++b)
        {
            const auto value = s.at (b, f);
            work[2 * b] = value.real();
            work[2 * b + 1] = value.imag();
        }

        fft.performRealOnlyInverseTransform (work);

        const juce::int64 start = juce::int64 (f) * hop_size - fft_size / 2;
        const auto first = std::max<juce::int64> (0, -start);
        const auto end = std::min<juce::int64> (fft_size, juce::int64 (length) - start);

        for (auto j = first; j < end; ++j)
            output[start + j] += window[j] * work[j];
    }

    return out;
}

FloatArray::Floats STFTComputer::filter_bins (const FloatArray::Floats& x, const FloatArray::Floats& gains)
{
    const int length = x.size();
    const int frames = int (std::ceil (double (length + juce::int64 (fft_size)) / double (hop_size)));
    const int out_length = frames * hop_size;

    FloatArray::Floats out;
    out.insertMultiple (0, 0.0f, out_length);

    float* work = buffer.getRawDataPointer();
    float* output = out.getRawDataPointer();
    const float* samples = x.getRawDataPointer();
    const int gain_count = std::min (gains.size(), num_bins);

    for (int f = 0; f < frames; ++f)
    {
        // The frame as perform_stft makes it…
        const juce::int64 start = juce::int64 (f) * hop_size - fft_size / 2;
        std::fill (work, work + buffer_size, 0.0f);
        spectral_analysis_detail::add_windowed (work, analysis_window.getRawDataPointer(), samples, length, start, fft_size);
        fft.performRealOnlyForwardTransform (work, true);

        // …its bins weighted, and only those bins, as perform_inverse_stft reads them.
        for (int b = 0; b < gain_count; ++b)
        {
            const float g = gains.getUnchecked (b);
            work[2 * b] *= g;
            work[2 * b + 1] *= g;
        }
        std::fill (work + 2 * num_bins, work + buffer_size, 0.0f);

        fft.performRealOnlyInverseTransform (work);

        const auto first = std::max<juce::int64> (0, -start);
        const auto end = std::min<juce::int64> (fft_size, juce::int64 (out_length) - start);
        const float* window = synthesis_window.getRawDataPointer();
        for (auto j = first; j < end; ++j)
            output[start + j] += window[j] * work[j];
    }

    return out;
}

namespace spectral_analysis_detail
{
namespace
{
/** The period search of one sample: lags in samples for the pitch range, and the frames it is
    measured on. */
struct PeriodSearch
{
    // Keys 24 to 108 lie between 32.7 Hz and 4186 Hz; the range leaves room on both sides.
    static constexpr double lowest_hz = 25.0;
    static constexpr double highest_hz = 5000.0;
    static constexpr int most_frames = 24;
    static constexpr int longest_lag = 1 << 15;

    // A lag is a period when its normalised difference lies below the threshold; the shortest
    // such lag that comes within the margins of the deepest one wins, so the period beats its
    // multiples (which repeat as well, a little less exactly on real notes) while a strong upper
    // partial cannot pass for the period: a fundamental 20 dB below it still leaves that lag
    // 0.02 deep.
    static constexpr float threshold = 0.2f;
    static constexpr float margin = 0.015f;
    static constexpr float relative_margin = 0.3f;
    // Frames quieter than this fraction of the loudest one's energy take no part.
    static constexpr double quiet_energy = 1.0e-3;

    PeriodSearch (int length, double sample_rate)
    {
        min_lag = int (std::clamp (std::floor (sample_rate / highest_hz), 2.0, double (longest_lag)));
        max_lag = int (std::min (double (longest_lag), std::ceil (sample_rate / lowest_hz)));
        // A short sample still holds two of its longest lags.
        max_lag = std::min (max_lag, length / 2 - 2);
        window = max_lag;
        order = 1;
        while ((1 << order) < span())
            ++order;
    }

    bool usable() const { return max_lag > min_lag + 2; }

    int span() const { return window + max_lag + 2; }

    int min_lag = 0;
    int max_lag = 0;
    int window = 0; // samples summed per lag
    int order = 0;
};

/** The cumulative-mean-normalised difference d'(τ) of one frame for τ = 0 … max_lag + 1:
    d(τ) = Σ (x[j] − x[j + τ])² over the window, divided by the mean of d(1) … d(τ); d'(0) = 1. */
class DifferenceFunction
{
public:
    explicit DifferenceFunction (const PeriodSearch& s)
        : search (s)
        , fft (s.order)
        , size (1 << s.order)
        , a (size_t (2 * size), 0.0f)
        , b (size_t (2 * size), 0.0f)
        , energy (size_t (s.span()) + 1, 0.0)
        , values (size_t (s.max_lag) + 2, 1.0f)
        , mean_difference (size_t (s.max_lag) + 2, 0.0)
        , cross (size_t (size) + 2, 0.0f)
    {
    }

    /** The frame of `span()` samples at `frame`. */
    void compute (const float* frame)
    {
        const int window = search.window;
        const int lags = search.max_lag + 2;

        std::fill (a.begin(), a.end(), 0.0f);
        std::fill (b.begin(), b.end(), 0.0f);
        std::copy (frame, frame + window, a.begin());
        std::copy (frame, frame + search.span(), b.begin());

        // Σ a[j]·b[j + τ] through the transform: conj(A)·B.
        fft.performRealOnlyForwardTransform (a.data(), true);
        fft.performRealOnlyForwardTransform (b.data(), true);
        for (int k = 0; k <= size / 2; ++k)
        {
            const std::complex<float> x { a[size_t (2 * k)], a[size_t (2 * k + 1)] };
            const std::complex<float> y { b[size_t (2 * k)], b[size_t (2 * k + 1)] };
            const auto product = std::conj (x) * y;
            b[size_t (2 * k)] = product.real();
            b[size_t (2 * k + 1)] = product.imag();
        }
        std::copy (b.begin(), b.begin() + size + 2, cross.begin());
        fft.performRealOnlyInverseTransform (b.data());

        energy[0] = 0.0;
        for (int j = 0; j < search.span(); ++j)
            energy[size_t (j + 1)] = energy[size_t (j)] + double (frame[j]) * double (frame[j]);

        const double e0 = energy[size_t (window)];
        window_energy = e0;
        double running = 0.0;
        values[0] = 1.0f;
        for (int lag = 1; lag < lags; ++lag)
        {
            const double shifted = energy[size_t (lag + window)] - energy[size_t (lag)];
            const double d = std::max (0.0, e0 + shifted - 2.0 * double (b[size_t (lag)]));
            running += d;
            mean_difference[size_t (lag)] = running / double (lag);
            values[size_t (lag)] = running > 0.0 ? float (d * double (lag) / running) : 1.0f;
        }
    }

    /** The period in samples (parabolically refined), or 0 when no lag repeats the frame. */
    double period()
    {
        // Every dip, at the bottom of the parabola through it and its neighbours: a period that
        // falls between two lags (high notes span only a few samples) is judged by its true depth.
        dips.clear();
        float deepest = std::numeric_limits<float>::max();
        for (int lag = search.min_lag; lag <= search.max_lag; ++lag)
        {
            const float left = values[size_t (lag - 1)];
            const float centre = values[size_t (lag)];
            const float right = values[size_t (lag + 1)];
            if (! (centre <= left && centre < right))
                continue;

            const float curve = left - 2.0f * centre + right;
            const float shift = curve > 0.0f ? std::clamp (0.5f * (left - right) / curve, -0.5f, 0.5f) : 0.0f;
            Dip dip { double (lag) + double (shift), std::max (0.0f, centre - 0.25f * (left - right) * shift) };
            if (lag < short_lag)
                dip = between_lags (lag);
            dips.push_back (dip);
            deepest = std::min (deepest, dip.depth);
        }

        if (! (deepest < PeriodSearch::threshold))
            return 0.0;

        const float accept = std::min (PeriodSearch::threshold,
                                       deepest * (1.0f + PeriodSearch::relative_margin) + PeriodSearch::margin);
        for (const auto& dip : dips)
            if (dip.depth <= accept)
                return dip.lag;
        return 0.0;
    }

    double window_energy = 0.0;

private:
    struct Dip
    {
        double lag;
        float depth;
    };

    // Below this lag the parabola through three lags misjudges a dip: a period of 11.5 samples
    // with strong upper partials leaves lags 11 and 12 far shallower than the period itself, so the
    // shortest lag to pass was the octave below. Such dips are measured at fractional lags, the
    // frame's correlation with itself taken from its spectrum (exact between samples, where an
    // interpolating read fails on partials near the top of the band).
    static constexpr int short_lag = 64;

    /** Σ a[j]·b[j + τ] at a fractional lag, from the product spectrum; `scale` ties it to the
        inverse transform's values at whole lags. */
    double correlation_at (double lag) const
    {
        const double turn = juce::MathConstants<double>::twoPi * lag / double (size);
        const std::complex<double> step (std::cos (turn), std::sin (turn));
        std::complex<double> rotation (1.0, 0.0);
        double sum = double (cross[0]);
        for (int k = 1; k < size / 2; ++k)
        {
            rotation *= step;
            const double re = cross[size_t (2 * k)], im = cross[size_t (2 * k + 1)];
            sum += 2.0 * (re * rotation.real() - im * rotation.imag());
        }
        sum += double (cross[size_t (size)]) * std::cos (juce::MathConstants<double>::pi * lag);
        return sum;
    }

    /** The normalised difference at a fractional lag, over the mean difference of the lags up to
        it; the energies of the shifted window are interpolated between whole lags. */
    float at_fractional_lag (double lag, double scale) const
    {
        const int whole = std::clamp (int (std::floor (lag)), 1, search.max_lag);
        const double t = lag - whole;
        const double e0 = energy[size_t (search.window)];
        const auto shifted_at = [&] (int l) { return energy[size_t (l + search.window)] - energy[size_t (l)]; };
        const double below = shifted_at (whole);
        const double shifted = below + t * (shifted_at (std::min (whole + 1, search.max_lag)) - below);
        const double d = std::max (0.0, e0 + shifted - 2.0 * scale * correlation_at (lag));
        const double mean = mean_difference[size_t (whole)];
        return mean > 0.0 ? float (d / mean) : 1.0f;
    }

    /** The deepest point of the dip at `lag`, searched between its neighbours. */
    Dip between_lags (int lag) const
    {
        const double at_lag = correlation_at (double (lag));
        const double scale = at_lag != 0.0 ? double (b[size_t (lag)]) / at_lag : 0.0;
        double lo = double (lag) - 1.0, hi = std::min (double (lag) + 1.0, double (search.max_lag));
        for (int step = 0; step < 12; ++step)
        {
            const double a = lo + (hi - lo) / 3.0, c = hi - (hi - lo) / 3.0;
            if (at_fractional_lag (a, scale) < at_fractional_lag (c, scale))
                hi = c;
            else
                lo = a;
        }
        const double best = 0.5 * (lo + hi);
        return { best, at_fractional_lag (best, scale) };
    }

    const PeriodSearch& search;
    juce::dsp::FFT fft;
    int size;
    std::vector<float> a;
    std::vector<float> b;
    std::vector<double> energy;
    std::vector<float> values;
    std::vector<double> mean_difference; // the mean of d(1) … d(τ), per τ
    std::vector<float> cross;             // the frame's product spectrum, kept past the inverse
    std::vector<Dip> dips;
};
} // namespace
} // namespace spectral_analysis_detail

double PitchEstimation::estimate_pitch_in_hz (const FloatArray::Floats& x, double sample_rate)
{
    const double f = find_pitch_in_hz (x, sample_rate);
    return f > 0.0 ? f : fallback_hz;
}

double PitchEstimation::find_pitch_in_hz (const FloatArray::Floats& x, double sample_rate)
{
    if (! (sample_rate > 0.0 && std::isfinite (sample_rate)) || x.isEmpty())
        return 0.0;

    const spectral_analysis_detail::PeriodSearch search (x.size(), sample_rate);
    if (! search.usable())
        return 0.0;

    // Frames spread evenly over the sample.
    const int last_start = x.size() - search.span();
    const int frames = std::min (spectral_analysis_detail::PeriodSearch::most_frames, last_start / std::max (1, search.window / 2) + 1);
    spectral_analysis_detail::DifferenceFunction difference (search);

    std::vector<std::pair<double, double>> measured; // (period, window energy)
    double loudest = 0.0;
    for (int f = 0; f < frames; ++f)
    {
        const int start = frames > 1 ? int (juce::int64 (last_start) * f / (frames - 1)) : 0;
        difference.compute (x.getRawDataPointer() + start);
        loudest = std::max (loudest, difference.window_energy);
        const double period = difference.period();
        if (period > 0.0)
            measured.emplace_back (period, difference.window_energy);
    }

    // The median period of the frames loud enough to count.
    std::vector<double> periods;
    for (const auto& [period, frame_energy] : measured)
        if (frame_energy >= spectral_analysis_detail::PeriodSearch::quiet_energy * loudest)
            periods.push_back (period);

    if (periods.empty() || ! (loudest > 0.0))
        return 0.0;

    const auto middle = periods.begin() + std::ptrdiff_t (periods.size() / 2);
    std::nth_element (periods.begin(), middle, periods.end());
    return sample_rate / *middle;
}

} // namespace tlvn
