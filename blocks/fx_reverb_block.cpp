/*
 * Sets up a reverb whose size, width and damping follow the block's rows, while the holder mixes
 * in the wet signal. The inherited hooks need the holder built here before they run.
 */
#include "blocks/fx_reverb_block.h"

#include "dsp/simple_reverb.h"

namespace tlvn
{

BlockTypeInfo FxReverbBlock::get_block_type_info()
{
    return { "REVERB", "Rvrb", "ReverbFx", "This is an 80s reverb.", {}, {} };
}

juce::Array<ParamDef> FxReverbBlock::get_float_param_defs()
{
    return {
        ParamDef ("Width", "WIDTH", "Width").with_default_01 (0.5f).with_tooltip ("The width of the REVERB effect."),
        ParamDef ("Damp", "DAMP", "Damp").with_default_01 (0.5f).with_tooltip ("How much the reverb tail gets damped."),
        ParamDef ("Size", "SIZE", "Size")
            .with_default_01 (0.5f)
            .with_tooltip ("The size of the REVERB effect. High values lead to long tails."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the REVERB effect."),
    };
}

void FxReverbBlock::_init()
{
    auto reverb = std::make_shared<SimpleReverb>();
    _holder = HolderPattern::make_holder (reverb, *this, wet,
                                          { { size, &reverb->room_size }, { width, &reverb->width }, { damp, &reverb->damping } });
    // No row is wired to the gain, so the connections leave this value alone.
    reverb->gain = 0.7f;
}

} // namespace tlvn
