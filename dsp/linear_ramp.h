#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace tlvn
{

/** A value that glides linearly to its target over a fixed number of steps: the smoother of
    parameters, gains and fades everywhere on the audio thread (`LinearRamp`, in float), and of
    the mono glide, whose pitch needs the double form (`LinearRampD`) to stay exact over long
    glides. A plain record: owners may read
    and write the fields directly, and every operation is allocation-free and branch-cheap.

    The first five fields are the smoother itself; `jump_next` makes the next target be taken at
    once (used after construction, a note start or a sample-rate change), and `ramp_seconds` with
    `sample_rate` let `set_sample_rate` derive the length. */
template <typename T>
struct BasicLinearRamp
{
    T current = 0;
    T target = 0;
    int countdown = 0;       // steps left until current reaches target
    T step = 0;
    int steps_to_target = 0; // ramp length in steps; 0 or less jumps
    bool jump_next = false;
    float ramp_seconds = 0.0f;
    double sample_rate = -1.0;

    BasicLinearRamp() = default;
    BasicLinearRamp (float seconds, bool jump_first)
        : jump_next (jump_first)
        , ramp_seconds (seconds)
    {
    }

    /** True when a and b differ by no more than the type's rounding: at most its smallest
        normal number apart, or at most epsilon times the larger magnitude. */
    static bool approximately_equal (T a, T b) noexcept
    {
        const T diff = std::abs (a - b);
        if (diff <= std::numeric_limits<T>::min())
            return true;
        return diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    /** A new goal. A pending jump takes it at once; a value equal to the present target (within
        rounding) changes nothing, so a parameter fed every block does not restart its ramp. */
    void set_target (T v) noexcept
    {
        if (jump_next)
        {
            jump_next = false;
            set_value (v);
            return;
        }
        if (approximately_equal (v, target))
            return;
        if (steps_to_target <= 0)
        {
            set_value (v);
            return;
        }
        target = v;
        countdown = steps_to_target;
        step = (target - current) / (T) steps_to_target;
    }

    /** Current value and target both become v; no ramp is left running. */
    void set_value (T v) noexcept
    {
        current = v;
        target = v;
        countdown = 0;
    }

    /** One step; returns the new current value, or the target once the ramp has ended.
        The value is taken back from the target by the steps still to go, which is the sum of
        the steps so far without the rounding that adding them one by one would pile up over
        long ramps (a one-second fade has 44100 of them). */
    T next() noexcept
    {
        if (countdown <= 0)
            return target;
        if (--countdown == 0)
            current = target;
        else
            current = target - step * (T) countdown;
        return current;
    }

    /** k steps at once: a block that uses one level for all its samples still uses up its time. */
    void skip (int k) noexcept
    {
        if (k >= countdown)
        {
            current = target;
            countdown = 0;
            return;
        }
        countdown -= k;
        current = target - step * (T) countdown;
    }

    bool is_ramping() const noexcept { return countdown > 0; }

    /** The length for a rate: floor(ramp_seconds × sr), with the time kept in single precision
        (0.01 s at 44100 Hz is 440 steps, not 441). Ends any ramp at its target. */
    static int length_for (float seconds, double sr) noexcept { return (int) std::floor ((double) seconds * sr); }

    void set_sample_rate (double sr) noexcept
    {
        sample_rate = sr;
        steps_to_target = length_for (ramp_seconds, sr);
        current = target;
        countdown = 0;
    }

    /** A new ramp length while a glide may be running: the rest of the way from the present
        value to the present target is covered in the new number of steps (at once with fewer
        than one; nothing is left when the two are equal within rounding). */
    void set_steps_keeping_course (int steps) noexcept
    {
        steps_to_target = steps;
        if (countdown <= 0)
            return;
        if (steps <= 0 || approximately_equal (current, target))
        {
            set_value (target);
            return;
        }
        countdown = steps;
        step = (target - current) / (T) steps;
    }
};

using LinearRamp = BasicLinearRamp<float>;
using LinearRampD = BasicLinearRamp<double>;

} // namespace tlvn
