#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace tlvn
{

/** A mono oversampler of factor 2^k (k 0..4) for processors that must run above the sample
    rate. Copies share one set of filters. Built off the audio thread; processing allocates
    nothing and takes at most 32 samples per call before oversampling. */
class OverSampler
{
public:
    static constexpr int max_exponent = 4;
    static constexpr int max_block = 32;

    /** k is clamped to 0..4; the present exponent changes nothing. Otherwise new half-band
        polyphase IIR filters replace the old ones (those are released when no copy holds them
        any more); exponent 0 drops them and runs at the base rate. */
    void set_factor (int k);

    /** The rate of the signal that enters; the oversampled rate follows. */
    void set_base_rate (double sr) noexcept;

    /** Upsamples n samples into the filters' own buffer and returns it (2^k × n samples).
        With exponent 0 it returns `samples` itself. */
    float* AT_up (const float* samples, int n) noexcept;

    /** Decimates what AT_up returned (after processing) back into n samples. Does nothing with
        exponent 0. */
    void AT_down (float* samples, int n) noexcept;

    /** Clears the filters' memories. */
    void reset() noexcept;

    int get_factor() const noexcept { return 1 << exponent; }

    int exponent = 0;
    double base_rate = -1.0;
    double oversampled_rate = -1.0;
    std::shared_ptr<juce::dsp::Oversampling<float>> oversampling;
};

/** The interface of a processor the wrapper may drive; nothing calls it yet. */
class IProcessor
{
public:
    virtual ~IProcessor() = default;
};

/** Five oversamplers, exponents 0 to 4, from which the owner picks one per channel. */
class OversamplingWrapper
{
public:
    explicit OversamplingWrapper (IProcessor* processor = nullptr);

    /** Sets the base rate of every sampler. */
    void set_sample_rate (double sr) noexcept;

    /** Picks the sampler of exponent k (clamped to 0..4). */
    void set_index (int k) noexcept { current_index = juce::jlimit (0, OverSampler::max_exponent, k); }

    OverSampler& current() noexcept { return samplers.getReference (current_index); }

    juce::Array<OverSampler> samplers;
    int current_index = 0;
    IProcessor* processor = nullptr;
};

} // namespace tlvn
