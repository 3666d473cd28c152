#pragma once

#include "blocks/the_blocks.h"
#include "modulation/mod_src_provider.h"
#include "resynth/playback_fixtures.h"
#include "support/model_fixture.h"
#include "support/synth_fixture.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <memory>

namespace tlvn::test
{

/** Puts the chains' on/off parameters ("midi_on", "osc1_chain_on", "fil_on", "fx1_on") into the
    catalogue before an instance's parameters are made from it. */
struct ChainCatalogue
{
    ChainCatalogue()
    {
        TheBlocks blocks;
        blocks.define_midi_bc();
        blocks.define_osc_bc (1);
        blocks.define_filter_bc();
        blocks.define_fx_bc (1);
    }
};

/** The product synthesizer with its 24 voices over an instance's real parameters, the recording
    source and the instant envelope, prepared at `rate`; bend ranges of 2 semitones. Global chains
    are left to the test. */
struct TheSynthFixture : ChainCatalogue
{
    explicit TheSynthFixture (double rate = 48000.0, int num_voices = 24)
        : model (24)
        , synth (num_voices, provider, model.registry)
    {
        provider->add_mod_src (envelope);
        provider->add_mod_src (recorder);
        for (int i = 0; i < num_voices; ++i)
            synth.add_voice (new TheVoice (synth, model.registry.get()));
        synth._pb_range = 2.0f;
        synth._glide_range = 2.0f;
        synth.prepare_to_play (rate);
    }

    /** Slot 1 plays a small synthetic sample (the placeholder plays silence); with grains the
        grain engines play it. */
    void use_synthetic_sample (bool with_grains = false)
    {
        synth._samples[0].set_next (std::make_shared<Wt4Sample> (synthetic_set (with_grains)));
    }

    TheVoice& voice (int i) { return *synth._the_voices[(size_t) i]; }

    /** A host parameter's ranged value. */
    void set (const juce::String& id, float ranged)
    {
        auto& p = model.processor.parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (ranged));
    }

    void run (const juce::MidiBuffer& midi = {}, int n = 32) { synth.render_next_block (out, midi, n); }

    void send (const juce::MidiMessage& m, int n = 32)
    {
        juce::MidiBuffer midi;
        midi.addEvent (m, 0);
        run (midi, n);
    }

    int count_active() const
    {
        int active = 0;
        for (auto* v : synth._voices)
            active += v->isActive() ? 1 : 0;
        return active;
    }

    ModelFixture model;
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (model.mod_sys);
    std::shared_ptr<InstantEnvelopeSource> envelope = std::make_shared<InstantEnvelopeSource>();
    std::shared_ptr<RecordingSource> recorder = std::make_shared<RecordingSource>();
    TheSynth synth;
    StereoBuffer out { 32 };
};

} // namespace tlvn::test
