#pragma once

#include "core/realtime_ptr.h"
#include "core/signal.h"
#include "dsp/linear_ramp.h"
#include "dsp/stereo_buffer.h"
#include "modulation/synth.h"
#include "resynth/wt4_sample.h"
#include "resynth/wt4_sample_builder.h"

#include <array>
#include <functional>
#include <atomic>
#include <memory>
#include <vector>

namespace tlvn
{

class BlockChain;
class NMFSet;
class PluginParam;
class TheVoice;
class VoiceBlock;

/** The product's synthesizer: mono mode and glide from host parameters, every voice summed into
    a dry and an effect-send buffer, the global effect chain on the send buffer and a crossfade
    of the two, a cap on sounding voices that releases surplus voices fast, and the two sample
    slots the voices' oscillators play. */
class TheSynth : public Synth, public Receiver
{
public:
    static constexpr int max_sounding = 8;
    static constexpr int num_slots = 2;
    static constexpr float dry_wet_seconds = 0.02f;

    TheSynth (int num_voices, std::shared_ptr<ModSrcProvider> provider, std::shared_ptr<ParamRegistry> registry);
    ~TheSynth() override;

    void on_voice_added (SynthVoice* voice) override;
    void on_sample_rate_changed (double rate) override;
    void on_stop_all_sound() override {}
    void on_render_next_block_start (StereoBuffer& out, const juce::MidiBuffer& midi, int n) override;
    void on_render_next_subblock_start (StereoBuffer& out, int n) override;
    void on_render_next_subblock_end (StereoBuffer& out, int n) override;

    /** Any thread: every voice is silenced, the mono record cleared and the first voice's
        chains reset, by the audio thread at its next block start. */
    void panic() override;

    void on_master_pitch_of_A_changed() override;
    bool remember_last_mpe_on_channel() override;
    bool too_many_voices() override;
    SynthVoice* find_voice_for_fast_tailout (SynthVoice* exclude) override;
    /** In phases when several voices sound (mono mode renders one after the other): every
        voice up to its filter chain's first block that can wait for others, those blocks
        together (see `VoiceBlock::AT_run_deferred`), then every voice's rest and its mix, in
        voice order, so each sum adds in the same order as one voice after the other. */
    void AT_render_voices (juce::AudioBuffer<float>& buffer, int start, int n) override;

    /** Message thread: the length in seconds of the newest sample published for oscillator
        `osc` (1, or 2 for any other number); 1.0 with an error line when there is none. */
    double get_length_in_s (int osc) const;

    /** Message thread: builds the playback sample of `set` in the background and publishes it
        into the oscillator's slot once built; the voices keep playing the previous one until
        then. A newer request overtakes an older one. `on_published` runs on the message thread
        right after the sample is published (never for an overtaken request). */
    void load_sample (int osc, const std::shared_ptr<NMFSet>& set, std::function<void()> on_published = {});

    /** The global chains, given by whoever owns them (the model); either may be empty. */
    void set_chains (std::shared_ptr<BlockChain> midi_chain, std::shared_ptr<BlockChain> fx1_chain);

    /** The value of a parameter for no particular voice, as the audio thread keeps it;
        `fallback` when it is missing or not finite. Audio thread only. */
    static float AT_global_value (const std::shared_ptr<PluginParam>& p, float fallback = 0.0f) noexcept;

    std::shared_ptr<PluginParam> _mono_mode, _porta_mode, _legato_time, _midi_on, _fx1_on, _fx1_mix, _poly;
    // The setup's values: the message thread writes them, the voices read them.
    std::atomic<float> _pb_range { -1.0f };
    std::atomic<float> _glide_range { -1.0f };
    std::array<RealTimePtr<Wt4Sample>, num_slots> _samples;
    LinearRamp _dry_wet { dry_wet_seconds, true };
    StereoBuffer _dry { max_block_size };
    StereoBuffer _send { max_block_size };
    std::shared_ptr<VoiceBlock> _arp;
    std::atomic<int> _cpu_mode { 0 };
    /** The most voices that sound at once, beyond those tailing out; a benchmark may raise it. */
    std::atomic<int> _sounding_cap { max_sounding };

    std::shared_ptr<BlockChain> _midi_chain;
    std::shared_ptr<BlockChain> _fx1_chain;
    std::vector<TheVoice*> _the_voices;
    /** Whether voices render in phases; off only to show that this changes no sample. */
    bool _render_in_phases = true;
    /** Runs of waiting blocks of more than one voice so far. */
    long long _groups_run = 0;
    /** Set by a voice's panic after its own flag: the next block start looks for flagged idle
        voices. */
    std::atomic<bool> _voice_panic_pending { false };

private:
    void _AT_panic() noexcept;

    std::atomic<bool> _panic_requested { false };
    int _layout_checked_count = -1;
    bool _layout_is_ours = false;
    std::vector<SynthVoice*> _candidates; // reserved once: the tail-out choice sorts in place
    std::array<std::unique_ptr<Wt4SampleBuilder>, num_slots> _builders;
};

} // namespace tlvn
