/*
 * Builds a reverb when the block is inserted and passes it, wrapped with its knob links, to the
 * holder that does the processing. The sample-rate, reset and process calls just forward to that
 * holder, and removal empties it.
 */
#include "blocks/fx_clouds_block.h"

#include "dsp/clouds_reverb.h"

namespace tlvn
{

BlockTypeInfo FxCloudsBlock::get_block_type_info()
{
    return { "CLOUDS", "CLOUDS", "CloudsFx", "This is a vintage, epic reverb.", {}, {} };
}

juce::Array<ParamDef> FxCloudsBlock::get_float_param_defs()
{
    return {
        ParamDef ("Size", "SIZE", "Size")
            .with_default_01 (0.7f)
            .with_tooltip ("The size of the CLOUDS effect. High values lead to long tails."),
        ParamDef ("Space", "SPACE", "Space").with_default_01 (0.3f).with_tooltip ("The spaciness of the CLOUDS."),
        ParamDef ("Early", "EARLY", "Early")
            .with_default_01 (0.5f)
            .with_tooltip ("The amount of early reflections of the CLOUDS effect."),
        ParamDef ("Lush", "LUSH", "Lush").with_default_01 (0.5f).with_tooltip ("The lushness of the CLOUDS effect."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the CLOUDS effect."),
    };
}

void FxCloudsBlock::_before_insert()
{
    // A new reverb each time (its constructor fills the shared tables once per process), so no
    // tail of an earlier insertion survives.
    auto reverb = std::make_shared<CloudsReverb>();
    // The reverb is reset and fully wired before insert receives it, so the holder is never given
    // a half-prepared one. The local pointer ends with this method, leaving ownership to the
    // holder.
    reverb->reset();
    _holder.insert (HolderPattern::make_holder (
        reverb, *this, wet, { { size, &reverb->size }, { space, &reverb->space }, { lush, &reverb->lush }, { early, &reverb->early } }));
}

} // namespace tlvn
