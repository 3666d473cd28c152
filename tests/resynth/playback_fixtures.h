// Small decomposition sets and analysis helpers shared by the playback tests.

#pragma once

#include "resynth/nmf_set.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace tlvn::test
{

/** The spectrum of a real table (length a power of two) as the framework's forward transform
    gives it: bins 0 … length/2. */
inline std::vector<std::complex<float>> spectrum_of (const float* table, int length)
{
    int order = 0;
    while ((1 << order) < length)
        ++order;

    std::vector<float> work (2 * (size_t)length, 0.0f);
    std::copy (table, table + length, work.begin());
    juce::dsp::FFT (order).performRealOnlyForwardTransform (work.data(), true);

    std::vector<std::complex<float>> bins;
    for (int k = 0; k <= length / 2; ++k)
        bins.emplace_back (work[2 * (size_t)k], work[2 * (size_t)k + 1]);
    return bins;
}

/** `length` samples of a sine whose period is `period` samples. */
inline FloatArray::Floats sine (int length, double period, float amplitude = 1.0f)
{
    FloatArray::Floats x;
    for (int i = 0; i < length; ++i)
        x.add (amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * i / period));
    return x;
}

/** A layer spectrum of `size` bins with a partial of magnitude 1 − 0.01·p at bin 3 + 2p for each
    of `count` partials, shifted by `offset` bins per layer. */
inline std::shared_ptr<WtSpec> partials_spectrum (int size, int count, int offset = 0)
{
    auto spec = std::make_shared<WtSpec> (size);
    for (int p = 0; p < count; ++p)
        spec->add (3 + 2 * p + offset, { 0.0f, 1.0f - 0.01f * (float)p });
    spec->sort_by_descending_mag();
    return spec;
}

/** A valid set: spectra of 1024 bins with ten partials each, envelopes of `env_length` values
    (layer k's value t is k + t/100), and no grain set. */
inline std::shared_ptr<NMFSet> valid_set (int env_length = 5)
{
    auto set = std::make_shared<NMFSet> (false);
    set->sample_rate = 44100.0;
    set->pitch = 441.0;
    set->duration = 1.5;
    set->name = "tone.wav";

    for (int k = 0; k < 4; ++k)
    {
        set->spectra[(size_t)k] = partials_spectrum (1024, 10, k);
        auto env = std::make_shared<WtEnv>();
        for (int t = 0; t < env_length; ++t)
            env->values.add ((float)k + (float)t / 100.0f);
        set->envelopes[(size_t)k] = env;
    }
    return set;
}

/** A usable grain set of four layers of `length` samples at 48 kHz with marks every `period`
    samples; layer k is a sine of that period scaled by 1/(k + 1). */
inline std::shared_ptr<Grain4Set> grain_set (int length = 6000, int period = 200)
{
    auto grains = std::make_shared<Grain4Set>();
    for (int k = 0; k < 4; ++k)
        grains->layers.add (sine (length, period, 1.0f / (float)(k + 1)));
    grains->sample_rate = 48000.0;
    grains->pitch = 48000.0 / period;
    grains->duration = length / 48000.0;
    grains->name = "grains.wav";
    for (int m = period / 2; m < length; m += period)
        grains->pitch_marks.add (m);
    return grains;
}

} // namespace tlvn::test

namespace tlvn::test
{

/** A small playable sample made through the analysis's own constructors: layer 0 a sine (one
    partial), layers 1 to 3 saws (partials 1/k), all envelopes at 1, analysed at 44100 Hz with the
    pitch at which one table period plays at the note frequency. With grains, a grain set of sine
    layers at 240 Hz (48 kHz, period 200). */
inline std::shared_ptr<NMFSet> synthetic_set (bool with_grains, int env_length = 40)
{
    auto set = std::make_shared<NMFSet> (false);
    set->sample_rate = 44100.0;
    set->pitch = 44100.0 / 2048.0; // one cycle per table of 2 × 1024 samples
    set->duration = 1.0;
    set->name = "synthetic.wav";
    for (int k = 0; k < 4; ++k)
    {
        auto spec = std::make_shared<WtSpec> (1024);
        const int partials = k == 0 ? 1 : 24;
        for (int p = 1; p <= partials; ++p)
            spec->add (p, { 0.0f, 1.0f / (float)p });
        spec->sort_by_descending_mag();
        set->spectra[(size_t)k] = spec;
        auto env = std::make_shared<WtEnv>();
        for (int t = 0; t < env_length; ++t)
            env->values.add (1.0f);
        set->envelopes[(size_t)k] = env;
    }
    if (with_grains)
        set->grain_set = grain_set (6000, 200);
    return set;
}

} // namespace tlvn::test
