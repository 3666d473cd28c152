#pragma once

#include "core/realtime_ptr.h"
#include "core/shared_property.h"
#include "modulation/linear_curve.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{

class BlockChain;
class IModSrc;
class SynthView;
class Voice;

/** What a modulation source puts behind its raw values: an optional response curve and an
    optional chain of mapper blocks. The source writes its raw value per voice into a slot (slot
    k for voice k, the last slot for the voice-independent value); the mapped value is the slot
    through the curve, then through the chain's `map`. It also hands the source's bipolar flag,
    sample rate and note events on to the blocks.

    Slots and the bipolar flag are atomics: the audio thread writes and maps them, the editor
    maps them for display. The chain is attached on the message thread before the source is
    published; a replaced curve reaches the audio thread through a real-time pointer, so no
    reader ever holds a freed one. */
class ModSrcMapperChain
{
public:
    /** One slot per voice plus the global slot, all 0; no curve, no chain, unipolar, rate -1. */
    ModSrcMapperChain (const SynthView* synth, int num_voices, IModSrc* owner);
    ~ModSrcMapperChain();

    ModSrcMapperChain (const ModSrcMapperChain&) = delete;
    ModSrcMapperChain& operator= (const ModSrcMapperChain&) = delete;

    int get_num_slots() const noexcept { return (int) _values.size(); }
    int get_global_slot() const noexcept { return (int) _values.size() - 1; }

    /** The slot of a voice: its index, or the global slot for no voice; -1 for an index beyond
        the voices, which nothing reads or writes. */
    int slot_of (const Voice* voice) const noexcept;

    void set_slot (int slot, float value) noexcept
    {
        if (juce::isPositiveAndBelow (slot, (int) _values.size()))
            _values[(size_t) slot].store (value);
    }

    float get_slot (int slot) const noexcept
    {
        return juce::isPositiveAndBelow (slot, (int) _values.size()) ? _values[(size_t) slot].load() : 0.0f;
    }

    /** The slot's value through the curve (its bipolar form when bipolar) and then the chain's
        `map` with the voice (null for the global slot). Audio and message thread. */
    float map_slot (int slot, Voice* voice) const noexcept;

    /** Attaches the chain and points it back here, tells every block the bipolar flag and, when
        a rate is known, gives the chain the rate. Message thread, before the source goes live. */
    void set_blockchain (std::shared_ptr<BlockChain> chain);
    const std::shared_ptr<BlockChain>& get_blockchain() const noexcept { return _chain; }

    /** Stores the flag and, when it changed, passes it to every block of the chain (which
        learnt the one before when it was attached). */
    void set_bipolar (bool bipolar) noexcept;
    bool is_bipolar() const noexcept { return _bipolar.load(); }

    /** A new curve (or none), handed to the audio thread. Message thread. */
    void set_curve (std::shared_ptr<LinearCurve> curve);
    bool has_curve() const { return _curve.get_next() != nullptr; }

    /** Stores the rate and gives it to the chain. */
    void set_sample_rate (double sample_rate);
    double get_sample_rate() const noexcept { return _sample_rate; }

    /** The note event to every block of the chain's sequence. Audio thread. */
    void on_note_started (Voice* voice) noexcept;
    void on_note_stopped (Voice* voice) noexcept;

    /** Whether the sub-block hooks have a block to reach: a chain whose sequence (adopted
        here as the hooks adopt it) holds one. Audio thread. */
    bool AT_has_blocks() noexcept;

    /** The sub-block hooks to the chain's blocks (no voice: the synthesizer's sub-block). */
    void on_render_subblock_start (Voice* voice, int num_samples) noexcept;
    void on_render_subblock_end (Voice* voice, int num_samples) noexcept;

    /** Over the sounding voices, mapped: bipolar keeps the value of largest magnitude (a larger
        value also replaces it), unipolar the largest; starts from 0. */
    float get_agg_value() const noexcept;

    IModSrc* get_owner() const noexcept { return _owner; }

    /** The aggregate rule, one value at a time: bipolar keeps the value of larger magnitude (or
        the larger value), unipolar the larger. */
    static float aggregate_step (bool bipolar, float kept, float value) noexcept
    {
        const bool replace = bipolar ? (std::abs (value) > std::abs (kept) || value > kept) : value > kept;
        return replace ? value : kept;
    }

private:
    std::vector<Atom<float>> _values;
    mutable RealTimePtr<LinearCurve> _curve;
    std::shared_ptr<BlockChain> _chain;
    const SynthView* _synth;
    Atom<bool> _bipolar { false };
    double _sample_rate = -1.0;
    IModSrc* _owner;
};

} // namespace tlvn
