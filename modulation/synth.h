#pragma once

#include "dsp/linear_ramp.h"
#include "dsp/midi/note_cleaner.h"
#include "dsp/stereo_buffer.h"
#include "modulation/analog_adsr.h"
#include "modulation/mpe_instrument.h"
#include "params/synth_view.h"
#include "params/voice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tlvn
{

class ModSrcProvider;
class ParamRegistry;
class Playhead;
class Synth;
struct MonoMode;

/** One MPE voice of the synthesizer: the voice record the modulation code reads, on the
    framework's voice. It turns the framework's note callbacks into calls of the modulation
    sources, keeps the mono record up to date, counts itself as sounding, copies its note into
    the record, carries its amplitude envelope and drives one sub-block render through the hooks
    a product voice fills. All callbacks run on the audio thread under the framework's
    note-state lock. */
class SynthVoice : public Voice, public juce::MPESynthesiserVoice
{
public:
    SynthVoice() = default;
    ~SynthVoice() override;

    void noteStarted() override;
    void noteStopped (bool allow_tail_off) override;
    void notePressureChanged() override;
    void notePitchbendChanged() override;
    void noteTimbreChanged() override;
    void noteKeyStateChanged() override;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int n) override;
    using juce::MPESynthesiserVoice::renderNextBlock;

    /** `renderNextBlock` in two halves, for a synthesizer that renders its voices in phases:
        the front (modulation and parameter updates, then the product voice's front, which may
        leave work deferred when `may_defer`) and, once deferred work has run, the back (the
        product voice's back, the end of the sub-block's modulation, a finished note cleared). */
    void AT_render_front (juce::AudioBuffer<float>& buffer, int start, int n, bool may_defer);
    void AT_render_back (juce::AudioBuffer<float>& buffer, int start, int n);

    /** The rate comes from the synthesizer's own preparation, never from the framework. */
    void setCurrentSampleRate (double) override {}

    AnalogADSR* get_main_envelope() noexcept override { return &_env; }

    // Hooks of the product voice ---------------------------------------------------------------
    virtual void on_note_on() {}
    virtual void on_note_off (bool /*released*/) {}
    /** n samples at most 32; `out` is a view of the synthesizer's output at the sub-block. */
    virtual void render_next_subblock (StereoBuffer& /*out*/, int /*n*/) {}
    /** The two halves of `render_next_subblock` for phased rendering; by default the front
        renders all of it and the back has nothing left. */
    virtual void render_subblock_front (StereoBuffer& out, int n, bool /*may_defer*/) { render_next_subblock (out, n); }
    virtual void render_subblock_back (StereoBuffer& /*out*/, int /*n*/) {}
    virtual void on_note_cleared() {}
    virtual void before_note_cleared() {}
    virtual void on_sample_rate_changed (double) {}
    virtual void on_pb_change() {}
    /** May come from any thread: implementations only raise flags the audio thread acts on. */
    virtual void panic() {}

    /** Ends the note now: the voice is inactive and free afterwards. */
    void _clear_crt_note() noexcept;

    /** The note the voice plays, as the framework keeps it (audio thread). */
    const juce::MPENote& get_note() const noexcept { return currentlyPlayingNote; }

    /** The framework's isActive() without its out-of-line call into the note: the voice loops
        of every sub-block ask this of each voice in the pool. */
    bool AT_holds_note() const noexcept
    {
        const auto& note = currentlyPlayingNote;
        return note.midiChannel > 0 && note.midiChannel <= 16 && note.initialNote < 128;
    }

    /** A sounding voice whose envelope is in its 5 ms release already. */
    bool is_tailing_out() const noexcept
    {
        return is_active() && _env.stage.load() == AnalogADSR::release && _env.fast_release;
    }

    Synth* _synth = nullptr;
    MonoMode* _mono = nullptr;
    AnalogADSR _env;
};

/** The synthesizer's mono record, shared by all voices: in mono mode one voice (the mono voice)
    sounds, the others only hold their keys here; the mono pitch glides to the newest key.
    Audio thread, under the framework's note-state lock. */
struct MonoMode
{
    explicit MonoMode (int num_voices);

    /** Glide length in samples at the record's rate. */
    int glide_steps() const noexcept;

    /** A new glide time: a glide in progress continues from where it is, over the new length. */
    void set_glide_time (double seconds) noexcept;

    /** No voice is mono or current and no key is held; the pitches and the glide stay. */
    void clear_held() noexcept;

    /** The held voice (other than `voice`) whose pitch lies nearest to its pitch; the lower
        index wins a tie; -1 when no other key is held. */
    int nearest_held (int voice) const noexcept;

    int _num_voices;
    // Read by the editor and the modulation sources on other threads; the audio thread writes.
    std::atomic<bool> _on { false };
    std::atomic<int> _mono_voice { -1 };
    std::atomic<int> _current { -1 };
    LinearRampD _glide;
    double _glide_time_s = 1.0;
    double _sample_rate = 44100.0;
    bool _legato = false;
    std::vector<char> _held;
    std::vector<double> _notes;
    int _num_held = 0;
};

/** The generic MPE synthesizer: the framework's note bookkeeping, voice allocation and
    sub-block splitting, extended by hooks a product synthesizer overrides, its own voice list in
    index order, a memory of the last MPE values per channel, the per-sub-block driving of the
    modulation sources and of modulated parameters, and the mono record.

    Voice stealing stays off: a note that arrives while every voice is busy gets no voice; the
    product's surplus rule keeps voices free by tailing old ones out.

    The notes are kept by an MPE instrument of our own (`_instrument`, fixed storage, so no note
    event allocates on the audio thread) in place of the framework's, which resizes its note
    list as notes come and go. The framework's layout and tracking calls are answered here by
    ours; its own instrument is never fed. */
class Synth : public juce::MPESynthesiser, public SynthView
{
public:
    static constexpr int max_block_size = 32;
    static constexpr int min_subblock = 32;

    Synth (int num_voices, std::shared_ptr<ModSrcProvider> provider, std::shared_ptr<ParamRegistry> registry);
    ~Synth() override;

    /** Message thread, before processing: the framework takes ownership of the voice. */
    void add_voice (SynthVoice* voice);

    /** Nothing when the rate is the one set last. Otherwise every note ends without tail, and
        the product hook, the sources, the envelopes and the voices get the rate. */
    void prepare_to_play (double sample_rate);

    /** One chunk (n at most 32) into `out`, which is cleared first. Audio thread. */
    void render_next_block (StereoBuffer& out, const juce::MidiBuffer& midi, int n);
    /** The block's sub-blocks, split at its events as the framework splits them, each event
        handled where it lies. Audio thread, under the voice lock. */
    void _AT_render_sub_blocks (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, int n);

    void handleMidiEvent (const juce::MidiMessage& m) override;
    void handleController (int channel, int controller, int value) override;

    // The framework synthesizer's set-up, on our instrument (message thread, under the voice
    // lock; every layout change releases the held notes).
    juce::MPEZoneLayout getZoneLayout() const noexcept { return _instrument.get_zone_layout(); }
    void setZoneLayout (juce::MPEZoneLayout layout) { _set_up ([&] (auto& i) { i.set_zone_layout (layout); }); }
    void enableLegacyMode (int pitchbend_range = 2, juce::Range<int> channels = juce::Range<int> (1, 17))
    {
        _set_up ([&] (auto& i) { i.enable_legacy_mode (pitchbend_range, channels); });
    }
    bool isLegacyModeEnabled() const noexcept { return _instrument.is_legacy_mode_enabled(); }
    juce::Range<int> getLegacyModeChannelRange() const noexcept { return _instrument.get_legacy_mode_channel_range(); }
    void setLegacyModeChannelRange (juce::Range<int> channels)
    {
        _set_up ([&] (auto& i) { i.set_legacy_mode_channel_range (channels); });
    }
    int getLegacyModePitchbendRange() const noexcept { return _instrument.get_legacy_mode_pitchbend_range(); }
    void setLegacyModePitchbendRange (int semitones)
    {
        _set_up ([&] (auto& i) { i.set_legacy_mode_pitchbend_range (semitones); });
    }
    void setPressureTrackingMode (TrackingMode mode) { _set_up ([&] (auto& i) { i.set_pressure_tracking_mode (mode); }); }
    void setPitchbendTrackingMode (TrackingMode mode) { _set_up ([&] (auto& i) { i.set_pitchbend_tracking_mode (mode); }); }
    void setTimbreTrackingMode (TrackingMode mode) { _set_up ([&] (auto& i) { i.set_timbre_tracking_mode (mode); }); }

    /** A new rate releases every note (with its tail) before the framework turns the voices
        off, as the framework's own instrument did. */
    void setCurrentPlaybackSampleRate (double rate) override;

    /** The framework's all-voices-off, then our instrument lets its notes go. */
    void turnOffAllVoices (bool allow_tail_off) override;

    // Hooks of the product synthesizer ----------------------------------------------------------
    virtual void on_voice_added (SynthVoice*) {}
    virtual void on_sample_rate_changed (double) {}
    virtual void on_stop_all_sound() {}
    virtual void on_render_next_block_start (StereoBuffer&, const juce::MidiBuffer&, int) {}
    virtual void on_render_next_subblock_start (StereoBuffer&, int) {}
    virtual void on_render_next_subblock_end (StereoBuffer&, int) {}
    virtual void on_render_next_block_end (StereoBuffer&, const juce::MidiBuffer&, int) {}
    virtual void panic() {}
    virtual void on_master_pitch_of_A_changed() {}
    virtual bool remember_last_mpe_on_channel() { return false; }
    virtual bool too_many_voices() { return false; }
    virtual SynthVoice* find_voice_for_fast_tailout (SynthVoice* /*exclude*/) { return nullptr; }
    /** Every active voice renders the sub-block, under the voice lock; by default one voice
        after the other, in the framework's voice order. */
    virtual void AT_render_voices (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        juce::MPESynthesiser::renderNextSubBlock (buffer, start, n);
    }

    // What the modulation sources read ----------------------------------------------------------
    int get_num_voices() const noexcept override { return (int) _voices.size(); }
    Voice* get_voice (int index) const noexcept override
    {
        return juce::isPositiveAndBelow (index, (int) _voices.size()) ? _voices[(size_t) index] : nullptr;
    }
    int get_num_active_voices() const noexcept override { return _num_sounding.load(); }
    bool is_mono_mode() const noexcept override { return _mono._on; }
    int get_mono_voice() const noexcept override { return _mono._mono_voice; }
    int get_last_started_voice() const noexcept override { return _last_started_voice.load(); }
    double get_sample_rate() const noexcept override { return _sample_rate; }
    const RememberMPE* get_midi_memory() const noexcept override { return &_mpe_memory; }
    float get_channel_bend (int channel) const noexcept override { return get_pitch_bend (channel); }
    const Playhead* get_playhead() const noexcept override { return _playhead; }

    int get_num_sounding() const noexcept { return _num_sounding.load(); }

    /** The pitch bend of a MIDI channel (1..16) as -1..+1; 0 for any other number. */
    float get_pitch_bend (int channel) const noexcept
    {
        return juce::isPositiveAndBelow (channel, num_channels) ? _pitch_bends[(size_t) channel] : 0.0f;
    }

    static constexpr int num_channels = 17;

    /** The held notes, under the voice lock. Starts, as the framework's did, with a lower zone
        of 15 member channels. */
    MpeInstrument _instrument { juce::MPEZoneLayout (juce::MPEZone (juce::MPEZone::Type::lower, 15)) };

    int _num_voices;
    double _sample_rate = -1.0;
    std::vector<SynthVoice*> _voices;
    std::shared_ptr<ModSrcProvider> _mod_src_provider;
    int _max_block_size = max_block_size;
    std::atomic<int> _num_sounding { 0 };
    /** While a sub-block renders, its number (counted from 1), else 0; each voice carries it
        while it renders, so the parameter reads of one sub-block share one read. Audio thread. */
    std::uint64_t _AT_subblock = 0;
    std::uint64_t _AT_subblocks_rendered = 0;
    std::shared_ptr<ParamRegistry> _param_registry;
    std::array<float, num_channels> _pitch_bends {};
    MonoMode _mono;
    /** Written by the message thread (the setup), read by the audio thread. */
    std::atomic<float> _pitch_of_A { 440.0f };
    RememberMPE _mpe_memory;
    bool _feed_mpe_memory = true;
    std::atomic<int> _last_started_voice { -1 };
    /** The host transport, given by the model; null until then. */
    const Playhead* _playhead = nullptr;

    /** True while `render_next_block` holds the voice lock for its whole block. Audio thread. */
    bool _AT_block_holds_voices_lock = false;

protected:
    /** The voice lock for a call of the block render, unless the render holds it already. */
    class AT_VoicesLock
    {
    public:
        explicit AT_VoicesLock (Synth& synth) noexcept
            : _lock (synth._AT_block_holds_voices_lock ? nullptr : &synth.voicesLock)
        {
            if (_lock != nullptr)
                _lock->enter();
        }
        ~AT_VoicesLock()
        {
            if (_lock != nullptr)
                _lock->exit();
        }
        AT_VoicesLock (const AT_VoicesLock&) = delete;
        AT_VoicesLock& operator= (const AT_VoicesLock&) = delete;

    private:
        const juce::CriticalSection* _lock;
    };

    void renderNextSubBlock (juce::AudioBuffer<float>& buffer, int start, int n) override;
    using juce::MPESynthesiser::renderNextSubBlock;

    template <typename F>
    void _for_each_source (const F& fn) noexcept;

    template <typename F>
    void _set_up (const F& change)
    {
        const juce::ScopedLock lock (voicesLock);
        change (_instrument);
    }
};

} // namespace tlvn
