#pragma once

#include "params/float_value.h"
#include "params/modulated_value.h"
#include "params/param_description.h"
#include "params/voice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

namespace tlvn
{

/** One live parameter of an instance: its description from the catalogue, its value and its
    modulation state. Always held by shared pointer; the registry maps ids to these. */
class PluginParam
{
public:
    PluginParam (ParamDescription description, std::shared_ptr<FloatValue> value, int num_voices);

    PluginParam (const PluginParam&) = delete;
    PluginParam& operator= (const PluginParam&) = delete;

    /** Appends a new "DYN_PARAM" node with a fresh object id and the type id to `parent`,
        without undo; the registry then makes its parameter. */
    static void add_param (juce::ValueTree parent, juce::String type_id);

    /** Publishes an empty offset computer, which the audio thread adopts at its next refresh;
        the sums are the caller's to reset. Message thread. */
    void _clear_modulated_value();

    /** Makes an empty offset computer current at once. Only while no audio thread refreshes
        this parameter any more (the model's tear-down): the audio thread alone may replace the
        current computer while it runs. */
    void _clear_modulated_value_when_stopped();

    /** The ranged value with the global modulation: the normalised value plus the aggregate
        modulation sum times the description's modulation scale, clamped to 0..1 and converted.
        Any thread: atomics and arithmetic only. */
    float get_globally_modulated_value() const noexcept;

    /** The ranged value as a voice hears it: the normalised value plus the voice's offset times
        the modulation scale, clamped to 0..1 and converted; without a voice the global value.
        Any thread: atomics and arithmetic only. */
    float get_modulated_value (const Voice* voice) const noexcept;

    /** get_modulated_value on the audio thread while it renders `voice`: the plain value and
        its conversion are read once per sub-block, by the first reader, and every voice and
        block reading the parameter in that sub-block shares them; the voice's offset is read
        each time. The same bits as get_modulated_value at the sub-block's first read. Outside
        a voice's render (no voice, or its sub-block number is 0) simply get_modulated_value.
        Audio thread only: no other thread may call it, even for another voice. */
    float AT_get_modulated_value (const Voice* voice) const noexcept
    {
        // Inline for the common case, a later read of the sub-block that its voice's offset
        // leaves unchanged: one cache line of this parameter and the voice's offset.
        const auto& r = _AT_read;
        if (voice != nullptr && voice->_AT_subblock != 0 && voice->_AT_subblock == r.subblock)
        {
            const int index = voice->_index;
            const float modulation = juce::isPositiveAndBelow (index, r.num_offsets) ? r.offsets[index].load() : 0.0f;
            if (juce::jlimit (0.0f, 1.0f, r.value_01 + modulation * r.mod_scale) == r.value_01)
                return r.ranged;
        }
        return AT_read_modulated_value (voice);
    }

    /** Recomputes the aggregate and anticipated sums. Audio thread: no allocation, no waiting. */
    void _AT_enforce_update() noexcept;

    /** Every per-voice offset and both sums to 0. Audio thread, or any thread once the empty
        computer is published. */
    void _AT_clear_modulation_sums() noexcept;

    ParamDescription description;
    std::shared_ptr<FloatValue> value;
    ModulatedValue modulated_value;

private:
    /** AT_get_modulated_value past its inline case: the sub-block's first read, a modulated
        read, a read outside a voice's render. */
    float AT_read_modulated_value (const Voice* voice) const noexcept;

    /** The audio thread's read of one sub-block: the plain normalised value, limited to 0..1,
        and its ranged value, with what a voice's read needs beside them (the modulation scale
        and the per-voice offsets), all in one cache line. */
    struct SubblockRead
    {
        std::uint64_t subblock = 0;
        float value_01 = 0.0f;
        float ranged = 0.0f;
        float mod_scale = 0.0f;
        int num_offsets = 0;
        const Atom<float>* offsets = nullptr;
    };
    mutable SubblockRead _AT_read;
};

} // namespace tlvn
