#include "params/exact_value.h"

#include <cmath>

namespace tlvn
{

float ExactValue::of (const juce::RangedAudioParameter& parameter)
{
    if (const auto* as_float = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return as_float->get();
    return parameter.convertFrom0to1 (parameter.getValue());
}

float ExactValue::position_for (const juce::RangedAudioParameter& parameter, float target)
{
    const auto error_at = [&] (float position) { return std::abs (parameter.convertFrom0to1 (position) - target); };

    float best = juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (target));
    float best_error = error_at (best);

    // The mapping is monotonic, so the exact position, where one exists, lies next to the
    // mapped one; steep skews put it a few float steps away.
    constexpr int max_steps = 256;
    float below = best, above = best;
    for (int i = 0; i < max_steps && best_error > 0.0f; ++i)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
        for (const float candidate : { below, above })
        {
            const float error = error_at (candidate);
            if (error < best_error)
            {
                best = candidate;
                best_error = error;
            }
        }
    }
    return best;
}

bool ExactValue::set (juce::RangedAudioParameter& parameter, float target)
{
    if (! std::isfinite (target) || of (parameter) == target)
        return false;

    const float position = position_for (parameter, target);

    // Already at the nearest reachable value: setting it again would only announce a change
    // that is none.
    if (parameter.getValue() == position && of (parameter) == parameter.convertFrom0to1 (position))
        return false;

    parameter.setValueNotifyingHost (position);
    return true;
}

} // namespace tlvn
