#pragma once

#include "dsp/midi/note_cleaner.h"
#include "dsp/playhead.h"
#include "modulation/analog_adsr.h"
#include "params/synth_view.h"
#include "params/voice.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tlvn::test
{

/** A voice with its own main envelope, as the synthesizer's voices have. */
struct EnvelopeVoice : Voice
{
    AnalogADSR* get_main_envelope() noexcept override { return &envelope; }
    AnalogADSR envelope;
};

/** The synthesizer as sources see it, with voices whose notes the test starts and stops: it
    keeps the active count, the last-started voice and, in mono mode, the mono voice as the
    synthesizer does; the MIDI memory, the channel bends and the tempo are the test's to set. */
struct FakeSynth : SynthView
{
    explicit FakeSynth (int num_voices = 24)
    {
        for (int i = 0; i < num_voices; ++i)
        {
            voices.push_back (std::make_unique<EnvelopeVoice>());
            voices.back()->_index = i;
        }
    }

    int get_num_voices() const noexcept override { return (int) voices.size(); }
    Voice* get_voice (int index) const noexcept override
    {
        return juce::isPositiveAndBelow (index, (int) voices.size()) ? voices[(size_t) index].get() : nullptr;
    }
    int get_num_active_voices() const noexcept override { return num_active.load(); }
    bool is_mono_mode() const noexcept override { return mono.load(); }
    int get_mono_voice() const noexcept override { return mono_voice.load(); }
    int get_last_started_voice() const noexcept override { return last_started.load(); }
    double get_sample_rate() const noexcept override { return sample_rate; }
    const RememberMPE* get_midi_memory() const noexcept override { return &midi; }
    float get_channel_bend (int channel) const noexcept override
    {
        return juce::isPositiveAndBelow (channel, 17) ? bends[(size_t) channel] : 0.0f;
    }
    const Playhead* get_playhead() const noexcept override { return &playhead; }

    EnvelopeVoice& voice (int index) { return *voices[(size_t) index]; }

    /** The voice's note starts: note state, channel, note and velocity as the voice copies them;
        counted active; the last-started voice, and the mono voice when there is none. */
    EnvelopeVoice& start (int index, int note = 60, int channel = 1, int velocity14 = 8192)
    {
        auto& v = voice (index);
        if (! v.is_active())
            num_active.store (num_active.load() + 1);
        v._note_state.store (Voice::note_playing);
        v._midi_channel.store (channel);
        v._initial_note.store (note);
        v._note_on_velocity.store (velocity14);
        v._note_off_velocity.store (0);
        last_started.store (index);
        if (mono.load() && mono_voice.load() < 0)
            mono_voice.store (index);
        return v;
    }

    void release (int index, int velocity14 = 0)
    {
        voice (index)._note_state.store (Voice::note_released);
        voice (index)._note_off_velocity.store (velocity14);
    }

    void clear (int index)
    {
        auto& v = voice (index);
        if (v.is_active())
            num_active.store (num_active.load() - 1);
        v._note_state.store (Voice::note_idle);
    }

    std::vector<std::unique_ptr<EnvelopeVoice>> voices;
    std::atomic<int> num_active { 0 };
    std::atomic<bool> mono { false };
    std::atomic<int> mono_voice { -1 };
    std::atomic<int> last_started { -1 };
    double sample_rate = 48000.0;
    RememberMPE midi;
    std::array<float, 17> bends {};
    Playhead playhead;
};

} // namespace tlvn::test
