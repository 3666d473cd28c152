#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace tlvn
{

/** The host-facing float parameter of a catalogue entry. A value the host sets that is not a
    finite number (NaN, an infinity) is replaced by the parameter's last value before it is
    stored, so no reader (the state, the sound, the host's own read-back) ever sees it. Setting
    runs on any of the host's threads: atomics only, no lock, no allocation. */
class HostFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    /** Moves on (release) after every store that changes the value of any parameter of this
        class, in every instance: a reader that takes it (acquire) before the value and finds it
        where it was may keep what it read then. One counter for all of them, so an audio
        thread holding still values checks one hot cache line instead of every parameter's. */
    static const std::atomic<std::uint64_t>& change_count() noexcept { return _changes; }

private:
    inline static std::atomic<std::uint64_t> _changes { 0 };

    void setValue (float value_01) override;
};

} // namespace tlvn
