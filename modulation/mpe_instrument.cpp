/*
 * Turns MIDI messages into a list of sounding notes with their own bend, pressure and timbre, and
 * reports each change to listeners. A message is sorted by type, then changes the note list or the
 * values last received on its channel, which also seed later notes. Zones decide which notes a
 * message reaches in MPE mode, a plain channel range does so in legacy mode. The notes lie in a
 * fixed array from oldest to newest, and the search for the most recent note depends on that
 * order. Listeners get copies, since the array may shift while they run.
 */
#include "modulation/mpe_instrument.h"

#include <algorithm>

namespace tlvn
{

namespace mpe_instrument_detail
{
namespace
{

// Controller values end at 127, so this value cannot be mistaken for a received one.
constexpr std::uint8_t no_lsb_received = 0xff;

// A note held by a pedal alone (sustained) does not count as down, which matters to note tracking
// and to the return to rest in note_off.
bool key_is_down (const juce::MPENote& note) noexcept
{
    return note.keyState == juce::MPENote::keyDown || note.keyState == juce::MPENote::keyDownAndSustained;
}

// Channels run from 1 to 16 and the per-channel arrays from 0, so this check has to come before an
// access at channel - 1.
bool is_channel (int channel) noexcept { return channel >= 1 && channel <= MpeInstrument::num_channels; }

} // namespace
} // namespace mpe_instrument_detail

MpeInstrument::MpeInstrument() noexcept
{
    _pressure_lsb.fill (mpe_instrument_detail::no_lsb_received);
    _timbre_lsb.fill (mpe_instrument_detail::no_lsb_received);
    // Pointers to members let the update methods below handle the three dimensions with the same
    // code, choosing the note's field by index.
    _dimensions[pitchbend_dim].value = &juce::MPENote::pitchbend;
    _dimensions[pressure_dim].value = &juce::MPENote::pressure;
    _dimensions[timbre_dim].value = &juce::MPENote::timbre;
    _reset_last_received_values();
}

MpeInstrument::MpeInstrument (juce::MPEZoneLayout layout) noexcept
    : MpeInstrument()
{
    // Runs after the delegated constructor, so the dimension table and the resting values are
    // already in place when the layout is set.
    set_zone_layout (layout);
}

void MpeInstrument::_reset_last_received_values() noexcept
{
    // Pressure rests at its minimum, the other dimensions at their centre.
    _dimensions[pressure_dim].last_received.fill (juce::MPEValue::minValue());
    // Bend is signed around its centre, so resting at the minimum would start new notes bent fully
    // down.
    _dimensions[pitchbend_dim].last_received.fill (juce::MPEValue::centreValue());
    _dimensions[timbre_dim].last_received.fill (juce::MPEValue::centreValue());
}

template <typename Call>
void MpeInstrument::_call_listeners (const Call& call) noexcept
{
    // Counts up even when no listener is registered.
    ++_changes;
    // Runs backwards and checks the count again, so a listener may remove itself during its call:
    // the removal only moves listeners behind it, which have had their turn.
    for (int i = _num_listeners; --i >= 0;)
        if (i < _num_listeners && _listeners[(size_t) i] != nullptr)
            call (*_listeners[(size_t) i]);
}

void MpeInstrument::_layout_changed() noexcept
{
    _call_listeners ([] (Listener& l) { l.zoneLayoutChanged(); });
}

// Layout ----------------------------------------------------------------------------------------

void MpeInstrument::set_zone_layout (juce::MPEZoneLayout layout) noexcept
{
    // Comes first, so that listeners hear of the releases while the old layout is still in force.
    release_all_notes();
    _legacy = false;
    if (_zone_layout != layout)
    {
        _zone_layout = layout;
        _layout_changed();
    }
}

void MpeInstrument::enable_legacy_mode (int pitchbend_range, juce::Range<int> channels) noexcept
{
    // In legacy mode already, both arguments are ignored; the two setters below change the values
    // from then on.
    if (_legacy)
        return;

    release_all_notes();
    _legacy = true;
    _legacy_pitchbend_range = pitchbend_range;
    // The range excludes its end: channels 1 to 16 are the range from 1 to 17.
    _legacy_channels = channels;
    _zone_layout.clearAllZones();
    _layout_changed();
}

void MpeInstrument::set_legacy_mode_channel_range (juce::Range<int> channels) noexcept
{
    // The notes end even if the range turns out to be unchanged; the layout callback comes only
    // with a real change.
    release_all_notes();
    if (_legacy_channels != channels)
    {
        _legacy_channels = channels;
        _layout_changed();
    }
}

void MpeInstrument::set_legacy_mode_pitchbend_range (int semitones) noexcept
{
    release_all_notes();
    if (_legacy_pitchbend_range != semitones)
    {
        _legacy_pitchbend_range = semitones;
        _layout_changed();
    }
}

bool MpeInstrument::is_member_channel (int channel) const noexcept
{
    // In legacy mode each channel of the range acts as a member channel, so its messages go to its
    // own notes and not to a whole zone.
    if (_legacy)
        return _legacy_channels.contains (channel);
    return _zone_layout.getLowerZone().isUsingChannelAsMemberChannel (channel)
           || _zone_layout.getUpperZone().isUsingChannelAsMemberChannel (channel);
}

bool MpeInstrument::is_master_channel (int channel) const noexcept
{
    if (_legacy)
        return false;
    // An inactive zone still names a master channel, hence the test for activity next to the
    // comparison.
    const auto lower = _zone_layout.getLowerZone();
    const auto upper = _zone_layout.getUpperZone();
    return (lower.isActive() && channel == lower.getMasterChannel())
           || (upper.isActive() && channel == upper.getMasterChannel());
}

bool MpeInstrument::is_using_channel (int channel) const noexcept
{
    if (_legacy)
        return _legacy_channels.contains (channel);
    return _zone_layout.getLowerZone().isUsing (channel) || _zone_layout.getUpperZone().isUsing (channel);
}

// Listeners -------------------------------------------------------------------------------------

bool MpeInstrument::add_listener (Listener* listener) noexcept
{
    if (listener == nullptr)
        return false;
    // Adding a listener twice counts as success but keeps a single entry, so it is not called
    // twice for one change.
    for (int i = 0; i < _num_listeners; ++i)
        if (_listeners[(size_t) i] == listener)
            return true;
    if (_num_listeners >= max_listeners)
        return false;
    _listeners[(size_t) _num_listeners++] = listener;
    return true;
}

void MpeInstrument::remove_listener (Listener* listener) noexcept
{
    for (int i = 0; i < _num_listeners; ++i)
        if (_listeners[(size_t) i] == listener)
        {
            // Closes the gap and keeps the order: removing B from A, B, C moves C to index 1, and
            // the slot at index 2 is cleared.
            std::copy (_listeners.begin() + i + 1, _listeners.begin() + _num_listeners, _listeners.begin() + i);
            _listeners[(size_t) --_num_listeners] = nullptr;
            return;
        }
}

// Input -----------------------------------------------------------------------------------------

void MpeInstrument::process_next_midi_event (const juce::MidiMessage& message) noexcept
{
    // Comes before the channel check and sees each message, as zones and bend ranges can be set up
    // by MIDI. A change made this way leaves held notes in the list, so a note may afterwards
    // belong to no zone.
    _zone_layout.processNextMidiEvent (message);

    // Messages that belong to no channel, such as system exclusive ones, report 0 and stop at the
    // check below.
    const int channel = message.getChannel();
    if (! mpe_instrument_detail::is_channel (channel))
        return;

    // The argument lets note-ons of velocity 0 in here. The two reset messages further down are
    // controllers too, so they have to be tested before the general controller branch.
    if (message.isNoteOn (true))
    {
        // A note-on of velocity 0 is a note-off whose velocity is unknown: MPE takes 64.
        if (message.getVelocity() == 0)
            note_off (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (64));
        else
            note_on (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getVelocity()));
    }
    else if (message.isNoteOff (false))
        note_off (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getVelocity()));
    else if (message.isResetAllControllers() || message.isAllNotesOff())
        _reset_all_controllers (channel);
    else if (message.isPitchWheel())
        pitchbend (channel, juce::MPEValue::from14BitInt (message.getPitchWheelValue()));
    else if (message.isChannelPressure())
        pressure (channel, juce::MPEValue::from7BitInt (message.getChannelPressureValue()));
    else if (message.isController())
    {
        const int value = message.getControllerValue();
        const auto index = (size_t) (channel - 1);
        // Joins the coarse value with the fine part stored earlier: 100 with a fine part of 5
        // gives 5 + 100 * 128 = 12805. Without a fine part the 7-bit conversion is used, which
        // takes 127 to full scale, whereas 127 * 128 would stop at 16256.
        const auto coarse = [value] (std::uint8_t lsb) {
            return lsb == mpe_instrument_detail::no_lsb_received ? juce::MPEValue::from7BitInt (value)
                                          : juce::MPEValue::from14BitInt (lsb + (value << 7));
        };
        switch (message.getControllerNumber())
        {
            case 64: sustain_pedal (channel, message.isSustainPedalOn()); break;
            case 66: sostenuto_pedal (channel, message.isSostenutoPedalOn()); break;
            case 70: pressure (channel, coarse (_pressure_lsb[index])); break;
            case 74: timbre (channel, coarse (_timbre_lsb[index])); break;
            // Stored without touching a note: the fine part takes effect with the next coarse
            // value, so it has to arrive before it. It stays in use until another one replaces it.
            case 102: _pressure_lsb[index] = (std::uint8_t) value; break;
            case 106: _timbre_lsb[index] = (std::uint8_t) value; break;
            default: break;
        }
    }
    else if (message.isAftertouch())
    {
        // Polyphonic aftertouch counts on a zone's master channel only.
        if (is_master_channel (channel))
            poly_aftertouch (channel, message.getNoteNumber(), juce::MPEValue::from7BitInt (message.getAfterTouchValue()));
    }
}

void MpeInstrument::note_on (int channel, int key, juce::MPEValue velocity) noexcept
{
    // A key outside 0 to num_keys - 1 is ignored, as is a channel the current mode does not use.
    if (! is_using_channel (channel) || ! juce::isPositiveAndBelow (key, num_keys))
        return;

    // Built before an older note of the same key is released. While that one is still down,
    // _initial_value returns the resting values in MPE mode, so a retriggered note starts from
    // rest.
    juce::MPENote note (channel, key, velocity, _initial_value (channel, pitchbend_dim),
                        _initial_value (channel, pressure_dim), _initial_value (channel, timbre_dim),
                        _channel_sustained[(size_t) (channel - 1)] ? juce::MPENote::keyDownAndSustained
                                                                   : juce::MPENote::keyDown);
    // Remains 0 if the channel lies in no active zone, because the update below then returns
    // without writing.
    note.totalPitchbendInSemitones = 0.0;
    _update_total_pitchbend (note);

    // A second note-on of a held key retriggers it.
    if (const int held = _find_note (channel, key); held >= 0)
    {
        auto& old = _notes[(size_t) held];
        old.keyState = juce::MPENote::off;
        old.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        // The listeners get a copy, and the index is looked up again afterwards, because a
        // listener may have changed the list. If the note has gone, the lookup gives -1 and
        // _remove_note does nothing.
        const auto copy = old;
        _call_listeners ([&copy] (Listener& l) { l.noteReleased (copy); });
        _remove_note (_find_note (channel, key));
    }

    // Each key of each channel is held at most once, so there is always room.
    if (_num_notes >= max_notes)
        return;
    // Appended at the end, which makes it the newest note for the backward searches.
    _notes[(size_t) _num_notes++] = note;
    _call_listeners ([&note] (Listener& l) { l.noteAdded (note); });
}

void MpeInstrument::note_off (int channel, int key, juce::MPEValue velocity) noexcept
{
    if (_num_notes == 0 || ! is_using_channel (channel))
        return;

    const int index = _find_note (channel, key);
    if (index < 0)
        return;

    auto& note = _notes[(size_t) index];
    // With the pedal held the note lives on as sustained and stays in the list until the pedal
    // comes up.
    note.keyState = note.keyState == juce::MPENote::keyDownAndSustained ? juce::MPENote::sustained : juce::MPENote::off;
    note.noteOffVelocity = velocity;

    // Once no key of the channel is down, its values start from rest again (MPE mode only).
    if (! _legacy && _last_note_played (channel) < 0)
    {
        // Has to follow the change of key state, or this note would still count as down. The note
        // keeps its own values, so the release below reports them unchanged.
        const auto c = (size_t) (channel - 1);
        _dimensions[pressure_dim].last_received[c] = juce::MPEValue::minValue();
        _dimensions[pitchbend_dim].last_received[c] = juce::MPEValue::centreValue();
        _dimensions[timbre_dim].last_received[c] = juce::MPEValue::centreValue();
    }

    const auto copy = note;
    if (copy.keyState == juce::MPENote::off)
    {
        _call_listeners ([&copy] (Listener& l) { l.noteReleased (copy); });
        // Searched for again, since a listener may have moved or removed the note during the call.
        if (const int now = _find_note (channel, key); now >= 0)
            _remove_note (now);
    }
    else
        _call_listeners ([&copy] (Listener& l) { l.noteKeyStateChanged (copy); });
}

void MpeInstrument::pitchbend (int channel, juce::MPEValue value) noexcept
{
    _update_dimension (channel, pitchbend_dim, value);
}

void MpeInstrument::pressure (int channel, juce::MPEValue value) noexcept
{
    _update_dimension (channel, pressure_dim, value);
}

void MpeInstrument::timbre (int channel, juce::MPEValue value) noexcept
{
    _update_dimension (channel, timbre_dim, value);
}

// Reaches just the note with this key and leaves the channel's last received pressure alone, so
// later notes are not affected.
void MpeInstrument::poly_aftertouch (int channel, int key, juce::MPEValue value) noexcept
{
    for (int i = _num_notes; --i >= 0;)
    {
        auto& note = _notes[(size_t) i];
        if (note.midiChannel == channel && note.initialNote == key && note.pressure != value)
        {
            note.pressure = value;
            _dimension_changed (note, pressure_dim);
        }
    }
}

void MpeInstrument::sustain_pedal (int channel, bool down) noexcept
{
    _sustain_or_sostenuto (channel, down, false);
}

void MpeInstrument::sostenuto_pedal (int channel, bool down) noexcept
{
    _sustain_or_sostenuto (channel, down, true);
}

void MpeInstrument::release_all_notes() noexcept
{
    // The notes stay in the list, marked as off, until the loop is through; a listener that looks
    // up notes during the call can still find them. Pedal states and last received values are
    // kept.
    for (int i = _num_notes; --i >= 0;)
    {
        auto& note = _notes[(size_t) i];
        note.keyState = juce::MPENote::off;
        note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
        const auto copy = note;
        _call_listeners ([&copy] (Listener& l) { l.noteReleased (copy); });
    }
    _num_notes = 0;
}

// Notes -----------------------------------------------------------------------------------------

juce::MPENote MpeInstrument::get_note (int index) const noexcept
{
    // An index out of range gives a default note instead of an error.
    return juce::isPositiveAndBelow (index, _num_notes) ? _notes[(size_t) index] : juce::MPENote();
}

juce::MPENote MpeInstrument::get_note (int channel, int key) const noexcept
{
    const int index = _find_note (channel, key);
    return index >= 0 ? _notes[(size_t) index] : juce::MPENote();
}

// Looks at notes whose key is down, so a newer note held by the pedal alone is passed over.
juce::MPENote MpeInstrument::get_most_recent_note (int channel) const noexcept
{
    const int index = _last_note_played (channel);
    return index >= 0 ? _notes[(size_t) index] : juce::MPENote();
}

// Internals -------------------------------------------------------------------------------------

void MpeInstrument::_remove_note (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, _num_notes))
        return;
    // Shifts the later notes down instead of filling the gap with the last one, which would break
    // the order by age.
    std::copy (_notes.begin() + index + 1, _notes.begin() + _num_notes, _notes.begin() + index);
    --_num_notes;
}

// The first match is the one match, because note_on releases an older note of the same channel and
// key before it adds another.
int MpeInstrument::_find_note (int channel, int key) const noexcept
{
    for (int i = 0; i < _num_notes; ++i)
        if (_notes[(size_t) i].midiChannel == channel && _notes[(size_t) i].initialNote == key)
            return i;
    return -1;
}

int MpeInstrument::_last_note_played (int channel) const noexcept
{
    // Goes from the end, where the newest notes are.
    for (int i = _num_notes; --i >= 0;)
        if (_notes[(size_t) i].midiChannel == channel && mpe_instrument_detail::key_is_down (_notes[(size_t) i]))
            return i;
    return -1;
}

int MpeInstrument::_tracked_note (int channel, TrackingMode mode) const noexcept
{
    if (mode == juce::MPEInstrument::lastNotePlayedOnChannel)
        return _last_note_played (channel);

    // Lowest or highest key down on the channel; the newest wins among equals.
    const bool lowest = mode == juce::MPEInstrument::lowestNoteOnChannel;
    // Other modes give no note; allNotesOnChannel is dealt with by the caller.
    if (! lowest && mode != juce::MPEInstrument::highestNoteOnChannel)
        return -1;

    int best = -1;
    // Starts just outside the key range, so the first key that is down wins its comparison. The
    // strict comparison together with the backward loop lets the newest stand among equals.
    int best_key = lowest ? num_keys : -1;
    for (int i = _num_notes; --i >= 0;)
    {
        const auto& note = _notes[(size_t) i];
        if (note.midiChannel != channel || ! mpe_instrument_detail::key_is_down (note))
            continue;
        if (lowest ? note.initialNote < best_key : note.initialNote > best_key)
            best = i, best_key = note.initialNote;
    }
    return best;
}

juce::MPEValue MpeInstrument::_initial_value (int channel, Dimension dim) const noexcept
{
    // In MPE mode a second note on a channel starts from rest, not from the channel's values.
    if (! _legacy && _last_note_played (channel) >= 0)
        return dim == pressure_dim ? juce::MPEValue::minValue() : juce::MPEValue::centreValue();
    // With no key down, values received ahead of the note-on apply, so a bend sent just before a
    // note shapes its start. In legacy mode this holds for further notes as well.
    return _dimensions[(size_t) dim].last_received[(size_t) (channel - 1)];
}

void MpeInstrument::_update_dimension (int channel, Dimension dim, juce::MPEValue value) noexcept
{
    if (! mpe_instrument_detail::is_channel (channel))
        return;

    auto& state = _dimensions[(size_t) dim];
    // Stored before the early return and for unused channels too: later notes start from it, and
    // _update_total_pitchbend reads a master channel's bend from here.
    state.last_received[(size_t) (channel - 1)] = value;

    if (_num_notes == 0)
        return;

    if (is_member_channel (channel))
    {
        // This mode also reaches notes that the pedal alone holds, while the tracked note below
        // must have its key down.
        if (state.tracking == juce::MPEInstrument::allNotesOnChannel)
        {
            for (int i = _num_notes; --i >= 0;)
                if (_notes[(size_t) i].midiChannel == channel)
                    _update_dimension_for_note (_notes[(size_t) i], dim, value);
        }
        else if (const int index = _tracked_note (channel, state.tracking); index >= 0)
            _update_dimension_for_note (_notes[(size_t) index], dim, value);
    }
    else if (is_master_channel (channel))
        _update_dimension_master (channel == 1, dim, value);
}

// Passes a master channel's value on to the notes of its zone, including those played on the
// master channel itself. Pressure and timbre replace the note's own value, while a bend is added
// to it.
void MpeInstrument::_update_dimension_master (bool lower_zone, Dimension dim, juce::MPEValue value) noexcept
{
    const auto zone = lower_zone ? _zone_layout.getLowerZone() : _zone_layout.getUpperZone();
    if (! zone.isActive())
        return;

    const auto member = _dimensions[(size_t) dim].value;
    for (int i = _num_notes; --i >= 0;)
    {
        auto& note = _notes[(size_t) i];
        if (! zone.isUsing (note.midiChannel))
            continue;

        if (dim == pitchbend_dim)
        {
            // A master bend leaves the note's own bend and moves its total.
            _update_total_pitchbend (note);
            // The value argument is not used for a bend: the total was worked out from the
            // master's last received bend, which the caller has stored beforehand.
            const auto copy = note;
            _call_listeners ([&copy] (Listener& l) { l.notePitchbendChanged (copy); });
        }
        else if (note.*member != value)
        {
            note.*member = value;
            _dimension_changed (note, dim);
        }
    }
}

void MpeInstrument::_update_dimension_for_note (juce::MPENote& note, Dimension dim, juce::MPEValue value) noexcept
{
    const auto member = _dimensions[(size_t) dim].value;
    // A repeated value ends here, so listeners are not called without a change.
    if (note.*member == value)
        return;

    note.*member = value;
    // The total has to be refreshed before the listeners run, as their copy of the note carries
    // it.
    if (dim == pitchbend_dim)
        _update_total_pitchbend (note);
    _dimension_changed (note, dim);
}

void MpeInstrument::_dimension_changed (const juce::MPENote& note, Dimension dim) noexcept
{
    const auto copy = note;
    switch (dim)
    {
        case pressure_dim: _call_listeners ([&copy] (Listener& l) { l.notePressureChanged (copy); }); break;
        case timbre_dim: _call_listeners ([&copy] (Listener& l) { l.noteTimbreChanged (copy); }); break;
        case pitchbend_dim: _call_listeners ([&copy] (Listener& l) { l.notePitchbendChanged (copy); }); break;
        default: break;
    }
}

void MpeInstrument::_update_total_pitchbend (juce::MPENote& note) const noexcept
{
    if (_legacy)
    {
        // The signed bend runs from -1 to 1: half way up with a range of 2 semitones gives 1.
        note.totalPitchbendInSemitones = note.pitchbend.asSignedFloat() * (float) _legacy_pitchbend_range;
        return;
    }

    auto zone = _zone_layout.getLowerZone();
    if (! zone.isActive() || ! zone.isUsing (note.midiChannel))
    {
        const auto upper = _zone_layout.getUpperZone();
        if (! upper.isActive() || ! upper.isUsing (note.midiChannel))
            return; // a note of no zone (the layout changed under it) keeps its bend
        zone = upper;
    }

    // Stays 0 for a note on the master channel, whose bend would otherwise be counted twice, here
    // and in the master part.
    float own = 0.0f;
    if (zone.isUsingChannelAsMemberChannel (note.midiChannel))
        own = note.pitchbend.asSignedFloat() * (float) zone.perNotePitchbendRange;

    const auto master = _dimensions[pitchbend_dim].last_received[(size_t) (zone.getMasterChannel() - 1)];
    // With ranges of 48 per note and 2 for the master, a note bend of 0.25 and a master bend of
    // 0.5 give 12 + 1 = 13 semitones.
    note.totalPitchbendInSemitones = own + master.asSignedFloat() * (float) zone.masterPitchbendRange;
}

void MpeInstrument::_reset_all_controllers (int channel) noexcept
{
    // Per channel (within the range) in legacy mode; per zone, on its master channel, in MPE
    // mode. Either way the notes end; the pedals keep their state.
    const auto release_where = [this] (const auto& belongs) {
        // Backwards, because removing note i shifts just the notes after it, which have already
        // been visited.
        for (int i = _num_notes; --i >= 0;)
        {
            auto& note = _notes[(size_t) i];
            if (! belongs (note))
                continue;
            note.keyState = juce::MPENote::off;
            note.noteOffVelocity = juce::MPEValue::from7BitInt (64);
            const auto copy = note;
            _call_listeners ([&copy] (Listener& l) { l.noteReleased (copy); });
            _remove_note (i);
        }
    };

    if (_legacy && _legacy_channels.contains (channel))
        release_where ([channel] (const juce::MPENote& n) { return n.midiChannel == channel; });
    else if (is_master_channel (channel))
    {
        // Master channels are 1 for the lower and 16 for the upper zone, so a master channel other
        // than 1 means the upper one.
        const auto zone = channel == 1 ? _zone_layout.getLowerZone() : _zone_layout.getUpperZone();
        release_where ([&zone] (const juce::MPENote& n) { return zone.isUsing (n.midiChannel); });
    }
}

void MpeInstrument::_sustain_or_sostenuto (int channel, bool down, bool sostenuto) noexcept
{
    // Per channel (within the range) in legacy mode; per zone, on its master channel, in MPE mode.
    if (! mpe_instrument_detail::is_channel (channel))
        return;
    // In MPE mode a pedal message on a member channel has no effect.
    if (_legacy ? ! _legacy_channels.contains (channel) : ! is_master_channel (channel))
        return;

    // Used in MPE mode; in legacy mode the tests below go by the channel instead.
    const auto zone = channel == 1 ? _zone_layout.getLowerZone() : _zone_layout.getUpperZone();

    for (int i = _num_notes; --i >= 0;)
    {
        auto& note = _notes[(size_t) i];
        if (! (_legacy ? note.midiChannel == channel : zone.isUsing (note.midiChannel)))
            continue;

        // Pedal down marks the keys that are down as held. Pedal up ends notes whose key is
        // already up and returns the others to plain keyDown. Other combinations keep their state,
        // for example a sustained note when the pedal goes down again.
        if (note.keyState == juce::MPENote::keyDown && down)
            note.keyState = juce::MPENote::keyDownAndSustained;
        else if (note.keyState == juce::MPENote::sustained && ! down)
            note.keyState = juce::MPENote::off;
        else if (note.keyState == juce::MPENote::keyDownAndSustained && ! down)
            note.keyState = juce::MPENote::keyDown;

        // A note that is not released is reported even if its state stayed the same, so the
        // callback alone does not prove a change.
        const auto copy = note;
        if (copy.keyState == juce::MPENote::off)
        {
            _call_listeners ([&copy] (Listener& l) { l.noteReleased (copy); });
            _remove_note (i);
        }
        else
            _call_listeners ([&copy] (Listener& l) { l.noteKeyStateChanged (copy); });
    }

    // The sostenuto pedal holds only the notes down now; the sustain pedal also holds new ones.
    if (sostenuto)
        return;

    // note_on reads this flag, so a key pressed while the pedal is down starts as held.
    _channel_sustained[(size_t) (channel - 1)] = down;
    if (_legacy)
        return;
    // Notes arrive on the member channels, so the master's pedal has to be noted for each of them.
    // The lower zone counts its members upwards from channel 2: five members are channels 2 to 6.
    if (zone.isLowerZone())
    {
        for (int c = zone.getFirstMemberChannel(); c <= zone.getLastMemberChannel(); ++c)
            if (mpe_instrument_detail::is_channel (c))
                _channel_sustained[(size_t) (c - 1)] = down;
    }
    else
    {
        // The upper zone counts downwards from channel 15, so five members are 15 to 11 and the
        // loop has to run the other way.
        for (int c = zone.getFirstMemberChannel(); c >= zone.getLastMemberChannel(); --c)
            if (mpe_instrument_detail::is_channel (c))
                _channel_sustained[(size_t) (c - 1)] = down;
    }
}

} // namespace tlvn
