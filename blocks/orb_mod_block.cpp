/*
 * Bends the phase of each channel's input while keeping its envelope. The input passes a DC stage
 * and a per-channel pair that yields a real and an imaginary part; orbit() then adds a moving
 * point to that direction, and a highpass finishes the piece. Both channels share one moving point
 * per sample, from osc in ELLIPSE mode and from the modulator in the other two. Settings are read
 * once per piece.
 */
#include "blocks/orb_mod_block.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo OrbModBlock::get_block_type_info()
{
    return { "ORBIT", "ORBIT", "OrbMod", "Orbit Modulation - this is a new, non-linear modulation synthesis technique.",
             { "Mode" }, {} };
}

juce::Array<ParamDef> OrbModBlock::get_float_param_defs()
{
    return {
        ParamDef ("Amt", "CHAR", "Char")
            .with_default_01 (0.5f)
            .with_tooltip ("The character of orbit modulation. Most pronounced in center position."),
        ParamDef ("Ratio", "RATIO", "Ratio")
            .with_range (-4.0f, 4.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The ratio of the orbit modulation frequency."),
        ParamDef ("Flux", "FLUX", "Flux").make_pan().with_tooltip ("The flux parameter adds inharmonics."),
        ParamDef ("Inharm", "INHRM", "Inharm").with_range (-0.3f, 0.3f).with_default_01 (0.5f).as_bipolar(),
        ParamDef ("Mode", "MODE", "Mode")
            .as_choice ({ "PARABEL", "CIRCLE", "ELLIPSE" }, 0)
            .with_tooltip ("The form of the orbit."),
    };
}

// Splits the input into length m and unit direction u, adds 2c times the point q, and returns m
// times the sine of the new direction, so the output cannot exceed the envelope. For re 3, im 4, c
// 0.5 and q (1, 0): m is 5, u is (0.6, 0.8), the sum is (1.6, 0.8), and the result about 2.24.
// With c at 0 the result is im.
float OrbModBlock::orbit (float re, float im, float qx, float qy, float c) noexcept
{
    float m, ux = re, uy = im;
    const float m2 = re * re + im * im;
    // Zero and values that are not numbers fail this test too and take the double path; for zero,
    // m is 0 and so is the output.
    if (m2 > 1.0e-30f && m2 < 1.0e30f)
    {
        m = std::sqrt (m2);
        const float inv = 1.0f / m;
        ux = re * inv;
        uy = im * inv;
    }
    else
    {
        // Beyond float's squares: the envelope and the phasor in double, which neither
        // overflows nor gives an infinite reciprocal for the smallest inputs.
        const double md = std::sqrt ((double) re * re + (double) im * im);
        if (md > 0.0)
        {
            ux = (float) ((double) re / md);
            uy = (float) ((double) im / md);
        }
        m = (float) md;
    }
    const float wx = ux + 2.0f * c * qx;
    const float wy = uy + 2.0f * c * qy;
    // The point can cancel the direction exactly, as with u (1, 0), c 0.5 and q (-1, 0). Then wy
    // is 0 as well, and a length of 1 gives 0 where 0 / 0 would not be a number.
    float length = std::sqrt (wx * wx + wy * wy);
    if (length == 0.0f)
        length = 1.0f;
    return m * wy / length;
}

void OrbModBlock::clear_memories() noexcept
{
    dc.clear();
    highpass.clear();
}

void OrbModBlock::_reset_audio()
{
    // The allpass pairs keep their memories: they hold the last moments of the input, not a
    // sound of their own.
    clear_memories();
    osc.restart();
    // With both phases at zero and the position jumping, the modulator starts from the same point
    // after every reset.
    modulator.position.jump_next = true;
    modulator.phase1 = modulator.phase2 = 0.0;
}

void OrbModBlock::_on_new_sample_rate (double rate)
{
    highpass.design (highpass_hz, rate);
    osc.set_rate (rate);
    modulator.sample_rate = rate;
    modulator.position.set_sample_rate (rate);
}

void OrbModBlock::_process (StereoBuffer& buffer, int n)
{
    if (_params.size() <= (size_t) mode_param)
        return;
    // The chain never sends more than 32; a longer call runs as the chain's pieces would.
    for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { process_piece (piece, length); });
}

void OrbModBlock::process_piece (StereoBuffer& buffer, int n) noexcept
{
    character = get_modulated_value (amt_param);
    const float ratio = get_modulated_value (ratio_param);
    const float flux = get_modulated_value (flux_param);
    const float inharm = get_modulated_value (inharm_param);
    const int mode = get_int_value (mode_param);
    // PARABEL has no flag of its own: it is not_ellipse without circle_mode.
    circle_mode = mode == circle;
    not_ellipse = mode != ellipse;

    // Ratio counts octaves, so 1 turns a usable pitch of 220 Hz into 440 Hz, while Inharm and the
    // flux term are added in Hz.
    if (not_ellipse)
        ModulatorParts::set_up_octaved_sine (modulator, ratio, inharm, flux, pitch, modulator.sample_rate);
    else
        osc.set_frequency (std::exp2 (ratio) * ModulatorParts::usable_pitch (pitch) + inharm
                           + ModulatorParts::flux_hz (flux));

    float* left = buffer.left();
    float* right = buffer.right();
    dc.run (left, right, n);

    for (int i = 0; i < n; ++i)
    {
        float re_left, im_left, re_right, im_right;
        inputs[0].process (left[i], re_left, im_left);
        inputs[1].process (right[i], re_right, im_right);

        float qx, qy;
        if (! not_ellipse)
        {
            osc.step();
            qx = (float) osc.u;
            qy = (float) osc.v;
        }
        else
        {
            const float s = modulator.get_next();
            if (circle_mode)
                sine_pair.process (s, qx, qy);
            else
            {
                qx = s;
                // This puts the point on the upper half of the unit circle: s 0.6 gives 0.8, and
                // qy is never negative. The limit at 0 keeps an s slightly beyond 1 from reaching
                // the root as a negative number.
                qy = std::sqrt (std::max (0.0f, 1.0f - s * s));
            }
        }

        left[i] = orbit (re_left, im_left, qx, qy, character);
        right[i] = orbit (re_right, im_right, qx, qy, character);
    }

    // The sanity checks are read after the loop, so they cover what this piece left in the DC
    // stage and the input pairs.
    if (highpass.run_and_recover (left, right, n, dc.is_sane() && inputs[0].is_sane() && inputs[1].is_sane()))
    {
        // A broken input's echo would ring in the allpass pairs: only here are they cleared.
        clear_memories();
        for (auto& pair : inputs)
            pair.clear();
    }
}

} // namespace tlvn
