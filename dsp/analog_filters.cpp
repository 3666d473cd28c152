#include "dsp/analog_filters.h"

#include "dsp/saturation.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

using AnalogFilterMath::limit;
using AnalogFilterMath::limit_cutoff;
using AnalogFilterMath::one_pole;
using AnalogFilterMath::prewarp;
using AnalogFilterMath::sane;

namespace
{

/** A resonance that is not a number counts as none. */
float finite_or_zero (float r) noexcept
{
    return std::isfinite (r) ? r : 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Oberheim1Filter

Oberheim1Filter::Oberheim1Filter()
    : AnalogFilterFrame (1)
{
    set_params (cutoff, resonance);
}

void Oberheim1Filter::set_sample_rate (double sr)
{
    set_frame_rate (sr);
    clear_model();
    set_params (cutoff, resonance);
}

void Oberheim1Filter::set_params (float cutoff_hz, float r) noexcept
{
    r = finite_or_zero (r);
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
    set_coefficients (limit_cutoff (cutoff_hz, 10.0, std::min ((double) max_cutoff, 0.48 * fs)), k);
}

void ValimakiLadder::set_coefficients (double fc, float k) noexcept
{
    // The law itself holds up to 0.48 fs; beyond that the tuning would turn negative.
    fc = limit_cutoff (fc, 10.0, 0.48 * fs);
    knob = finite_or_zero (k);
    cutoff = (float) fc;
    const double c = juce::MathConstants<double>::pi * fc / fs;
    gamma = (float) (juce::MathConstants<double>::twoPi * (double) thermal * fc * (1.0 - c) / (1.0 + c));
    feedback_gain = (float) (juce::jlimit (0.0, 1.0, 1.0 - fc / 30000.0) * 4.0 * (double) knob);
    output_gain = knob + 1.0f;
    input_gain = 1.0f;
}

void ValimakiLadder::run (float* x, int n) noexcept
{
    constexpr float inv_thermal = 1.0f / thermal;
    const float F = (float) (0.5 / fs);
    for (int i = 0; i < n; ++i)
    {
        const float t0 = saturate_tanh ((x[i] * input_gain + y[3] * feedback_gain) * inv_thermal);

        const float w0 = -gamma * (t0 + tau[0]);
        y[0] += F * (w0 + w[0]);
        w[0] = w0;
        tau[0] = saturate_tanh (y[0] * inv_thermal);

        for (int s = 1; s < 4; ++s)
        {
            const float ws = gamma * (tau[s - 1] - tau[s]);
            y[s] += F * (ws + w[s]);
            w[s] = ws;
            tau[s] = saturate_tanh (y[s] * inv_thermal);
        }
        x[i] = y[3] * output_gain;
    }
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
    r = finite_or_zero (r);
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
    r = finite_or_zero (r);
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

    alpha0_ramp.set_target ((float) (1.0 / (1.0 + (double) big_gamma * (double) kc)));
    gain_ramp.set_target (0.5f * kc + 1.5f);
}

void DiodeFilter::run (float* x, int n) noexcept
{
    auto& [s1, s2, s3, s4] = stages;
    const float out_gain = 0.35f * gain_ramp.target; // per block: the ramp is never stepped
    const auto stage = [] (Stage& s, float u) noexcept {
        const float v = (s.a0 * u - s.z) * s.alpha;
        const float y = s.z + v;
        s.z = y + v;
        return y;
    };

    for (int i = 0; i < n; ++i)
    {
        const float kc = k_ramp.next();
        const float sat = saturate_tanh (x[i] * drive);
        const float fo4 = s4.beta * s4.z;
        const float fo3 = s3.beta * (s3.z + s3.delta * fo4);
        const float fo2 = s2.beta * (s2.z + s2.delta * fo3);
        const float fo1 = s1.beta * (s1.z + s1.delta * fo2);
        const float sum = sg[0] * fo1 + sg[1] * fo2 + sg[2] * fo3 + sg[3] * fo4;
        const float u = alpha0_ramp.next() * (sat * inv_t_drive - kc * sum);

        const float y1 = stage (s1, s1.gamma * u + fo2 + s1.epsilon * fo1);
        const float y2 = stage (s2, s2.gamma * y1 + fo3 + s2.epsilon * fo2);
        const float y3 = stage (s3, s3.gamma * y2 + fo4 + s3.epsilon * fo3);
        const float y4 = stage (s4, y3);
        x[i] = out_gain * y4;
    }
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
    s = finite_or_zero (s);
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
