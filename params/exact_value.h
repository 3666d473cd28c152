#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tlvn
{

/** Stored host-parameter values come back exactly. A parameter keeps its value in its own
    range, but the host interface sets it through a 0..1 position, and the mapping between the
    two (skewed, snapped) does not always give the same float back. These two functions store the
    parameter's own value and find the position that gives it back. */
struct ExactValue
{
    /** The value the parameter holds in its own range: exactly what it stores for a float
        parameter, the mapped position for any other kind. */
    static float of (const juce::RangedAudioParameter& parameter);

    /** The 0..1 position whose value is exactly `target` when there is one (searched within a
        few hundred float steps of the mapped position); otherwise the nearest found. A value
        outside the range gives the position of the nearest end. */
    static float position_for (const juce::RangedAudioParameter& parameter, float target);

    /** Sets the parameter to `target` as the host would (announcing it) unless it holds exactly
        that already; a target that is not a number changes nothing. Returns whether it set. */
    static bool set (juce::RangedAudioParameter& parameter, float target);
};

} // namespace tlvn
