#pragma once

#include "dsp/linear_ramp.h"
#include "dsp/stereo_buffer.h"
#include "modulation/synth.h"
#include "resynth/wt4_sample.h"
#include "the_plugin/the_osc.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace tlvn
{

class BlockChain;
class VoiceBlock;
class ParamRegistry;
class PluginParam;
class TheSynth;

/** The product's voice: one resynthesis oscillator with its osc1 chain, the fil chain, the
    amplitude envelope stepped per sample, and the dry and effect-send sums it adds into the
    synthesizer's buffers. Audio thread, but for construction and the sample-rate change. Final,
    so that the synthesizer's per-chunk calls on it are direct ones. */
class TheVoice final : public SynthVoice
{
public:
    static constexpr int max_chunk = 32;
    static constexpr int preroll_blocks = 4;
    static constexpr float voice_level = 0.25f;

    TheVoice (TheSynth& synth, ParamRegistry* registry);
    ~TheVoice() override;

    void on_note_on() override;
    void on_note_off (bool) override {}
    void render_next_subblock (StereoBuffer& out, int n) override;
    /** Up to the filter chain, which may stop at a block that waits for other voices' (see
        `BlockChain::AT_process_until_deferred`); the back finishes the chain and mixes. With
        `may_defer` the oscillator chain may stop the same way first (see `AT_resume_front`). */
    void render_subblock_front (StereoBuffer& out, int n, bool may_defer) override;
    void render_subblock_back (StereoBuffer& out, int n) override;
    void before_note_cleared() override;
    void on_sample_rate_changed (double rate) override;
    void on_pb_change() override {}

    /** Any thread: only raises the flag; the audio thread silences and frees the voice. */
    void panic() override;

    /** The played pitch in semitones (note, bends, mono glide); sets the oscillator's pitch and
        frequency on the way. */
    float update_pitch (bool at_note_start) noexcept;

    void process_oscs_and_fils (StereoBuffer& buf, int n) noexcept;
    /** `process_oscs_and_fils` in two halves: the oscillator, its chain and the filter chain
        (stopped at a deferred block when `may_defer`); true when the filter runs and the back
        half must mix it in. An oscillator chain stopped at a deferred block stops the front
        there (false, `_deferred_osc_block` set): `AT_resume_front` goes on, into `_scratch`,
        the buffer `render_subblock_front` hands over. */
    bool front_oscs_and_fils (StereoBuffer& buf, int n, bool may_defer) noexcept;
    /** After the oscillator chain's deferred block ran with the other voices': the rest of the
        front from where it stopped (the sub-block's n again). Nothing without such a block. */
    void AT_resume_front (int n) noexcept;
    /** The front behind the oscillator chain: without the filter its output into buf (false);
        with it, into the filter chain (true), and buf is left for the back to write. `sounds`:
        whether the oscillator is active or its chain on; silence goes on otherwise. */
    bool front_after_osc_chain (StereoBuffer& buf, int n, bool sounds, bool may_defer) noexcept;
    /** After a front that returned true: the rest of the filter chain, then every sample of buf
        as the crossfade of the oscillator's output and the filtered one, under the filter gain. */
    void back_oscs_and_fils (StereoBuffer& buf, int n) noexcept;
    void set_voice_gain_smoother_target() noexcept;

    /** The note's frequency in Hz for a pitch in semitones (69 is the pitch of A). */
    float pitch_to_hz (float semitones) const noexcept;

    bool is_mono_silent() const noexcept;
    float value (const std::shared_ptr<PluginParam>& p, float fallback = 0.0f) const noexcept
    {
        return _osc.value (p, fallback);
    }

    TheSynth& _the_synth;
    TheOsc _osc;
    std::shared_ptr<BlockChain> _fil_chain;
    std::shared_ptr<PluginParam> _fx1_wet, _fil_on, _fil_chain_mix, _osc_mix_mode, _fil_gain;
    std::atomic<bool> _panic_flag { false };
    StereoBuffer _scratch { max_chunk };
    StereoBuffer _preroll { max_chunk };
    StereoBuffer _fil_buffer { max_chunk };

    LinearRamp _dry_gain_l { 0.02f, true }, _dry_gain_r { 0.02f, true };
    LinearRamp _send_gain_l { 0.02f, true }, _send_gain_r { 0.02f, true };
    LinearRamp _voice_gain { 0.02f, true };
    LinearRamp _fil_on_smoother { 0.02f, true };
    LinearRamp _fil_mix_smoother { 0.02f, true };
    LinearRamp _fil_gain_smoother { 0.02f, true };

    /** Off the audio thread: the oversampling factor (the setup's CPU mode) the voice takes at
        its next note start, the longer lines it needs made ready first. */
    void set_cpu_mode (int mode);

    std::atomic<int> _cpu_mode { 0 };
    /** Whether the generator rests while the oscillator chain replaces its output entirely;
        off only to show that resting changes no sample. */
    bool _rest_unheard_generator = true;
    /** Whether the oscillator sounded in the sub-block whose filter runs: its buffer is then
        the dry side of the back's crossfade, else silence. */
    bool _dry_sounds = false;
    float _base_note = -1.0f;
    /** The filter gain's last value and its factor 2^value, taken again only when it moves. */
    float _fil_gain_db = std::numeric_limits<float>::quiet_NaN();
    float _fil_gain_factor = 1.0f;

    /** The filter chain's pitch in Hz and the played pitch and pitch of A (their bits) it was
        taken for: a held note's frequency stays from chunk to chunk. */
    std::uint32_t _fil_hz_q = 0, _fil_hz_A = 0;
    bool _fil_hz_valid = false;
    float _fil_hz = 0.0f;

    /** The filter chain's block that waits for other voices' between the two halves. */
    VoiceBlock* _deferred_fil_block = nullptr;
    /** The oscillator chain's block that waits for other voices' within the front, and whether
        the oscillator or that chain sounded when it stopped. */
    VoiceBlock* _deferred_osc_block = nullptr;
    bool _deferred_osc_sounds = false;
    /** What the back half of a sub-block has left to do. */
    enum Back
    {
        back_nothing,
        back_mix,
        back_filter_and_mix,
    };
    Back _back = back_nothing;

    /** The sample the note plays, held so that the audio thread is never its last owner. */
    std::shared_ptr<Wt4Sample> _sample;
};

} // namespace tlvn
