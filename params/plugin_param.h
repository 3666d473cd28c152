#pragma once

#include "params/float_value.h"
#include "params/modulated_value.h"
#include "params/param_description.h"
#include "params/voice.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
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
        each time, unless no offset was stored since the modulation system last cleared them
        (a parameter nothing modulates), when every offset is 0 and the read is the plain one.
        The same bits as get_modulated_value at the sub-block's first read. That first read
        itself only looks at the value's change count when it has one, and takes the value
        again only when the count moved. Outside a voice's render (no voice, or its sub-block
        number is 0) simply get_modulated_value. Audio thread only: no other thread
        may call it, even for another voice. */
    float AT_get_modulated_value (const Voice* voice) const noexcept
    {
        // Inline for the common case, a later read of the sub-block that its voice's offset
        // leaves unchanged: one cache line of this parameter and the voice's offset.
        const auto& r = _AT_reads;
        if (voice != nullptr && voice->_AT_subblock != 0 && voice->_AT_subblock == r.subblock)
        {
            // Off the modulated list every voice's offset is 0, which gives the plain read.
            if (! r.modulated)
                return r.ranged;
            const int index = voice->_index;
            const float modulation = juce::isPositiveAndBelow (index, r.num_offsets) ? r.offsets[index].load() : 0.0f;
            if (juce::jlimit (0.0f, 1.0f, r.value_01 + modulation * r.mod_scale) == r.value_01)
                return r.ranged;
        }
        return AT_read_modulated_value (voice);
    }

    /** get_globally_modulated_value on the audio thread, with the bits it gives: the plain
        value and its conversion are kept while the value's change count stays. Audio thread
        only. */
    float AT_get_globally_modulated_value() const noexcept;

    /** value->get_value_01() limited to 0..1, kept as AT_get_globally_modulated_value keeps
        it. Audio thread only. */
    float AT_get_value_01() const noexcept
    {
        AT_refresh_plain();
        return _AT_reads.plain_01;
    }

    /** value->get_ranged_value() as stored (not snapped), kept while the value's change count
        stays. Audio thread only. */
    float AT_get_stored_ranged_value() const noexcept
    {
        if (_AT_reads.change_count == nullptr)
            return value->get_ranged_value();
        AT_refresh_plain();
        return _AT_reads.plain_stored;
    }

    /** Recomputes the aggregate and anticipated sums. Audio thread: no allocation, no waiting. */
    void _AT_enforce_update() noexcept;

    /** Every per-voice offset and both sums to 0, and the parameter known to be unmodulated
        until an offset is stored again. Audio thread. */
    void _AT_clear_modulation_sums() noexcept;

    /** Stores the offset of the voice of that index (none beyond the offsets) and marks the
        parameter as modulated. Every store of an offset goes through here: a parameter never
        marked, or cleared since, has every offset at 0, and its reads skip them. Audio thread. */
    void AT_store_voice_offset (int voice_index, float offset) noexcept
    {
        if (! juce::isPositiveAndBelow (voice_index, modulated_value._voice_offsets.size()))
            return;
        _AT_reads.modulated = true;
        modulated_value._voice_offsets.getReference (voice_index).store (offset);
    }

    /** Fixed once the parameter is made: the audio thread keeps its modulation scale. */
    ParamDescription description;
    std::shared_ptr<FloatValue> value;
    ModulatedValue modulated_value;

private:
    /** AT_get_modulated_value past its inline case: the sub-block's first read, a modulated
        read, a read outside a voice's render. */
    float AT_read_modulated_value (const Voice* voice) const noexcept;

    /** Brings the plain read up to date: nothing to do while the change count stays, else the
        value is read again. A value without a change count is read each time, its conversion
        kept while the normalised bits stay. */
    void AT_refresh_plain() const noexcept
    {
        auto& r = _AT_reads;
        if (r.change_count != nullptr && r.plain_valid && r.change_count->load (std::memory_order_acquire) == r.plain_count)
            return;
        AT_read_plain();
    }

    void AT_read_plain() const noexcept;

    /** The audio thread's reads, all in one cache line. The plain read: the normalised value
        limited to 0..1, its conversion, the stored ranged value and the change count they were
        read at. The sub-block's read: the plain read as the sub-block's first reader found it,
        shared by every voice and block of the sub-block, with what a voice's read needs beside
        it (the modulation scale and the per-voice offsets). */
    struct alignas (64) AudioThreadReads
    {
        std::uint64_t subblock = 0;
        float value_01 = 0.0f;
        float ranged = 0.0f;
        float mod_scale = 0.0f;
        int num_offsets = 0;
        const Atom<float>* offsets = nullptr;

        const std::atomic<std::uint64_t>* change_count = nullptr;
        std::uint64_t plain_count = 0;
        float plain_01 = 0.0f;
        float plain_ranged = 0.0f;
        float plain_stored = 0.0f;
        bool plain_valid = false;
        /** Whether an offset may differ from 0: set by every store of one, cleared with them. */
        bool modulated = false;
    };
    static_assert (sizeof (AudioThreadReads) == 64);
    mutable AudioThreadReads _AT_reads;
};

} // namespace tlvn
