/*
 * Compresses the buffer in place in up to three bands, then blends the result with a copy of the
 * input taken beforehand. The band amounts are read once per call and held for it, while the wet
 * share glides sample by sample. The two switches are also read once per call and decide whether
 * the low and high bands take part. A reset or a new sample rate makes the band ramps jump, so old
 * amounts do not glide into new audio.
 */
#include "blocks/multi_band_compressor_block.h"

#include "params/plugin_param.h"

namespace tlvn
{

BlockTypeInfo MultiBandCompressorBlock::get_block_type_info()
{
    return { "MBC", "Mbc", "MbcBlock", "A coloring multi-band compressor for sound design.", { "use_low", "use_high" }, {} };
}

// The switches stand before Wet here, but the live list puts the float rows first: Wet has index 3
// and use_low index 4, as in Param.
juce::Array<ParamDef> MultiBandCompressorBlock::get_float_param_defs()
{
    const juce::StringArray off_on { "OFF", "ON" };
    return {
        ParamDef ("band1", "LOW", "Low")
            .make_pan()
            .with_tooltip ("Turn left for upwards- and right for downwards-compression of the low range. Neutral in center position."),
        ParamDef ("band2", "MAIN/MID", "Main/Mid")
            .make_pan()
            .with_tooltip ("Turn left for upwards- and right for downwards-compression of the mid range. Neutral in center position."),
        ParamDef ("band3", "HIGH", "High")
            .make_pan()
            .with_tooltip ("Turn left for upwards- and right for downwards-compression of the high range. Neutral in center position."),
        ParamDef ("use_low", "USE LOW", "Use low")
            .as_choice (off_on, 0)
            .with_tooltip ("If active there is an extra dial for the low range."),
        ParamDef ("use_high", "USE HIGH", "Use high")
            .as_choice (off_on, 0)
            .with_tooltip ("If active there is an extra dial for the high range."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (1.0f).with_tooltip ("The amount of the applied effect."),
    };
}

void MultiBandCompressorBlock::_on_new_sample_rate (double sr)
{
    _mbc.set_sample_rate (sr);
    for (int i = band1; i <= band3 && i < (int) _param_ramps.size(); ++i)
    {
        auto& ramp = _param_ramps[(size_t) i];
        // The ramp time is set before the sample rate, so that whatever the ramp derives from the
        // two uses 50 ms.
        ramp.ramp_seconds = band_ramp_seconds;
        ramp.set_sample_rate (sr);
        ramp.jump_next = true;
    }
}

void MultiBandCompressorBlock::_reset_audio()
{
    _mbc.reset_audio();
    for (auto& ramp : _param_ramps)
        ramp.jump_next = true;
}

// A missing parameter counts as off. The cast cuts the fraction, so 0.99 is still off and 1.0 is
// on.
bool MultiBandCompressorBlock::is_switch_on (int index) const noexcept
{
    if (! juce::isPositiveAndBelow (index, (int) _params.size()) || _params[(size_t) index] == nullptr)
        return false;
    return (int) _params[(size_t) index]->value->get_ranged_value() == 1;
}

void MultiBandCompressorBlock::_process (StereoBuffer& buffer, int n)
{
    if (_param_ramps.size() <= (size_t) wet)
        return;

    // The dry copy must be made before the compressor overwrites the buffer. _dry holds max_chunk
    // samples, so n must not be larger.
    float* left = buffer.left();
    float* right = buffer.right();
    std::copy (left, left + n, _dry.left());
    std::copy (right, right + n, _dry.right());

    // The amounts hold still within a call and move on by the call's length afterwards.
    float amounts[3];
    for (int i = band1; i <= band3; ++i)
    {
        auto& ramp = _param_ramps[(size_t) i];
        ramp.set_target (get_modulated_value (i));
        amounts[i] = ramp.next();
    }
    _mbc.low_amount = amounts[band1];
    _mbc.mid_amount = amounts[band2];
    _mbc.high_amount = amounts[band3];
    _mbc.use_low = is_switch_on (use_low);
    _mbc.use_high = is_switch_on (use_high);
    _mbc.process (left, right, n);

    auto& wet_ramp = _param_ramps[wet];
    wet_ramp.set_target (get_modulated_value (wet));
    const float* dry_l = _dry.left();
    const float* dry_r = _dry.right();
    for (int i = 0; i < n; ++i)
    {
        // With w at 0.25, a compressed 0.8 and a dry 0.4 give 0.2 + 0.3 = 0.5; at 1 the dry signal
        // drops out.
        const float w = wet_ramp.next();
        left[i] = left[i] * w + dry_l[i] * (1.0f - w);
        right[i] = right[i] * w + dry_r[i] * (1.0f - w);
    }

    // Wet is left out because its ramp already advanced once per sample in the loop above.
    for (int i = band1; i <= band3; ++i)
        _param_ramps[(size_t) i].skip (n);
}

} // namespace tlvn
