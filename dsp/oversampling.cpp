#include "dsp/oversampling.h"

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
        return;
    }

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
    oversampling = std::move (os);
}

void OverSampler::set_base_rate (double sr) noexcept
{
    base_rate = sr;
    oversampled_rate = sr * (double) (1 << exponent);
}

float* OverSampler::AT_up (const float* samples, int n) noexcept
{
    if (exponent == 0 || oversampling == nullptr)
        return const_cast<float*> (samples);

    // The filters' buffers hold one piece: more would be written past their end.
    jassert (n <= dsp_chunk);
    n = std::min (n, dsp_chunk);

    const float* channels[] = { samples };
    const juce::dsp::AudioBlock<const float> block (channels, 1, (size_t) n);
    return oversampling->processSamplesUp (block).getChannelPointer (0);
}

void OverSampler::AT_down (float* samples, int n) noexcept
{
    if (exponent == 0 || oversampling == nullptr)
        return;

    jassert (n <= dsp_chunk);
    n = std::min (n, dsp_chunk);
    float* channels[] = { samples };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
    oversampling->processSamplesDown (block);
}

void OverSampler::reset() noexcept
{
    if (oversampling != nullptr)
        oversampling->reset();
}

//==============================================================================
OversamplingWrapper::OversamplingWrapper (IProcessor* p)
    : processor (p)
{
    for (int k = 0; k <= OverSampler::max_exponent; ++k)
    {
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
