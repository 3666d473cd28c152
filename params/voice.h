#pragma once

#include "core/shared_property.h"

#include <cstdint>

namespace tlvn
{

struct AnalogADSR;

/** A voice of the synthesizer, as far as the modulation code reads it: its index among the
    synthesizer's voices, which addresses every per-voice array (offsets, countdowns, source
    slots), and the state of its current note. The synthesizer's voice sets the index when it is
    added (-1 until then) and copies the note's data here when the note starts and stops, so the
    sources read them on any thread without touching the voice's own note. */
class Voice
{
public:
    /** `_note_state`: no note, a note that plays, a note released and tailing out. */
    static constexpr int note_idle = 0;
    static constexpr int note_playing = 1;
    static constexpr int note_released = 2;

    Voice() = default;
    virtual ~Voice() = default;

    Voice (const Voice&) = delete;
    Voice& operator= (const Voice&) = delete;

    /** The voice's own amplitude envelope, which the voice steps once per sample; none for a
        voice without one. Audio thread. */
    virtual AnalogADSR* get_main_envelope() noexcept { return nullptr; }

    /** True while the voice sounds (its note state is not idle). Any thread. */
    bool is_active() const noexcept { return _note_state.load() != note_idle; }

    int _index = -1;

    /** While the synthesizer renders this voice: the number of the sub-block, which every
        parameter read in it shares (see PluginParam::AT_get_modulated_value); 0 outside the
        voice's render. Audio thread only. */
    std::uint64_t _AT_subblock = 0;

    /** note_idle, note_playing or note_released. */
    Atom<int> _note_state { note_idle };

    /** The MIDI channel (1..16) of the current note, copied when the note starts. */
    Atom<int> _midi_channel { 1 };

    /** The note number (0..127) the current note started with. */
    Atom<int> _initial_note { 0 };

    /** The note's note-on and note-off velocities as 14-bit values 0..16383 (the note-off
        velocity is 0 until the note is released). */
    Atom<int> _note_on_velocity { 0 };
    Atom<int> _note_off_velocity { 0 };
};

} // namespace tlvn
