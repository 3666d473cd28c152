/*
 * Turns held notes into an arpeggio by loading a player with the current settings for each chunk
 * of MIDI and letting it process the buffer. process_midi sets tempo, bar start, gate, steps,
 * octaves, retrigger mode and pattern first, then checks the transport, and runs the player last.
 * The tempo comes from the host through _tempo_sync when Sync is on, otherwise from the Bpm dial.
 * A player that is still active when the block goes off keeps receiving settings until it has
 * stopped.
 */
#include "blocks/midi/midi_arp_block.h"

#include "blocks/block_model.h"
#include "dsp/playhead.h"
#include "params/plugin_param.h"

#include <cmath>

namespace tlvn
{

// Without a model there is no playhead; the transport then counts as stopped and no bar start is
// followed.
MidiArpBlock::MidiArpBlock (juce::String uid, juce::String iid, juce::String tid, juce::String name,
                            juce::String short_name, int instance, int sort_order, juce::String description,
                            Voice* voice, juce::String on_param_id, const juce::StringArray& float_param_ids,
                            const juce::StringArray& other_param_ids, BlockModel* model)
    : VoiceBlock (std::move (uid), std::move (iid), std::move (tid), std::move (name), std::move (short_name),
                  instance, sort_order, std::move (description), voice, std::move (on_param_id), float_param_ids,
                  other_param_ids, model)
    , _playhead (model != nullptr ? model->get_playhead() : nullptr)
{
}

BlockTypeInfo MidiArpBlock::get_block_type_info()
{
    return { "ARP", "ARP", "MidiArp", "Creates an arpeggio on the notes currently held down.", { "Sync", "Retrig" }, {} };
}

juce::Array<ParamDef> MidiArpBlock::get_float_param_defs()
{
    return {
        ParamDef ("Rate", "RATE", "Rate")
            .with_range (0.015625f, 48.0f)
            .with_centre (4.0f)
            .with_default_01 (0.5f)
            .as_bipolar()
            .with_tooltip ("The rate of the arpeggio notes."),
        ParamDef ("Bpm", "BPM", "BPM")
            .with_range ((float) BpmSync::min_bpm, (float) BpmSync::max_bpm)
            .with_default_01 (0.263158f)
            .with_tooltip ("The tempo of the arpeggio."),
        ParamDef ("Sync", "SYNC", "Sync")
            .as_choice ({ "OFF", "ON" }, 0)
            .with_tooltip ("If active the tempo is synced with the host tempo."),
        ParamDef ("Pattern", "PAT", "Pattern")
            .with_range (0.0f, 7.0f)
            .with_default_01 (0.0f)
            .with_tooltip ("Choose the pattern of the arpeggio."),
        ParamDef ("Oct", "OCT", "Octave")
            .with_range (0.0f, 4.0f)
            .with_default_01 (0.3f)
            .with_decimals (0)
            .with_tooltip ("Choose how many octaves can be used by the arpeggio."),
        ParamDef ("Gate", "GATE", "Gate")
            .with_range (0.01f, 4.0f)
            .with_centre (0.95f)
            .with_default_01 (0.5f)
            .with_tooltip ("The length of the generated notes."),
        ParamDef ("Steps", "RESTART", "Restart")
            .with_range (3.0f, 32.0f)
            .with_centre (16.0f)
            .with_default_01 (0.0f)
            .with_decimals (0)
            .with_tooltip ("The amount of steps of the arpeggio pattern."),
        ParamDef ("Retrig", "RETRIG", "Retrig")
            .as_choice ({ "FREE", "NOTE-ON", "LEGATO", "TRANSPORT" }, 1)
            .with_tooltip ("The re-trigger mode for the arpeggio."),
    };
}

void MidiArpBlock::_init()
{
    // Gives null for a position past the end, so a block built with fewer parameters does not read
    // outside the vector.
    const auto param = [this] (int index) {
        return juce::isPositiveAndBelow (index, (int) _params.size()) ? _params[(size_t) index] : nullptr;
    };
    _tempo_sync = std::make_shared<BpmSync> (param (bpm_index), param (rate_index),
                                             _num_other_params > 0 ? param (_num_float_params) : nullptr, _playhead);
    // The sample rate may be known before _tempo_sync exists, in which case _on_new_sample_rate
    // could only tell the player. Together the two places cover either order of calls.
    if (_sample_rate > 0.0)
        _tempo_sync->sample_rate = _sample_rate;
}

void MidiArpBlock::_on_new_sample_rate (double sample_rate)
{
    _player.set_sample_rate (sample_rate);
    if (_tempo_sync != nullptr)
        _tempo_sync->sample_rate = sample_rate;
}

const PluginParam* MidiArpBlock::param_at (int index) const noexcept
{
    // The pointer is borrowed from _params, and callers must handle null for a missing parameter.
    return juce::isPositiveAndBelow (index, (int) _params.size()) ? _params[(size_t) index].get() : nullptr;
}

double MidiArpBlock::get_tempo() const noexcept
{
    const auto* sync = param_at (sync_index);
    const auto* bpm = param_at (bpm_index);
    // A missing Sync reads as off, and a missing Bpm is passed on as empty, for which tempo_of
    // answers 120.
    return tempo_of (sync != nullptr ? sync->value->get_value_01() : 0.0f,
                     bpm != nullptr ? std::optional<float> (bpm->value->get_ranged_value()) : std::nullopt);
}

double MidiArpBlock::AT_get_tempo() const noexcept
{
    // The same choice as in get_tempo, made from the AT_ readings; this is the variant
    // process_midi uses.
    const auto* sync = param_at (sync_index);
    const auto* bpm = param_at (bpm_index);
    return tempo_of (sync != nullptr ? sync->AT_get_value_01() : 0.0f,
                     bpm != nullptr ? std::optional<float> (bpm->AT_get_stored_ranged_value()) : std::nullopt);
}

double MidiArpBlock::tempo_of (float sync_01, std::optional<float> bpm) const noexcept
{
    // Sync is a two-way choice, so the middle is the divide; exactly 0.5 counts as off.
    if (sync_01 > 0.5f)
    {
        if (_tempo_sync != nullptr)
            return _tempo_sync->get_host_bpm();
        return 120.0;
    }
    // The own tempo is read as set, like the tempo the panel shows.
    return bpm.has_value() ? *bpm : 120.0;
}

void MidiArpBlock::AT_follow_transport (int retrig) noexcept
{
    if (retrig != ClassicArp::on_transport_start)
        return;
    const bool playing = _playhead != nullptr && _playhead->_atomic_is_playing.load (std::memory_order_relaxed);
    // Only the step from stopped to playing restarts the pattern; while the transport keeps
    // running, later calls change nothing. Other modes return earlier and leave _was_playing as it
    // was, so it holds the state last seen in transport mode.
    if (! _was_playing && playing)
        _player.restart();
    _was_playing = playing;
}

void MidiArpBlock::process_midi (juce::MidiBuffer& buffer, int n, bool chain_on)
{
    // Three cases follow from this: active, off with the player still running, and off with the
    // player at rest. The middle one takes the full path below, so the player still gets its
    // settings while it finishes.
    const bool active = chain_on && is_switched_on();

    // A player that stays off only passes the chunk through its cleaner, which reads none of
    // the settings below; every chunk that plays writes them all anew first. The tick length
    // alone is kept from one chunk to the next, but only for a tempo giving no usable length,
    // which the parameters' ranges never give once the sample rate is known.
    const bool stays_off = ! active && ! _player.active;

    // The tick length follows the tempo and the rate; a tempo giving no usable length keeps the
    // previous one (see TicDivider::set_tempo).
    if (! stays_off)
        _player.set_tempo (AT_get_globally_modulated_value (rate_index), AT_get_tempo());

    // Bar sync is never switched on, so this only keeps the player's record of the bar start.
    if (_playhead != nullptr)
        _player.follow_bar_start (_playhead->_atomic_ppq_of_last_bar_start.load (std::memory_order_relaxed));

    const auto* retrig_param = param_at (retrig_index);
    const float retrig_value = retrig_param != nullptr ? retrig_param->AT_get_stored_ranged_value() : 1.0f;
    // Converting NaN or infinity to int is undefined, so the check comes before the cast. The
    // fallback 1 is NOTE-ON, the dial's default.
    const int retrig = std::isfinite (retrig_value) ? juce::jlimit (0, 3, (int) retrig_value) : 1;

    // The gate's sums follow its modulation in every chunk, the player on or off.
    if (auto* gate_param = juce::isPositiveAndBelow ((int) gate_index, (int) _params.size()) ? _params[gate_index].get()
                                                                                              : nullptr)
        gate_param->_AT_enforce_update();
    if (stays_off)
    {
        // The transport is followed even while off, so a start that happened meanwhile is not
        // taken for a new one when the block is switched on again.
        AT_follow_transport (retrig);
        if (n > 0)
        {
            _player.enabled = false;
            _player.process (buffer, n);
        }
        return;
    }
    _player.gate = AT_get_globally_modulated_value (gate_index);
    _player.steps = ClassicArp::steps_for_setting (AT_get_globally_modulated_value (steps_index));
    const float octaves = AT_get_globally_modulated_value (oct_index);
    // Modulation can leave a fraction, which is rounded to the nearest whole octave: 1.2 gives 1
    // and 2.5 gives 3. A value that is not finite gives 0.
    _player.octaves = std::isfinite (octaves) ? juce::jlimit (0, 4, (int) std::round (octaves)) : 0;

    _player.set_retrigger_mode (retrig);
    const auto* pattern_param = param_at (pattern_index);
    // The pattern is passed on as a position from 0 to 1, with the summed modulation scaled and
    // added here. A dial at 0.9 with a sum of 0.5 and a scale of 0.4 makes 1.1, held at 1.
    _player.pattern = pattern_param != nullptr
                          ? juce::jlimit (0.0f, 1.0f,
                                          pattern_param->AT_get_value_01()
                                              + pattern_param->modulated_value._agg_sum.load()
                                                    * pattern_param->description.mod_scale)
                          : 0.0f;

    AT_follow_transport (retrig);

    // An empty chunk still updates the settings and the transport state, but the player does not
    // run.
    if (n <= 0)
        return;

    // False here means that the block has gone off while the player was still active; process has
    // to run with it so that the player learns of the change.
    _player.enabled = active;
    _player.process (buffer, n);
}

void MidiArpBlock::on_midi_panic()
{
    _player.panic();
}

} // namespace tlvn
