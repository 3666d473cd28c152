#pragma once

#include "params/voice.h"

namespace tlvn
{

class Playhead;
class RememberMPE;

/** The synthesizer as its modulation sources read it: its voices in index order, which of them
    sound, the mono line, the sample rate, the MIDI memory and the host tempo. The synthesizer
    implements it; the sources hold it from their factory on.

    Every getter runs on the audio thread and on the message thread (editor displays): it reads
    atomics or fields that only the audio thread writes, never locks, allocates or waits. */
class SynthView
{
public:
    virtual ~SynthView() = default;

    /** The size of the voice pool (24 in the product). */
    virtual int get_num_voices() const noexcept = 0;

    /** The voice of that index; null outside 0 .. get_num_voices() - 1. */
    virtual Voice* get_voice (int index) const noexcept = 0;

    /** How many voices sound now. */
    virtual int get_num_active_voices() const noexcept = 0;

    virtual bool is_mono_mode() const noexcept = 0;

    /** The index of the voice that carries the mono line; -1 for none. */
    virtual int get_mono_voice() const noexcept = 0;

    /** The index of the voice that started the latest note; -1 for none. */
    virtual int get_last_started_voice() const noexcept = 0;

    /** -1 until the host prepared the engine. */
    virtual double get_sample_rate() const noexcept = 0;

    /** The remembered pressure and timbre per MIDI channel; null when there is none. */
    virtual const RememberMPE* get_midi_memory() const noexcept = 0;

    /** The remembered pitch bend of a MIDI channel (1..16) as -1..+1; 0 for other channels. */
    virtual float get_channel_bend (int channel) const noexcept = 0;

    /** The host transport snapshot; null when there is none. */
    virtual const Playhead* get_playhead() const noexcept = 0;

    /** Calls fn (voice) for every sounding voice in index order, and stops after as many as the
        synthesizer counts as active (the count and the note states are read apart, so the walk
        never runs past the voices that were active when it started). */
    template <typename F>
    void for_each_active_voice (const F& fn) const noexcept
    {
        const int num_active = get_num_active_voices();
        int seen = 0;
        for (int i = 0, n = get_num_voices(); i < n && seen < num_active; ++i)
        {
            auto* voice = get_voice (i);
            if (voice == nullptr || ! voice->is_active())
                continue;
            ++seen;
            fn (*voice);
        }
    }

    /** The largest of value_of (voice index) over the sounding voices; 0 with none. */
    template <typename F>
    float largest_over_active_voices (const F& value_of) const noexcept
    {
        float result = 0.0f;
        for_each_active_voice ([&] (const Voice& voice) {
            const float value = value_of (voice._index);
            result = value > result ? value : result;
        });
        return result;
    }
};

} // namespace tlvn
