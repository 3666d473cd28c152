#include "resynth/mono_sample.h"

#include "core/release_pool.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tlvn
{

MonoSample::MonoSample (const FloatArray::Floats& audio, double rate, double pitch_hz, double table_rate_hz, bool guard)
    : sample_rate (rate)
    , table_rate (table_rate_hz)
    , pitch (pitch_hz)
    , guarded (guard)
{
    const int length = std::max (audio.size(), min_length);
    const int guards = guard ? 3 : 1;

    samples.ensureStorageAllocated (length + guards);
    samples.addArray (audio);
    samples.insertMultiple (-1, 0.0f, length - audio.size());
    samples.insertMultiple (-1, samples.getUnchecked (length - 1), guards);

    data = samples.getRawDataPointer();
    end = length - guards;
}

MultiMonoSample::MultiMonoSample (const FloatArray::Floats& audio, double rate, double pitch_hz, int count,
                                  bool keep_alive)
    : duration ((double)audio.size() / rate)
    , pitch (pitch_hz)
{
    count = std::max (1, count);
    tables.add (std::make_shared<MonoSample> (audio, rate, pitch_hz, rate, true));

    // A half-band lowpass of 7 taps: design order 1, which every attenuation from −25.85 dB to
    // −15.37 dB gives at this transition width.
    auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.18f, -20.0f);
    jassert (coefficients->getFilterOrder() == 6);
    juce::dsp::FIR::Filter<float> filter (coefficients);

    FloatArray::Floats working (audio);

    for (int k = 1; k < count; ++k)
    {
        filter.reset();

        // Keeping the outputs after the odd inputs decimates by two in place.
        const int length = working.size();
        float* x = working.getRawDataPointer();
        for (int i = 0; i < length; ++i)
        {
            const float y = filter.processSample (x[i]);
            if ((i & 1) != 0)
                x[i >> 1] = y;
        }
        working.resize (length / 2);

        const double scale = std::ldexp (1.0, k);
        auto copy = std::make_shared<MonoSample> (working, rate, pitch_hz * scale, rate / scale, false);
        if (keep_alive)
            ReleasePool::add_to_global (copy);
        tables.add (std::move (copy));
    }
}

int MultiMonoSample::choose_table (double frequency) const noexcept
{
    const double octaves = std::ceil (std::log2 (frequency / (octave_margin * tables.getUnchecked (0)->pitch)));
    const int last = tables.size() - 1;

    // Also where the frequency or the pitch is not a usable number.
    if (! (octaves > 0.0))
        return 0;
    return octaves < (double)last ? (int)octaves : last;
}

} // namespace tlvn
