#pragma once

#include "blocks/voice_block.h"
#include "core/shared_property.h"
#include "core/signal.h"
#include "dsp/linear_ramp.h"
#include "dsp/stereo_buffer.h"
#include "params/realtime_slot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace tlvn
{

class BlockStripState;
class ModSrcMapperChain;
class PluginParam;
class Voice;

/** The blocks a chain runs, in processing order: immutable once published. Every change makes
    a new sequence whose version is one higher; the pool owns the blocks. */
class FxSequence
{
public:
    /** The same blocks with the next version. */
    std::shared_ptr<FxSequence> get_copy_as_next() const;

    /** A next version with the block inserted at pos (pos equal to the length appends), unless
        pos lies beyond the end or the sort orders would then decrease somewhere: then the next
        version holds the same blocks and the refusal is logged. An accepted block is marked in
        use; its fade starts at 0 and its audio is reset when the audio thread first meets it. */
    std::shared_ptr<FxSequence> with_block_inserted (int pos, VoiceBlock* block) const;

    int size() const noexcept { return (int) _blocks.size(); }

    std::vector<VoiceBlock*> _blocks;
    int _version = 0;
};

/** One runtime chain of blocks: once globally (MIDI, effects, mapper chains) or once per voice
    (oscillator and filter). Its pool holds one block of every instance its definition allows,
    made up front, so that adding a block never allocates on the audio thread: the chain only
    publishes a new sequence of pooled blocks, which the audio thread adopts at its next call.
    The sequence follows the chain's strip through three signal handlers.

    On the audio thread the chain processes a stereo buffer with three smooth switches: the
    chain's on/off (0.1 s), dry/wet (0.02 s) and each block's on/off (0.02 s). A chain that is
    off and settled costs one parameter read and one ramp update. */
class BlockChain : public Receiver
{
public:
    static constexpr float on_ramp_seconds = 0.1f;
    static constexpr float wet_ramp_seconds = 0.02f;
    static constexpr int max_chunk = 32;
    /** Chunks of all-notes-off the MIDI chain's owner sends after a change that cuts sound. */
    static constexpr int panic_chunks = 16;

    BlockChain (BlockStripState& strip, std::shared_ptr<PluginParam> on_param, bool audio_chain);
    ~BlockChain() override;

    // Message thread --------------------------------------------------------------------------

    /** The pooled blocks of the type id, in pool order. */
    std::vector<std::shared_ptr<VoiceBlock>> get_fx_of_type (const juce::String& type_id) const;

    /** The pooled block behind a strip's "BLOCK_VT" node (same instance id), or none. */
    std::shared_ptr<VoiceBlock> get_fx_from_set (const juce::ValueTree& block_node) const;

    std::shared_ptr<VoiceBlock> find_pooled_block (const juce::String& iid) const;

    /** Lists the pooled blocks a moving pitch reaches: those whose types hear pitches
        (VoiceBlock::_has_update_pitch). Message thread, once the pool is filled and before any
        audio call. */
    void list_pitch_hearers();

    /** The newest published sequence (message thread; the audio thread adopts it later). */
    std::shared_ptr<FxSequence> get_latest_sequence() const { return _sequence.get_next(); }

    /** Gives every pooled block and the chain's ramps the rate; nothing when it is unchanged.
        Never while the chain is being processed. */
    void set_sample_rate (double sample_rate);

    /** The mapper chain of a modulation source that drives this chain, if any (not owned). */
    void set_mapper_chain (ModSrcMapperChain* mapper_chain) noexcept { _mapper_chain = mapper_chain; }
    ModSrcMapperChain* get_mapper_chain() const noexcept { return _mapper_chain; }

    // Audio thread: each makes one try to adopt the newest sequence, and never waits ---------

    /** Processes the first n samples of the buffer in place with the dry/wet amount. */
    void process (StereoBuffer& buffer, int n, float wet) noexcept;

    /** `process`, but a block that defers its call (see `VoiceBlock::AT_process_or_defer`)
        stops the chain behind it: then it returns that block, and `AT_resume` carries on once
        the block's call is run; else the chain has processed everything and it returns null.
        Only for n up to max_chunk (longer calls are processed whole). */
    VoiceBlock* AT_process_until_deferred (StereoBuffer& buffer, int n, float wet) noexcept;

    /** The rest of a chain stopped by `AT_process_until_deferred`, after its block ran. */
    void AT_resume() noexcept;

    /** Right before `process` with the same wet amount: true when that call's output will not
        depend on the buffer it is given, because the chain is on and fully wet and its first
        block that sounds replaces its input (blocks before it are off and fade no more). The
        chain's and the blocks' ramps take this call's targets, as `process` does anyway. */
    bool AT_replaces_input (float wet) noexcept;

    /** Panic countdown to 16, then every block of the sequence resets its audio. */
    void panic() noexcept;

    /** The next process starts every ramp at its target; then every block's note-on. */
    void on_note_on (float pitch) noexcept;

    /** The voice's new pitch in Hz: every block the chain made whose type hears pitches, in the
        strip or not, when it moved since the last call; else the blocks of the sequence that may not have heard it
        (after a note-on or in a new sequence), and those that hear every pitch. */
    void AT_update_pitch (float hz) noexcept;

    /** The value through every block that is switched on, in order. On the message thread (a
        display) it reads the newest sequence without adopting it. */
    float map (Voice* voice, float value) noexcept;

    /** Every block of the sequence whose type has the hook, switched on or not. A chain whose
        blocks all keep the empty hook returns after one look at its kept facts. */
    void on_render_subblock_start (Voice* voice, int n) noexcept
    {
        if (const auto& adopted = AT_adopt_sequence(); adopted.any_subblock_start)
            _subblock_start (adopted, voice, n);
    }
    void on_render_subblock_end (Voice* voice, int n) noexcept
    {
        if (const auto& adopted = AT_adopt_sequence(); adopted.any_subblock_end)
            _subblock_end (adopted, voice, n);
    }

    /** A mapper chain's note events: every block of the sequence, switched on or not. */
    void on_note_started (Voice* voice) noexcept;
    void on_note_stopped (Voice* voice) noexcept;

    /** Every pooled block, in the sequence or not, learns whether its source is bipolar. */
    void set_bipolar (bool bipolar) noexcept;

    /** True when the chain has no on/off parameter or it is above its middle. */
    bool is_switched_on() const noexcept;
    /** The same from the switch's kept read (PluginParam::AT_get_value_01). Audio thread only. */
    bool AT_is_switched_on() const noexcept;

    /** What the audio side reads of its current sequence in every chunk, kept in the chain so
        that a chunk does not reach into the sequence object for it. */
    struct AdoptedSequence
    {
        FxSequence* sequence = nullptr;
        /** The sequence's blocks, valid while it stays the current one. */
        VoiceBlock* const* blocks = nullptr;
        size_t size = 0;
        int version = 0;
        /** Whether some block's type has its own sub-block hooks (VoiceBlock::_has_subblock_start). */
        bool any_subblock_start = false;
        bool any_subblock_end = false;
    };

    /** Adopts the newest sequence, if it can, and returns the current one with its facts, which
        are taken anew when it is another than at the last call. Every audio-side adoption on
        this chain goes through here, so the kept facts always describe the current sequence,
        whose object the slot holds and so can't be another's. Audio thread. */
    const AdoptedSequence& AT_adopt_sequence() noexcept
    {
        auto* sequence = _sequence.AT_adopt();
        if (sequence != _adopted.sequence)
            _take_facts (sequence);
        return _adopted;
    }

    // The strip's three signals land here (message thread) ------------------------------------

    void _on_fx_inserted (juce::ValueTree& block_node, int pos);
    void _on_fx_removed (juce::ValueTree& block_node, int pos);
    void _on_order_changed (int from, int to);

    // What every chunk reads and writes comes first, side by side; the rest follows.
    RealTimeSlot<FxSequence> _sequence;
    std::shared_ptr<PluginParam> _on_param;
    LinearRamp _on_ramp { on_ramp_seconds, true };
    LinearRamp _wet_ramp { wet_ramp_seconds, true };
    bool _is_reset = true;
    /** Whether a chunk in which every block is off and faded out leaves the buffer alone
        instead of mixing it with itself; off only to show that this changes no sample. */
    bool _pass_untouched = true;
    /** The pitch every pooled block heard last; not a number until the first. */
    float _pitch_told = std::numeric_limits<float>::quiet_NaN();
    /** The version of the sequence whose every block heard `_pitch_told` since anything else
        set its pitch; -1 when there is none. */
    int _pitch_told_version = -1;
    /** Whether that sequence holds a block that hears every pitch. */
    bool _pitch_told_to_every = false;
    StereoBuffer _dry { max_chunk };

private:
    struct Chunk
    {
        StereoBuffer* buffer = nullptr;
        int n = 0;
        bool chain_on = false;
        bool touched = false;
        /** Set from the chunk's start until its end: a chunk is open. */
        FxSequence* sequence = nullptr;
        VoiceBlock* const* blocks = nullptr;
        size_t size = 0;
        size_t stopped_at = 0;
    };
    /** The sequence is held by `_sequence` as its current one until the chain's next chunk. */
    Chunk _chunk;
    AdoptedSequence _adopted;

public:
    std::vector<std::shared_ptr<VoiceBlock>> _pool;
    /** The pooled blocks whose types hear pitches, in pool order, held in the chain itself (an
        allocation of their own would move every later one); a pool with more of them than it
        holds has the whole pool walked, each block's flag read. */
    static constexpr int most_pitch_hearers = 24;
    std::array<VoiceBlock*, most_pitch_hearers> _pitch_pool {};
    int _num_pitch_hearers = -1;
    juce::StringArray _categories;
    double _sample_rate = -1.0;
    bool _audio_chain = false;
    BlockStripState* _bss = nullptr;
    Atom<int> _panic_countdown { 0 };
    /** Chunks the chain left alone with `_pass_untouched`. */
    long long _chunks_passed_through = 0;

private:
    void _process_chunk (StereoBuffer& buffer, int n, float wet) noexcept;

    /** One chunk in three steps: `_start_chunk` (false: the chain is off and nothing follows),
        `_run_blocks` from a position of the sequence (returns the block that deferred, or
        null), `_end_chunk`. What a stopped chunk needs to go on is kept in `_chunk`. */
    bool _start_chunk (StereoBuffer& buffer, int n, float wet) noexcept;
    VoiceBlock* _run_blocks (size_t from, bool may_defer) noexcept;
    /** With a block: that block's output is the buffer as the chunk ends, and a sample of it
        beyond full scale restarts its clip count. */
    void _end_chunk (VoiceBlock* clip_block = nullptr) noexcept;
    void _keep_dry() noexcept;

    void _publish (const std::shared_ptr<FxSequence>& sequence);
    void _take_facts (FxSequence* sequence) noexcept;
    void _subblock_start (const AdoptedSequence& adopted, Voice* voice, int n) noexcept;
    void _subblock_end (const AdoptedSequence& adopted, Voice* voice, int n) noexcept;

    ModSrcMapperChain* _mapper_chain = nullptr;
};

} // namespace tlvn
