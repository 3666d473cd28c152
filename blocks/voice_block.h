#pragma once

#include "blocks/block_base.h"
#include "blocks/block_preset.h"
#include "core/shared_property.h"
#include "core/signal.h"
#include "dsp/linear_ramp.h"
#include "dsp/stereo_buffer.h"
#include "params/param_def.h"
#include "params/plugin_param.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{

class BlockRegistry;
class IModSrc;
class ParamRegistry;
class PluginParam;
class TlvnUndoManager;
class Voice;

/** A block's parameters and properties: the live parameters looked up once by their specific
    ids (float parameters first, then the others), their plain and modulated values, resetting
    them, and the block's non-parameter properties, which live on its strip's tree under
    uid + "_" + name. */
class BlockWithParams : public BlockBase
{
public:
    BlockWithParams() = default;
    virtual ~BlockWithParams() = default;

    BlockWithParams (const BlockWithParams&) = delete;
    BlockWithParams& operator= (const BlockWithParams&) = delete;

    /** The layout-script id of the block's panel; empty for the generic panel. */
    virtual juce::String get_layout_id() { return {}; }

    /** The block type's table of float parameter definitions, with generic ids ("Gain"). */
    virtual juce::Array<ParamDef> get_generic_param_defs() const = 0;

    /** The block type's non-parameter properties with their default values; mostly empty. */
    virtual juce::NamedValueSet get_default_properties() const = 0;

    /** Parameter i (its index in `_params`) in its range, with the block's modulation: the
        voice's offset in a voice's block (none when the voice's index lies beyond the stored
        offsets), the global offset otherwise; the normalised sum is limited to 0..1. Audio
        thread: reads atomics only. An empty or missing parameter reads 0. */
    float get_modulated_value (int param_index) const noexcept;

    /** The same for the given voice; the global offset when the voice is null. */
    float get_modulated_value (int param_index, const Voice* voice) const noexcept;

    /** get_modulated_value (param_index) in a block's processing on the audio thread: every
        block and voice reading the parameter in one sub-block shares one read of its plain
        value (PluginParam::AT_get_modulated_value). Audio thread only. */
    float AT_get_modulated_value (int param_index) const noexcept
    {
        // Inline: blocks read several parameters per voice and chunk, most of them from the
        // parameter's kept read.
        const auto* param = _param_or_null (param_index);
        return param != nullptr ? param->AT_get_modulated_value (_voice) : 0.0f;
    }

    /** get_modulated_value (param_index, nullptr) on the audio thread, with its bits: the plain
        value and its conversion are kept while the value's change count stays
        (PluginParam::AT_get_globally_modulated_value). For the blocks of the MIDI chain, which
        read their settings every chunk. Audio thread only. */
    float AT_get_globally_modulated_value (int param_index) const noexcept;

    /** Parameter i in its range with its anticipated global modulation (the sources' values
        ahead of the current chunk): the normalised value plus the anticipated offset times the
        modulation scale, limited to 0..1. For blocks that act on what is about to sound, such
        as a transposition of incoming notes. Audio thread: atomics only; a missing parameter
        reads 0. */
    float get_anticipated_value (int param_index) const noexcept;

    /** A choice or switch parameter's index: its value in its range without modulation,
        truncated. An empty or missing parameter reads 0. Audio thread: reads an atomic. */
    int get_int_value (int param_index) const noexcept;

    /** get_int_value on the audio thread: the stored value is kept while its change count
        stays (PluginParam::AT_get_stored_ranged_value). Audio thread only. */
    int AT_get_int_value (int param_index) const noexcept
    {
        const auto* param = _param_or_null (param_index);
        if (param == nullptr)
            return 0;
        const float value = param->AT_get_stored_ranged_value();
        return std::isfinite (value) ? (int) value : 0;
    }

    /** Every non-empty parameter, then the on/off parameter, back to its default as one gesture
        each; then every declared property to its default value. */
    void set_to_default_values();

    /** Writes the strip-tree property uid + "_" + name with the undo manager, so the write joins
        the open undo step. The key must exist already: a block never creates keys. */
    void set_property (const juce::Identifier& name, juce::var value, bool unused = false) const;

    /** The strip-tree property uid + "_" + name; void when it is missing. */
    juce::var get_property (const juce::Identifier& name) const;

    /** The parameters of the ids, in order; an unknown id (or no registry) gives an empty entry. */
    static std::vector<std::shared_ptr<PluginParam>> _as_sp_params (const juce::StringArray& ids,
                                                                    const ParamRegistry* registry);

    std::vector<std::shared_ptr<PluginParam>> _params;
    int _num_float_params = 0;
    int _num_other_params = 0;
    Voice* _voice = nullptr;
    std::shared_ptr<PluginParam> _on_param;
    TlvnUndoManager* _undo_manager = nullptr;

private:
    juce::String _property_key (const juce::Identifier& name) const;
    /** Parameter i, or null when there is none. */
    const PluginParam* _param_or_null (int param_index) const noexcept
    {
        return juce::isPositiveAndBelow (param_index, (int) _params.size()) ? _params[(size_t) param_index].get()
                                                                           : nullptr;
    }
};

/** The base of every block type: identity, parameters, the hooks a chain and a voice call, and
    what the chain keeps per block (the on/off fade, a scratch buffer for the dry signal, the
    count of samples since the output last went beyond full scale).

    Made by its chain definition's factory on the message thread, with every buffer it will use;
    the hooks called from a chain's process and map run on the audio thread and must not
    allocate, lock or wait. */
class VoiceBlock : public BlockWithParams, public Receiver
{
public:
    /** Where `_samples_since_over` starts, so a new block's clip light starts dark. */
    static constexpr long long samples_since_over_at_start = 100000;
    static constexpr float ramp_seconds = 0.02f;
    static constexpr int max_chunk = 32;

    VoiceBlock (juce::String uid, juce::String iid, juce::String tid, juce::String name, juce::String short_name,
                int instance, int sort_order, juce::String description, Voice* voice, juce::String on_param_id,
                const juce::StringArray& float_param_ids, const juce::StringArray& other_param_ids,
                BlockModel* model);
    ~VoiceBlock() override;

    /** Seconds the block keeps sounding after its input went silent. */
    virtual float get_tail_length_in_s() const { return 0.0f; }

    /** Clears the audio state: when the block enters a sequence, has faded out, or on panic. */
    virtual void _reset_audio() {}
    /** After the chain gave the block and its ramps a new rate. */
    virtual void _on_new_sample_rate (double) {}
    /** Processes n (at most 32) samples in place; the default passes them unchanged. */
    virtual void _process (StereoBuffer&, int) {}
    /** Audio thread, right before `_process` with the same parameter values: true when that
        call's output will not depend on its input at all (a generator mixed in fully and
        settled), so whoever makes the input may leave it silent. Takes this call's targets into
        the block's smoothers as `_process` would, which then changes nothing. The default: no. */
    virtual bool AT_replaces_input() noexcept { return false; }
    /** Audio thread, in place of `_process` where the caller can run the blocks of several
        voices together: either processes as `_process` does and returns false, or takes the
        call's parameters, leaves the buffer to be filtered later and returns true; then
        `AT_run_deferred` runs it, with the others of its kind (`AT_deferred_kind`). */
    virtual bool AT_process_or_defer (StereoBuffer& buffer, int n)
    {
        _process (buffer, n);
        return false;
    }
    /** What a deferred call can run with: blocks of one kind run together. */
    virtual const void* AT_deferred_kind() const noexcept { return nullptr; }
    /** Finishes the deferred calls of `count` blocks of this block's kind (this one among them),
        each with the samples its `_process` would have given. */
    virtual void AT_run_deferred (VoiceBlock* const* /*blocks*/, int /*count*/) {}
    virtual void _on_note_on (float) {}
    virtual void _update_pitch (float) {}
    /** Whether the block needs every `_update_pitch` its chain gets, even of an unchanged pitch,
        because its handling reads more than the pitch; else it hears a pitch only once. */
    bool _hears_every_pitch = false;
    /** Mapper blocks: the value after this block; the default passes it unchanged. */
    virtual float map (Voice*, float value) { return value; }
    virtual void set_bipolar (bool) {}
    virtual void on_note_started (Voice*) {}
    virtual void on_note_stopped (Voice*) {}
    virtual void on_render_subblock_end (Voice*, int) {}
    virtual void on_render_subblock_start (Voice*, int) {}
    /** Whether the block's type has its own sub-block hooks. A chain calls only blocks that
        have; a chain definition's factory clears them for types that keep the empty ones. */
    bool _has_subblock_start = true;
    bool _has_subblock_end = true;
    /** The same for `_update_pitch`: a pitch reaches only the blocks whose types hear it. */
    bool _has_update_pitch = true;
    virtual void process_midi (juce::MidiBuffer&, int, bool) {}
    virtual void on_midi_panic() {}
    /** Once, right after the block joined its chain. */
    virtual void _init() {}
    virtual void _before_insert() {}
    virtual void _after_remove() {}
    virtual void _on_insert() {}
    virtual void _on_remove() {}
    virtual void _on_initialize (IModSrc*) {}
    virtual void _on_user_adds_block() {}

    /** Joins the chain and its strip: from now on changes of this block's properties on the
        strip tree arrive at `_on_property_changed` with the bare property name. */
    void set_bc_and_bss (BlockChain* chain, BlockStripState* strip);

    /** The host id of one of this block's parameters, from its generic id. */
    juce::String get_specific_param_id (const juce::String& generic_id) const;

    /** The current values of the declared properties. */
    juce::NamedValueSet get_all_current_properties() const;

    /** Loads a preset as one undo step: parameters by generic id (values in their ranges), then
        the declared properties the preset holds. */
    void set_state_from_preset (const BlockPreset& preset, bool unused = false);

    /** The block's current settings as a preset of that name. */
    BlockPreset get_current_state_as_block_preset (const juce::String& preset_name) const;

    /** True when the block has no on/off parameter or it is above its middle. Any thread. */
    bool is_switched_on() const noexcept;

    /** is_switched_on on the audio thread: the switch's kept read, taken again only when the
        parameters' change count moved (PluginParam::AT_get_value_01). Audio thread only. */
    bool AT_is_switched_on() const noexcept { return _on_param == nullptr || _on_param->AT_get_value_01() > 0.5f; }

    /** Audio thread: carries out a pending entry into the sequence (fade from 0, audio reset),
        which the message thread only requests, since the audio state is the audio thread's. */
    void AT_apply_pending_insert() noexcept
    {
        if (_insert_pending.load() && _insert_pending.exchange (false))
        {
            _on_off_ramp.set_value (0.0f);
            _on_off_ramp.jump_next = false;
            _reset_audio();
        }
    }

    /** Calls f (piece, length) for consecutive pieces of at most max_chunk samples of buffer:
        for a block's `_process` given more than the chain ever sends. */
    template <typename F>
    static void for_each_piece (StereoBuffer& buffer, int n, F&& f)
    {
        for (int start = 0; start < n; start += max_chunk)
        {
            const int length = std::min (max_chunk, n - start);
            StereoBuffer piece (buffer.left() + start, buffer.right() + start, length);
            f (piece, length);
        }
    }

    // What the chain reads and writes of the block in every chunk, side by side after the
    // flags above.
    bool _is_reset = false;
    /** Set when the block joins a sequence; the audio thread then fades it in from 0. */
    Atom<bool> _insert_pending { false };
    /** Written by the audio thread alone (the clip light only reads it), so its counting
        takes no locked step. */
    Atom<long long> _samples_since_over { samples_since_over_at_start };
    LinearRamp _on_off_ramp { ramp_seconds, true };
    std::shared_ptr<StereoBuffer> _scratch;
    double _sample_rate = -1.0;
    std::vector<LinearRamp> _param_ramps;
    Signal<juce::String> _on_property_changed { "VoiceBlock::_on_property_changed" };
    std::shared_ptr<BlockRegistry> _block_registry;

private:
    /** The block's parameter of this host id, or none. */
    std::shared_ptr<PluginParam> _find_param (const juce::String& specific_id) const;
};

} // namespace tlvn
