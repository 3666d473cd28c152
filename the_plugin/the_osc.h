#pragma once

#include "core/realtime_ptr.h"
#include "dsp/diffusers.h"
#include "dsp/linear_ramp.h"
#include "dsp/oversampling.h"
#include "dsp/stereo_buffer.h"
#include "params/plugin_param.h"
#include "resynth/sound_gen.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace tlvn
{

class BlockChain;
class ParamRegistry;
class PluginParam;
class Voice;
class VoiceBlock;

/** The oscillator of one voice: the resynthesis generator, its oversampling, its level and
    balance, the voice's osc1 chain, and the pitch and frequency it plays at. */
class TheOsc
{
public:
    static constexpr int max_chunk = 32;
    static constexpr int max_oversampling = OverSampler::max_exponent;
    static constexpr float hz_floor = 2.0f;
    /** Cut-offs of the generator's filters: its two output high-passes, the FM drive path's
        high-pass and the FM feedback path's low-pass. */
    static constexpr double output_highpass_hz = 20.0;
    static constexpr double drive_highpass_hz = 5000.0;
    static constexpr double feedback_lowpass_hz = 3000.0;

    /** The parameters of the oscillator whose prefix is e.g. "osc1_"; a missing one reads as
        inactive or 0. */
    TheOsc (Voice* voice, juce::String prefix, ParamRegistry* registry);

    /** Puts the generator, its players and filters and the oversamplers on the host rate times
        2^oversampling, and the chain on the host rate. Message thread (a new host rate, nothing
        processing): the chain's blocks may build tables for the rate, and the generator's
        diffusion lines hold exactly what the factor in force and the one asked for last
        (`MT_prepare_oversampling`) need. */
    void set_playback_sample_rate (double rate) noexcept;

    /** Off the audio thread, before the voice is asked for a factor: when that factor needs
        longer diffusion lines than the generator has or was handed, they are built here (every
        entry written) and published, for the note start that switches to it. */
    void MT_prepare_oversampling (int factor);

    /** A new oversampling factor at note start: the generator side of the rate change, without
        the chain, whose host rate stays. Audio thread: allocates nothing, since the oversamplers
        of every factor exist already and longer diffusion lines come published. A factor whose
        lines have not arrived yet is not taken: the voice keeps its factor and tries again at its
        next note start. */
    void AT_set_oversampling (int factor) noexcept;

    /** The rate the generator runs at: the host rate times the oversampling factor. */
    double get_playback_rate() const noexcept { return _rate * (double) (1 << juce::jlimit (0, max_oversampling, _oversampling)); }

    /** The oscillator's pitch from the played pitch q (semitones), with the transpose block and
        the octave switch; then frequency, the chain's pitch, folding and the resynthesis ratio.
        `sounding_octave`: the octaves the playing sample sounds above the frequency it is
        played at (Wt4Sample::sounding_octave), which the folding counts in. */
    void update_pitch (float q, int sounding_octave = 0) noexcept;

    /** n samples of the generator (oversampled, then decimated) with level and balance into
        `_buffer`; cleared when the oscillator is inactive. When `heard` is false (the chain
        replaces the oscillator's output entirely) the generator rests and `_buffer` is cleared;
        level and balance still glide, so they stand where they would when it is heard again. */
    void AT_render (int n, bool heard = true) noexcept { AT_render (n, heard, is_on (_active)); }
    /** `AT_render` for a caller that read whether the oscillator is active in this sub-block
        already (the same value the parameter gives again). */
    void AT_render (int n, bool heard, bool active) noexcept;

    /** Level and balance jump to their present values. */
    void AT_jump_gain_and_pan() noexcept;

    /** The instance id of the chain's transpose block, whose parameters the pitch reads. */
    static constexpr const char* transpose_block_iid = "TransposeBlock";

    /** The voice's osc1 chain, and its transpose block: the first pooled block whose instance id
        is "TransposeBlock", none when the chain has none. Message thread, while the voices are
        built; the chain gets the rate when one is known. */
    void set_chain (std::shared_ptr<BlockChain> chain);

    /** Whether the transpose block is there, in use and switched on, in a chain switched on. */
    bool is_transposing() const noexcept;

    /** The parameter as the voice hears it, the fallback when it is missing or not finite.
        Audio thread (PluginParam::AT_get_modulated_value). */
    float value (const std::shared_ptr<PluginParam>& p, float fallback = 0.0f) const noexcept
    {
        // Inline: the oscillator and its voice read a dozen parameters per chunk, nearly all of
        // them from the parameter's kept read.
        if (p == nullptr)
            return fallback;
        const float v = p->AT_get_modulated_value (_voice);
        return std::isfinite (v) ? v : fallback;
    }
    bool is_on (const std::shared_ptr<PluginParam>& p) const noexcept { return value (p) > 0.5f; }

    /** The oscillator's level as a gain: 10^(dB/20), 0 at -100 dB or less. */
    float level_gain() const noexcept;

    Voice* _voice;
    juce::String _prefix;
    std::shared_ptr<PluginParam> _oct, _active, _chain_on, _chain_mix, _trans, _tune, _trans_oct, _fixed_pitch,
        _is_trans_q, _is_fixed, _gain, _pan, _coarse, _fine, _rozo_oct;

    LinearRamp _gain_smoother { 0.005f, true };
    LinearRamp _pan_smoother { 0.02f, true };

    float _pitch = -1.0f;
    float _freq = -1.0f;
    float _rozo_ratio = 1.0f;
    /** The synthesizer's pitch of A, copied by the message thread. */
    std::atomic<float> _pitch_of_A { 440.0f };
    double _rate = -1.0;

    StereoBuffer _buffer { max_chunk };
    SoundGen _gen;

    std::shared_ptr<BlockChain> _chain;
    std::shared_ptr<VoiceBlock> _transpose;
    int _oversampling = 0;
    /** Chunks in which the generator rested because nothing of it was heard. */
    long long _chunks_unheard = 0;
    /** The level's last value in dB and its gain, taken again only when the level moves. */
    mutable float _level_db = std::numeric_limits<float>::quiet_NaN();
    mutable float _level_factor = 0.0f;

    /** What update_pitch computed last from which inputs (their bits): a held note's pitch,
        rate and tuning stay from chunk to chunk, and its powers of two with them. */
    struct PitchMemo
    {
        std::uint32_t pitch = 0, pitch_of_A = 0;
        double rate = 0.0;
        int sounding_octave = 0;
        bool valid = false;
        float hz = 0.0f, freq = 0.0f;
    };
    PitchMemo _pitch_memo;
    struct RatioMemo
    {
        std::uint32_t coarse = 0, fine = 0, octave = 0;
        bool valid = false;
        float ratio = 1.0f;
    };
    RatioMemo _ratio_memo;

    OversamplingWrapper _os_left, _os_right;
    /** Longer diffusion lines for the generator, published off the audio thread, and (writer
        side) the factor asked for last and the highest playback rate the lines or the published
        spare cover. */
    RealTimePtr<AllpassLines> _spare_lines;
    int _factor_asked = 0;
    double _lines_rate = -1.0;
    float* _work_left = nullptr;
    float* _work_right = nullptr;

private:
    void _set_generator_rate() noexcept;
};

} // namespace tlvn
