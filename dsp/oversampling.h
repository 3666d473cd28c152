#pragma once

#include "dsp/chunking.h"
#include "dsp/recovery.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace tlvn
{

/** One 2x stage of half-band polyphase IIR filters: a direct and a delayed chain of first-order
    allpasses, up and down, with the coefficients juce::dsp::Oversampling designs for the same
    transition widths and attenuations, run with its arithmetic in its order, so the samples come
    out the same to the last bit. Its own memories; `up_pair` and `down_pair` run two stages of
    one design (two channels) in the lanes of one SIMD register, each lane exactly as alone. */
struct HalfBandStage
{
    static constexpr int max_coefficients = 16;

    /** Off the audio thread. */
    void design (float transition_up, float db_up, float transition_down, float db_down);
    void reset() noexcept;

    /** n samples in, 2n out. */
    void up (const float* in, float* out, int n) noexcept;
    /** 2n samples in, n out. */
    void down (const float* in, float* out, int n) noexcept;

    static void up_pair (HalfBandStage& a, const float* in_a, float* out_a, HalfBandStage& b, const float* in_b,
                         float* out_b, int n) noexcept;
    static void down_pair (HalfBandStage& a, const float* in_a, float* out_a, HalfBandStage& b, const float* in_b,
                           float* out_b, int n) noexcept;

    std::array<float, max_coefficients> c_up {}, c_down {};
    int num_up = 0, num_down = 0;
    std::array<float, max_coefficients> v_up {}, v_down {};
    float delay = 0.0f;
};

/** A mono oversampler of factor 2^k (k 0..4) for processors that must run above the sample
    rate. Copies share one set of filters. Built off the audio thread; processing allocates
    nothing. `AT_process` takes calls of any length; `AT_up` and `AT_down` work on one piece of
    at most dsp_chunk samples. */
class OverSampler
{
public:
    static constexpr int max_exponent = 4;

    /** k is clamped to 0..4; the present exponent changes nothing. Otherwise new half-band
        polyphase IIR filters replace the old ones (those are released when no copy holds them
        any more); exponent 0 drops them and runs at the base rate. */
    void set_factor (int k);

    /** The rate of the signal that enters; the oversampled rate follows. */
    void set_base_rate (double sr) noexcept;

    /** Upsamples n samples (at most dsp_chunk; any more are left out) into the filters' own
        buffer and returns it (2^k × n samples). With exponent 0 it returns `samples` itself. */
    float* AT_up (const float* samples, int n) noexcept;

    /** Decimates what AT_up returned (after processing) back into n samples (at most
        dsp_chunk). Does nothing with exponent 0. */
    void AT_down (float* samples, int n) noexcept;

    /** Runs buf through the oversampler in place, piece by piece: up, `inner (samples, count)`
        on the oversampled piece, down. A piece that comes back broken (not a number, infinite,
        absurdly large) is silenced and the filters reset. */
    template <typename Inner>
    void AT_process (float* buf, int n, Inner&& inner) noexcept
    {
        for_each_chunk (n, [&] (int start, int length) {
            float* up = AT_up (buf + start, length);
            inner (up, length * get_factor());
            AT_down (buf + start, length);
            if (Recovery::silence_if_broken (buf + start, length))
                reset();
        });
    }

    /** Whether two oversamplers (two channels) go through the pair calls below in SIMD lanes:
        each with stages of its own, of one exponent and one design. */
    static bool runs_as_pair (const OverSampler& a, const OverSampler& b) noexcept;

    /** Two oversamplers (two channels) up at once, in SIMD lanes where they run as a pair: the
        same as `a.AT_up (xa, n)` and `b.AT_up (xb, n)`. */
    static std::pair<float*, float*> AT_up_pair (OverSampler& a, const float* xa, OverSampler& b, const float* xb,
                                                 int n) noexcept;

    /** The same for `AT_down`. */
    static void AT_down_pair (OverSampler& a, float* xa, OverSampler& b, float* xb, int n) noexcept;

    /** Clears the filters' memories. */
    void reset() noexcept;

    int get_factor() const noexcept { return 1 << exponent; }

    /** The framework's design of exponent k (1..4), one per process for every sampler of that
        exponent while any holds it. Off the audio thread. */
    static std::shared_ptr<juce::dsp::Oversampling<float>> shared_design (int k);

    int exponent = 0;
    double base_rate = -1.0;
    double oversampled_rate = -1.0;
    /** The framework's object of the design: its factor and latency. Shared by every sampler of
        the exponent in the process and never run or reset: the cascade below runs the signal. */
    std::shared_ptr<juce::dsp::Oversampling<float>> oversampling;

    /** The stages that run the signal (JUCE's object above holds the design and its latency),
        each with the buffer of what it upsampled; shared by copies like the design. */
    struct Cascade
    {
        std::array<HalfBandStage, max_exponent> stages;
        std::array<std::vector<float>, max_exponent> buffers;
    };
    std::shared_ptr<Cascade> cascade;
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

    // A copy would share every sampler's filter memory with the original.
    OversamplingWrapper (const OversamplingWrapper&) = delete;
    OversamplingWrapper& operator= (const OversamplingWrapper&) = delete;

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
