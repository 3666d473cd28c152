#pragma once

#include "dsp/dc_blocker.h"
#include "dsp/diffusers.h"
#include "dsp/linear_ramp.h"
#include "resynth/pv4.h"
#include "resynth/wt4_mip.h"
#include "resynth/wt4_sample.h"

#include <array>
#include <memory>

namespace tlvn
{

/** One grain: a triangular window running from −1 through 0 (its centre) to 1, and a read
    position that moves at one rate in each half. */
struct GrainRecord
{
    float state = -666.0f; // −1 … 0 rising, 0 … 1 falling, −2 finished
    float attack_increment = -666.0f;
    float release_increment = -666.0f;
    double read_pos = -666.0; // in samples of the chosen copy
    double attack_rate = -666.0;
    double release_rate = -666.0;
};

/** A voice's player of the grain source of a decomposed sample: two-period grains cut around
    the pitch marks, re-spaced at the note's period and crossfaded between two adjacent
    spectral-detail sets (pitch-synchronous overlap-add). In mode 1 the phase vocoder it holds
    plays instead. Audio thread; allocates nothing: at most `preallocated_grains` grains
    overlap, and a grain beyond them is dropped. */
class Grain4PsolaPlayer
{
public:
    static constexpr int preallocated_grains = 100;
    static constexpr float smoother_ramp_seconds = 0.02f;
    static constexpr float detail_ramp_seconds = 0.05f;
    static constexpr float min_grain_samples = 768.0f;
    static constexpr float first_grain_state = (float)-1.0000000168623835e-16;
    static constexpr int slice_samples = 32;          // the generator's engine slices
    static constexpr float warmup_seconds = 0.05f;     // the diffuser runs unheard for this long
    static constexpr float diffusion_fade_seconds = 0.5f;
    static constexpr int diffuser_seed = 2763812;
    static constexpr float diffuser_max_delay_ms = 50.0f;
    static constexpr int tap_capacity = 128; // grain reads gathered before the kernel runs them
    static constexpr int most_fixed_overlap = 16; // fixed-width grains sounding at once
    static constexpr float max_half_stretch = 1.4142135f; // a FLAT half reads at most half an octave off

    enum Mode
    {
        phase_vocoder = 1,
        fixed_width = 2,
        period_halves = 3 // any other value: from the previous to the next pitch mark
    };

    Grain4PsolaPlayer();

    /** When the output sample rate changes (off the audio thread: the diffuser sizes its lines). */
    void prepare (double rate);

    /** Once per block and at note start: position (−1 … 1, negative counting from the end),
        spectral detail (0 … 1) and amount (0 … 1). */
    void set_params (float position_in, float detail, float amount_in) noexcept;

    /** Appends one grain for the note frequency, starting at window state x0 (−1 plus how late
        it is, as a fraction of its rising half); a centred grain skips the lateness correction.
        No grain when all records are in use, or when the output rate (not prepared yet) or the
        frequency gives no positive, finite playback speed. */
    void add_grain (float x0, float frequency, bool centred) noexcept;

    /** Note start on a sample's grain source (null: none) in a mode, at a note frequency; in
        phase-vocoder mode with the four layer gains. */
    void AT_start_note (const std::shared_ptr<Grain4Src>& src, int mode_to_use, float frequency, float position_in,
                        float detail, float amount_in, const std::array<float, 4>& layer_gains) noexcept;

    /** Renders n samples (replacing `out`): the grains, or the phase vocoder in its mode, with the
        four layer gains held for the whole call. */
    void AT_render (float* out, int n, float frequency, const std::array<float, 4>& layer_gains) noexcept;

    /** The same with the layer gains given per sample (`layer_gains[i]` for sample i): the grains
        follow them sample by sample; the phase vocoder, which makes whole frames, takes the last
        sample's gains. */
    void AT_render (float* out, int n, float frequency, const Frame4* layer_gains) noexcept;

    /** The generator's tail for one engine slice of at most `slice_samples` samples, in place:
        a DC blocker, then, after the warm-up, the diffuser mixed in by the smoothed Smooth
        amount times the diffusion fade. During the warm-up the diffuser fills its lines from a
        copy and the slice stays dry, so the first diffused sample has no silent gap behind it. */
    void AT_dc_and_diffuse (float* x, int n) noexcept;

    /** The note-start part of the tail: DC state zeroed, warm-up restarted, the fade from 0
        towards 1 (at once when its length is 0). `AT_start_note` calls it. */
    void AT_restart_tail() noexcept;

    bool has_tables() const noexcept { return wrap_length > 0 && active_grains >= 0; }

    /** The span of a half of a FLAT grain (`period_halves`) for marks `distance` apart, in
        samples of the analysed audio: the distance split into the whole cycles it holds, kept
        within `max_half_stretch` of the cycle either way. A half always lasts one cycle of the
        note, so this bounds how far its read is sped up or slowed down. The distance itself
        without a cycle; the cycle where the distance is none. */
    static float one_cycle_of (float distance, float cycle) noexcept;

    double output_sample_rate = -1.0;
    std::shared_ptr<Pv4Player> pv_player;
    std::shared_ptr<PsolaIndex> psola_index;
    juce::Array<GrainRecord> grains;
    int active_grains = -1;
    float position = 0.0f;
    int wrap_length = -1;
    bool wrap = true;
    int mode = 0;
    float width_multiplier = 1.0f;
    // Fixed-width grains span several cycles but start one cycle of the note apart: output samples
    // until the next one starts.
    double next_fixed_grain = 0.0;
    float set_period = 0.0f; // samples of the analysed audio per cycle of the stored pitch; 0 without one
    float grain_period = 0.0f; // the set's period nearest the median mark distance
    float amount = 0.0f;
    LinearRamp amount_smoother { smoother_ramp_seconds, true };
    LinearRamp detail_smoother { smoother_ramp_seconds, true };
    int table_index = -1;
    std::array<std::array<std::shared_ptr<MonoSample>, Wt4Sample::num_detail_sets>, 4> layer_tables; // [layer][set]
    std::array<const float*, 8> read_ptrs {}; // the lower set's four layers, then the upper set's
    MipSetPos spectral_position { Wt4Sample::num_detail_sets, detail_ramp_seconds };
    float lower_weight = 1.0f;
    float upper_weight = 0.0f;
    AllpassDiffuser diffuser { diffuser_seed, diffuser_max_delay_ms };
    std::array<float, slice_samples> dry {};
    DcBlocker dc_blocker; // coefficient 0.995
    int warmup_length = 0; // samples
    int warmup_left = 0;
    LinearRamp diffusion_fade { diffusion_fade_seconds, false };
    const PlayerKernels* kernels = &PlayerKernels::best(); // the table reads' build, chosen off the audio thread
    const float* sinc_weights = nullptr; // the decimated copies' read weights, built off the audio thread
    std::array<GrainTap, tap_capacity> taps {};            // reads waiting for the kernel

    /** One cycle of the sound at a note frequency, in output samples; 0 without one. */
    double output_cycle (float frequency) const noexcept;

private:
    void _clear_tables() noexcept;
    void _refresh_read_pointers() noexcept;
    void _render (float* out, int n, float frequency, const Frame4* layer_gains, int gains_stride) noexcept;
    GrainTap _tap (double read_pos, float weight, int index) const noexcept;
    void _render_grains (float* out, int n, float frequency, const Frame4* layer_gains, int gains_stride) noexcept;
};

} // namespace tlvn
