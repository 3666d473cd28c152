#pragma once

#include "core/release_pool.h"
#include "dsp/stereo_buffer.h"
#include "modulation/mod_src_provider.h"
#include "modulation/synth.h"
#include "params/mod_sys.h"
#include "params/param_registry.h"

#include <array>
#include <atomic>
#include <memory>
#include <random>

namespace tlvn::test
{

/** Counts the calls the synthesizer and its voices make on a source, per voice. */
struct RecordingSource : IModSrc
{
    juce::String get_type() const override { return "RECORD"; }

    void on_note_started (Voice* v) override { ++started[idx (v)]; }
    void on_note_retriggered (Voice* v) override { ++retriggered[idx (v)]; }
    void on_note_stopped (Voice* v) override { ++stopped[idx (v)]; }
    void on_note_cleared (Voice* v) override { ++cleared[idx (v)]; }
    void on_render_subblock_start (Voice* v, int) override { ++voice_subblocks[idx (v)]; }
    void on_synth_render_subblock_start (int n) override { subblock_samples += n; }
    void on_pb_wheel_change (float value) override { ++wheel_changes, last_wheel = value; }
    void on_handle_controller (int, int controller, int) override { ++controllers, last_controller = controller; }

    static size_t idx (Voice* v) { return (size_t) juce::jlimit (0, 23, v->_index); }

    std::array<int, 24> started {}, retriggered {}, stopped {}, cleared {}, voice_subblocks {};
    int subblock_samples = 0, wheel_changes = 0, controllers = 0, last_controller = -1;
    float last_wheel = 0.0f;
};

/** The main envelope's note handling in its plainest form: the attack and decay end at once and
    hold at full level, the release ends after one sample. */
struct InstantEnvelopeSource : IModSrc
{
    juce::String get_type() const override { return "MAIN_ADSR"; }

    void on_note_started (Voice* v) override
    {
        v->get_main_envelope()->note_started();
        v->get_main_envelope()->sustain_level = 1.0;
    }
    void on_note_stopped (Voice* v) override { v->get_main_envelope()->note_stopped(); }
    void on_note_cleared (Voice* v) override { v->get_main_envelope()->note_cleared(); }
};

/** A voice that adds its envelope's level to the output. */
struct TrivialVoice : SynthVoice
{
    void render_next_subblock (StereoBuffer& out, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            const float e = (float) _env.next_sample();
            out.left()[i] += e;
            out.right()[i] += e;
        }
    }
    void on_note_on() override { ++notes_on; }

    int notes_on = 0;
};

/** Adds one random event at a random position of a 32-sample chunk: a note-on or note-off (each
    twice as likely as the rest), a pitch bend, a channel pressure or a timbre controller, on any
    of the 16 channels with any note or value. */
inline void add_random_midi_event (juce::MidiBuffer& midi, std::mt19937& rng)
{
    const int channel = std::uniform_int_distribution<int> (1, 16) (rng);
    const int note = std::uniform_int_distribution<int> (0, 127) (rng);
    const int pos = std::uniform_int_distribution<int> (0, 31) (rng);
    switch (std::uniform_int_distribution<int> (0, 6) (rng))
    {
        case 0:
        case 1: midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), pos); break;
        case 2:
        case 3: midi.addEvent (juce::MidiMessage::noteOff (channel, note), pos); break;
        case 4: midi.addEvent (juce::MidiMessage::pitchWheel (channel, std::uniform_int_distribution<int> (0, 16383) (rng)), pos); break;
        case 5: midi.addEvent (juce::MidiMessage::channelPressureChange (channel, note), pos); break;
        default: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, note), pos); break;
    }
}

/** What a synthesizer needs around it: the modulation record, the parameter registry, the
    source provider with a recording source and the instant envelope, and 24 voices at 48 kHz.
    `SynthType` may be a test subclass of Synth with the same constructor. */
template <typename SynthType = Synth, typename VoiceType = TrivialVoice>
struct SynthFixtureT
{
    explicit SynthFixtureT (int num_voices = 24, double rate = 48000.0)
        : synth (num_voices, provider, registry)
    {
        provider->add_mod_src (envelope);
        provider->add_mod_src (recorder);
        for (int i = 0; i < num_voices; ++i)
            synth.add_voice (new VoiceType());
        synth.prepare_to_play (rate);
    }

    VoiceType& voice (int i) { return *static_cast<VoiceType*> (synth._voices[(size_t) i]); }

    void run (const juce::MidiBuffer& midi = {}, int n = 32) { synth.render_next_block (out, midi, n); }

    void send (const juce::MidiMessage& m, int n = 32)
    {
        juce::MidiBuffer midi;
        midi.addEvent (m, 0);
        run (midi, n);
    }

    int count_active()
    {
        int active = 0;
        for (auto* v : synth._voices)
            active += v->isActive() ? 1 : 0;
        return active;
    }

    juce::SharedResourcePointer<ReleasePool> pool;
    std::shared_ptr<IModSys> mod_sys = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (mod_sys, nullptr, 24);
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (mod_sys);
    std::shared_ptr<InstantEnvelopeSource> envelope = std::make_shared<InstantEnvelopeSource>();
    std::shared_ptr<RecordingSource> recorder = std::make_shared<RecordingSource>();
    SynthType synth;
    StereoBuffer out { 32 };
};

using SynthFixture = SynthFixtureT<>;

} // namespace tlvn::test
