#include "resynth/sample_rate_converter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <soxr.h>

namespace tlvn
{
namespace sample_rate_converter_detail
{
namespace
{
bool usable_rate (double rate)
{
    return rate > 0.0 && std::isfinite (rate);
}

struct SoxrDeleter
{
    void operator() (soxr_t resampler) const { soxr_delete (resampler); }
};
} // namespace
} // namespace sample_rate_converter_detail

juce::int64 SampleRateConverter::output_length (juce::int64 input_length, double in_rate, double out_rate)
{
    if (! sample_rate_converter_detail::usable_rate (in_rate) || ! sample_rate_converter_detail::usable_rate (out_rate) || input_length <= 0)
        return 0;

    const double length = double (input_length) * out_rate / in_rate + 0.5;
    return length < 9.0e18 ? juce::int64 (length) : std::numeric_limits<juce::int64>::max();
}

FloatArray::Floats SampleRateConverter::convert (const FloatArray::Floats& input, double in_rate, double out_rate,
                                                 int length, const std::function<bool()>& should_stop)
{
    FloatArray::Floats out;
    if (! sample_rate_converter_detail::usable_rate (in_rate) || ! sample_rate_converter_detail::usable_rate (out_rate) || length <= 0)
        return out;

    // One thread and the linear-phase design: the result depends on nothing but the input.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    const auto runtime = soxr_runtime_spec (1);

    soxr_error_t error = nullptr;
    std::unique_ptr<soxr, sample_rate_converter_detail::SoxrDeleter> resampler (soxr_create (in_rate, out_rate, 1, &error, &io, &quality, &runtime));
    if (resampler == nullptr || error != nullptr)
        return out;

    out.insertMultiple (0, 0.0f, length);

    constexpr size_t block = 16384;
    static const float zeros[4096] = {};
    const float* source = input.getRawDataPointer();
    const size_t input_size = size_t (std::max (0, input.size()));

    size_t used = 0;
    size_t produced = 0;
    int idle_calls = 0;

    // Past its end the input is fed as silence rather than flushed, so the output always reaches
    // the asked length. The converter outputs nothing until its filter is primed; a run of
    // calls without output beyond any filter length means it has stopped, and the rest stays 0.
    while (produced < size_t (length) && idle_calls < 100000)
    {
        if (should_stop && should_stop())
            return {};

        const bool has_input = used < input_size;
        const float* in = has_input ? source + used : zeros;
        const size_t in_length = has_input ? std::min (block, input_size - used) : std::size (zeros);

        size_t in_done = 0;
        size_t out_done = 0;
        error = soxr_process (resampler.get(), in, in_length, &in_done, out.getRawDataPointer() + produced,
                              size_t (length) - produced, &out_done);
        if (error != nullptr)
            break;

        if (has_input)
            used += in_done;
        produced += out_done;
        idle_calls = out_done > 0 ? 0 : idle_calls + 1;
    }

    return out;
}

} // namespace tlvn
