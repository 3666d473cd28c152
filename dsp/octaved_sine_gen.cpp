#include "dsp/octaved_sine_gen.h"

#include "dsp/poly_math.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{
namespace octaved_sine_gen_detail
{
namespace
{

/** Drops whole turns: the sine is unchanged, and the phase keeps its fraction when it is taken
    to single precision however long the note lasts. */
void advance (double& phase, double inc) noexcept
{
    phase += inc;
    if (phase >= 1.0 || phase < 0.0)
        phase -= std::floor (phase);
}

} // namespace
} // namespace octaved_sine_gen_detail

void OctavedSineGen::update() noexcept
{
    // A position outside any sensible range (or not a number) must not overflow the int.
    const float pos = std::isfinite (position.current) ? std::clamp (position.current, -1024.0f, 1024.0f) : 0.0f;
    octave = (int) std::floor (pos);
    odd = (octave & 1) != 0;
    inc = (double) linear_offset / sample_rate + std::exp2 ((double) octave_offset + (double) octave) * ref_inc;
    double_inc = 2.0 * inc;
}

float OctavedSineGen::get_next() noexcept
{
    const float v = position.next();
    float c = v - (float) octave;
    if (! (c >= 0.0f && c < 1.0f))
    {
        update();
        c = v - (float) octave;
    }

    // The sine that ran at the upper frequency goes on, with its phase, as the new lower one
    // after an octave step; its weight is near 1 on both sides, so the output does not jump.
    if (odd)
    {
        octaved_sine_gen_detail::advance (phase1, inc);
        octaved_sine_gen_detail::advance (phase2, double_inc);
    }
    else
    {
        octaved_sine_gen_detail::advance (phase1, double_inc);
        octaved_sine_gen_detail::advance (phase2, inc);
    }

    const double lower = odd ? phase1 : phase2;
    const double upper = odd ? phase2 : phase1;
    return (1.0f - c) * PolyMath::sin_turns ((float) lower) + c * PolyMath::sin_turns ((float) upper);
}

} // namespace tlvn
