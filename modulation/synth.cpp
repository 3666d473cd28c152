/*
 * Renders polyphonic or mono voices from MIDI, cutting each block into sub-blocks at the events.
 * Events go to the modulation sources and then to the synth's own note instrument, which reports
 * note changes back to the synth as its listener. Each sub-block starts the sources, counts down
 * the parameter updates, renders the voices and then closes the sources. Voices share the MonoMode
 * state and the count of sounding voices, which noteStarted, noteStopped and _clear_crt_note must
 * keep in balance. A voice must pass through add_voice before it can play, as that call links it
 * to the synth and the mono state.
 */
#include "modulation/synth.h"

#include "modulation/mod_src_provider.h"
#include "params/param_registry.h"

#include <cmath>

namespace tlvn
{

// MonoMode ------------------------------------------------------------------------------------

MonoMode::MonoMode (int num_voices)
    : _num_voices (std::max (num_voices, 0))
    , _held ((size_t) _num_voices, 0)
    , _notes ((size_t) _num_voices, -1.0)
{
    _glide.set_value (1.0);
    _glide.steps_to_target = glide_steps();
}

int MonoMode::glide_steps() const noexcept
{
    // Whole samples for the glide: 0.5 s at 48000 Hz gives 24000 steps. The limit keeps the cast
    // to int in range, and a product that is not finite gives 0 steps.
    const double steps = std::floor (_glide_time_s * _sample_rate);
    return std::isfinite (steps) ? (int) std::clamp (steps, 0.0, 1.0e9) : 0;
}

void MonoMode::set_glide_time (double seconds) noexcept
{
    _glide_time_s = seconds;
    _glide.set_steps_keeping_course (glide_steps());
}

// The entries of _notes keep their old values, which nearest_held does not compare for voices that
// are not held.
void MonoMode::clear_held() noexcept
{
    _mono_voice = -1;
    _current = -1;
    _num_held = 0;
    std::fill (_held.begin(), _held.end(), 0);
}

// Finds the held voice closest in pitch, leaving out the given one: for a voice at 65 with 60, 64
// and 67 held elsewhere, it picks the one at 64. On a tie the lower index wins, and -1 means no
// other key is held.
int MonoMode::nearest_held (int voice) const noexcept
{
    if (! juce::isPositiveAndBelow (voice, _num_voices))
        return -1;

    int best = -1;
    double best_distance = 40000.0;
    for (int i = 0; i < _num_voices; ++i)
    {
        if (i == voice || ! _held[(size_t) i])
            continue;
        const double d = std::abs (_notes[(size_t) i] - _notes[(size_t) voice]);
        if (d < best_distance)
            best = i, best_distance = d;
    }
    return best;
}

// Synth ---------------------------------------------------------------------------------------

Synth::Synth (int num_voices, std::shared_ptr<ModSrcProvider> provider, std::shared_ptr<ParamRegistry> registry)
    : _num_voices (num_voices)
    , _mod_src_provider (std::move (provider))
    , _param_registry (std::move (registry))
    , _mono (num_voices)
{
    _voices.reserve ((size_t) std::max (num_voices, 0));
    setMinimumRenderingSubdivisionSize (min_subblock, false);
    // The instrument stores a plain pointer to its listener, so the destructor has to take it out
    // again.
    _instrument.add_listener (this);
}

Synth::~Synth()
{
    _instrument.remove_listener (this);
}

void Synth::setCurrentPlaybackSampleRate (double rate)
{
    // The framework's own release covers only its internal instrument. The notes kept here are
    // therefore ended separately, before the new rate reaches the framework's voices.
    if (rate != getSampleRate())
    {
        const juce::ScopedLock lock (voicesLock);
        _instrument.release_all_notes();
    }
    juce::MPESynthesiser::setCurrentPlaybackSampleRate (rate);
}

void Synth::turnOffAllVoices (bool allow_tail_off)
{
    // The voices stop first. Emptying the note list afterwards may stop a voice again, which
    // noteStopped ignores once the voice is released or idle.
    juce::MPESynthesiser::turnOffAllVoices (allow_tail_off);
    const juce::ScopedLock lock (voicesLock);
    _instrument.release_all_notes();
}

// The framework takes ownership of the voice; _voices only points to it. The index is the voice's
// place in that list and also its place in the mono arrays and the registry's countdowns, so it
// must not change later. The hook runs last, when the voice is fully linked.
void Synth::add_voice (SynthVoice* voice)
{
    jassert (voice != nullptr && (int) _voices.size() < _num_voices);
    jassert (_param_registry == nullptr || (int) _voices.size() < _param_registry->get_num_voices());
    addVoice (voice);
    voice->_index = (int) _voices.size();
    voice->_synth = this;
    voice->_mono = &_mono;
    _voices.push_back (voice);
    on_voice_added (voice);
}

void Synth::prepare_to_play (double sample_rate)
{
    if (sample_rate == _sample_rate)
        return;

    _sample_rate = sample_rate;
    setCurrentPlaybackSampleRate (sample_rate);
    on_sample_rate_changed (sample_rate);

    if (_mod_src_provider != nullptr)
        if (const auto list = _mod_src_provider->get_newest_list(); list != nullptr)
            for (const auto& source : *list)
                if (source != nullptr)
                    source->set_sample_rate (sample_rate);

    // Reaches only the voices added so far, and a repeated call with the same rate returns before
    // this point.
    for (auto* voice : _voices)
    {
        voice->_env.sample_rate = sample_rate;
        voice->on_sample_rate_changed (sample_rate);
    }
}

void Synth::render_next_block (StereoBuffer& out, const juce::MidiBuffer& midi, int n)
{
    jassert (n <= _max_block_size && n <= out.length);
    n = std::min (n, out.length);
    if (n <= 0)
        return;

    out.clear (n);
    // The memory gets the MIDI of the whole block before any of its notes start, and noteStarted
    // reads from it.
    if (_feed_mpe_memory)
        _mpe_memory.process (midi);

    // The voices' note records are the framework's: the whole block, its start and end work
    // (panics requested from other threads) and every sub-block's notes and voices, runs under
    // one hold of its voice lock, which what it calls then takes no more.
    const juce::ScopedLock lock (voicesLock);
    const juce::ScopedValueSetter<bool> held (_AT_block_holds_voices_lock, true);
    on_render_next_block_start (out, midi, n);

    // Refers to the channels of out without copying, so the voices write straight into it.
    juce::AudioBuffer<float> view (out.channels, 2, n);
    _AT_render_sub_blocks (view, midi, n);

    on_render_next_block_end (out, midi, n);
}

void Synth::_AT_render_sub_blocks (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int n)
{
    // The framework's split of a block at its events, with this synthesizer's non-strict
    // subdivision of min_subblock samples (a first sub-block may be shorter), but without its
    // note-state lock, which guards only the framework's instrument, never fed here.
    int prev = 0;
    for (auto it = midi.findNextSamplePosition (0); it != midi.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition >= n)
            break;
        // An event too close to the last cut is applied early, without a cut of its own. If
        // min_subblock were 32, events at 5, 20 and 50 would give sub-blocks 0 to 5 and 5 to 50,
        // with the event at 20 already in force from sample 5. An event at 0 needs no cut.
        const int least = prev == 0 ? 1 : min_subblock;
        if (event.samplePosition >= prev + least)
        {
            renderNextSubBlock (buffer, prev, event.samplePosition - prev);
            prev = event.samplePosition;
        }
        handleMidiEvent (event.getMessage());
    }
    if (prev < n)
        renderNextSubBlock (buffer, prev, n - prev);
}

template <typename F>
void Synth::_for_each_source (const F& fn) noexcept
{
    if (_mod_src_provider == nullptr)
        return;
    if (auto* list = _mod_src_provider->AT_get_list(); list != nullptr)
        for (const auto& source : *list)
            if (source != nullptr)
                fn (*source);
}

void Synth::handleMidiEvent (const juce::MidiMessage& m)
{
    if (m.isPitchWheel())
    {
        const int channel = m.getChannel();
        // Maps the 14-bit wheel to -1..1: 0 gives -1, 8192 gives 0 and 16383 gives about 0.9999.
        const float value = std::clamp ((float) m.getPitchWheelValue() / 8192.0f - 1.0f, -1.0f, 1.0f);
        if (juce::isPositiveAndBelow (channel, num_channels))
            _pitch_bends[(size_t) channel] = value;
        // Wheel moves on other channels are stored above but do not reach the sources through this
        // call.
        if (channel == 1)
            _for_each_source ([value] (IModSrc& s) { s.on_pb_wheel_change (value); });
    }
    else if (m.isController())
        handleController (m.getChannel(), m.getControllerNumber(), m.getControllerValue());
    else if (m.isProgramChange())
        handleProgramChange (m.getChannel(), m.getProgramChangeNumber());

    // Past the framework's own controller dispatch, which would call handleController twice,
    // and its instrument: ours keeps the notes.
    const AT_VoicesLock lock (*this);
    // Notes match none of the branches above, so this call is what hands them on. The sources have
    // already heard a wheel or controller message when the voices are told of its effect.
    _instrument.process_next_midi_event (m);
}

void Synth::handleController (int channel, int controller, int value)
{
    _for_each_source ([=] (IModSrc& s) { s.on_handle_controller (channel, controller, value); });
}

void Synth::renderNextSubBlock (juce::AudioBuffer<float>& buffer, int start, int n)
{
    // A nonzero number marks the sub-block in progress. AT_render_front copies it into each voice,
    // and it returns to 0 once the voices are done.
    _AT_subblock = ++_AT_subblocks_rendered;
    // With no voice sounding, no voice walks the sources this sub-block: they are not asked
    // about voice work (the walk stays unmade, which any voice would take as "call them all").
    if (_mod_src_provider != nullptr)
        _mod_src_provider->AT_start_synth_subblock (_num_sounding.load (std::memory_order_relaxed) > 0 ? _AT_subblock : 0, n);

    if (_param_registry != nullptr)
        _param_registry->AT_count_down_global (n);

    StereoBuffer view (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), n);
    on_render_next_subblock_start (view, n);

    // At most one voice per sub-block is pushed into a fast release here, so a larger excess is
    // shed over several sub-blocks. This comes before rendering so that the release begins in this
    // sub-block.
    if (too_many_voices())
        if (auto* voice = find_voice_for_fast_tailout (nullptr); voice != nullptr && voice->_env.stage.load() != AnalogADSR::idle)
        {
            voice->_env.stage.store (AnalogADSR::release);
            voice->_env.fast_release = true;
        }

    AT_render_voices (buffer, start, n);
    _AT_subblock = 0;

    on_render_next_subblock_end (view, n);
    _for_each_source ([n] (IModSrc& s) { s.on_synth_render_subblock_end (n); });

    // Advances only after everything in the sub-block has run, so until then the counter does not
    // include these samples.
    if (_mod_src_provider != nullptr)
        _mod_src_provider->_sample_counter.fetch_add (n);
}

// Voice ---------------------------------------------------------------------------------------

SynthVoice::~SynthVoice() = default;

namespace synth_detail
{
namespace
{

// The same walk as the synth's own, for voices, which may not have a synth yet.
template <typename F>
void for_each_source (Synth* synth, const F& fn) noexcept
{
    if (synth == nullptr || synth->_mod_src_provider == nullptr)
        return;
    if (auto* list = synth->_mod_src_provider->AT_get_list(); list != nullptr)
        for (const auto& source : *list)
            if (source != nullptr)
                fn (*source);
}

} // namespace
} // namespace synth_detail

// Sets up the voice in a fixed order: its published note values, remembered pressure and timbre,
// the mono state, the sources, the modulated parameters and last the hook. Later steps read what
// earlier ones set, so the sources already see the final pressure and timbre.
void SynthVoice::noteStarted()
{
    jassert (_synth != nullptr && _mono != nullptr);
    if (_synth == nullptr || _mono == nullptr)
        return;

    // A restart of a voice that still counts (the framework never does this, but a lost
    // note-off must not leave the count one too high).
    if (_note_state.exchange (note_playing) == note_idle)
        _synth->_num_sounding.fetch_add (1);
    const int channel = currentlyPlayingNote.midiChannel;
    _midi_channel.store (channel);
    _initial_note.store (currentlyPlayingNote.initialNote);
    _note_on_velocity.store (currentlyPlayingNote.noteOnVelocity.as14BitInt());
    _note_off_velocity.store (0);
    _synth->_last_started_voice.store (_index);

    if (_synth->remember_last_mpe_on_channel())
    {
        const auto& memory = _synth->_mpe_memory;
        // Remembered values fill in only for a note that brings none of its own, which for
        // pressure means exactly 0.
        if (currentlyPlayingNote.pressure.as14BitInt() == 0)
            currentlyPlayingNote.pressure = juce::MPEValue::from14BitInt (memory.get_pressure (channel));
        const int timbre = currentlyPlayingNote.timbre.as14BitInt();
        // This range is every 14-bit value whose upper seven bits are 64 (64 * 128 = 8192, plus up
        // to 127), so the centre counts as unset whatever its lower bits are.
        if (timbre >= 8192 && timbre <= 8319)
        {
            const int remembered = juce::isPositiveAndBelow (channel, RememberMPE::num_entries)
                                       ? memory.timbre[(size_t) channel]
                                       : 0;
            currentlyPlayingNote.timbre = juce::MPEValue::from14BitInt (RememberMPE::widen (std::clamp (remembered, 0, 127)));
        }
    }

    auto& mono = *_mono;
    if (mono._on && juce::isPositiveAndBelow (_index, mono._num_voices))
    {
        const double p = (double) currentlyPlayingNote.initialNote;
        // The first note picks the voice that sounds for the whole phrase; later keys only move
        // its pitch.
        if (mono._mono_voice == -1)
            mono._mono_voice = _index;

        // This note is not counted yet, so a count above 0 means another key is down. With 60
        // held, a legato 64 glides there; with nothing held, or without legato, the pitch jumps.
        if (mono._legato && mono._num_held > 0)
        {
            mono._glide.steps_to_target = mono.glide_steps();
            mono._glide.set_target (p);
        }
        else
            mono._glide.set_value (p);

        mono._current = _index;
        // A voice restarted while still held must not be counted twice, or the count would never
        // return to 0.
        if (! mono._held[(size_t) _index])
        {
            mono._held[(size_t) _index] = 1;
            mono._notes[(size_t) _index] = p;
            ++mono._num_held;
        }

        auto* m = _synth->_voices[(size_t) mono._mono_voice];
        // By now the count includes this note, so 1 means no other key is down. In legato the
        // envelope restarts only when a lone new key catches the mono voice in its release.
        if (! mono._legato || (m->_env.stage.load() == AnalogADSR::release && mono._num_held == 1))
        {
            m->_env.note_retriggered();
            synth_detail::for_each_source (_synth, [m] (IModSrc& s) { s.on_note_retriggered (m); });
        }
    }

    synth_detail::for_each_source (_synth, [this] (IModSrc& s) { s.on_note_started (this); });

    // Every source gets a value for the voice before its first sub-block sounds.
    if (auto* provider = _synth->_mod_src_provider.get())
    {
        provider->on_render_subblock_start (this, 10);
        provider->on_render_subblock_end (this, 10);
    }
    // Runs after the sources have been updated for this voice, since the parameters they modulate
    // depend on them.
    if (auto* registry = _synth->_param_registry.get())
    {
        registry->AT_force_update_all_modulated_params (this);
        registry->AT_force_update_all_modulated_params (this);
    }

    on_note_on();
}

// With a tail the voice only changes state here and is cleared by AT_render_back when its envelope
// is idle; without one it is cleared at once. The mono bookkeeping follows, then the hook, then
// the sources.
void SynthVoice::noteStopped (bool allow_tail_off)
{
    if (_synth == nullptr || _mono == nullptr)
        return;
    // The framework stops every voice when it turns all off, sounding or not.
    if (! isActive() && _note_state.load() == note_idle)
        return;
    // The release work is done once per note; another pass would tell the sources of a second
    // stop.
    if (_note_state.load() == note_released)
        return;

    _note_off_velocity.store (currentlyPlayingNote.noteOffVelocity.as14BitInt());
    if (allow_tail_off)
        _note_state.store (note_released);
    else
        _clear_crt_note();

    auto& mono = *_mono;
    const bool in_range = juce::isPositiveAndBelow (_index, mono._num_voices);
    if (mono._on && in_range)
    {
        // False when _clear_crt_note has just dropped the entry, which keeps the count from
        // falling twice.
        if (mono._held[(size_t) _index])
        {
            // When the current key is let go, the nearest key still held takes over.
            if (mono._current == _index)
                if (const int next = mono.nearest_held (_index); next >= 0)
                    mono._current = next;
            mono._held[(size_t) _index] = 0;
            --mono._num_held;
        }
        // In mono mode only the mono voice may keep a tail. For a voice already cleared above,
        // this call returns at once because its note is no longer valid.
        if (_index != mono._mono_voice)
            _clear_crt_note();
    }

    on_note_off (_note_state.load() == note_released);

    auto* provider = _synth->_mod_src_provider.get();
    if (provider == nullptr)
        return;
    // The mono voice goes on sounding for the other held keys, so its stop is held back until the
    // last key is up. Hold 60 on voice 0, then 64 on voice 1: releasing 60 tells the sources
    // nothing, and releasing 64 stops voice 1 and then voice 0.
    if (! (mono._on && _index == mono._mono_voice && mono._num_held > 0))
        provider->on_note_stopped (this);
    if (mono._on && mono._num_held == 0 && mono._mono_voice >= 0 && mono._mono_voice != _index)
        provider->on_note_stopped (_synth->_voices[(size_t) mono._mono_voice]);
}

void SynthVoice::notePressureChanged()
{
    synth_detail::for_each_source (_synth, [this] (IModSrc& s) { s.on_note_pressure_change (this); });
}

void SynthVoice::notePitchbendChanged()
{
    synth_detail::for_each_source (_synth, [this] (IModSrc& s) { s.on_note_pitchbend_change (this); });
    on_pb_change();
}

void SynthVoice::noteTimbreChanged()
{
    synth_detail::for_each_source (_synth, [this] (IModSrc& s) { s.on_note_timebre_change (this); });
}

void SynthVoice::noteKeyStateChanged()
{
    synth_detail::for_each_source (_synth, [this] (IModSrc& s) { s.on_note_keystate_change (this); });
}

// Runs both halves back to back, so the front may not put off any work. The back half must get the
// same buffer, start and length.
void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int n)
{
    AT_render_front (buffer, start, n, false);
    AT_render_back (buffer, start, n);
}

void SynthVoice::AT_render_front (juce::AudioBuffer<float>& buffer, int start, int n, bool may_defer)
{
    if (_synth == nullptr)
        return;

    // From here to the end of the voice's render, parameter reads share the sub-block's read.
    _AT_subblock = _synth->_AT_subblock;
    if (auto* provider = _synth->_mod_src_provider.get(); provider != nullptr)
        provider->on_render_subblock_start (this, n);

    if (auto* registry = _synth->_param_registry.get(); registry != nullptr
                                                        && juce::isPositiveAndBelow (_index, registry->get_num_voices()))
    {
        // Counts down in samples: 40 left and a sub-block of 32 leave 8, so the update comes with
        // the next sub-block. It happens before rendering and after the sources' start call, so
        // the voice renders with fresh values.
        auto& countdown = registry->_samples_to_update.getReference (_index);
        countdown -= n;
        if (countdown <= 0)
            registry->AT_force_update_all_modulated_params (this);
    }

    StereoBuffer view (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), n);
    render_subblock_front (view, n, may_defer);
}

void SynthVoice::AT_render_back (juce::AudioBuffer<float>& buffer, int start, int n)
{
    if (_synth == nullptr)
        return;

    StereoBuffer view (buffer.getWritePointer (0, start), buffer.getWritePointer (1, start), n);
    render_subblock_back (view, n);

    if (auto* provider = _synth->_mod_src_provider.get(); provider != nullptr)
        provider->on_render_subblock_end (this, n);
    _AT_subblock = 0;

    // Checked after the sources have closed the sub-block, so a voice whose envelope just ended
    // still completes it before its note goes.
    if (_env.stage.load() == AnalogADSR::idle)
        _clear_crt_note();
}

// May be called repeatedly: without a valid note it does nothing. The framework's note is cleared
// first, so before_note_cleared and the sources already find it invalid.
void SynthVoice::_clear_crt_note() noexcept
{
    if (! currentlyPlayingNote.isValid())
        return;

    clearCurrentNote();

    const bool mono_on = _mono != nullptr && _mono->_on;
    // In mono mode even an idle voice goes on, because its entries in the shared arrays may still
    // need resetting.
    if (_note_state.load() == note_idle && ! mono_on)
        return;

    before_note_cleared();
    // The exchange lets a started note lower the sounding count once only, matching the one
    // increment in noteStarted.
    if (_note_state.exchange (note_idle) != note_idle && _synth != nullptr)
        _synth->_num_sounding.fetch_sub (1);
    synth_detail::for_each_source (_synth, [this] (IModSrc& s) { s.on_note_cleared (this); });

    if (mono_on && juce::isPositiveAndBelow (_index, _mono->_num_voices))
    {
        auto& mono = *_mono;
        // Losing the mono voice also drops the current key, and the next note to start picks a new
        // mono voice.
        if (mono._mono_voice == _index)
            mono._mono_voice = mono._current = -1;
        mono._notes[(size_t) _index] = -1.0;
        if (mono._held[(size_t) _index])
        {
            mono._held[(size_t) _index] = 0;
            --mono._num_held;
        }
    }

    on_note_cleared();
}

} // namespace tlvn
