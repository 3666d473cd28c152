#pragma once

#include "core/shared_property.h"
#include "params/float_value.h"
#include "params/mod_src.h"
#include "params/realtime_slot.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** The modulations of one parameter, immutable once published: source j is scaled by the
    ranged value of depth j. Empty for a parameter without modulation. Keeps its sources and
    depths alive until it is released itself. */
class ModValueOffsetComputer
{
public:
    ModValueOffsetComputer() = default;

    /** Both lists must be equally long; extra entries of the longer one, and pairs with an
        empty pointer, are dropped. */
    ModValueOffsetComputer (juce::Array<std::shared_ptr<IModSrc>> sources,
                            juce::Array<std::shared_ptr<ModulationDepthParam>> depths);

    int size() const noexcept { return _sources.size(); }
    bool is_empty() const noexcept { return _sources.isEmpty(); }

    /** Σ depth_j × source_j's value for the voice. Audio thread: no allocation, no lock. */
    float AT_voice_sum (Voice* voice) const noexcept;

    /** Σ depth_j × source_j's aggregate value and Σ depth_j × its anticipated value. */
    void AT_global_sums (float& aggregate, float& anticipated) const noexcept;

    const juce::Array<std::shared_ptr<IModSrc>>& get_sources() const noexcept { return _sources; }
    const juce::Array<std::shared_ptr<ModulationDepthParam>>& get_depths() const noexcept { return _depths; }

private:
    juce::Array<std::shared_ptr<IModSrc>> _sources;
    juce::Array<std::shared_ptr<ModulationDepthParam>> _depths;
};

/** The modulation state of one parameter: its current offset computer, handed to the audio
    thread, and the sums the audio thread writes: two voice-independent ones and one per voice. */
class ModulatedValue
{
public:
    /** Starts with an empty computer, current at once, and every sum 0. */
    explicit ModulatedValue (int num_voices);

    ModulatedValue (const ModulatedValue&) = delete;
    ModulatedValue& operator= (const ModulatedValue&) = delete;

    int get_num_voices() const noexcept { return _voice_offsets.size(); }

    /** The voice's offset; 0 for an index outside the voices. Any thread. */
    float get_voice_offset (int voice_index) const noexcept
    {
        return juce::isPositiveAndBelow (voice_index, _voice_offsets.size())
                   ? _voice_offsets.getReference (voice_index).load()
                   : 0.0f;
    }

    RealTimeSlot<ModValueOffsetComputer> _offset_computer;
    Atom<float> _agg_sum { 0.0f };
    Atom<float> _anticipated_sum { 0.0f };

    /** Sized once at construction: the audio thread indexes it without a lock. */
    juce::Array<Atom<float>> _voice_offsets;
};

} // namespace tlvn
