/*
 * Multiplies the input by a gain derived from a sine oscillator, one short piece at a time. In a
 * piece the signal passes the DC blocker, the two-sample sums, the gain and the high-pass, in that
 * order and in place. The filters, sums and oscillator carry their state from piece to piece,
 * until a reset or a note start clears it.
 */
#include "blocks/rm_block.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo RMBlock::get_block_type_info()
{
    return { "RM", "RM", "RingMod", "Classical and not so classical ring modulation.", { "Mode" }, {} };
}

juce::Array<ParamDef> RMBlock::get_float_param_defs()
{
    return {
        ParamDef ("Amt", "AMT", "Amt").with_default_01 (0.5f).with_tooltip ("The amount of the ring modulation."),
        ParamDef ("Ratio", "RATIO", "Ratio")
            .with_range (-4.0f, 4.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The frequency ratio of the ring modulation applied."),
        ParamDef ("Flux", "FLUX", "Flux").make_pan().with_tooltip ("The FLUX can add (more) inharmonics."),
        ParamDef ("Mode", "MODE", "Mode").as_choice ({ "RING", "BELL" }, 0).with_tooltip ("The mode of the ring-modulator."),
    };
}

// Flux is added in hertz after the ratio, so its offset does not scale with Ratio: a usable pitch
// of 220 at Ratio 1 gives 440 plus the offset.
float RMBlock::modulator_hz (float pitch_hz, float ratio, float flux) noexcept
{
    return std::exp2 (ratio) * ModulatorParts::usable_pitch (pitch_hz) + ModulatorParts::flux_hz (flux);
}

void RMBlock::clear_memories() noexcept
{
    dc.clear();
    highpass.clear();
    for (auto& s : sums)
        s.clear();
}

void RMBlock::_reset_audio()
{
    clear_memories();
    osc.restart();
    amount.jump_next = true;
}

void RMBlock::_on_note_on (float hz)
{
    pitch = hz;
    _reset_audio();
}

void RMBlock::_on_new_sample_rate (double rate)
{
    highpass.design (highpass_hz, rate);
    osc.set_rate (rate);
    amount.set_sample_rate (rate);
}

void RMBlock::_process (StereoBuffer& buffer, int n)
{
    if (_params.size() <= (size_t) mode_param)
        return;
    // The chain never sends more than 32; a longer call runs as the chain's pieces would.
    for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { process_piece (piece, length); });
}

void RMBlock::process_piece (StereoBuffer& buffer, int n) noexcept
{
    const float amt = get_modulated_value (amt_param);
    const float ratio = get_modulated_value (ratio_param);
    const float flux = get_modulated_value (flux_param);
    bell_mode = get_int_value (mode_param) == bell;
    amount.set_target (amt);
    // Set once per piece, so pitch, Ratio and Flux move in steps, while the amount is smoothed per
    // sample.
    osc.set_frequency (modulator_hz (pitch, ratio, flux));

    float* left = buffer.left();
    float* right = buffer.right();
    dc.run (left, right, n);

    QuadratureOsc o = osc; // the state stays in registers through the loop
    for (int i = 0; i < n; ++i)
    {
        const float s_left = sums[0].next (left[i]);
        const float s_right = sums[1].next (right[i]);
        const float a = amount.next();
        o.step();
        const float c = (float) o.u;
        // RING at a = 0.5 swings between 0 and 1; the clamp keeps the dry share within 0..1. BELL
        // peaks at 1 for c = 1 and falls to exp(-15) at c = 0 with a = 1. Both give 1 at a = 0.
        const float g = bell_mode ? std::exp (15.0f * a * (c - 1.0f)) : a * c + std::min (std::max (1.0f - a, 0.0f), 1.0f);
        left[i] = output_scale * s_left * g;
        right[i] = output_scale * s_right * g;
    }
    osc.u = o.u;
    osc.v = o.v;

    // The memories are checked too, since a broken value there would outlast this piece. Recovery
    // keeps the oscillator's phase.
    if (highpass.run_and_recover (left, right, n, dc.is_sane() && sums[0].is_sane() && sums[1].is_sane()))
        clear_memories();
}

} // namespace tlvn
