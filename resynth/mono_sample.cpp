#include "resynth/mono_sample.h"

#include "core/release_pool.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
    constexpr int taps = 7;
    jassert (coefficients->getFilterOrder() == taps - 1);
    float fir[taps];
    std::copy_n (coefficients->getRawCoefficients(), taps, fir);

    FloatArray::Floats working (audio);
    std::vector<float> even, odd;

    for (int k = 1; k < count; ++k)
    {
        // The filter's output after every odd input, from a filter starting at rest: decimation
        // by two without computing the outputs it drops. Output m sums fir[t]·x[2m + 1 − t] in
        // the order juce::dsp::FIR::Filter sums them; with the even and odd inputs apart (three
        // zeros before each, the filter's rest) every term is a plain load.
        const int length = working.size();
        const int outputs = length / 2;
        constexpr int lead = 3;
        even.assign ((size_t)(outputs + lead), 0.0f);
        odd.assign ((size_t)(outputs + lead), 0.0f);
        const float* x = working.getRawDataPointer();
        for (int m = 0; m < outputs; ++m)
        {
            even[(size_t)(m + lead)] = x[2 * m];
            odd[(size_t)(m + lead)] = x[2 * m + 1];
        }

        working.resize (outputs);
        float* y = working.getRawDataPointer();
        const float* e = even.data() + lead;
        const float* o = odd.data() + lead;
        for (int m = 0; m < outputs; ++m)
        {
            float sum = 0.0f;
            sum += o[m] * fir[0];
            sum += e[m] * fir[1];
            sum += o[m - 1] * fir[2];
            sum += e[m - 1] * fir[3];
            sum += o[m - 2] * fir[4];
            sum += e[m - 2] * fir[5];
            sum += o[m - 3] * fir[6];
            y[m] = sum;
        }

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
