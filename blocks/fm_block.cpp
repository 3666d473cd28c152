#include "blocks/fm_block.h"

#include "dsp/poly_math.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo FMBlock::get_block_type_info()
{
    return { "FM", "FM", "CarrierMod", "Frequency modulation - this uses the input to modulate a low frequent sine wave.",
             {}, {} };
}

juce::Array<ParamDef> FMBlock::get_float_param_defs()
{
    return {
        ParamDef ("Amt", "AMT", "Amt")
            .with_range (0.0f, 10.0f)
            .with_centre (1.0f)
            .with_tooltip ("The amount of frequency modulation."),
        ParamDef ("Freq", "LFO", "Lfo")
            .with_range (0.0f, 1000.0f)
            .with_centre (4.0f)
            .with_decimals (2)
            .with_unit ("Hz")
            .with_tooltip ("The frequency of the modulated sine wave."),
        ParamDef ("Spread", "SPREAD", "Spread")
            .with_range (0.0f, 0.5f)
            .with_tooltip ("The spread between the right and the left channel. Can create pretty wild stereo image."),
    };
}

void FMBlock::_reset_audio()
{
    for (auto& ramp : _param_ramps)
        ramp.jump_next = true;
    highpass.clear();
    phase = 0.0f;
}

void FMBlock::_on_new_sample_rate (double rate)
{
    highpass.design (highpass_hz, rate);
}

void FMBlock::_process (StereoBuffer& buffer, int n)
{
    if (_param_ramps.size() <= (size_t) spread_param)
        return;
    // The chain never sends more than 32; a longer call runs as the chain's pieces would.
    for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { process_piece (piece, length); });
}

void FMBlock::process_piece (StereoBuffer& buffer, int n) noexcept
{
    auto& amt_ramp = _param_ramps[(size_t) amt_param];
    auto& freq_ramp = _param_ramps[(size_t) freq_param];
    auto& spread_ramp = _param_ramps[(size_t) spread_param];
    for (const int p : { amt_param, freq_param, spread_param })
        _param_ramps[(size_t) p].set_target (get_modulated_value (p));

    const float per_hz = _sample_rate > 0.0 ? (float) (1.0 / _sample_rate) : 0.0f;
    float* left = buffer.left();
    float* right = buffer.right();
    const auto one = [&] (int i, float hz, float amount, float spread) {
        increment = hz * per_hz;
        const float g = std::max (0.0f, 1.0f - amount);
        const float wet = 0.5f * (1.0f - g);
        phase += increment;
        const float l = left[i];
        const float r = right[i];
        left[i] = g * l + wet * PolyMath::cos_turns (amount * l + phase);
        right[i] = g * r + wet * PolyMath::cos_turns (amount * r + phase + spread);
    };

    if (! (amt_ramp.is_ramping() || freq_ramp.is_ramping() || spread_ramp.is_ramping()))
    {
        // Steady knobs: the same values for the whole call.
        const float hz = freq_ramp.target, amount = amt_ramp.target, spread = spread_ramp.target;
        for (int i = 0; i < n; ++i)
            one (i, hz, amount, spread);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float hz = freq_ramp.next();
            const float amount = amt_ramp.next();
            one (i, hz, amount, spread_ramp.next());
        }
    }

    // Whole turns go only after the call (a phase of exactly 1 stays), so the phase inside a
    // call grows by at most 32 increments.
    if (phase > 1.0f)
        phase -= std::floor (phase);

    // Until the rate is known the high-pass is not ready and is skipped.
    highpass.run_and_recover (left, right, n, true);
}

} // namespace tlvn
