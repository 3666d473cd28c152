#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tlvn
{

/** The host-facing float parameter of a catalogue entry. A value the host sets that is not a
    finite number (NaN, an infinity) is replaced by the parameter's last value before it is
    stored, so no reader (the state, the sound, the host's own read-back) ever sees it. Setting
    runs on any of the host's threads: an atomic store, no lock, no allocation. */
class HostFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    void setValue (float value_01) override;
};

} // namespace tlvn
