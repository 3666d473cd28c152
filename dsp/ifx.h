#pragma once

#include "dsp/stereo_buffer.h"

namespace tlvn
{

/** A stereo effect as its holder runs it: fully wet output, no mix, gain, bypass or tail logic
    of its own. All calls come from the audio thread except set_sample_rate, which runs while the
    effect is not being processed. */
class IFx
{
public:
    virtual ~IFx() = default;

    /** Reads n samples of `in` (never writing it) and writes n fully wet samples to `out`. */
    virtual void process (const StereoBuffer& in, StereoBuffer& out, int n) = 0;

    /** Sizes delay lines and recomputes coefficients for a sample rate. */
    virtual void set_sample_rate (double sample_rate) = 0;

    /** Clears all audio state (delay lines, filter memories, envelopes), keeping parameters. */
    virtual void reset() = 0;

    /** Called for each block the holder does not run the effect, once it is reset: it holds no
        sound then, so it may take up, without any crossfade, what a loader of its own has
        prepared meanwhile. Must stay as cheap as a look at a flag. */
    virtual void idle() noexcept {}
};

} // namespace tlvn
