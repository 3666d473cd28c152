#include "dsp/analog_filters.h"

#include "dsp/half_band_lanes.h"
#include "dsp/saturation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define TLVN_ANALOG_SSE2 1
#endif

namespace tlvn
{

using AnalogFilterMath::limit;
using AnalogFilterMath::limit_cutoff;
using AnalogFilterMath::one_pole;
using AnalogFilterMath::prewarp;
using AnalogFilterMath::sane;

namespace analog_filters_detail
{
namespace
{

#if TLVN_ANALOG_SSE2
/** `saturate_tanh` in every lane: the same rational in the same order, the limits by mask. */
inline __m128 saturate_tanh_lanes (__m128 x) noexcept
{
    const __m128 x2 = _mm_mul_ps (x, x);
    const __m128 num = _mm_add_ps (_mm_add_ps (_mm_set1_ps (945.0f), _mm_mul_ps (_mm_set1_ps (105.0f), x2)),
                                   _mm_mul_ps (x2, x2));
    const __m128 den = _mm_add_ps (_mm_add_ps (_mm_set1_ps (945.0f), _mm_mul_ps (_mm_set1_ps (420.0f), x2)),
                                   _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (15.0f), x2), x2));
    const __m128 r = _mm_div_ps (_mm_mul_ps (x, num), den);
    // At most one limit holds, so one mask and one select: the quotient waits on two steps.
    const __m128 high = _mm_cmpge_ps (x, _mm_set1_ps (3.647f));
    const __m128 low = _mm_cmple_ps (x, _mm_set1_ps (-3.647f));
    const __m128 limits = _mm_or_ps (_mm_and_ps (high, _mm_set1_ps (1.0f)), _mm_and_ps (low, _mm_set1_ps (-1.0f)));
    return _mm_or_ps (limits, _mm_andnot_ps (_mm_or_ps (high, low), r));
}
#endif

/** A resonance that is not a number counts as none. */
float finite_or_zero (float r) noexcept
{
    return std::isfinite (r) ? r : 0.0f;
}

} // namespace
} // namespace analog_filters_detail

// ---------------------------------------------------------------------------------------------
// Oberheim1Filter

Oberheim1Filter::Oberheim1Filter()
    : AnalogFilterFrame (1)
{
    set_params (cutoff, resonance);
    // The first question to the processor is answered here, off the audio thread.
    simple_lanes::best();
}

void Oberheim1Filter::set_sample_rate (double sr)
{
    set_frame_rate (sr);
    clear_model();
    set_params (cutoff, resonance);
}

void Oberheim1Filter::set_params (float cutoff_hz, float r) noexcept
{
    if (memo.same (cutoff_hz, r, fs))
        return;
    memo.remember (cutoff_hz, r, fs);
    r = analog_filters_detail::finite_or_zero (r);
    // 9 s in single precision, then 4/9 in double: the feedback the circuit's law gives.
    k = (float) ((double) (9.0f * r) * 4.0 / 9.0);
    const double fc = limit_cutoff (cutoff_hz, 10.0, 0.48 * fs);
    cutoff = (float) fc;
    resonance = r;

    const double g = prewarp (fc, fs);
    const double G = g / (1.0 + g);
    const double factors[] { G * G * G / (1.0 + g), G * G / (1.0 + g), G / (1.0 + g), 1.0 / (1.0 + g) };
    for (int i = 0; i < 4; ++i)
    {
        stages[i].G = (float) G;
        stages[i].feedback_factor = (float) factors[i];
        stages[i].local_amount = r;
    }
    alpha0 = (float) (1.0 / (1.0 + (double) k * G * G * G * G));
    output_gain = 1.0f;
}

void Oberheim1Filter::run (float* x, int n) noexcept
{
    const float G = stages[0].G;
    const float gain = input_gain * alpha0;
    for (int i = 0; i < n; ++i)
    {
        float f[4];
        float sum = 0.0f;
        for (int s = 0; s < 4; ++s)
        {
            f[s] = std::clamp (stages[s].state * stages[s].feedback_factor, -2.0f, 2.0f);
            sum += f[s];
        }
        const float u = saturate_tanh ((x[i] * (1.0f + k) - k * sum) * gain);
        float y = one_pole (u + stages[0].local_amount * f[0], stages[0].state, G);
        y = one_pole (y + stages[1].local_amount * f[1], stages[1].state, G);
        y = one_pole (y + stages[2].local_amount * f[2], stages[2].state, G);
        y = one_pole (y + stages[3].local_amount * f[3], stages[3].state, G);
        x[i] = output_gain * y;
    }
}

#if TLVN_ANALOG_SSE2
namespace analog_filters_detail
{
namespace
{

/** Two models in lanes 0 and 1 of one SIMD register, each lane stepping exactly as `run`:
    every step is the scalar one in the same order, the saturation's limits chosen by mask.
    Lanes 2 and 3 carry zeros. */
struct Oberheim1Lanes
{
    static __m128 pair (float va, float vb) noexcept { return _mm_setr_ps (va, vb, 0.0f, 0.0f); }

    Oberheim1Lanes (const Oberheim1Filter& a, const Oberheim1Filter& b) noexcept
        : G (pair (a.stages[0].G, b.stages[0].G))
        , k (pair (a.k, b.k))
        , one_k (_mm_add_ps (_mm_set1_ps (1.0f), k))
        , gain (pair (a.input_gain * a.alpha0, b.input_gain * b.alpha0))
        , out_gain (pair (a.output_gain, b.output_gain))
    {
        for (int s = 0; s < 4; ++s)
        {
            ff[s] = pair (a.stages[s].feedback_factor, b.stages[s].feedback_factor);
            local[s] = pair (a.stages[s].local_amount, b.stages[s].local_amount);
            state[s] = pair (a.stages[s].state, b.stages[s].state);
        }
    }

    __m128 one_pole (__m128 u, __m128& st) const noexcept
    {
        const __m128 v = _mm_mul_ps (_mm_sub_ps (u, st), G);
        const __m128 y = _mm_add_ps (st, v);
        st = _mm_add_ps (y, v);
        return y;
    }

    /** One oversampled sample of both models: x = (a's, b's, 0, 0). */
    __m128 step (__m128 x) noexcept
    {
        const __m128 lo = _mm_set1_ps (-2.0f), hi = _mm_set1_ps (2.0f);
        __m128 f[4];
        __m128 sum = _mm_setzero_ps();
        for (int s = 0; s < 4; ++s)
        {
            f[s] = _mm_min_ps (hi, _mm_max_ps (lo, _mm_mul_ps (state[s], ff[s])));
            sum = _mm_add_ps (sum, f[s]);
        }
        const __m128 u = saturate_tanh_lanes (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (x, one_k), _mm_mul_ps (k, sum)), gain));
        __m128 y = one_pole (_mm_add_ps (u, _mm_mul_ps (local[0], f[0])), state[0]);
        y = one_pole (_mm_add_ps (y, _mm_mul_ps (local[1], f[1])), state[1]);
        y = one_pole (_mm_add_ps (y, _mm_mul_ps (local[2], f[2])), state[2]);
        y = one_pole (_mm_add_ps (y, _mm_mul_ps (local[3], f[3])), state[3]);
        return _mm_mul_ps (out_gain, y);
    }

    void store (Oberheim1Filter& a, Oberheim1Filter& b) const noexcept
    {
        for (int s = 0; s < 4; ++s)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, state[s]);
            a.stages[s].state = lanes[0];
            b.stages[s].state = lanes[1];
        }
    }

    const __m128 G, k, one_k, gain, out_gain;
    __m128 ff[4], local[4], state[4];
};

} // namespace
} // namespace analog_filters_detail
#endif

namespace analog_filters_detail
{
namespace
{

/** What the lanes beyond the last channel of a kernel call work on: silence, which stays
    silence. */
struct SpareChannel
{
    float samples[dsp_chunk] {};
    std::array<float, HalfBandStage::max_coefficients> v_up {}, v_down {};
    simple_lanes::Record record {};
};

static_assert (simple_lanes::max_sections >= HalfBandStage::max_coefficients, "a stage's sections fit the kernel");

/** `count` SIMPLE models (at most 64) over their own n samples: piece by piece, every channel's
    memories handed to the kernel as plain views, the last register's lanes filled with spare
    channels, then each model checked as its own call would check it. */
void simples_in_lanes (const simple_lanes::Kernels& kernels, Oberheim1Filter* const* m, float* const* x, int count,
                       int n) noexcept
{
    using simple_lanes::Record;
    constexpr int most = 64, widest = 8;
    jassert (count <= most && kernels.lanes <= widest);
    count = std::min (count, most);
    const int lanes = (count + kernels.lanes - 1) / kernels.lanes * kernels.lanes;
    // Silence for the spare lanes, written only when there are any: a group that fills its
    // registers (two voices' channels in four lanes, eight voices' in eight) needs none.
    std::optional<SpareChannel> spare;
    if (lanes > count)
        spare.emplace();
    for_each_chunk (n, [&] (int start, int length) {
        // Left uninitialised: each entry is filled before the kernel reads it.
        simple_lanes::Channel channels[most + widest - 1];
        Record records[most];
        for (int c = 0; c < lanes; ++c)
        {
            auto& ch = channels[c];
            if (c >= count)
            {
                ch = { spare->samples, &spare->record, nullptr, nullptr, 0, 0, spare->v_up.data(), spare->v_down.data(), true };
                continue;
            }
            auto& model = *m[c];
            auto& stage = model.oversampler.cascade->stages[0];
            float* r = records[c].f;
            r[Record::G] = model.stages[0].G;
            r[Record::k] = model.k;
            r[Record::gain] = model.input_gain * model.alpha0;
            r[Record::out_gain] = model.output_gain;
            for (int s = 0; s < 4; ++s)
            {
                r[Record::feedback_factor + s] = model.stages[s].feedback_factor;
                r[Record::local_amount + s] = model.stages[s].local_amount;
                r[Record::state + s] = model.stages[s].state;
            }
            r[Record::dc_coefficient] = model.dc.coefficient;
            r[Record::dc_in] = model.dc.last_in;
            r[Record::dc_out] = model.dc.last_out;
            r[Record::delay] = stage.delay;
            ch = { x[c] + start,     &records[c],       stage.c_up.data(), stage.c_down.data(), stage.num_up,
                   stage.num_down, stage.v_up.data(), stage.v_down.data(), true };
        }
        kernels.run (channels, lanes, length);
        for (int c = 0; c < count; ++c)
        {
            auto& model = *m[c];
            const float* r = records[c].f;
            for (int s = 0; s < 4; ++s)
                model.stages[s].state = r[Record::state + s];
            model.dc.last_in = r[Record::dc_in];
            model.dc.last_out = r[Record::dc_out];
            model.oversampler.cascade->stages[0].delay = r[Record::delay];
            model.recover (x[c] + start, length, channels[c].samples_sane);
        }
    });
}

} // namespace
} // namespace analog_filters_detail

void Oberheim1Filter::process_group (Oberheim1Filter* const* m, float* const* x, int count, int n) noexcept
{
    process_group_with (simple_lanes::best(), m, x, count, n);
}

void Oberheim1Filter::process_group_with (const simple_lanes::Kernels* kernels, Oberheim1Filter* const* m,
                                          float* const* x, int count, int n) noexcept
{
    const ScopedDenormalsOff no_denormals;
    const auto in_pairs = [n] (Oberheim1Filter* const* models, float* const* samples, int k) {
        int done = 0;
        for (; k - done >= 2; done += 2)
            process_pair (*models[done], samples[done], *models[done + 1], samples[done + 1], n);
        if (done < k)
            models[done]->process (samples[done], n);
    };
    // One voice's two channels go in a pair.
    if (kernels == nullptr || count <= 2)
    {
        in_pairs (m, x, count);
        return;
    }
    // Every channel whose 2x stage has a design like the first one's and belongs to it alone
    // goes into the lanes of the chosen build, the last register filled up with spare lanes
    // (one more register costs less than a pass of its own); the others in pairs and alone.
    constexpr int most = 64;
    for (int done = 0; done < count;)
    {
        Oberheim1Filter* lanes[most];
        float* lanes_x[most];
        Oberheim1Filter* others[most];
        float* others_x[most];
        int in_lanes = 0, apart = 0;
        const HalfBandStage* design = nullptr;
        for (; done < count && in_lanes < most && apart < most; ++done)
        {
            const auto& os = m[done]->oversampler;
            const auto* stage = os.exponent == 1 && os.cascade != nullptr && os.cascade.use_count() == 1
                                    ? &os.cascade->stages[0]
                                    : nullptr;
            if (stage != nullptr && design == nullptr)
                design = stage;
            if (stage != nullptr && half_band_lanes::same_design (*stage, *design))
            {
                lanes[in_lanes] = m[done];
                lanes_x[in_lanes++] = x[done];
            }
            else
            {
                others[apart] = m[done];
                others_x[apart++] = x[done];
            }
        }
        if (in_lanes > 0)
            analog_filters_detail::simples_in_lanes (*kernels, lanes, lanes_x, in_lanes, n);
        in_pairs (others, others_x, apart);
    }
}

void Oberheim1Filter::run_pair (Oberheim1Filter& a, float* xa, Oberheim1Filter& b, float* xb, int n) noexcept
{
#if TLVN_ANALOG_SSE2
    analog_filters_detail::Oberheim1Lanes lanes (a, b);
    for (int i = 0; i < n; ++i)
    {
        alignas (16) float out[4];
        _mm_store_ps (out, lanes.step (analog_filters_detail::Oberheim1Lanes::pair (xa[i], xb[i])));
        xa[i] = out[0];
        xb[i] = out[1];
    }
    lanes.store (a, b);
#else
    a.run (xa, n);
    b.run (xb, n);
#endif
}

void Oberheim1Filter::process_pair (Oberheim1Filter& a, float* xa, Oberheim1Filter& b, float* xb, int n) noexcept
{
#if TLVN_ANALOG_SSE2 && TLVN_HALF_BAND_LANES
    if (half_band_lanes::single_2x_pair (a.oversampler, b.oversampler))
    {
        // DC blocker, upsampling, the models and the decimation sample by sample: each is a
        // chain that waits on itself, and interleaved they fill each other's waits.
        const ScopedDenormalsOff no_denormals;
        for_each_chunk (n, [&] (int start, int length) {
            float* pa = xa + start;
            float* pb = xb + start;
            analog_filters_detail::Oberheim1Lanes lanes (a, b);
            // The DC blockers' copies: the output stores could alias the models' own floats,
            // which would send each step's memories through memory.
            DcBlocker dc_a = a.dc, dc_b = b.dc;
            const int sane = half_band_lanes::through_2x (
                a.oversampler, b.oversampler, pa, pb, length,
                [&] (int i) { return analog_filters_detail::Oberheim1Lanes::pair (dc_a.process (pa[i]), dc_b.process (pb[i])); },
                [&lanes] (__m128 x) { return lanes.step (x); });
            a.dc = dc_a;
            b.dc = dc_b;
            lanes.store (a, b);
            a.recover (pa, length, (sane & 1) != 0);
            b.recover (pb, length, (sane & 2) != 0);
        });
        return;
    }
#endif
    AnalogFilterFrame::process_pair (a, xa, b, xb, n);
}

void Oberheim1Filter::clear_model() noexcept
{
    for (auto& s : stages)
        s.state = 0.0f;
}

bool Oberheim1Filter::model_is_sane() const noexcept
{
    return sane (std::abs (stages[0].state) + std::abs (stages[1].state) + std::abs (stages[2].state)
                 + std::abs (stages[3].state));
}

// ---------------------------------------------------------------------------------------------
// ValimakiLadder

ValimakiLadder::ValimakiLadder()
    : AnalogFilterFrame (2)
{
    set_coefficients (1000.0, knob);
    // The first question to the processor is answered here, off the audio thread.
    ladder_lanes::best();
}

void ValimakiLadder::set_sample_rate (double sr)
{
    // A new rate keeps the ladder and its oversampler as they are; only the blocker is cleared.
    oversampler.set_base_rate (sr);
    fs = oversampler.oversampled_rate;
    dc.clear();
    input_gain = 1.0f;
    set_coefficients (1000.0, knob);
}

void ValimakiLadder::set_params (float cutoff_hz, float k) noexcept
{
    if (memo.same (cutoff_hz, k, fs))
        return;
    set_coefficients (limit_cutoff (cutoff_hz, 10.0, std::min ((double) max_cutoff, 0.48 * fs)), k);
    memo.remember (cutoff_hz, k, fs);
}

void ValimakiLadder::set_coefficients (double fc, float k) noexcept
{
    memo.forget();
    // The law itself holds up to 0.48 fs; beyond that the tuning would turn negative.
    fc = limit_cutoff (fc, 10.0, 0.48 * fs);
    knob = analog_filters_detail::finite_or_zero (k);
    cutoff = (float) fc;
    const double c = juce::MathConstants<double>::pi * fc / fs;
    gamma = (float) (juce::MathConstants<double>::twoPi * (double) thermal * fc * (1.0 - c) / (1.0 + c));
    feedback_gain = (float) (juce::jlimit (0.0, 1.0, 1.0 - fc / 30000.0) * 4.0 * (double) knob);
    output_gain = knob + 1.0f;
    input_gain = 1.0f;
}

namespace analog_filters_detail
{
namespace
{

/** One ladder's run in locals. The stages run on y / 0.624 (so each saturation takes its
    argument as it stands), and each stage's update is split into the part known before the
    sample's chain reaches it and one multiply-add with the stage before: the chain from stage
    to stage is that multiply-add and the saturation, nothing more. The same equations, summed
    in another order. */
struct LadderLane : ladder_lanes::LadderState
{
    static constexpr float thermal = ValimakiLadder::thermal;
    static constexpr float inv_thermal = 1.0f / thermal;

    explicit LadderLane (const ValimakiLadder& m) noexcept
        : LadderState { m.gamma,
                        (float) (0.5 / m.fs) * m.gamma * inv_thermal,
                        (float) (0.5 / m.fs) * inv_thermal,
                        m.input_gain * inv_thermal,
                        m.feedback_gain,
                        thermal * m.output_gain,
                        {},
                        {},
                        {} }
    {
        for (int s = 0; s < 4; ++s)
        {
            v[s] = m.y[s] * inv_thermal;
            t[s] = m.tau[s];
            w[s] = m.w[s];
        }
    }

    /** A ladder's memories back from its state, the stage values in the model's scale. */
    static void store (const LadderState& state, ValimakiLadder& m) noexcept
    {
        for (int s = 0; s < 4; ++s)
        {
            m.y[s] = state.v[s] * thermal;
            m.tau[s] = state.t[s];
            m.w[s] = state.w[s];
        }
    }

    void store (ValimakiLadder& m) const noexcept { store (*this, m); }

    float step (float x) noexcept
    {
        // Everything that depends only on the last sample's states.
        const float b0 = v[0] + c * w[0] - a * t[0];
        const float b1 = v[1] + c * w[1] - a * t[1];
        const float b2 = v[2] + c * w[2] - a * t[2];
        const float b3 = v[3] + c * w[3] - a * t[3];

        const float t_in = saturate_tanh (x * in_scale + v[3] * fb_scale);
        w[0] = -g * (t_in + t[0]);
        v[0] = b0 - a * t_in;
        const float n0 = saturate_tanh (v[0]);
        w[1] = g * (n0 - t[1]);
        v[1] = b1 + a * n0;
        const float n1 = saturate_tanh (v[1]);
        w[2] = g * (n1 - t[2]);
        v[2] = b2 + a * n1;
        const float n2 = saturate_tanh (v[2]);
        w[3] = g * (n2 - t[3]);
        v[3] = b3 + a * n2;
        t[3] = saturate_tanh (v[3]);
        t[0] = n0;
        t[1] = n1;
        t[2] = n2;
        return v[3] * out_scale;
    }

};

/** Whether `count` ladders can go through the lane kernels: each with a 4x oversampler of its
    own (two stages), all of one design. */
bool lanes_fit (ValimakiLadder* const* m, int count) noexcept
{
    const auto* first = m[0]->oversampler.cascade.get();
    bool own = true; // no oversampler shares its stages with any other
    for (int i = 0; i < count; ++i)
    {
        const auto& os = m[i]->oversampler;
        if (os.exponent != 2 || os.cascade == nullptr || first == nullptr
            || ! half_band_lanes::same_design (os.cascade->stages[0], first->stages[0])
            || ! half_band_lanes::same_design (os.cascade->stages[1], first->stages[1]))
            return false;
        own = own && os.cascade.use_count() == 1;
    }
    if (own)
        return true;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (m[i]->oversampler.cascade == m[j]->oversampler.cascade)
                return false;
    return true;
}

static_assert (ladder_lanes::max_sections >= HalfBandStage::max_coefficients, "a stage's sections fit the kernels");

ladder_lanes::StageView view_of (HalfBandStage& s) noexcept
{
    return { s.c_up.data(), s.c_down.data(), s.num_up, s.num_down, s.v_up.data(), s.v_down.data(), &s.delay };
}

/** `count` ladders (a multiple of the kernel's lanes, at most 64) over their own n samples:
    piece by piece, every channel's memories handed to the kernel as plain views, then snapped
    and checked as each stage's and each model's own call would. */
void ladders_in_lanes (const ladder_lanes::Kernels& kernels, ValimakiLadder* const* m, float* const* x, int count,
                       int n) noexcept
{
    constexpr int most = 64;
    jassert (count <= most && count % kernels.lanes == 0);
    count = std::min (count, most);
    for_each_chunk (n, [&] (int start, int length) {
        ladder_lanes::Channel channels[most];
        ladder_lanes::LadderState states[most];
        for (int c = 0; c < count; ++c)
        {
            auto& model = *m[c];
            auto& stages = model.oversampler.cascade->stages;
            states[c] = LadderLane (model);
            channels[c] = { x[c] + start, model.dc.coefficient, &model.dc.last_in, &model.dc.last_out,
                            { view_of (stages[0]), view_of (stages[1]) }, &states[c] };
        }
        kernels.run (channels, count, length);
        for (int c = 0; c < count; ++c)
        {
            auto& model = *m[c];
            LadderLane::store (states[c], model);
            for (auto* stage : { &model.oversampler.cascade->stages[0], &model.oversampler.cascade->stages[1] })
            {
                half_band_lanes::snap (stage->v_up, stage->num_up);
                half_band_lanes::snap (stage->v_down, stage->num_down);
            }
            model.recover (x[c] + start, length);
        }
    });
}

} // namespace
} // namespace analog_filters_detail

void ValimakiLadder::process_group (ValimakiLadder* const* m, float* const* x, int count, int n) noexcept
{
    process_group_with (ladder_lanes::best(), m, x, count, n);
}

void ValimakiLadder::process_group_with (const ladder_lanes::Kernels* kernels, ValimakiLadder* const* m,
                                         float* const* x, int count, int n) noexcept
{
    const ScopedDenormalsOff no_denormals;
    int done = 0;
    // The widest kernel first, then the baseline for what it leaves, then pairs and one alone.
    for (const auto* k : { kernels, kernels != nullptr ? ladder_lanes::baseline() : nullptr })
    {
        if (k == nullptr)
            continue;
        for (int channels; (channels = std::min (64, (count - done) / k->lanes * k->lanes)) > 0; done += channels)
        {
            if (! analog_filters_detail::lanes_fit (m + done, channels))
                break;
            analog_filters_detail::ladders_in_lanes (*k, m + done, x + done, channels, n);
        }
    }
    for (; count - done >= 2; done += 2)
        process_pair (*m[done], x[done], *m[done + 1], x[done + 1], n);
    if (done < count)
        m[done]->process (x[done], n);
}

void ValimakiLadder::run (float* x, int n) noexcept
{
    analog_filters_detail::LadderLane lane (*this);
    for (int i = 0; i < n; ++i)
        x[i] = lane.step (x[i]);
    lane.store (*this);
}

void ValimakiLadder::run_pair (ValimakiLadder& a, float* xa, ValimakiLadder& b, float* xb, int n) noexcept
{
    // Each sample waits on the one before through the whole ladder; two independent ladders
    // in one loop fill each other's waits.
    analog_filters_detail::LadderLane la (a), lb (b);
    for (int i = 0; i < n; ++i)
    {
        xa[i] = la.step (xa[i]);
        xb[i] = lb.step (xb[i]);
    }
    la.store (a);
    lb.store (b);
}

void ValimakiLadder::clear_model() noexcept
{
    for (int s = 0; s < 4; ++s)
        y[s] = tau[s] = w[s] = 0.0f;
}

bool ValimakiLadder::model_is_sane() const noexcept
{
    float sum = 0.0f;
    for (int s = 0; s < 4; ++s)
        sum += std::abs (y[s]) + std::abs (w[s]);
    return sane (sum);
}

// ---------------------------------------------------------------------------------------------
// SteinerParker1Filter

SteinerParker1Filter::SteinerParker1Filter()
    : AnalogFilterFrame (1)
{
    set_params (cutoff, resonance);
}

void SteinerParker1Filter::set_sample_rate (double sr)
{
    set_frame_rate (sr);
    clear_model();
    set_params (cutoff, resonance);
}

void SteinerParker1Filter::set_params (float cutoff_hz, float r) noexcept
{
    r = analog_filters_detail::finite_or_zero (r);
    const double fc = limit_cutoff (cutoff_hz, 10.0, 0.48 * fs);
    cutoff = (float) fc;
    resonance = r;
    k = 1.98f * r;

    const double t = prewarp (fc, fs);
    const double f = t + 1.0;
    const double h = 1.0 / (f * f - t * (double) k);
    hk = (float) (h * (double) k);
    fh = (float) (f * h);
    fht = (float) (f * h * t);
    ht = (float) (h * t);
    ht2 = (float) (h * t * t);
}

void SteinerParker1Filter::run (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float m = saturate_tanh (x[i] * input_gain);
        const float a = fht * m + hk * s2 + fh * s1;
        const float b = ht2 * m + ht * s1 + fh * s2;
        x[i] = b * 0.25f;
        s1 = 2.0f * (a - k * b) - s1;
        s2 = 2.0f * b - s2;
    }
}

void SteinerParker1Filter::clear_model() noexcept
{
    s1 = s2 = 0.0f;
}

bool SteinerParker1Filter::model_is_sane() const noexcept
{
    return sane (std::abs (s1) + std::abs (s2));
}

// ---------------------------------------------------------------------------------------------
// SteinerParkerFilter24

void SteinerParkerFilter24::set_sample_rate (double sr)
{
    a.set_sample_rate (sr);
    b.set_sample_rate (sr);
}

void SteinerParkerFilter24::set_params (float cutoff_hz, float r) noexcept
{
    a.set_params (cutoff_hz + detune_a, 0.9f * r);
    b.set_params (cutoff_hz - detune_b, r);
}

void SteinerParkerFilter24::reset() noexcept
{
    a.reset();
    b.reset();
}

void SteinerParkerFilter24::process (float* samples, int n) noexcept
{
    a.process (samples, n);
    b.process (samples, n);
}

// ---------------------------------------------------------------------------------------------
// DiodeFilter

int DiodeFilter::ramp_length (double rate) noexcept
{
    // 20 ms counted in double precision: 1920 steps at 96 kHz, where 0.02f would give 1919.
    return (int) std::floor (0.02 * rate);
}

DiodeFilter::DiodeFilter()
    : AnalogFilterFrame (1)
{
    inv_t_drive = 1.0f / saturate_tanh (drive);
    for (auto* ramp : { &k_ramp, &alpha0_ramp, &gain_ramp })
    {
        ramp->set_sample_rate (fs);
        ramp->steps_to_target = ramp_length (fs);
    }
    set_params (cutoff, resonance);
    for (auto* ramp : { &k_ramp, &alpha0_ramp, &gain_ramp })
        ramp->jump_next = true;
}

void DiodeFilter::set_sample_rate (double sr)
{
    set_frame_rate (sr);
    clear_model();
    for (auto* ramp : { &k_ramp, &alpha0_ramp, &gain_ramp })
    {
        ramp->set_sample_rate (fs);
        ramp->steps_to_target = ramp_length (fs);
        ramp->jump_next = true;
    }
    set_params (cutoff, resonance);
    // The owner's first setting at the new rate is taken at once too.
    for (auto* ramp : { &k_ramp, &alpha0_ramp, &gain_ramp })
        ramp->jump_next = true;
}

void DiodeFilter::reset() noexcept
{
    clear_all();
    for (auto* ramp : { &k_ramp, &alpha0_ramp, &gain_ramp })
        ramp->jump_next = true;
}

void DiodeFilter::set_params (float cutoff_hz, float r) noexcept
{
    r = analog_filters_detail::finite_or_zero (r);
    const double fc = limit_cutoff (cutoff_hz, 10.0, 0.48 * fs);
    // The resonance fades out above 10 kHz, judged by the cutoff as asked for.
    const float K = 1.0f + 16.0f * r * limit (2.0f - cutoff_hz / 10000.0f, 0.0f, 1.0f);
    k_ramp.set_target (K);
    cutoff = (float) fc;
    resonance = r;
    update_coefficients (k_ramp.next());
}

void DiodeFilter::update_coefficients (float kc) noexcept
{
    const double g = prewarp (cutoff, fs);
    const double G4 = 0.5 * g / (1.0 + g);
    const double G3 = 0.5 * g / (1.0 + g - 0.5 * g * G4);
    const double G2 = 0.5 * g / (1.0 + g - 0.5 * g * G3);
    const double G1 = g / (1.0 + g - g * G2);
    big_gamma = (float) (G1 * G2 * G3 * G4);
    sg[0] = (float) (G2 * G3 * G4);
    sg[1] = (float) (G3 * G4);
    sg[2] = (float) G4;
    sg[3] = 1.0f;

    const double betas[] { 1.0 / (1.0 + g - g * G2), 1.0 / (1.0 + g - 0.5 * g * G3), 1.0 / (1.0 + g - 0.5 * g * G4),
                           1.0 / (1.0 + g) };
    const double gammas[] { 1.0 + G1 * G2, 1.0 + G2 * G3, 1.0 + G3 * G4, 1.0 };
    const double deltas[] { g, 0.5 * g, 0.5 * g, 0.0 };
    const double epsilons[] { G2, G3, G4, 0.0 };
    const float a0s[] { 1.0f, 0.5f, 0.5f, 0.5f };
    for (int s = 0; s < 4; ++s)
    {
        stages[s].alpha = (float) (g / (1.0 + g));
        stages[s].beta = (float) betas[s];
        stages[s].gamma = (float) gammas[s];
        stages[s].delta = (float) deltas[s];
        stages[s].epsilon = (float) epsilons[s];
        stages[s].a0 = a0s[s];
    }

    derive_step_map();

    alpha0_ramp.set_target ((float) (1.0 / (1.0 + (double) big_gamma * (double) kc)));
    gain_ramp.set_target (0.5f * kc + 1.5f);
}

namespace analog_filters_detail
{
namespace
{

/** One sample through the diode ladder's stages from memories z with stage input u, in double:
    the fed-back sum (from z alone), the output and the new memories. */
struct DiodeStep
{
    double sum = 0.0;
    double out = 0.0;
    double z[4] {};
};

DiodeStep diode_step (const DiodeFilter::Stage (&st)[4], const float (&sg)[4], const double (&z)[4], double u) noexcept
{
    const auto stage = [] (const DiodeFilter::Stage& s, double memory, double in, double& new_memory) {
        const double v = ((double) s.a0 * in - memory) * (double) s.alpha;
        const double y = memory + v;
        new_memory = y + v;
        return y;
    };
    DiodeStep r;
    const double fo4 = (double) st[3].beta * z[3];
    const double fo3 = (double) st[2].beta * (z[2] + (double) st[2].delta * fo4);
    const double fo2 = (double) st[1].beta * (z[1] + (double) st[1].delta * fo3);
    const double fo1 = (double) st[0].beta * (z[0] + (double) st[0].delta * fo2);
    r.sum = (double) sg[0] * fo1 + (double) sg[1] * fo2 + (double) sg[2] * fo3 + (double) sg[3] * fo4;
    const double y1 = stage (st[0], z[0], (double) st[0].gamma * u + fo2 + (double) st[0].epsilon * fo1, r.z[0]);
    const double y2 = stage (st[1], z[1], (double) st[1].gamma * y1 + fo3 + (double) st[1].epsilon * fo2, r.z[1]);
    const double y3 = stage (st[2], z[2], (double) st[2].gamma * y2 + fo4 + (double) st[2].epsilon * fo3, r.z[2]);
    r.out = stage (st[3], z[3], y3, r.z[3]);
    return r;
}

} // namespace
} // namespace analog_filters_detail

void DiodeFilter::derive_step_map() noexcept
{
    // Each column from a unit memory, the input's share from a unit input.
    for (int k = 0; k < 4; ++k)
    {
        double z[4] {};
        z[k] = 1.0;
        const auto step = analog_filters_detail::diode_step (stages, sg, z, 0.0);
        for (int j = 0; j < 4; ++j)
            map.P[j][k] = (float) step.z[j];
        map.r[k] = (float) step.out;
        map.s[k] = (float) step.sum;
    }
    const double none[4] {};
    const auto step = analog_filters_detail::diode_step (stages, sg, none, 1.0);
    for (int j = 0; j < 4; ++j)
        map.q[j] = (float) step.z[j];
    map.d = (float) step.out;
}

void DiodeFilter::run (float* x, int n) noexcept
{
    // The stages as their linear map: from memory to memory the chain is one sum and one
    // multiply-add instead of four coupled stages one after another.
    const float out_gain = 0.35f * gain_ramp.target; // per block: the ramp is never stepped
    const StepMap m = map;
    LinearRamp k_glide = k_ramp;
    LinearRamp alpha0_glide = alpha0_ramp;
    float z0 = stages[0].z, z1 = stages[1].z, z2 = stages[2].z, z3 = stages[3].z;
    for (int i = 0; i < n; ++i)
    {
        const float kc = k_glide.next();
        const float sat = saturate_tanh (x[i] * drive);
        const float sum = (m.s[0] * z0 + m.s[1] * z1) + (m.s[2] * z2 + m.s[3] * z3);
        const float u = alpha0_glide.next() * (sat * inv_t_drive - kc * sum);
        x[i] = out_gain * ((m.r[0] * z0 + m.r[1] * z1) + (m.r[2] * z2 + m.r[3] * z3) + m.d * u);
        const float n0 = (m.P[0][0] * z0 + m.P[0][1] * z1) + (m.P[0][2] * z2 + m.P[0][3] * z3) + m.q[0] * u;
        const float n1 = (m.P[1][0] * z0 + m.P[1][1] * z1) + (m.P[1][2] * z2 + m.P[1][3] * z3) + m.q[1] * u;
        const float n2 = (m.P[2][0] * z0 + m.P[2][1] * z1) + (m.P[2][2] * z2 + m.P[2][3] * z3) + m.q[2] * u;
        const float n3 = (m.P[3][0] * z0 + m.P[3][1] * z1) + (m.P[3][2] * z2 + m.P[3][3] * z3) + m.q[3] * u;
        z0 = n0;
        z1 = n1;
        z2 = n2;
        z3 = n3;
    }
    stages[0].z = z0;
    stages[1].z = z1;
    stages[2].z = z2;
    stages[3].z = z3;
    k_ramp = k_glide;
    alpha0_ramp = alpha0_glide;
}

void DiodeFilter::clear_model() noexcept
{
    for (auto& s : stages)
        s.z = 0.0f;
}

bool DiodeFilter::model_is_sane() const noexcept
{
    float sum = 0.0f;
    for (const auto& s : stages)
        sum += std::abs (s.z);
    return sane (sum);
}

// ---------------------------------------------------------------------------------------------
// Korg1Filter

Korg1Filter::Korg1Filter()
    : AnalogFilterFrame (1)
{
    set_params (cutoff, resonance);
}

void Korg1Filter::set_sample_rate (double sr)
{
    set_frame_rate (sr);
    clear_model();
    set_params (cutoff, resonance);
}

void Korg1Filter::set_params (float cutoff_hz, float s) noexcept
{
    s = analog_filters_detail::finite_or_zero (s);
    resonance = s;
    k = 0.7f * s * s + 0.1f;
    const double fc = limit_cutoff (cutoff_hz, 10.0, 0.49 * fs);
    cutoff = (float) fc;
    const double g = prewarp (fc, fs);
    const double h = 1.0 / (1.0 + g);
    G = (float) (g * h);
    beta2 = (float) (((double) k - (double) G * k) * h);
    beta3 = (float) -h;
    alpha0 = (float) (1.0 / ((double) G * k * G + 1.0 - (double) G * k));
}

void Korg1Filter::run (float* x, int n) noexcept
{
    const float in_gain = drive * alpha0;
    const float out_gain = 4.0f / (8.0f * k + 0.5f);
    for (int i = 0; i < n; ++i)
    {
        const float y1 = one_pole (x[i], s1, G);
        const float u = saturate_tanh (in_gain
                                       * (y1 + std::clamp (beta3 * s3, -2.0f, 2.0f) + std::clamp (beta2 * s2, -2.0f, 2.0f)));
        const float y2 = one_pole (u, s2, G);
        const float c = k * y2;
        s3 += 2.0f * G * (c - s3);
        x[i] = c * out_gain;
    }
}

void Korg1Filter::clear_model() noexcept
{
    s1 = s2 = s3 = 0.0f;
}

bool Korg1Filter::model_is_sane() const noexcept
{
    return sane (std::abs (s1) + std::abs (s2) + std::abs (s3));
}

} // namespace tlvn
