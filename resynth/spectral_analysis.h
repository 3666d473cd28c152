#pragma once

#include "core/float_array.h"
#include "resynth/array_2d.h"

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <functional>

namespace tlvn
{

/** A complex spectrogram: rows are frequency bins, columns frames. */
struct Spec : Array2D<std::complex<float>>
{
    Spec() = default;

    /** num_bins × num_frames zeros. */
    Spec (int num_bins, int num_frames)
        : Array2D (num_bins, num_frames)
    {
    }

    /** Element by element the polar value of magnitude and angle, shaped like `mags`;
        a position missing from either source reads as 0. A negative or NaN magnitude gives a
        NaN element. */
    Spec (const Array2D<float>& mags, const Array2D<float>& phases);
};

/** A short-time Fourier transform and its exact inverse: sine windows for analysis and
    synthesis (their product, a periodic Hann window, sums to 1 at overlap 2), frames centred on
    the sample they start from.

    The transform and the buffers are made once; the work buffer makes one object serve one
    thread at a time. */
class STFTComputer
{
public:
    /** 2^order samples per frame (order at least 2), hop 2^order / overlap (overlap 1 … frame
        size). The third argument is not used. */
    STFTComputer (int order, int overlap, bool unused = false);

    /** num_bins × ⌈(L + fft_size) / hop_size⌉; frame f starts at f·hop − fft_size/2. An empty
        spectrogram when `should_stop` (asked every few frames) says so. */
    Spec perform_stft (const FloatArray::Floats& x, const std::function<bool()>& should_stop = {});

    /** cols · hop_size samples, sample t aligned with input sample t. No division by the window
        sum: at overlap 2 the output is the input; at overlap R it is the input times R/2. */
    FloatArray::Floats perform_inverse_stft (const Spec& s);

    /** perform_inverse_stft of perform_stft (x) with bin b multiplied by gains[b] (bins from
        gains.size() on by 1), frame by frame without the spectrogram in between: the same
        result for a fraction of the memory. */
    FloatArray::Floats filter_bins (const FloatArray::Floats& x, const FloatArray::Floats& gains);

    int order;
    int num_bins;
    int fft_size;
    int buffer_size;
    int hop_size;
    int overlap;
    juce::dsp::FFT fft;
    FloatArray::Floats buffer;
    FloatArray::Floats analysis_window;
    FloatArray::Floats synthesis_window;
};

/** The fundamental of a whole sample from the period that repeats it. */
struct PitchEstimation
{
    static constexpr double fallback_hz = 261.63;

    /** In hertz, between 25 Hz and 5 kHz: the median over up to 24 frames of the period each
        frame repeats at (a cumulative-mean-normalised difference, the shortest lag close to the
        deepest dip, refined between samples). The fallback for silence, noise, an empty or too
        short sample. Neither folds octaves nor snaps to semitones. */
    static double estimate_pitch_in_hz (const FloatArray::Floats& x, double sample_rate);

    /** The same estimate, 0 where `estimate_pitch_in_hz` gives the fallback. */
    static double find_pitch_in_hz (const FloatArray::Floats& x, double sample_rate);
};

} // namespace tlvn
