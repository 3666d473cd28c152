#pragma once

#include "dsp/linear_ramp.h"

namespace tlvn
{

/** A sine whose pitch is a continuous octave position: it plays a crossfade of two sines an
    octave apart, so the position can glide over many octaves without a click. The integer part
    of the position picks the octave, the fraction the crossfade. The owner sets the position
    ramp's target and length, the offsets and the reference increment, then calls update() once
    per block. */
class OctavedSineGen
{
public:
    /** Recomputes the octave, its parity and the increments from the ramp's current value. */
    void update() noexcept;

    /** The next sample, about −0.9975..0.9975. */
    float get_next() noexcept;

    LinearRamp position { 0.02f, true }; // octaves
    float octave_offset = 0.0f;          // octaves added in the exponent
    double sample_rate = 44100.0;
    int octave = 0;
    bool odd = false;
    double ref_inc = 0.0;   // cycles per sample at octave 0
    double inc = 0.0;       // the lower sine's cycles per sample
    double double_inc = 0.0;
    double phase1 = 0.0;    // cycles
    double phase2 = 0.0;
    float linear_offset = 0.0f; // Hz added to the lower sine
};

} // namespace tlvn
