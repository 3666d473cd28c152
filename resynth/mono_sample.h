#pragma once

#include "core/float_array.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** One band-limited copy of a mono sample, zero-filled to at least 1024 samples and followed by
    guard samples, so readers interpolate at the end without bounds tests. Immutable. */
class MonoSample
{
public:
    static constexpr int min_length = 1024;

    /** `table_rate` is the rate of this copy; `pitch` the pitch heard when the copy is read as if
        it were sampled at `rate`. With `guard` three guard samples follow, else one. */
    MonoSample (const FloatArray::Floats& audio, double rate, double pitch_hz, double table_rate_hz, bool guard);

    FloatArray::Floats samples;
    const float* data = nullptr;
    double sample_rate = 0.0;
    double table_rate = 0.0;
    double pitch = 0.0;
    int end = 0;
    bool guarded = false;
};

/** Octave-spaced band-limited copies of a mono sample: copy k is half-band filtered and
    decimated k times, so a player transposing upwards reads a copy that does not alias. */
class MultiMonoSample
{
public:
    static constexpr double default_octave_margin = 1.4;

    /** `count` copies (at least one); with `keep_alive` the decimated copies go to the release
        pool, so a reader on the audio thread never frees one. */
    MultiMonoSample (const FloatArray::Floats& audio, double rate, double pitch_hz, int count, bool keep_alive);

    /** The copy for a note frequency: never read more than the margin times faster than its own
        pitch, except the last, which serves everything above. */
    int choose_table (double frequency) const noexcept;

    juce::Array<std::shared_ptr<MonoSample>> tables;
    double octave_margin = default_octave_margin;
    double duration = 0.0;
    double pitch = 0.0;
};

} // namespace tlvn
