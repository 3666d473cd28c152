#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{

/** A mouse event of the main mouse source on `on` at `at`, for a gesture that began at `down`, as
    the framework hands it to a component's mouse handlers: a drag when the two points differ. */
inline juce::MouseEvent mouse_event (juce::Component& on, juce::Point<float> at, juce::Point<float> down,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &on, &on, now, down, now, 1, at != down);
}

} // namespace tlvn::test
