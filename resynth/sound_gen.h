#pragma once

#include "dsp/biquad.h"
#include "dsp/linear_ramp.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/stereo_buffer.h"
#include "dsp/syntify5.h"
#include "resynth/grain4_psola_player.h"
#include "resynth/wt4_mip.h"
#include "resynth/wt4_sample.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace tlvn
{

class ParamRegistry;
class PluginParam;
class Voice;

/** The raw signal of one oscillator of one voice. It plays the oscillator's analysed sample with
    its wavetable engine, or with the grain player (pitch-synchronous grains or the phase vocoder)
    when the sample has a grain set, and rebuilds the result as a synthetic waveform: amplitude
    and phase from the polar converter, the phase shaped by saw, sync, rotation, string
    dispersion and frequency modulation by a second oscillator, and a stereo pair made of its
    cosine and sine with square-like saturation and spread. Audio thread for `generate` and the
    note start; construction and `set_sample_rate` off it. */
class SoundGen
{
public:
    static constexpr int slice_samples = Grain4PsolaPlayer::slice_samples;
    static constexpr float ramp_seconds = 0.02f;
    static constexpr float layer_gain_seconds = 0.001f;

    /** Looks up the sixteen parameters of the oscillator whose prefix is e.g. "osc1_". A missing
        parameter reads as 0. */
    SoundGen (juce::String prefix, Voice* voice, ParamRegistry* registry);

    /** Off the audio thread: every player, converter, ramp and filter at the new rate. */
    void set_sample_rate (double rate);

    /** Note start: hands the players the sample (null: silence), chooses the engine, makes every
        smoothed value jump to its first target, and restarts the grain player's tail (DC state,
        warm-up, diffusion fade) and grain list with the first grain at its centre. */
    void AT_start_note (const Wt4Sample* note_sample, float frequency) noexcept;

    /** n samples into out (the left channel is also the engine's work buffer), `frequency` being
        the note's frequency in Hz at the generator's rate. */
    void generate (StereoBuffer& out, int n, float frequency) noexcept;

    /** The layer weights for a morph value m (0..1): layers fade in one after another up to 0.5
        and out one after another above it. */
    static std::array<float, 4> layer_weights (float morph) noexcept;

    /** The FM index the parameters ask for at a note frequency (before smoothing). */
    static float fm_index_target (float brass, float inharm, float fm_amount, float dirt, float fm_ratio,
                                  float frequency) noexcept;

    /** The stereo pair of a shaped phase p and amplitude a. */
    static void make_stereo (float p, float a, float drive, float saturated_gain, float square_mix, float spread,
                             float& c_out, float& s_out) noexcept;

    /** The engine's mode parameter as the voice hands it to the grain player. */
    int get_grain_mode_param() const noexcept;

    bool is_sane() const noexcept;

    enum Param
    {
        saw,
        square,
        anim,
        dirt,
        fm_amount,
        fm_ratio,
        inharm,
        sync,
        string,
        position,
        pure,
        spread,
        morph,
        smooth,
        brass,
        grain_mode_param,
        num_params
    };

    Voice* voice = nullptr;
    double sample_rate = -1.0;
    std::shared_ptr<Wt4Player> wt_player;
    std::shared_ptr<Grain4PsolaPlayer> grain_player;
    bool grain_mode = false;
    std::array<std::shared_ptr<PluginParam>, num_params> params;
    std::shared_ptr<Syntify5> main_polar;
    std::shared_ptr<Syntify5> mod_polar;

    LinearRamp fm_index_ramp { ramp_seconds, true };
    LinearRamp inharm_ramp { ramp_seconds, true };
    LinearRamp spread_ramp { ramp_seconds, true };
    LinearRamp drive_ramp { ramp_seconds, true };
    LinearRamp saturated_gain_ramp { ramp_seconds, true };
    LinearRamp square_mix_ramp { ramp_seconds, true };
    LinearRamp anim_ramp { ramp_seconds, true };
    LinearRamp saw_ramp { ramp_seconds, true };
    LinearRamp smooth_ramp { ramp_seconds, true };
    LinearRamp brass_ramp { ramp_seconds, true };

    float feedback = 0.0f;
    OctavedSineGen modulator;
    Biquad mod_filter, mod_drive_filter, left_filter, right_filter; // set by the oscillator

    // Smoothed values of the engines and the string stage.
    LinearRamp morph_ramp { ramp_seconds, true };
    LinearRamp position_ramp { ramp_seconds, true };
    LinearRamp string_ramp { ramp_seconds, true };
    std::array<LinearRamp, 4> layer_gains { LinearRamp { layer_gain_seconds, true }, LinearRamp { layer_gain_seconds, true },
                                            LinearRamp { layer_gain_seconds, true }, LinearRamp { layer_gain_seconds, true } };
    float last_sync = -1.0f;
    const Wt4Sample* sample = nullptr; // the note's sample: the voice keeps it alive, so the audio thread never frees it
    const PlayerKernels* kernels = &PlayerKernels::best(); // the table reads' build, chosen off the audio thread

private:
    float _read (Param p) const noexcept;
    void _render_grains (float* left, int n, float frequency, float position, float purity, float morph) noexcept;
    void _render_wavetable (float* left, int n, float frequency, float position, float purity, float morph) noexcept;
    void _update_string (float frequency) noexcept;
};

} // namespace tlvn
