#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace tlvn
{

/** The MPE note bookkeeping of an instrument on fixed storage: the framework instrument's rules
    (zones and legacy mode, per-note and master pitch bend with the zone's ranges, pressure and
    timbre with their tracking modes and fine values, sustain and sostenuto, all-notes-off and
    reset-all-controllers, MPE configuration messages) on a note list that never allocates.

    Every key of every channel can be held at once (a second note-on of a held key retriggers
    it), so the list never overflows. The notes stay in the order they started, the newest last,
    and the listeners hear of changes in the order and with the values the framework instrument
    gives them.

    Not locked: its owner serialises every call (the synthesizer under its voice lock, the
    processor on the audio thread). Nothing here allocates, so the audio thread may call all of
    it; adding and removing listeners belongs before processing starts. */
class MpeInstrument
{
public:
    using Listener = juce::MPEInstrument::Listener;
    using TrackingMode = juce::MPEInstrument::TrackingMode;

    static constexpr int num_channels = 16;
    static constexpr int num_keys = 128;
    static constexpr int max_notes = num_channels * num_keys;
    static constexpr int max_listeners = 4;

    /** No zone and no legacy mode, as the framework's instrument starts: no note is taken until
        a layout or legacy mode is set. */
    MpeInstrument() noexcept;
    explicit MpeInstrument (juce::MPEZoneLayout layout) noexcept;
    virtual ~MpeInstrument() = default;

    MpeInstrument (const MpeInstrument&) = delete;
    MpeInstrument& operator= (const MpeInstrument&) = delete;

    // Layout ------------------------------------------------------------------------------------
    juce::MPEZoneLayout get_zone_layout() const noexcept { return _zone_layout; }

    /** Releases every note, leaves legacy mode and tells the listeners when the layout differs. */
    void set_zone_layout (juce::MPEZoneLayout layout) noexcept;

    /** Nothing when legacy mode is on already; otherwise releases every note, clears both zones
        and tells the listeners. */
    void enable_legacy_mode (int pitchbend_range = 2, juce::Range<int> channels = juce::Range<int> (1, 17)) noexcept;
    bool is_legacy_mode_enabled() const noexcept { return _legacy; }
    juce::Range<int> get_legacy_mode_channel_range() const noexcept { return _legacy_channels; }
    void set_legacy_mode_channel_range (juce::Range<int> channels) noexcept;
    int get_legacy_mode_pitchbend_range() const noexcept { return _legacy_pitchbend_range; }
    void set_legacy_mode_pitchbend_range (int semitones) noexcept;

    void set_pressure_tracking_mode (TrackingMode mode) noexcept { _dimensions[pressure_dim].tracking = mode; }
    void set_pitchbend_tracking_mode (TrackingMode mode) noexcept { _dimensions[pitchbend_dim].tracking = mode; }
    void set_timbre_tracking_mode (TrackingMode mode) noexcept { _dimensions[timbre_dim].tracking = mode; }

    bool is_member_channel (int channel) const noexcept;
    bool is_master_channel (int channel) const noexcept;
    bool is_using_channel (int channel) const noexcept;

    // Listeners ---------------------------------------------------------------------------------
    /** False when `max_listeners` are registered already. Called newest first, as the
        framework's listener list does. */
    bool add_listener (Listener* listener) noexcept;
    void remove_listener (Listener* listener) noexcept;

    // Input -------------------------------------------------------------------------------------
    /** One MIDI message: configuration messages update the layout, channel messages the notes. */
    virtual void process_next_midi_event (const juce::MidiMessage& message) noexcept;

    void note_on (int channel, int key, juce::MPEValue velocity) noexcept;
    void note_off (int channel, int key, juce::MPEValue velocity) noexcept;
    void pitchbend (int channel, juce::MPEValue value) noexcept;
    void pressure (int channel, juce::MPEValue value) noexcept;
    void timbre (int channel, juce::MPEValue value) noexcept;
    void poly_aftertouch (int channel, int key, juce::MPEValue value) noexcept;
    void sustain_pedal (int channel, bool down) noexcept;
    void sostenuto_pedal (int channel, bool down) noexcept;

    /** Every note ends, newest first, with a note-off velocity of 64. */
    void release_all_notes() noexcept;

    // Notes -------------------------------------------------------------------------------------
    int get_num_playing_notes() const noexcept { return _num_notes; }

    /** The note at `index` in start order (newest last); an invalid note outside the list. */
    juce::MPENote get_note (int index) const noexcept;

    /** The held note of that channel and key; an invalid note when there is none. */
    juce::MPENote get_note (int channel, int key) const noexcept;

    /** The newest note of the channel whose key is down; an invalid note when there is none. */
    juce::MPENote get_most_recent_note (int channel) const noexcept;

    /** Grows by one with every change a listener hears of (wraps). */
    std::uint32_t get_change_count() const noexcept { return _changes; }

private:
    enum Dimension { pitchbend_dim, pressure_dim, timbre_dim, num_dims };

    struct DimensionState
    {
        TrackingMode tracking = juce::MPEInstrument::lastNotePlayedOnChannel;
        std::array<juce::MPEValue, num_channels> last_received {};
        juce::MPEValue juce::MPENote::*value = nullptr;
    };

    template <typename Call>
    void _call_listeners (const Call& call) noexcept;

    void _reset_last_received_values() noexcept;
    void _remove_note (int index) noexcept;
    int _find_note (int channel, int key) const noexcept;
    int _last_note_played (int channel) const noexcept;
    int _tracked_note (int channel, TrackingMode mode) const noexcept;
    juce::MPEValue _initial_value (int channel, Dimension dim) const noexcept;
    void _update_dimension (int channel, Dimension dim, juce::MPEValue value) noexcept;
    void _update_dimension_master (bool lower_zone, Dimension dim, juce::MPEValue value) noexcept;
    void _update_dimension_for_note (juce::MPENote& note, Dimension dim, juce::MPEValue value) noexcept;
    void _dimension_changed (const juce::MPENote& note, Dimension dim) noexcept;
    void _update_total_pitchbend (juce::MPENote& note) const noexcept;
    void _reset_all_controllers (int channel) noexcept;
    void _sustain_or_sostenuto (int channel, bool down, bool sostenuto) noexcept;
    void _layout_changed() noexcept;

    juce::MPEZoneLayout _zone_layout;
    bool _legacy = false;
    juce::Range<int> _legacy_channels { 1, 17 };
    int _legacy_pitchbend_range = 2;

    std::array<DimensionState, num_dims> _dimensions;
    std::array<std::uint8_t, num_channels> _pressure_lsb {};
    std::array<std::uint8_t, num_channels> _timbre_lsb {};
    std::array<bool, num_channels> _channel_sustained {};

    std::array<Listener*, max_listeners> _listeners {};
    int _num_listeners = 0;
    std::uint32_t _changes = 0;

    std::array<juce::MPENote, max_notes> _notes;
    int _num_notes = 0;
};

} // namespace tlvn
