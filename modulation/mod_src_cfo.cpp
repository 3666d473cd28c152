/*
 * Runs an LFO source from phase to mapped value. A phasor holds a phase slot per voice and one
 * global slot; sub-block starts advance the voice's slot when the LFO works per voice, and the
 * global one otherwise. Reading a value takes the phase, shifts it if the position block is
 * active, reads the MSEG shape there, centres it when bipolar and sends it through the mapper's
 * block chain. The constructor finds the parameters and the chain and sets `_usable`, which the
 * note, render and read paths test before they touch the phasor's parameters.
 */
#include "modulation/mod_src_cfo.h"

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "core/the_log.h"
#include "dsp/playhead.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "params/synth_view.h"
#include "params/voice.h"
#include "state/ids.h"

#include <cmath>

namespace tlvn
{

namespace mod_src_cfo_detail
{
namespace
{
const juce::Identifier mseg_property ("MSEG");
} // namespace
} // namespace mod_src_cfo_detail

//==============================================================================================
LFOPhasor::LFOPhasor (const SynthView* synth_view, std::shared_ptr<PluginParam> bpm_param,
                      std::shared_ptr<PluginParam> rate_param, std::shared_ptr<PluginParam> sync_param,
                      const Playhead* play_head, std::shared_ptr<PluginParam> poly_param,
                      std::shared_ptr<PluginParam> retrig_param, std::shared_ptr<PluginParam> loops_param,
                      int num_voices)
    : synth (synth_view)
    , bpm (std::move (bpm_param))
    , rate (std::move (rate_param))
    , sync (std::move (sync_param))
    , playhead (play_head)
    , poly (std::move (poly_param))
    , retrig (std::move (retrig_param))
    , loops (std::move (loops_param))
    , slots ((size_t) juce::jmax (0, num_voices) + 1)
{
}

// A switch is on strictly above the middle, so exactly 0.5 counts as off. The parameter must have
// a value object; `AT_is_on` applies the same threshold to the audio thread's reading.
bool LFOPhasor::is_on (const PluginParam& param) noexcept
{
    return param.value->get_value_01() > 0.5f;
}

bool LFOPhasor::AT_is_on (const PluginParam& param) noexcept
{
    return param.AT_get_value_01() > 0.5f;
}

// Mono mode overrides the poly switch: all voices then share the global slot.
bool LFOPhasor::works_per_voice() const noexcept
{
    return is_on (*poly) && ! (synth != nullptr && synth->is_mono_mode());
}

bool LFOPhasor::AT_works_per_voice() const noexcept
{
    return AT_is_on (*poly) && ! (synth != nullptr && synth->is_mono_mode());
}

int LFOPhasor::slot_of (const Voice* voice) const noexcept
{
    if (voice == nullptr || ! works_per_voice())
        return get_global_slot();
    // An index that reaches the global slot gives -1, so a voice cannot move the phase shared by
    // the others.
    return juce::isPositiveAndBelow (voice->_index, get_global_slot()) ? voice->_index : -1;
}

double LFOPhasor::compute_increment (const Voice* voice) const noexcept
{
    // Written as a negation so that NaN is caught along with zero and negative rates. An increment
    // of 0 holds the phase still.
    if (! (sample_rate > 0.0))
        return 0.0;
    const double tempo = AT_is_on (*sync) ? (playhead != nullptr ? playhead->get_bpm() : Playhead::default_tempo)
                                          : double (bpm->AT_get_stored_ranged_value());
    const float rate_now = voice != nullptr ? rate->AT_get_modulated_value (voice) : rate->AT_get_globally_modulated_value();
    // The result is cycles per sample, with rate in cycles per four beats, since 240 / tempo is
    // the length of four beats in seconds. At 120 BPM, rate 1 and 48000 Hz it is 0.5 / 48000, one
    // cycle in 96000 samples or 2 seconds.
    return tempo * (1.0 / 240.0) * double (rate_now) / sample_rate;
}

void LFOPhasor::on_note_started (Voice* voice) noexcept
{
    const int index = slot_of (voice);
    if (index < 0)
        return;
    auto& slot = slots[(size_t) index];

    // Besides the retrigger switch, a finished one-shot restarts. The exact comparison with 1.0
    // works because `advance` stores that very value at the end.
    bool restart = is_on (*retrig) || (! is_on (*loops) && slot.phase.load() == 1.0);
    // While a mono voice exists, only its own note may restart the shared phase; another voice's
    // note leaves it where it is.
    if (synth != nullptr && synth->is_mono_mode() && synth->get_mono_voice() >= 0)
        restart = restart && voice != nullptr && voice->_index == synth->get_mono_voice();
    if (restart)
        slot.phase.exchange (0.0);

    // Runs even without a restart, so a slot halted by `on_note_cleared` continues from the phase
    // it stopped at.
    slot.running.store (true);
    slot.increment.store (compute_increment (index == get_global_slot() ? nullptr : voice));
}

void LFOPhasor::advance (Slot& slot, int num_samples) noexcept
{
    if (! slot.running.load())
        return;
    double phase = slot.phase.load() + double (num_samples) * slot.increment.load();
    if (phase >= 1.0)
    {
        // Looping keeps the overshoot: 0.9 plus 0.25 is 1.15 and continues at 0.15. The remainder
        // also covers chunks longer than a cycle, such as 2.3 to 0.3. A one-shot is pinned to 1.0
        // and stops.
        if (is_on (*loops))
            phase = std::fmod (phase, 1.0);
        else
        {
            phase = 1.0;
            slot.running.store (false);
        }
    }
    // Only the audio thread moves a phase: a store publishes it as the exchange did.
    slot.phase.store (phase);
}

//==============================================================================================
IModSrc* ModSrcCFO::factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
{
    return new ModSrcCFO (std::move (tree), std::move (object_id), environment);
}

ModSrcCFO::ModSrcCFO (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
    : _tree (std::move (tree))
    , _mapper (environment.synth, environment.num_voices, this)
    , _signals (_tree)
{
    _object_id = std::move (object_id);
    _synth = environment.synth;

    // Tested before `set_mod_src_index` is handed the tree, so the answer describes the tree as it
    // arrived.
    const bool stored = _tree.hasProperty (ID::MOD_SRC_INDEX);
    set_mod_src_index (_tree, environment.indices);
    const int n = _mod_src_index;

    if (! _object_id.startsWith ("CFO_"))
    {
        _object_id = "CFO_" + juce::String (n);
        // The null undo manager keeps this id assignment out of the undo history.
        _tree.setProperty (ID::OBJECT_ID, _object_id, nullptr);
    }

    const auto prefix = "cfo" + juce::String (n) + "_";
    // A parameter without a value object counts as missing, so code that has checked for null may
    // go straight to `value`.
    const auto find = [&] (const char* suffix) -> std::shared_ptr<PluginParam> {
        auto param = environment.params != nullptr ? environment.params->get_param (prefix + suffix) : nullptr;
        return param != nullptr && param->value != nullptr ? param : nullptr;
    };
    const char* suffixes[] = { "BPM", "RATE", "SYNC", "POLY", "RETRIG", "LOOPS", "BIPOLAR" };
    std::shared_ptr<PluginParam> params[7];
    bool found = true;
    for (int i = 0; i < 7; ++i)
        found = (params[i] = find (suffixes[i])) != nullptr && found;

    // Guards the array access below: LFO numbers start at 1 and chain slots at 0, so LFO 1 uses
    // slot 0.
    const bool numbered = n >= 1 && n <= ModSrcEnvironment::num_numbered_chains;
    auto chain = numbered ? environment.lfo_chains[(size_t) n - 1] : nullptr;
    _usable = found && chain != nullptr;
    if (! _usable)
        TheLog::log_static_error ("LFO " + juce::String (n) + " has no " + (found ? "chain" : "host parameters " + prefix + "*")
                                  + " and stays silent");

    if (! stored && found)
    {
        // A newly added LFO starts from the defaults; a stored one keeps its settings.
        for (const auto& param : params)
        {
            param->value->begin_gesture();
            param->value->set_value_01_as_part_of_gesture (param->value->get_default_value_01());
            param->value->end_gesture();
        }
    }

    // Covers the first six suffixes and leaves out BIPOLAR, the last. The order of the list
    // matters here and where `params` is handed to the phasor by position.
    for (int i = 0; i < 6; ++i)
        _used_params.add (prefix + suffixes[i]);

    // The first shape is installed directly, before the listener is connected; later edits go
    // through `set_next`.
    update_mseg_from_vt (true);
    _signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        // A tree's listeners also hear property changes in its subtrees, so the tree is compared
        // as well as the property.
        if (id == mod_src_cfo_detail::mseg_property && changed == _tree)
            update_mseg_from_vt (false);
    });

    const auto* playhead = environment.synth != nullptr ? environment.synth->get_playhead() : nullptr;
    // Built even when the LFO is unusable, and its parameters may then be null. Any new path into
    // the phasor's switches needs the `_usable` test first.
    _phasor = std::make_shared<LFOPhasor> (environment.synth, params[0], params[1], params[2], playhead, params[3],
                                           params[4], params[5], environment.num_voices);
    _bipolar = params[6];

    if (! _usable)
        return;

    _mapper.set_blockchain (chain);
    _mapper.set_bipolar (false);

    // The whole pool is initialised, but only the blocks of the latest sequence are inserted,
    // after initialisation.
    for (const auto& block : chain->_pool)
        block->_on_initialize (this);
    for (auto* block : chain->get_latest_sequence()->_blocks)
        block->_on_insert();

    const auto position_blocks = chain->get_fx_of_type (position_block_type);
    // Only a single position block is accepted; with none or several no block is picked and
    // `get_phase` returns the plain phase.
    if (position_blocks.size() == 1)
        _phase_offset_block = position_blocks.front();

    if (environment.sample_rate != -1.0)
        set_sample_rate (environment.sample_rate);
}

ModSrcCFO::~ModSrcCFO()
{
    unlink_from_all();
}

void ModSrcCFO::before_remove()
{
    // The chain comes from the environment and is not created here, so its blocks are removed
    // explicitly. The null tests cover an unusable LFO, which was given no chain.
    const auto& chain = _mapper.get_blockchain();
    if (chain != nullptr && chain->_bss != nullptr)
        chain->_bss->user_action_remove_all();
}

void ModSrcCFO::set_phase_offset_params (std::shared_ptr<PluginParam> amount, std::shared_ptr<PluginParam> mode,
                                         std::shared_ptr<PluginParam> on)
{
    _phase_offset_amount = std::move (amount);
    _phase_offset_mode = std::move (mode);
    _phase_offset_on = std::move (on);
}

void ModSrcCFO::update_mseg_from_vt (bool immediately)
{
    const auto stored = _tree.hasProperty (mod_src_cfo_detail::mseg_property) ? _tree[mod_src_cfo_detail::mseg_property] : MSEGData().as_var();
    // The new shape is complete before its pointer is handed over, so a reader does not meet one
    // that is half built. Without the property, the default MSEGData supplies the shape.
    auto shape = std::make_shared<MSEG> (MSEGData (stored));
    if (immediately)
        _mseg.init_with (shape);
    else
        _mseg.set_next (shape);
}

bool ModSrcCFO::is_bipolar() const
{
    return _bipolar != nullptr && LFOPhasor::is_on (*_bipolar);
}

void ModSrcCFO::on_note_started (Voice* voice)
{
    if (! _usable)
        return;
    _phasor->on_note_started (voice);
    _mapper.on_note_started (voice);
}

void ModSrcCFO::on_note_retriggered (Voice* voice)
{
    on_note_started (voice);
}

void ModSrcCFO::on_note_stopped (Voice* voice)
{
    if (_usable)
        _mapper.on_note_stopped (voice);
}

// Stops only the voice's own slot and leaves its phase in place. The global slot keeps running
// because other voices read it, and it is tested again since `slot_of` rereads the poly switch.
void ModSrcCFO::on_note_cleared (Voice* voice)
{
    if (! _usable || ! _phasor->works_per_voice())
        return;
    const int index = _phasor->slot_of (voice);
    if (index >= 0 && index != _phasor->get_global_slot())
        _phasor->slots[(size_t) index].running.store (false);
}

const ModSrcCFO::ChunkSwitches& ModSrcCFO::AT_switches (std::uint64_t subblock) noexcept
{
    auto& switches = _AT_switches;
    // Number 0 forces a fresh read. Otherwise the first caller in a sub-block reads the switches
    // and later ones reuse them: `AT_has_voice_work (7)` fills the cache for the voices of
    // sub-block 7, which then agree.
    if (subblock == 0 || subblock != switches.subblock)
    {
        switches.per_voice = _phasor->AT_works_per_voice();
        switches.bipolar = _bipolar != nullptr && LFOPhasor::AT_is_on (*_bipolar);
        switches.subblock = subblock;
    }
    return switches;
}

void ModSrcCFO::advance_voice (Voice* voice, int num_samples, bool per_voice) noexcept
{
    if (! per_voice)
        return;
    const int index = _phasor->slot_of (voice);
    if (index < 0 || index == _phasor->get_global_slot())
        return;
    auto& slot = _phasor->slots[(size_t) index];
    // Recomputed before each advance, so tempo changes and rate modulation take effect from this
    // sub-block on.
    slot.increment.store (_phasor->compute_increment (voice));
    _phasor->advance (slot, num_samples);
}

void ModSrcCFO::on_render_subblock_start (Voice* voice, int num_samples)
{
    if (! _usable)
        return;
    const auto& switches = AT_switches (voice != nullptr ? voice->_AT_subblock : 0);
    // Phase and polarity are brought up to date before the mapper's hook runs, so a value it asks
    // for belongs to this sub-block.
    advance_voice (voice, num_samples, switches.per_voice);
    _mapper.set_bipolar (switches.bipolar);
    _mapper.on_render_subblock_start (voice, num_samples);
}

void ModSrcCFO::on_render_subblock_end (Voice* voice, int num_samples)
{
    if (_usable)
        _mapper.on_render_subblock_end (voice, num_samples);
}

void ModSrcCFO::on_synth_render_subblock_start (int num_samples)
{
    if (! _usable)
        return;
    auto& global = _phasor->slots[(size_t) _phasor->get_global_slot()];
    if (_phasor->AT_works_per_voice())
        global.running.store (false);
    else
    {
        // Set at each sub-block, so the shared phase moves without a note. A finished one-shot
        // still stays put: `advance` takes it past 1.0, pins it there and clears the flag again.
        global.running.store (true);
        global.increment.store (_phasor->compute_increment (nullptr));
        _phasor->advance (global, num_samples);
    }
    _mapper.on_render_subblock_start (nullptr, num_samples);
}

bool ModSrcCFO::AT_has_voice_work (std::uint64_t subblock) noexcept
{
    if (! _usable)
        return false;
    // The switches the sub-block's voices will read, read here for them.
    const auto& switches = AT_switches (subblock);
    // A pending polarity change counts as work because the voice hook is what passes it to the
    // mapper; skipping the voices would leave the mapper on the old setting.
    return switches.per_voice || switches.bipolar != _mapper.is_bipolar() || _mapper.AT_has_blocks();
}

void ModSrcCFO::on_synth_render_subblock_end (int num_samples)
{
    if (_usable)
        _mapper.on_render_subblock_end (nullptr, num_samples);
}

void ModSrcCFO::set_sample_rate (double sample_rate)
{
    _mapper.set_sample_rate (sample_rate);
    if (_phasor != nullptr)
        _phasor->sample_rate = sample_rate;
}

float ModSrcCFO::get_phase (Voice* voice) const
{
    // Without its parameters the phasor has no switches to read.
    if (! _usable)
        return 0.0f;
    const int index = _phasor->slot_of (voice);
    const float phase = index >= 0 ? float (_phasor->slots[(size_t) index].phase.load()) : 0.0f;

    const auto& block = _phase_offset_block;
    const bool shifted = block != nullptr && block->_in_use.load() && block->is_switched_on()
                         && _phase_offset_amount != nullptr && _phase_offset_mode != nullptr
                         && _phase_offset_on != nullptr && LFOPhasor::is_on (*_phase_offset_on);
    if (! shifted)
        return phase;

    // Phase 0.9 plus offset 0.3 is 1.2, which becomes 1.0 when the mode switch is on and wraps to
    // 0.2 when it is off. One wrap is enough for offsets within -1..1. The strict comparison
    // leaves exactly 1.0 alone, so a finished one-shot does not jump to the start of the shape.
    float d = phase + _phase_offset_amount->get_modulated_value (voice);
    if (LFOPhasor::is_on (*_phase_offset_mode))
        return juce::jlimit (0.0f, 1.0f, d);
    if (d > 1.0f)
        d -= 1.0f;
    if (d < 0.0f)
        d += 1.0f;
    return d;
}

float ModSrcCFO::get_value (Voice* voice) const
{
    if (! _usable)
        return 0.0f;

    const float phase = get_phase (voice);
    const auto shape = _mseg.get_on_any_thread();
    float value = shape != nullptr ? shape->read (phase) : 0.0f;
    // Centres the shape around zero before the chain sees it: 0.75 becomes 0.25, and 0.25 becomes
    // -0.25.
    if (is_bipolar())
        value -= 0.5f;

    const int slot = _mapper.slot_of (voice);
    // The value must be in the slot before `map_slot` runs, as the mapping receives only the slot
    // and the voice. A slot of -1 yields 0.
    _mapper.set_slot (slot, value);
    return slot >= 0 ? _mapper.map_slot (slot, voice) : 0.0f;
}

float ModSrcCFO::get_agg_value() const
{
    if (! _usable)
        return 0.0f;

    // Without a mono voice this falls through, and the next test picks the global slot, since mono
    // mode rules out per-voice work.
    if (_synth != nullptr && _synth->is_mono_mode())
        if (auto* mono_voice = _synth->get_voice (_synth->get_mono_voice()))
            return get_value (mono_voice);

    if (! _phasor->works_per_voice() || _synth == nullptr)
        return get_value (nullptr);

    // Read once so that all voices are combined by the same rule even if the switch changes
    // meanwhile. With no active voice the result stays 0.
    const bool bipolar = is_bipolar();
    float result = 0.0f;
    _synth->for_each_active_voice (
        [&] (Voice& voice) { result = ModSrcMapperChain::aggregate_step (bipolar, result, get_value (&voice)); });
    return result;
}

} // namespace tlvn
