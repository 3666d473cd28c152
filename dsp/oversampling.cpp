/*
 * Raises a signal to 2^k times its rate and brings it back through a chain of 2x stages. Going up,
 * each stage writes into its own buffer and feeds the next; the caller works in place on the last
 * buffer, and going down reads the same buffers in reverse. AT_down therefore has to follow AT_up
 * with the same n and an unchanged exponent. Filters and buffers are allocated in set_factor, and
 * the wrapper prepares every exponent ahead so that switching is only a change of index.
 */
#include "dsp/oversampling.h"

#include "dsp/half_band_lanes.h"

#include <array>
#include <mutex>

namespace tlvn
{

void OverSampler::set_factor (int k)
{
    k = juce::jlimit (0, max_exponent, k);
    if (k == exponent)
        return;

    exponent = k;
    oversampled_rate = base_rate * (double) (1 << k);

    if (k == 0)
    {
        oversampling.reset();
        cascade.reset();
        return;
    }

    // A fresh cascade replaces only this sampler's pointer, so copies made earlier keep the old
    // filters and no longer share memories with this one.
    auto own = std::make_shared<Cascade>();
    own->stages[0].design (0.05f, -90.0f, 0.06f, -75.0f);
    // Later stages have more empty spectrum to work with and get wider transitions and 10 dB less
    // attenuation each: stage 3 uses -60 and -45 dB. These numbers must match shared_design, whose
    // object supplies the latency.
    for (int i = 1; i < k; ++i)
        own->stages[(size_t) i].design (0.1f, -90.0f + 10.0f * (float) i, 0.12f, -75.0f + 10.0f * (float) i);
    // Stage i puts out 2^(i + 1) samples per input sample, so stage 3 needs 16 × dsp_chunk.
    for (int i = 0; i < k; ++i)
        own->buffers[(size_t) i].assign ((size_t) (dsp_chunk << (i + 1)), 0.0f);
    cascade = std::move (own);
    oversampling = shared_design (k);
}

std::shared_ptr<juce::dsp::Oversampling<float>> OverSampler::shared_design (int k)
{
    k = juce::jlimit (1, max_exponent, k);

    // One design per exponent for the whole process, alive while a sampler holds it: every
    // voice's oversamplers of one exponent have the same filters.
    static std::mutex lock;
    static std::array<std::weak_ptr<juce::dsp::Oversampling<float>>, max_exponent + 1> designs;
    // Held through the build as well, so two threads asking for one exponent cannot each make a
    // design.
    const std::lock_guard<std::mutex> guard (lock);
    if (auto existing = designs[(size_t) k].lock())
        return existing;

    using Filter = juce::dsp::Oversampling<float>::FilterType;
    auto os = std::make_shared<juce::dsp::Oversampling<float>> (1);
    os->clearOversamplingStages();
    os->addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, 0.05f, -90.0f, 0.06f, -75.0f);
    for (int i = 1; i < k; ++i)
        os->addOversamplingStage (Filter::filterHalfBandPolyphaseIIR, 0.1f, -90.0f + 10.0f * (float) i, 0.12f,
                                  -75.0f + 10.0f * (float) i);

    // The filters' fractional latency stays in the signal: every owner hears the same delay.
    os->setUsingIntegerLatency (false);
    os->initProcessing ((size_t) dsp_chunk);
    os->reset();
    designs[(size_t) k] = os;
    return os;
}

void OverSampler::set_base_rate (double sr) noexcept
{
    // The filters stay as they are, since their transition widths are relative to the rate.
    base_rate = sr;
    oversampled_rate = sr * (double) (1 << exponent);
}

float* OverSampler::AT_up (const float* samples, int n) noexcept
{
    // The caller then works directly on its own input, which is why AT_down has nothing to copy
    // back.
    if (exponent == 0 || cascade == nullptr)
        return const_cast<float*> (samples);

    // The buffers hold one piece: more would be written past their end.
    jassert (n <= dsp_chunk);
    n = std::min (n, dsp_chunk);

    auto& c = *cascade;
    const float* in = samples;
    for (int i = 0; i < exponent; ++i, n *= 2)
    {
        // With n = 32 and k = 2, stage 0 turns 32 samples into 64 and stage 1 turns those into
        // 128.
        c.stages[(size_t) i].up (in, c.buffers[(size_t) i].data(), n);
        in = c.buffers[(size_t) i].data();
    }
    return c.buffers[(size_t) exponent - 1].data();
}

void OverSampler::AT_down (float* samples, int n) noexcept
{
    if (exponent == 0 || cascade == nullptr)
        return;

    jassert (n <= dsp_chunk);
    n = std::min (n, dsp_chunk);
    auto& c = *cascade;
    // n << i counts the samples a stage puts out: with n = 32 and k = 2, stage 1 reads 128 and
    // writes 64 over buffer 0, then stage 0 writes 32 to the caller.
    for (int i = exponent - 1; i >= 0; --i)
        c.stages[(size_t) i].down (c.buffers[(size_t) i].data(), i > 0 ? c.buffers[(size_t) i - 1].data() : samples,
                                   n << i);
}

bool OverSampler::runs_as_pair (const OverSampler& a, const OverSampler& b) noexcept
{
    // Copies holding one cascade are refused because both lanes would load and store the same
    // filter memories.
    if (a.exponent != b.exponent || a.exponent == 0 || a.cascade == nullptr || b.cascade == nullptr
        || a.cascade == b.cascade)
        return false;
    for (int i = 0; i < a.exponent; ++i)
        if (! half_band_lanes::same_design (a.cascade->stages[(size_t) i], b.cascade->stages[(size_t) i]))
            return false;
    return true;
}

std::pair<float*, float*> OverSampler::AT_up_pair (OverSampler& a, const float* xa, OverSampler& b, const float* xb,
                                                   int n) noexcept
{
    // With different exponents the two returned buffers hold different numbers of samples.
    if (! runs_as_pair (a, b))
        return { a.AT_up (xa, n), b.AT_up (xb, n) };

    n = std::min (n, dsp_chunk);
    auto& ca = *a.cascade;
    auto& cb = *b.cascade;
    const float* in_a = xa;
    const float* in_b = xb;
    for (int i = 0; i < a.exponent; ++i, n *= 2)
    {
        const auto s = (size_t) i;
        HalfBandStage::up_pair (ca.stages[s], in_a, ca.buffers[s].data(), cb.stages[s], in_b, cb.buffers[s].data(), n);
        in_a = ca.buffers[s].data();
        in_b = cb.buffers[s].data();
    }
    const auto last = (size_t) a.exponent - 1;
    return { ca.buffers[last].data(), cb.buffers[last].data() };
}

void OverSampler::AT_down_pair (OverSampler& a, float* xa, OverSampler& b, float* xb, int n) noexcept
{
    if (! runs_as_pair (a, b))
    {
        a.AT_down (xa, n);
        b.AT_down (xb, n);
        return;
    }

    n = std::min (n, dsp_chunk);
    auto& ca = *a.cascade;
    auto& cb = *b.cascade;
    for (int i = a.exponent - 1; i >= 0; --i)
    {
        const auto s = (size_t) i;
        // As in AT_down, the last stage to run writes to the callers' buffers instead of a cascade
        // buffer.
        HalfBandStage::down_pair (ca.stages[s], ca.buffers[s].data(), i > 0 ? ca.buffers[s - 1].data() : xa,
                                  cb.stages[s], cb.buffers[s].data(), i > 0 ? cb.buffers[s - 1].data() : xb, n << i);
    }
}

void OverSampler::reset() noexcept
{
    // The shared design runs no signal, so only the cascade has memories to clear.
    if (cascade != nullptr)
        for (auto& stage : cascade->stages)
            stage.reset();
}

//==============================================================================
OversamplingWrapper::OversamplingWrapper (IProcessor* p)
    : processor (p)
{
    for (int k = 0; k <= OverSampler::max_exponent; ++k)
    {
        // The array index equals the exponent, which current() relies on. The array's copy shares
        // the cascade with this local, whose end leaves the copy as sole owner.
        OverSampler sampler;
        sampler.set_factor (k);
        samplers.add (sampler);
    }
}

void OversamplingWrapper::set_sample_rate (double sr) noexcept
{
    for (auto& sampler : samplers)
        sampler.set_base_rate (sr);
}

} // namespace tlvn
