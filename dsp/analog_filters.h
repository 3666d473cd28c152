#pragma once

#include "dsp/chunking.h"
#include "dsp/dc_blocker.h"
#include "dsp/ladder_lanes.h"
#include "dsp/linear_ramp.h"
#include "dsp/no_denormals.h"
#include "dsp/oversampling.h"
#include "dsp/recovery.h"
#include "dsp/simple_lanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace tlvn
{

/** What every analog-model lowpass shares: a DC blocker at the host rate in front, a fixed
    oversampler (the model runs at the oversampled rate `fs`), and the piece loop that glues them
    to the model's per-sample code. The models derive from it with themselves as `Model`, which
    supplies `run (float* up, int count)` over the oversampled samples, `clear_model()` and
    `model_is_sane()`.

    The models are mono and process in place, in pieces of at most dsp_chunk host samples; their
    owner sets the cutoff and resonance once per block with `set_params`. A piece that leaves the
    output or a memory broken (not a number, infinite, absurdly large) comes out silent and the
    whole model is cleared. Not copyable: a copy would share the oversampler's filter memory. */
template <typename Model>
class AnalogFilterFrame
{
public:
    AnalogFilterFrame (const AnalogFilterFrame&) = delete;
    AnalogFilterFrame& operator= (const AnalogFilterFrame&) = delete;

    /** Filters n host-rate samples in place. */
    void process (float* samples, int n) noexcept
    {
        const ScopedDenormalsOff no_denormals;
        auto& model = static_cast<Model&> (*this);
        for_each_chunk (n, [&] (int start, int length) {
            float* up = enter (samples + start, length);
            model.run (up, length * oversampler.get_factor());
            leave (samples + start, length);
        });
    }

    /** Two models of the same kind over their own n samples at once, for a model that offers
        `run_pair`; exactly what `a.process (xa, n)` and `b.process (xb, n)` give. Their
        oversamplers run in the lanes of one SIMD register. */
    static void process_pair (Model& a, float* xa, Model& b, float* xb, int n) noexcept
    {
        if (a.oversampler.get_factor() != b.oversampler.get_factor())
        {
            a.process (xa, n); // the models' runs take one length
            b.process (xb, n);
            return;
        }
        const ScopedDenormalsOff no_denormals;
        for_each_chunk (n, [&] (int start, int length) {
            a.block_dc (xa + start, length);
            b.block_dc (xb + start, length);
            const auto up = OverSampler::AT_up_pair (a.oversampler, xa + start, b.oversampler, xb + start, length);
            Model::run_pair (a, up.first, b, up.second, length * a.oversampler.get_factor());
            OverSampler::AT_down_pair (a.oversampler, xa + start, b.oversampler, xb + start, length);
            a.recover (xa + start, length);
            b.recover (xb + start, length);
        });
    }

    /** Zeroes the DC blocker, the model's memories and the oversampler's filters. */
    void clear_all() noexcept
    {
        dc.clear();
        oversampler.reset();
        static_cast<Model&> (*this).clear_model();
    }

    double host_rate() const noexcept { return oversampler.base_rate; }

    /** The DC blocker over one piece in place: the start of every piece the model runs. */
    void block_dc (float* piece, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
            piece[i] = dc.process (piece[i]);
    }

    /** A piece that came out broken is silenced and everything cleared; the end of every piece
        the model ran, also for kernels that run several models at once. */
    void recover (float* piece, int length) noexcept
    {
        if (Recovery::silence_if_broken (piece, length, dc.is_sane() && static_cast<Model&> (*this).model_is_sane()))
            clear_all();
    }

    /** `recover` for a piece whose samples were checked as it was made (`samples_sane`: all
        within Recovery's limit): only a broken one takes the full check. */
    void recover (float* piece, int length, bool samples_sane) noexcept
    {
        if (! samples_sane || ! (dc.is_sane() && static_cast<Model&> (*this).model_is_sane()))
            recover (piece, length);
    }

    DcBlocker dc;
    OverSampler oversampler;
    double fs = 88200.0; // the model's own (oversampled) rate

protected:
    /** Oversampling by 2^exponent; the rate the models assume until they are given one. */
    explicit AnalogFilterFrame (int exponent)
    {
        oversampler.set_base_rate (44100.0);
        oversampler.set_factor (exponent);
        fs = oversampler.oversampled_rate;
    }

    ~AnalogFilterFrame() = default;

    /** One piece through the DC blocker and up: the oversampled samples for the model. */
    float* enter (float* piece, int length) noexcept
    {
        block_dc (piece, length);
        return oversampler.AT_up (piece, length);
    }

    /** The model's piece back down; a broken piece comes out silent and clears everything. */
    void leave (float* piece, int length) noexcept
    {
        oversampler.AT_down (piece, length);
        recover (piece, length);
    }



    /** Stores the host rate and the model's rate and clears the DC blocker and the oversampler. */
    void set_frame_rate (double sr) noexcept
    {
        oversampler.set_base_rate (sr);
        oversampler.reset();
        dc.clear();
        fs = oversampler.oversampled_rate;
    }
};

/** The cutoff limits the models share, and the steps they share per sample. */
namespace AnalogFilterMath
{

/** hz limited to lo..hi; not a number gives lo. */
inline double limit_cutoff (double hz, double lo, double hi) noexcept
{
    if (! (hz >= lo))
        return lo;
    return std::min (hz, hi);
}

/** x limited to lo..hi; not a number gives lo. */
inline float limit (float x, float lo, float hi) noexcept
{
    if (! (x >= lo))
        return lo;
    return std::min (x, hi);
}

/** tan(π fc / fs): the bilinear prewarp of a one-pole stage. */
inline double prewarp (double fc, double fs) noexcept
{
    return std::tan (juce::MathConstants<double>::pi * fc / fs);
}

/** A trapezoidal one-pole lowpass: v = (u − s) G, y = s + v, new state y + v. */
inline float one_pole (float u, float& state, float G) noexcept
{
    const float v = (u - state) * G;
    const float y = state + v;
    state = y + v;
    return y;
}

inline bool sane (float a) noexcept
{
    return Recovery::is_sane (a);
}

/** The arguments and rate a model's coefficients were last computed for: the owner hands the
    same cutoff and resonance block after block, and the coefficients (a tangent and some
    divisions in double) are a pure function of them. Not a number equals nothing, so it is
    computed every time. */
struct ParamsMemo
{
    float cutoff = std::numeric_limits<float>::quiet_NaN();
    float resonance = 0.0f;
    double rate = 0.0;

    bool same (float c, float r, double fs) const noexcept { return c == cutoff && r == resonance && fs == rate; }
    void remember (float c, float r, double fs) noexcept { cutoff = c, resonance = r, rate = fs; }
    void forget() noexcept { cutoff = std::numeric_limits<float>::quiet_NaN(); }
};

} // namespace AnalogFilterMath

/** Four-pole ladder lowpass with saturation at the input and the ladder's own resonance
    feeding back into each stage ("SIMPLE"). 2× oversampled. */
class Oberheim1Filter : public AnalogFilterFrame<Oberheim1Filter>
{
public:
    Oberheim1Filter();

    /** Clears everything and recomputes the coefficients for the rate. */
    void set_sample_rate (double sr);

    /** Cutoff in Hz, limited to 10..0.48 fs; resonance r (the owner passes 0.7 knob³). */
    void set_params (float cutoff_hz, float resonance) noexcept;

    void reset() noexcept { clear_all(); }

    struct Stage
    {
        float G = 0.0f;
        float feedback_factor = 0.0f;
        float local_amount = 0.0f;
        float state = 0.0f;
    };

    Stage stages[4];
    float input_gain = 1.0f;
    float cutoff = 350.0f;
    float alpha0 = 1.0f;
    float resonance = 0.0f;
    float k = 0.0f;
    float output_gain = 1.0f;
    AnalogFilterMath::ParamsMemo memo;

    // The frame's side.
    void run (float* x, int n) noexcept;
    /** Two models' runs in the lanes of one SIMD register, each lane exactly as `run`. */
    static void run_pair (Oberheim1Filter& a, float* xa, Oberheim1Filter& b, float* xb, int n) noexcept;
    /** The frame's `process_pair`, to the last bit; with a 2x oversampler per channel the DC
        blockers, the oversampling and the models go through each piece together, sample by
        sample. */
    static void process_pair (Oberheim1Filter& a, float* xa, Oberheim1Filter& b, float* xb, int n) noexcept;
    /** `count` models over their own n samples each (x[i] for m[i]), to the last bit what each
        gives alone: their DC blockers, oversampling and models in the SIMD lanes of the widest
        kernel this processor runs, one channel per lane; two channels or one go in a pair or
        alone. */
    static void process_group (Oberheim1Filter* const* m, float* const* x, int count, int n) noexcept;
    /** The same with a chosen kernel build; null runs them in pairs and alone. */
    static void process_group_with (const simple_lanes::Kernels* kernels, Oberheim1Filter* const* m,
                                    float* const* x, int count, int n) noexcept;
    void clear_model() noexcept;
    bool model_is_sane() const noexcept;
};

/** Nonlinear transistor-ladder model: four saturating integrator stages with a thermal voltage
    scale of 0.624, integrated trapezoidally ("LADDER"). 4× oversampled. The first stage inverts,
    so the loop through the feedback gain is negative and the passband comes out inverted. */
class ValimakiLadder : public AnalogFilterFrame<ValimakiLadder>
{
public:
    static constexpr float thermal = 0.624f;
    static constexpr float max_cutoff = 22000.0f;

    ValimakiLadder();

    /** Stores the rate, clears the DC blocker and sets the coefficients for 1000 Hz with the
        stored knob. The ladder and the oversampler keep their state. */
    void set_sample_rate (double sr);

    /** The owner's limits, cutoff 10..22000 Hz (and below 0.48 fs at very low rates), then
        the coefficient law. */
    void set_params (float cutoff_hz, float knob) noexcept;

    /** The coefficient law: tuning γ from C = π fc / fs, feedback gain
        clamp(1 − fc / 30000, 0, 1) × 4 knob, output gain knob + 1, input gain 1. */
    void set_coefficients (double fc, float knob) noexcept;

    void reset() noexcept { clear_all(); }

    float y[4] {};   // stage outputs
    float tau[4] {}; // saturated stage outputs T(y / 0.624)
    float w[4] {};   // the stages' previous increments
    float gamma = 0.0f;
    float input_gain = 1.0f;
    float feedback_gain = 0.0f;
    float output_gain = 1.0f;
    float knob = 0.0f;
    float cutoff = 1000.0f;
    AnalogFilterMath::ParamsMemo memo;

    void run (float* x, int n) noexcept;
    static void run_pair (ValimakiLadder& a, float* xa, ValimakiLadder& b, float* xb, int n) noexcept;
    /** `count` ladders over their own n samples each (x[i] for m[i]), to the last bit what each
        gives alone: their DC blockers, oversampling and ladders in the SIMD lanes of the widest
        kernel this processor runs, what it leaves in the baseline's lanes, then in pairs and alone. */
    static void process_group (ValimakiLadder* const* m, float* const* x, int count, int n) noexcept;
    /** The same with a chosen kernel build, the baseline taking what it leaves; null runs them
        in pairs and alone. */
    static void process_group_with (const ladder_lanes::Kernels* kernels, ValimakiLadder* const* m, float* const* x,
                                    int count, int n) noexcept;
    void clear_model() noexcept;
    bool model_is_sane() const noexcept;
};

/** Two-pole Sallen-Key lowpass with saturation at its input ("DIRTY"). 2× oversampled. */
class SteinerParker1Filter : public AnalogFilterFrame<SteinerParker1Filter>
{
public:
    SteinerParker1Filter();

    void set_sample_rate (double sr);

    /** Cutoff limited to 10..0.48 fs; k = 1.98 r. */
    void set_params (float cutoff_hz, float r) noexcept;

    void reset() noexcept { clear_all(); }

    float cutoff = 350.0f;
    float resonance = 0.0f;
    float input_gain = 4.0f;
    float k = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    // h k, f h, f h t, h t, h t² with t = tan(π fc / fs), f = t + 1, h = 1 / (f² − t k).
    float hk = 0.0f, fh = 0.0f, fht = 0.0f, ht = 0.0f, ht2 = 0.0f;

    void run (float* x, int n) noexcept;
    void clear_model() noexcept;
    bool model_is_sane() const noexcept;
};

/** Two Steiner-Parker sections in series, slightly detuned ("DIRTY B"); each has its own DC
    blocker and oversampler. */
class SteinerParkerFilter24
{
public:
    static constexpr float detune_a = 2.172187f;
    static constexpr float detune_b = 2.32837f;

    void set_sample_rate (double sr);

    /** Section A: cutoff + 2.172187 Hz at 0.9 r; section B: cutoff − 2.32837 Hz at r. */
    void set_params (float cutoff_hz, float r) noexcept;

    void reset() noexcept;

    /** Section A then section B over the same samples. */
    void process (float* samples, int n) noexcept;

    SteinerParker1Filter a;
    SteinerParker1Filter b;
};

/** Four-pole diode ladder with coupled stages and its saturation at the input ("ACID"). 2×
    oversampled. Its feedback amount K and input normalisation glide per sample over 20 ms;
    its output gain follows K once per block. */
class DiodeFilter : public AnalogFilterFrame<DiodeFilter>
{
public:
    DiodeFilter();

    /** Clears everything, arms the three ramps (length floor(0.02 fs), the next targets are
        taken at once) and recomputes the coefficients. */
    void set_sample_rate (double sr);

    /** Cutoff limited to 10..0.48 fs; K = 1 + 16 r clamp(2 − cutoff / 10000, 0, 1) from the
        cutoff as given, approached by its ramp, which takes one step here. */
    void set_params (float cutoff_hz, float r) noexcept;

    /** Clears everything; the next parameters are taken at once. */
    void reset() noexcept;

    struct Stage
    {
        float alpha = 0.0f, beta = 0.0f, gamma = 1.0f, delta = 0.0f, epsilon = 0.0f, a0 = 1.0f;
        float z = 0.0f;
    };

    Stage stages[4];
    float sg[4] {};
    float big_gamma = 0.0f;
    float cutoff = 350.0f;
    float drive = 4.0f;
    float inv_t_drive = 1.0f;
    float resonance = 0.0f;
    LinearRamp k_ramp { 0.02f, true };
    LinearRamp alpha0_ramp { 0.02f, true };
    LinearRamp gain_ramp { 0.02f, true };

    /** Between the input saturation and the output the ladder is linear, so one sample's pass
        through its four stages is one linear map of the stage memories z and the stage input u,
        taken from the stage equations above whenever the coefficients change:
        z ← P z + q u, output r·z + d u, and the fed-back sum s·z. */
    struct StepMap
    {
        float P[4][4] {};
        float q[4] {};
        float r[4] {};
        float d = 0.0f;
        float s[4] {};
    };
    StepMap map;

    void run (float* x, int n) noexcept;
    void clear_model() noexcept;
    bool model_is_sane() const noexcept;

    /** floor(0.02 × rate): the ramps' length in steps. */
    static int ramp_length (double rate) noexcept;

private:
    void update_coefficients (float kc) noexcept;
    void derive_step_map() noexcept;
};

/** Two lowpass stages and a highpass stage in one saturating feedback loop ("CREAM"). 2×
    oversampled; cutoff up to 0.49 fs. */
class Korg1Filter : public AnalogFilterFrame<Korg1Filter>
{
public:
    Korg1Filter();

    void set_sample_rate (double sr);

    /** Cutoff limited to 10..0.49 fs; k = 0.7 s² + 0.1 (the owner passes s = knob³). */
    void set_params (float cutoff_hz, float s) noexcept;

    void reset() noexcept { clear_all(); }

    float G = 0.0f;
    float beta2 = 0.0f;
    float beta3 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f; // lowpass 1, lowpass 2, highpass
    float cutoff = 350.0f;
    float drive = 3.2f;
    float k = 0.1f;
    float alpha0 = 1.0f;
    float resonance = 0.0f;

    void run (float* x, int n) noexcept;
    void clear_model() noexcept;
    bool model_is_sane() const noexcept;
};

} // namespace tlvn
