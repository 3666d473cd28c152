#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <memory>
#include <vector>

namespace tlvn
{

/** The inverse of a real-only transform, in juce::dsp::FFT's layout and scaling, computed
    through a complex transform of half the size.

    FFTW, which runs juce::dsp::FFT here, allocates on every in-place real-only call from 256
    points on; its out-of-place complex transform never does, so this form may run on the
    audio thread. Construct it off the audio thread: making the transform's plans takes a lock.

    The half-size transform and the twiddle table never change once made, so every transform of
    one size in the process shares them (FFTW runs one plan on several threads at once when each
    brings its own arrays); each object keeps only its own work arrays. */
class RealInverseFFT
{
public:
    /** 2^order points, order at least 1. */
    explicit RealInverseFFT (int order);

    /** `data` holds bins 0 … n/2 as interleaved real and imaginary parts (n + 2 floats); the
        n samples, scaled by 1/n like performRealOnlyInverseTransform, come back in its first n
        floats. The imaginary parts of bins 0 and n/2 are ignored, as by a real transform. */
    void AT_perform (float* data) noexcept;

    int get_size() const noexcept { return size; }

private:
    struct Shared;

    int size;
    int half_size;
    std::shared_ptr<const Shared> shared;
    const juce::dsp::FFT& half;
    const std::vector<std::complex<float>>& twiddles; // e^(2πik/n) / 2
    std::vector<std::complex<float>> packed;
    std::vector<std::complex<float>> unpacked;
};

} // namespace tlvn
