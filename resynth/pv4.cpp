#include "resynth/pv4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace tlvn
{

namespace pv4_detail
{
namespace
{
/** The product of two complex floats without the library's NaN rescue, which costs a call per
    product on the audio thread. */
inline std::complex<float> multiply (std::complex<float> a, std::complex<float> b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

/** A playback rate the ring can follow: a finite forward speed, else standing still. */
inline double usable_rate (double r) noexcept
{
    return r >= 0.0 && r < 1.0e6 ? r : 0.0;
}

/** A playback position as the layers take it: a negative one counts from the end. */
inline float wrapped_position (float position) noexcept
{
    return position < 0.0f ? 1.0f + position : position;
}
} // namespace
} // namespace pv4_detail

Pv4LayerSrc::Pv4LayerSrc (const FloatArray::Floats& audio, double cycle)
{
    const int length = audio.size();
    const int num_frames = frames_for (length);

    phase_increments = SpecArray<std::complex<float>> (num_bins, num_frames);
    magnitudes = SpecArray<float> (num_bins, num_frames);
    start_phases = SpecArray<std::complex<float>> (num_bins, num_frames);

    juce::dsp::FFT fft (fft_order);
    const auto window = FloatArray::create_sine_win (fft_size, 1.0f);
    std::vector<float> work (2 * (size_t)fft_size);
    const float* x = audio.getRawDataPointer();

    for (int f = 0; f < num_frames; ++f)
    {
        std::fill (work.begin(), work.end(), 0.0f);
        const juce::int64 start = (juce::int64)f * hop;
        const int count = (int)std::min<juce::int64> (fft_size, length - start);
        for (int i = 0; i < count; ++i)
            work[(size_t)i] = x[start + i] * window.getUnchecked (i);

        fft.performRealOnlyForwardTransform (work.data(), true);

        // The phase as a unit phasor straight from the value, without an angle in between: the
        // value over its magnitude (the phasor of angle 0 for a silent bin).
        for (int k = 0; k < num_bins; ++k)
        {
            const float re = work[2 * (size_t)k];
            const float im = work[2 * (size_t)k + 1];
            const float magnitude = float (std::sqrt (double (re) * re + double (im) * im));
            magnitudes.at (f, k) = magnitude;
            start_phases.at (f, k) = magnitude > 0.0f ? std::complex<float> (re / magnitude, im / magnitude)
                                                      : std::complex<float> (1.0f, 0.0f);
        }
    }

    // The advance from frame f to the next, e^(i(φ' − φ)), is the next phasor times the conjugate
    // of this one. The last frame's advance leads back to frame 0, so a position held at the end
    // loops.
    for (int f = 0; f < num_frames; ++f)
    {
        const int following = f + 1 < num_frames ? f + 1 : 0;
        for (int k = 0; k < num_bins; ++k)
            phase_increments.at (f, k) = pv4_detail::multiply (start_phases.at (following, k), std::conj (start_phases.at (f, k)));
    }

    lock_increments_to_peaks (cycle > 0.0 && std::isfinite (cycle) ? fft_size / cycle : 0.0);
}

std::optional<std::complex<float>> Pv4LayerSrc::on_harmonic (std::complex<float> measured, int peak,
                                                             double fundamental_bins) noexcept
{
    if (! (fundamental_bins > 0.0 && std::isfinite (fundamental_bins)))
        return measured;

    // A bin's phase turns by 2π·k·hop/N per hop; the rest of the measured turn (within ±π) is
    // the partial's distance from the bin, ±N/(2·hop) bins.
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double bins_per_radian = fft_size / (2.0 * pi * hop);
    const double own = 2.0 * pi * peak * hop / fft_size;
    const double turn = std::arg (std::complex<double> (measured.real(), measured.imag()));
    const double frequency = peak + std::remainder (turn - own, 2.0 * pi) * bins_per_radian;

    // The harmonic nearest the partial, else (an attack's turns say little) the one nearest the
    // bin; only one the peak's bins can carry.
    for (const double near : { frequency, (double)peak })
    {
        const double harmonic = std::round (near / fundamental_bins) * fundamental_bins;
        if (harmonic > 0.0 && std::abs (harmonic - peak) <= harmonic_reach_bins)
        {
            const double phase = std::remainder (harmonic / bins_per_radian, 2.0 * pi);
            return std::complex<float> ((float)std::cos (phase), (float)std::sin (phase));
        }
    }
    return std::nullopt;
}

void Pv4LayerSrc::lock_increments_to_peaks (double fundamental_bins)
{
    // A partial spreads over several bins. Where its level changes inside the window (an
    // onset, a decay) the side bins' phases move by more or less than the partial's own, so
    // their increments disagree with it by up to tens of Hz: a held frame played from them
    // beats and smears, and its pitch wanders off the partial's. The strongest bin's
    // increment is the partial's true one; each bin turns with the strongest bin of the
    // region it belongs to (bounded by the weakest bins between neighbouring peaks), so
    // the partial's bins keep the relative phases of the frame they started from.
    //
    // With the sound's period known, the peak's increment also moves onto the harmonic of the
    // period within reach: a frame of an attack (a mallet's strike, a bell's first swing) holds
    // partials whose turns wander frame by frame, so held on its own it sounded a third or an
    // octave off the note. On the harmonics a held frame repeats at the sound's period.
    const int num_frames = magnitudes.frames;
    std::vector<float> level ((size_t)num_bins);
    std::vector<int> owner ((size_t)num_bins);
    std::vector<bool> off_series ((size_t)num_bins * (size_t)std::max (0, num_frames));
    for (int f = 0; f < num_frames; ++f)
    {
        const int following = f + 1 < num_frames ? f + 1 : 0;
        for (int k = 0; k < num_bins; ++k)
            level[(size_t)k] = magnitudes.at (f, k) + magnitudes.at (following, k);

        int previous_peak = -1;
        int trough = 0;
        for (int k = 1; k < num_bins - 1; ++k)
        {
            const float v = level[(size_t)k];
            if (previous_peak >= 0 && v < level[(size_t)trough])
                trough = k;
            if (! (v > level[(size_t)k - 1] && v >= level[(size_t)k + 1]))
                continue;
            // Bins up to the weakest one since the previous peak belong to that peak, the rest to this one.
            for (int j = previous_peak < 0 ? 0 : previous_peak + 1; j < k; ++j)
                owner[(size_t)j] = previous_peak >= 0 && j <= trough ? previous_peak : k;
            owner[(size_t)k] = k;
            previous_peak = k;
            trough = k;
        }
        if (previous_peak < 0)
            continue; // no partial: the bins keep their own increments
        for (int j = previous_peak + 1; j < num_bins; ++j)
            owner[(size_t)j] = previous_peak;

        for (int k = 0; k < num_bins; ++k)
            if (owner[(size_t)k] == k)
            {
                const auto moved = on_harmonic (phase_increments.at (f, k), k, fundamental_bins);
                if (moved.has_value())
                    phase_increments.at (f, k) = *moved;
                else
                    off_series[(size_t)f * num_bins + (size_t)k] = true;
            }
        for (int k = 0; k < num_bins; ++k)
            if (owner[(size_t)k] != k)
            {
                phase_increments.at (f, k) = phase_increments.at (f, owner[(size_t)k]);
                off_series[(size_t)f * num_bins + (size_t)k] = off_series[(size_t)f * num_bins + (size_t)owner[(size_t)k]];
            }
    }

    // A partial no harmonic lies near (an attack's noise between the harmonics, a bell's
    // partial off the series) would turn at its own rate and set a pitch of its own in a held
    // frame: it is left out, as the grain modes' forced period leaves it out.
    for (int f = 0; f < num_frames; ++f)
        for (int k = 0; k < num_bins; ++k)
            if (off_series[(size_t)f * num_bins + (size_t)k])
                magnitudes.at (f, k) = 0.0f;
}

Pv4Src::Pv4Src (const juce::Array<FloatArray::Floats>& layer_audio, double period)
{
    FloatArray::Floats summed_max;

    for (int k = 0; k < 4; ++k)
    {
        auto& layer = layers[(size_t)k];
        layer = std::make_shared<Pv4LayerSrc> (k < layer_audio.size() ? layer_audio.getReference (k)
                                                                      : FloatArray::Floats(),
                                              period);
        const auto max_mags = layer->magnitudes.compute_max_mags();
        summed_max = k == 0 ? max_mags : FloatArray::add (summed_max, max_mags);
    }

    bin_order = FloatArray::argsort (summed_max);
    cycle = period > 0.0 && std::isfinite (period) ? period : 0.0;
}

Pv4Layer::Pv4Layer()
{
    running_phases.insertMultiple (0, {}, max_bins);
    output_bins.insertMultiple (0, {}, max_bins);
    steady.insertMultiple (0, {}, max_bins);
    recorded_magnitudes.insertMultiple (0, 0.0f, max_bins);
}

int Pv4Layer::_frame_at (float position) const noexcept
{
    const float p = position > 0.0f ? (position < 1.0f ? position : 1.0f) : 0.0f;
    return (int)((float)(source->magnitudes.frames - 1) * p);
}

void Pv4Layer::start (const std::shared_ptr<Pv4LayerSrc>& src, float position, int n) noexcept
{
    source = src;
    // The arrays were sized once; more bins than an analysis has cannot be asked for.
    bins_in_use = std::min (n, max_bins);

    const int count = bins_in_use;
    if (count <= 0)
        return;

    auto* running = running_phases.getRawDataPointer();
    auto* out = output_bins.getRawDataPointer();

    frame = -1;
    steady_frame = -1;
    if (source == nullptr || source->magnitudes.frames <= 0)
    {
        std::fill (running, running + count, std::complex<float> {});
        std::fill (out, out + count, std::complex<float> {});
        return;
    }

    const int e = _frame_at (position);
    frame = e;
    steady_frame = -1;
    for (int k = 0; k < count - 1; ++k)
    {
        running[k] = source->start_phases.at (e, k);
        out[k] = running[k] * source->magnitudes.at (e, k);
    }

    // The top bin is kept silent: its running phase stays 0 through every advance.
    running[count - 1] = {};
    out[count - 1] = {};
}

void Pv4Layer::next (float position) noexcept
{
    const int count = bins_in_use;
    if (count <= 0 || source == nullptr || source->magnitudes.frames <= 0)
        return;

    const int e = _frame_at (position);
    auto* running = running_phases.getRawDataPointer();
    auto* out = output_bins.getRawDataPointer();
    const auto* increments = &source->phase_increments.at (e, 0);
    const auto* mags = &source->magnitudes.at (e, 0);

    for (int k = 0; k < count; ++k)
        running[k] = pv4_detail::multiply (running[k], increments[k]);

    // A moving position plays each frame's bins as they were recorded.
    if (e != frame)
    {
        frame = e;
        steady_frame = -1;
        for (int k = 0; k < count; ++k)
            out[k] = running[k] * mags[k];
        return;
    }

    // A held frame laid into the ring again and again would repeat, with every copy, the level
    // its partials had inside it: a frame that caught a strike swells once a hop, a line the
    // frame rate either side of every harmonic. Each partial sounds as a steady one instead, at
    // its peak's frequency and turning with its peak, fitted to its bins as they are now.
    if (steady_frame != e)
    {
        _hold_steadily();
        steady_frame = e;
    }

    const float* recorded = recorded_magnitudes.getRawDataPointer();
    for (int k = 0; k < count; ++k)
        out[k] = running[k] * recorded[k];

    for (int i = 0; i < steady_count; ++i)
    {
        const auto& partial = steady.getReference (i);
        const auto value = pv4_detail::multiply (running[partial.peak], partial.gain);
        float* bins = reinterpret_cast<float*> (out + partial.from);
        const float re = value.real(), im = value.imag();
        for (int j = 0; j < partial.reach; ++j)
        {
            bins[2 * j] += re * partial.weights[(size_t)j];
            bins[2 * j + 1] += im * partial.weights[(size_t)j];
        }
    }
}

void Pv4Layer::_hold_steadily() noexcept
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double bins_per_radian = Pv4LayerSrc::fft_size / (2.0 * pi * Pv4LayerSrc::hop);

    const int last = bins_in_use - 2;
    const auto* increments = &source->phase_increments.at (frame, 0);
    const auto* mags = &source->magnitudes.at (frame, 0);
    const auto* running = running_phases.getRawDataPointer();
    float* recorded = recorded_magnitudes.getRawDataPointer();

    steady_count = 0;
    std::copy (mags, mags + bins_in_use, recorded);

    // The analysis gave every bin of a partial its peak's increment: a run of bins turning
    // alike is one partial.
    for (int first = 0; first <= last;)
    {
        int end = first;
        while (end < last && increments[end + 1] == increments[first])
            ++end;

        int peak = first;
        for (int k = first + 1; k <= end; ++k)
            if (mags[k] > mags[peak])
                peak = k;

        // The peak's turn beyond its bin's own is the partial's distance from it.
        const double own = 2.0 * pi * peak * Pv4LayerSrc::hop / Pv4LayerSrc::fft_size;
        const auto turn = std::arg (std::complex<double> (increments[peak].real(), increments[peak].imag()));
        const double frequency = peak + std::remainder (turn - own, 2.0 * pi) * bins_per_radian;

        // A partial that lies outside its own bins cannot be fitted by them; those bins keep
        // their recorded values.
        if (mags[peak] > 0.0f && frequency >= first - 0.5 && frequency <= end + 0.5)
        {
            std::complex<double> fitted;
            double weight = 0.0;
            for (int k = first; k <= end; ++k)
            {
                const double lobe = steady_lobe ((float)(k - frequency));
                const auto now = running[k] * mags[k];
                fitted += std::complex<double> (now.real(), now.imag()) * lobe;
                weight += lobe * lobe;
            }
            if (weight > 0.0)
            {
                const auto value = fitted / weight;
                auto& partial = steady.getReference (steady_count++);
                partial.peak = peak;
                partial.from = std::max (0, peak - steady_reach);
                partial.reach = std::min (last, peak + steady_reach) - partial.from + 1;
                for (int j = 0; j < partial.reach; ++j)
                    partial.weights[(size_t)j] = steady_lobe ((float)(partial.from + j - frequency));
                // Against the peak's running phase, which keeps turning with the partial.
                partial.gain = pv4_detail::multiply (std::complex<float> ((float)value.real(), (float)value.imag()),
                                                     std::conj (running[peak]));
                std::fill (recorded + first, recorded + end + 1, 0.0f);
            }
        }
        first = end + 1;
    }
}

Pv4Stft::Pv4Stft()
    : buffer (std::make_unique<float[]> ((size_t)buffer_length))
{
    for (int s = 0; s < num_sizes; ++s)
    {
        transforms.add (std::make_shared<RealInverseFFT> (max_order - s));
        windows.add (FloatArray::create_sine_win (1 << (max_order - s), 0.5f));
    }
}

void Pv4Stft::AT_configure (const std::shared_ptr<Pv4Src>& src, float shape_b, int size_index_to_use,
                            float carried_part) noexcept
{
    source = src;
    carried = std::clamp (carried_part, 0.0f, carried_fraction); // NaN reads as none carried
    shape = shape_b;
    size_index = std::clamp (size_index_to_use, 0, num_sizes - 1);
    bins_in_use = (512 >> size_index) + 1;
    frame_length = 2 * (512 >> size_index);
    current_window = windows.getReference (size_index).getRawDataPointer();
    current_transform = transforms.getUnchecked (size_index).get();
}

int Pv4Stft::bin_budget (float shape_b) noexcept
{
    const float c = shape_b < 0.5f ? 511.0f * std::exp (-12.32f * shape_b) + 1.0f : 7.0f - 6.0f * shape_b;
    if (c >= 512.0f)
        return 512;
    if (c >= 4.0f)
        return (int)c;
    return 3; // also for a shape that is not a number
}

void Pv4Stft::_update_frame() noexcept
{
    if (size_index < 0 || current_transform == nullptr)
        return;

    const int n = bins_in_use;
    float* bins = buffer.get();
    std::fill (bins, bins + 2 * n, 0.0f);

    const float size_scale = 1.0f / (float)(1 << size_index);
    const int carried_bins = (int)(carried * (float)(n - 1)) + 1;
    for (size_t j = 0; j < layers.size(); ++j)
    {
        const auto& layer = layers[j];
        const float g = gains[j] * size_scale;
        const int count = std::min ({ n, carried_bins, layer.bins_in_use });
        const auto* in = layer.output_bins.getRawDataPointer();

        for (int k = 0; k < count; ++k)
        {
            bins[2 * k] += in[k].real() * g;
            bins[2 * k + 1] += in[k].imag() * g;
        }
    }

    // Only the strongest bins sound: the weakest 512 − K go, by the sample's own order.
    const int budget = bin_budget (shape);
    if (budget <= 511)
    {
        const FloatArray::Ints* order = source != nullptr ? &source->bin_order : nullptr;
        const int known = order != nullptr ? order->size() : 0;

        for (int i = 0; i < 512 - budget; ++i)
        {
            const int bin = i < known ? order->getUnchecked (i) : 0;
            if (bin >= 0 && bin < n)
            {
                bins[2 * bin] = 0.0f;
                bins[2 * bin + 1] = 0.0f;
            }
        }
    }

    current_transform->AT_perform (bins);

    for (int i = 0; i < frame_length; ++i)
        bins[i] *= current_window[i];
}

Pv4Player::Pv4Player()
    : stft (std::make_shared<Pv4Stft>())
{
    ring.insertMultiple (0, 0.0f, ring_length);
    ring_data = ring.getRawDataPointer();
    read_table = read_weights(); // built here, off the audio thread
}

int Pv4Player::choose_size_index (double& rate_to_halve) noexcept
{
    int s = 0;
    while (rate_to_halve > (double)1.2f && s < Pv4Stft::num_sizes - 1)
    {
        rate_to_halve *= 0.5;
        ++s;
    }
    return s;
}

void Pv4Player::AT_start_note (const std::shared_ptr<Pv4Src>& src, double src_rate, double src_pitch, float frequency,
                               float shape_b, float position, const std::array<float, 4>& layer_gains) noexcept
{
    double c = (double)frequency * src_rate / (output_sample_rate * src_pitch);
    int s = choose_size_index (c);

    // Frames of 1024 >> s carry the source's partials up to 0.4 of its rate over 2^s. A sound
    // whose fundamental lies above that (a piano's D7, held at 0.9 of the ring's rate) would
    // sound nothing at all: it takes frames twice as long, read twice as fast, which carry its
    // partials only as far as they stay under the output's Nyquist frequency.
    float carried = Pv4Stft::carried_fraction;
    const double cycle = src != nullptr ? src->cycle : 0.0;
    if (s > 0 && cycle > 0.0 && std::ldexp (1.0, s) >= (double)Pv4Stft::carried_fraction * 0.5 * cycle)
    {
        --s;
        c *= 2.0;
        carried = std::min (Pv4Stft::carried_fraction, (float)(2.0 * highest_output_fraction / c));
    }

    // A frame 2^s times shorter raises the pitch by 2^s; the halved rate makes up for it.
    source_sample_rate = std::ldexp (src_rate, -s);
    source_pitch = src_pitch;

    order = max_order - s;
    frame_length = 1 << order;
    hop = frame_length / overlap;
    rate = _fed_rate (c);
    std::fill (ring_data, ring_data + ring_length, 0.0f);
    read_pos = 0.0;
    frame_counter = 0;
    next_frame_pos = 0;

    stft->AT_configure (src, shape_b, s, carried);
    const float p = pv4_detail::wrapped_position (position);
    for (size_t k = 0; k < stft->layers.size(); ++k)
        stft->layers[k].start (src != nullptr ? src->layers[k] : nullptr, p, stft->bins_in_use);

    stft->gains = layer_gains;
    stft->_update_frame();
}

void Pv4Player::AT_set_frequency (float frequency) noexcept
{
    rate = _fed_rate ((double)frequency * source_sample_rate / (output_sample_rate * source_pitch));
}

double Pv4Player::_fed_rate (double r) const noexcept
{
    // One frame per output sample brings `hop` new samples: a faster read would pass the frames
    // and play what the ring held a full turn ago.
    return std::min (pv4_detail::usable_rate (r), (double)hop);
}

float Pv4Player::AT_next_sample (float position, float shape_b) noexcept
{
    read_pos += rate;
    const auto t = (juce::int64)read_pos;

    // At most one frame per output sample, made while the read's last sample is still to be
    // completed by it.
    if (t + read_reach >= next_frame_pos)
        _add_frame (position, shape_b);

    // Read between its samples through a windowed sinc: a straight line mirrors a partial at a
    // fraction f of the ring's rate to 1 − f, only 13 dB under it at f = 0.32, and above the
    // output's Nyquist frequency that mirror folds back beside the note's harmonics, as
    // sidebands of every harmonic on high notes.
    const double between = (read_pos - (double)t) * (double)read_phases;
    const int phase = std::clamp ((int)between, 0, read_phases - 1);
    const float blend = (float)(between - (double)phase);
    const float* lower = read_table + (size_t)phase * read_taps;
    const float* upper = lower + read_taps;
    const juce::int64 first = t - (read_taps / 2 - 1);
    float sum = 0.0f;
    for (int k = 0; k < read_taps; ++k)
    {
        const float w = lower[k] + (upper[k] - lower[k]) * blend;
        sum += w * ring_data[(first + k) & ring_mask];
    }
    return sum;
}

const float* Pv4Player::read_weights() noexcept
{
    // A Kaiser-windowed sinc cut off at half the ring's rate; each row scaled to sum to 1, so a
    // steady level reads as it is.
    static const std::vector<float> table = []
    {
        constexpr double beta = 6.0;
        const auto bessel_i0 = [] (double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 30; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        std::vector<float> weights ((size_t)(read_phases + 1) * read_taps);
        constexpr double half = 0.5 * read_taps;
        for (int j = 0; j <= read_phases; ++j)
        {
            const double frac = (double)j / read_phases;
            double total = 0.0;
            std::array<double, read_taps> row {};
            for (int k = 0; k < read_taps; ++k)
            {
                // Tap k is the sample (k − taps / 2 + 1) from the read's whole sample.
                const double x = (double)(k - read_taps / 2 + 1) - frac;
                // Exactly 0 on the other whole samples: a read on a sample takes it alone.
                const bool whole = std::abs (x - std::round (x)) < 1e-12;
                const double sinc = whole ? (std::abs (x) < 0.5 ? 1.0 : 0.0)
                                          : std::sin (juce::MathConstants<double>::pi * x)
                                                / (juce::MathConstants<double>::pi * x);
                const double r = x / half;
                const double window = std::abs (r) < 1.0 ? bessel_i0 (beta * std::sqrt (1.0 - r * r)) / bessel_i0 (beta) : 0.0;
                row[(size_t)k] = sinc * window;
                total += row[(size_t)k];
            }
            for (int k = 0; k < read_taps; ++k)
                weights[(size_t)j * read_taps + (size_t)k] = (float)(row[(size_t)k] / total);
        }
        return weights;
    }();
    return table.data();
}

void Pv4Player::_add_frame (float position, float shape_b) noexcept
{
    stft->shape = shape_b;
    const float p = pv4_detail::wrapped_position (position);
    for (auto& layer : stft->layers)
        layer.next (p);
    stft->_update_frame();

    const juce::int64 start = frame_counter * hop;

    // The ring part the new frame reaches last still holds a frame from a full ring ago.
    for (int i = 0; i < hop; ++i)
        ring_data[(start + frame_length - hop + i) & ring_mask] = 0.0f;

    const float* frame = stft->buffer.get();
    for (int i = 0; i < frame_length; ++i)
        ring_data[(start + i) & ring_mask] += frame[i];

    ++frame_counter;
    next_frame_pos += hop;
}

} // namespace tlvn
