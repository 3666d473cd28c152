#pragma once

#include "core/float_array.h"
#include "dsp/real_inverse_fft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <memory>
#include <optional>

namespace tlvn
{

/** Per-frame spectral values: `frames` rows of `bins` values, frame-major. */
template <typename T>
class SpecArray
{
public:
    SpecArray() = default;
    SpecArray (int num_bins, int num_frames)
        : bins (std::max (0, num_bins))
        , frames (std::max (0, num_frames))
        , data (std::make_unique<T[]> ((size_t)bins * (size_t)frames))
    {
    }

    T& at (int frame, int bin) noexcept { return data[(size_t)frame * (size_t)bins + (size_t)bin]; }
    const T& at (int frame, int bin) const noexcept { return data[(size_t)frame * (size_t)bins + (size_t)bin]; }

    /** Per bin the largest magnitude over all frames (0 without frames). */
    FloatArray::Floats compute_max_mags() const
    {
        FloatArray::Floats result;
        result.insertMultiple (0, 0.0f, bins);
        for (int f = 0; f < frames; ++f)
            for (int k = 0; k < bins; ++k)
                result.setUnchecked (k, std::max (result.getUnchecked (k), (float)std::abs (at (f, k))));
        return result;
    }

    int bins = 0;
    int frames = 0;
    std::unique_ptr<T[]> data;
};

/** The analysis of one layer's audio for phase-vocoder playback: 1024-point frames at hop 256,
    each starting at its hop (not centred), kept as magnitudes, start phases and the per-frame
    phase advance of every bin. Immutable once built; shared by all voices. */
class Pv4LayerSrc
{
public:
    static constexpr int fft_order = 10;
    static constexpr int fft_size = 1 << fft_order;
    static constexpr int hop = 256;
    static constexpr int num_bins = fft_size / 2 + 1;

    /** `cycle`: samples of the audio per cycle of the sound (0 or less: no pitch to hold). */
    explicit Pv4LayerSrc (const FloatArray::Floats& audio, double cycle = 0.0);

    /** Frames for a length: one per started hop. */
    static int frames_for (int length) noexcept
    {
        return length > 0 ? (int)(((juce::int64)length + hop - 1) / hop) : 0;
    }

    // Unit phasors; the last frame's lead back to frame 0. Every bin takes the advance of the
    // strongest bin of the partial it belongs to, moved onto the sound's harmonic within reach
    // (below).
    SpecArray<std::complex<float>> phase_increments;
    int bin_count = num_bins;
    SpecArray<float> magnitudes;
    SpecArray<std::complex<float>> start_phases; // unit phasors

    /** How far (in bins) a peak's frequency is moved onto a harmonic of the cycle. */
    static constexpr double harmonic_reach_bins = 1.5;

    /** The increment of a partial at `peak` whose own increment is `measured`, moved onto the
        nearest multiple of `fundamental_bins` the peak's bins can carry (within
        `harmonic_reach_bins` of the peak); none when no multiple lies that near, `measured`
        without a fundamental. */
    static std::optional<std::complex<float>> on_harmonic (std::complex<float> measured, int peak,
                                                           double fundamental_bins) noexcept;

private:
    /** Gives each bin of a frame the increment of the local magnitude peak (of this frame and
        the next) whose region holds it, the regions split at the weakest bin between peaks; with
        a fundamental, the peak's increment first moves onto its harmonic. */
    void lock_increments_to_peaks (double fundamental_bins);
};

/** The four layer analyses of a sample and the order of their bins by strength. */
class Pv4Src
{
public:
    Pv4Src() = default;

    /** Analyses each of the four layers (missing ones as silence) and orders the bins; `period`
        is the sound's period in samples (0: none). */
    explicit Pv4Src (const juce::Array<FloatArray::Floats>& layer_audio, double period = 0.0);

    std::array<std::shared_ptr<Pv4LayerSrc>, 4> layers;

    /** The sound's period in samples, as given (0: none). */
    double cycle = 0.0;

    /** Bins sorted by ascending sum over the layers of each bin's largest magnitude: the
        weakest first. */
    FloatArray::Ints bin_order;
};

/** One layer of a voice's phase vocoder: running phases advanced frame by frame. */
class Pv4Layer
{
public:
    static constexpr int max_bins = Pv4LayerSrc::num_bins;

    Pv4Layer();

    /** Seats the running phases on the analysis frame at the position (0 … 1). The top bin of
        the n in use is kept at 0. A source without frames sounds as silence. */
    void start (const std::shared_ptr<Pv4LayerSrc>& src, float position, int n) noexcept;

    /** Advances every running phase by the analysis frame's increments at the position and
        weights it with that frame's magnitudes. A frame held from one call to the next sounds
        each of its partials as a steady one instead (below). */
    void next (float position) noexcept;

    /** How many bins either side of its own a held frame's steady partial reaches. What lies
        beyond is left out, and the frames swell by that once a hop: on a held tone of eight
        harmonics 5 bins apart a reach of 4 leaves a line the frame rate off 41 dB under its
        harmonic, 8 leaves 47 dB, 16 (at twice the work per frame) 56 dB. */
    static constexpr int steady_reach = 8;

    /** A bin of a steady partial `distance` bins (d) from it, up to a factor common to all its
        bins. Under the analysis' window, a sine over the whole frame and not centred, a
        sinusoid gives bin k the value e^(−iπd) · cos(πd) / (1 − 4 d²) with d = k − f; the
        alternating phase and the cosine together are the same for every bin, which leaves
        1 / (1 − 4 d²). */
    static float steady_lobe (float distance) noexcept
    {
        // At half a bin from the partial the bins either side take it all: there the quotient
        // keeps the sign it has just past the partial's side of that bin.
        const float denominator = 1.0f - 4.0f * distance * distance;
        const float tiny = distance < 0.0f ? 1.0e-6f : -1.0e-6f;
        return 1.0f / (std::abs (denominator) < 1.0e-6f ? tiny : denominator);
    }

    std::shared_ptr<Pv4LayerSrc> source;
    juce::Array<std::complex<float>> running_phases;
    juce::Array<std::complex<float>> output_bins;
    int bins_in_use = 0;

private:
    int _frame_at (float position) const noexcept;

    /** Fits a steady partial to each partial of the held frame: its bins as they turn now. */
    void _hold_steadily() noexcept;

    /** The held frame's steady partials, one per run of bins that turn together: the bin whose
        running phase it follows, its value against that phase, and the bins it reaches (from
        `from` on) with their weights. */
    struct SteadyPartial
    {
        int peak = 0;
        std::complex<float> gain;
        int from = 0;
        int reach = 0;
        std::array<float, 2 * steady_reach + 1> weights {};
    };

    int frame = -1;        // the analysis frame the last frame came from
    int steady_frame = -1; // the frame the steady partials were fitted to
    int steady_count = 0;
    juce::Array<SteadyPartial> steady;
    juce::Array<float> recorded_magnitudes; // the held frame's, 0 where a steady partial sounds
};

/** The spectral side of a voice's phase vocoder: mixes the four layers into one spectrum, keeps
    only the strongest bins the detail control allows and makes one windowed frame of it. All
    seven frame sizes (1024 down to 16) are made in advance, so a note start only switches. */
class Pv4Stft
{
public:
    static constexpr int num_sizes = 7;
    static constexpr int max_order = 10;

    Pv4Stft();

    /** Note start: the source, the detail shape b, the size index s (frames of 1024 >> s) and
        the part of the bins carried (at most `carried_fraction`). */
    void AT_configure (const std::shared_ptr<Pv4Src>& src, float shape_b, int size_index_to_use,
                       float carried_part = carried_fraction) noexcept;

    /** How many of the 513 bins (besides the strongest) the shape keeps: 512 at b = 0, falling
        steeply to 3 at b just below 0.5, 4 at 0.5, 3 above. */
    static int bin_budget (float shape_b) noexcept;

    /** The part of a frame's bins, up to its Nyquist bin, that sounds: 0.4 of the ring's rate,
        as far as the oscillators carry a frequency. The ring is read between its samples along
        straight lines, which mirror a partial near the top about the ring's Nyquist frequency
        at nearly its own level: a harmonica's fifth harmonic at 0.475 of the rate came back
        at 0.525, between two harmonics, and the held note read an octave low. Below 0.4 the
        mirror lies at least 7 dB under its partial, and what goes above is seldom heard. */
    static constexpr float carried_fraction = 0.8f;

    /** The part of the bins the frames carry: `carried_fraction`, or less where the ring is read
        so fast that more would pass the output's Nyquist frequency. Set by `AT_configure`. */
    float carried = carried_fraction;

    /** The next frame, frame-length samples at the buffer's start. */
    void _update_frame() noexcept;

    std::shared_ptr<Pv4Src> source;
    std::array<Pv4Layer, 4> layers;
    std::array<float, 4> gains { 1.0f, 1.0f, 1.0f, 1.0f };
    float shape = 0.0f;
    int max_bins = Pv4LayerSrc::num_bins;
    int bins_in_use = -1;
    int frame_length = 0;
    juce::Array<std::shared_ptr<RealInverseFFT>> transforms;
    juce::Array<FloatArray::Floats> windows;
    const float* current_window = nullptr;
    RealInverseFFT* current_transform = nullptr;
    int size_index = -1;
    int buffer_length = 4 * Pv4LayerSrc::num_bins - 4;
    std::unique_ptr<float[]> buffer;
};

/** A voice's phase-vocoder player: overlap-adds the frames of its `Pv4Stft` into a ring that is
    read at the playback rate. High notes use smaller frames instead of reading faster. */
class Pv4Player
{
public:
    static constexpr int max_order = 10;
    static constexpr int ring_length = 2048;
    static constexpr int ring_mask = ring_length - 1;
    static constexpr int overlap = 4;

    /** How far up the output's rate a frame read faster than the ring's rate carries partials. */
    static constexpr double highest_output_fraction = 0.45;

    Pv4Player();

    void prepare (double output_rate) noexcept { output_sample_rate = output_rate; }

    /** The size index for a playback rate: halves the rate while it is above 1.2 (in single
        precision), at most six times. */
    static int choose_size_index (double& rate) noexcept;

    /** Note start for a note frequency, a detail shape, a position (−1 … 1, negative counting
        from the end) and the four layer gains. A null source plays silence. */
    void AT_start_note (const std::shared_ptr<Pv4Src>& src, double src_rate, double src_pitch, float frequency,
                        float shape_b, float position, const std::array<float, 4>& layer_gains) noexcept;

    /** Once per block: the read rate for the note frequency, at most the hop (what one frame
        per output sample can feed). */
    void AT_set_frequency (float frequency) noexcept;

    /** One output sample; makes the next frame when the read is about to reach it. */
    float AT_next_sample (float position, float shape_b) noexcept;

    /** The ring is read between its samples through a windowed sinc of `read_taps` samples,
        `read_taps` / 2 of them at or before the read's whole sample: it passes what the ring
        carries (up to 0.4 of its rate) and stops the mirror images of it from 0.6 on. */
    static constexpr int read_taps = 16;
    static constexpr int read_phases = 256;

    /** How far past the read position's whole sample the read reaches. */
    static constexpr int read_reach = read_taps / 2;

    /** The read's weights: `read_phases` + 1 rows of `read_taps`, row j for a read j /
        `read_phases` of the way from one sample to the next, each row summing to 1. Built
        once, before any audio thread reads it. */
    static const float* read_weights() noexcept;

    std::shared_ptr<Pv4Stft> stft;
    int order = max_order;
    juce::Array<float> ring;
    float* ring_data = nullptr;
    const float* read_table = nullptr; // read_weights()
    int frame_length = 1 << max_order;
    int hop = (1 << max_order) / overlap;
    juce::int64 frame_counter = 0; // 64 bits: a held note must not run out of positions
    juce::int64 next_frame_pos = 0;
    double output_sample_rate = -1.0;
    double source_sample_rate = 0.0;
    double source_pitch = 0.0;
    double read_pos = 0.0;
    double rate = 0.0;

private:
    void _add_frame (float position, float shape_b) noexcept;
    double _fed_rate (double r) const noexcept;
};

} // namespace tlvn
