#pragma once

#include "core/shared_property.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

/** An attack-decay-sustain-release envelope of one-pole segments aimed past their end points:
    the attack at 1 + its target ratio, decay and release below their ends by theirs. A small
    ratio bends a segment strongly, a large one makes it almost straight. Output 0..1.

    The audio thread alone steps it and drives its note operations. The stage, the output and
    the amount are also read on the message thread (displays, the sources' values), so they are
    atomics; everything else is plain. */
struct AnalogADSR
{
    static constexpr int idle = 0;
    static constexpr int attack = 1;
    static constexpr int decay = 2;
    static constexpr int sustain = 3;
    static constexpr int release = 4;

    /** The fast release's time: a single-precision constant, widened when it is used. */
    static constexpr float fast_release_seconds = 0.005f;

    /** Target ratios below this are raised to it. */
    static constexpr double smallest_ratio = 1e-9;

    Atom<int> stage { idle };
    Atom<double> output { 0.0 };
    double attack_rate = 0.0;
    double attack_base = 1.3;
    double attack_coef = 0.0;
    double target_ratio_a = 0.3;
    double decay_rate = 0.0;
    double decay_base = -0.0001;
    double decay_coef = 0.0;
    double release_rate = 0.0;
    double release_base = -0.0001;
    double release_coef = 0.0;
    double target_ratio_dr = 0.0001;
    double sustain_level = 0.0;
    bool fast_release = false;
    double sample_rate = -1.0;
    bool hold_attack = false;
    /** The source's amount for this voice as last read; for the main envelope also the voice's
        output gain. */
    Atom<float> amount { 1.0f };

    /** exp(-ln((1 + r) / r) / N) for N > 0: the segment covers its full span in N samples; 0
        for N <= 0, so it completes in one sample. */
    static double coefficient (double num_samples, double ratio) noexcept
    {
        return num_samples > 0.0 ? std::exp (-std::log ((1.0 + ratio) / ratio) / num_samples) : 0.0;
    }

    /** Once per sub-block of n samples with the parameters (times in seconds): recomputes the
        coefficients whose length, level or ratio changed, so an unchanged sub-block costs no
        exp or log. While the attack length is held it keeps its length. */
    void block_start (int n, float attack_s, float decay_s, float sustain_now, float release_s, float slope_a,
                      float slope_dr, float amount_now) noexcept;

    /** True while the envelope holds its sustain at this level, outside a held attack: then
        only the level and the amount sound, and block_start may leave the other lengths and
        slopes for the first sub-block after the sustain, which recomputes each coefficient
        from the values it is given whatever it skipped. Only the attack length is kept across
        a retrigger, so sustain_block_start still takes it. */
    bool holds_sustain_at (float sustain_now) const noexcept
    {
        return stage.load() == sustain && ! hold_attack && double (sustain_now) == sustain_level;
    }

    /** block_start while holds_sustain_at: the amount and the attack length. */
    void sustain_block_start (float attack_s, float amount_now) noexcept
    {
        amount.store (amount_now);
        const double n_attack = double (attack_s) * sample_rate;
        if (n_attack != attack_rate)
        {
            attack_rate = n_attack;
            compute_attack();
        }
    }

    void note_started() noexcept
    {
        fast_release = false;
        stage.store (attack);
        output.store (0.0);
    }

    /** A new attack from the present level; a sounding envelope keeps its attack length until
        the attack reaches 1. */
    void note_retriggered() noexcept
    {
        hold_attack = stage.load() != idle;
        fast_release = false;
        stage.store (attack);
    }

    void note_stopped() noexcept
    {
        if (stage.load() != idle)
            stage.store (release);
        hold_attack = false;
    }

    void note_cleared() noexcept
    {
        fast_release = false;
        stage.store (idle);
        output.store (0.0);
        hold_attack = false;
    }

    /** One step of the stage machine; returns the new output. */
    double next_sample() noexcept
    {
        double out = output.load();
        int s = stage.load();
        if (! step (out, s))
            return out;
        output.store (out);
        if (s != stage.load())
            stage.store (s);
        return out;
    }

    /** n steps, each output handed to `sink (i, output)`; the stage machine runs in locals and
        publishes its output and stage once at the end. */
    template <typename Sink>
    void next_samples (int n, Sink&& sink) noexcept
    {
        const int first = stage.load();
        if (first == sustain)
        {
            // Every sustain step gives the level and stays: the same outputs without the stage
            // machine, which is most of a held note's cost here.
            const double level = sustain_level;
            for (int i = 0; i < n; ++i)
                sink (i, level);
            if (n > 0)
                output.store (level);
            return;
        }

        double out = output.load();
        int s = first;
        bool stepped = false;
        for (int i = 0; i < n; ++i)
        {
            stepped = step (out, s) || stepped;
            sink (i, out);
        }
        if (! stepped)
            return;
        output.store (out);
        if (s != first)
            stage.store (s);
    }

    /** n steps; the numbered envelopes run this at the end of each sub-block. A held or idle
        envelope stands still: its steps are taken at once. */
    void next_samples (int n) noexcept
    {
        if (n <= 0 || settled())
        {
            if (n > 0 && stage.load() == sustain)
                output.store (sustain_level);
            return;
        }
        next_samples (n, [] (int, double) {});
    }

    /** True in the stages whose every step gives the same output: sustain (its level) and idle. */
    bool settled() const noexcept
    {
        const int s = stage.load();
        return s == sustain || s == idle;
    }

private:
    /** One step from `out` in stage `s`, both updated; false for a stage that does not step
        (idle), which leaves the output as it is. */
    bool step (double& out, int& s) noexcept
    {
        switch (s)
        {
            case attack:
                out = attack_coef * out + attack_base;
                if (out >= 1.0)
                {
                    out = 1.0;
                    s = decay;
                    hold_attack = false;
                }
                return true;
            case decay:
                out = decay_coef * out + decay_base;
                if (! (out > sustain_level))
                {
                    out = sustain_level;
                    s = sustain;
                }
                return true;
            case sustain:
                out = sustain_level;
                return true;
            case release:
                out = release_coef * out + release_base;
                if (! (out > 0.0))
                {
                    out = 0.0;
                    s = idle;
                }
                return true;
            default:
                return false;
        }
    }

    void compute_attack() noexcept
    {
        attack_coef = coefficient (attack_rate, target_ratio_a);
        attack_base = (1.0 - attack_coef) * (1.0 + target_ratio_a);
    }

    void compute_decay() noexcept
    {
        decay_coef = coefficient (decay_rate, target_ratio_dr);
        decay_base = (1.0 - decay_coef) * (sustain_level - target_ratio_dr);
    }

    void compute_release() noexcept
    {
        release_coef = coefficient (release_rate, target_ratio_dr);
        release_base = (release_coef - 1.0) * target_ratio_dr;
    }
};

inline void AnalogADSR::block_start (int, float attack_s, float decay_s, float sustain_now, float release_s,
                                     float slope_a, float slope_dr, float amount_now) noexcept
{
    amount.store (amount_now);

    if (! hold_attack)
    {
        const double n_attack = double (attack_s) * sample_rate;
        if (n_attack != attack_rate)
        {
            attack_rate = n_attack;
            compute_attack();
        }
    }

    const double n_decay = double (decay_s) * sample_rate;
    if (double (sustain_now) != sustain_level)
    {
        sustain_level = sustain_now;
        decay_rate = n_decay;
        compute_decay();
    }
    else if (n_decay != decay_rate)
    {
        decay_rate = n_decay;
        compute_decay();
    }

    const double n_release = (fast_release ? double (fast_release_seconds) : double (release_s)) * sample_rate;
    if (n_release != release_rate)
    {
        release_rate = n_release;
        compute_release();
    }

    if (double (slope_a) != target_ratio_a)
    {
        target_ratio_a = std::max (double (slope_a), smallest_ratio);
        compute_attack();
    }

    if (double (slope_dr) != target_ratio_dr)
    {
        target_ratio_dr = std::max (double (slope_dr), smallest_ratio);
        compute_decay();
        compute_release();
    }
}

} // namespace tlvn
