/*
 * Declares the five chorus knobs and, in _init, ties them to a newly made chorus through a holder.
 * There is no processing code here; the block inherits that from HolderBlock, so _init has to run
 * before audio does.
 */
#include "blocks/fx_chorus_block.h"

#include "dsp/chorus.h"

namespace tlvn
{

BlockTypeInfo FxChorusBlock::get_block_type_info()
{
    return { "CHORUS", "CHORUS", "ChorusFx", "This is a classical chorus effect.", {}, {} };
}

juce::Array<ParamDef> FxChorusBlock::get_float_param_defs()
{
    return {
        ParamDef ("Rate", "RATE", "Rate").with_default_01 (0.3f).with_tooltip ("The speed of the CHORUS effect."),
        ParamDef ("Depth", "DEPTH", "Depth").with_default_01 (0.3f).with_tooltip ("The depth of the CHORUS effect."),
        ParamDef ("Feedback", "FB", "Feedback").with_default_01 (0.5f).with_tooltip ("The feedback for the chorus."),
        ParamDef ("Thick", "THICK", "Thick")
            .with_default_01 (0.4f)
            .with_tooltip ("The amount of CHORUS lines determines the thickness of the effect."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the CHORUS effect."),
    };
}

void FxChorusBlock::_init()
{
    // The chorus draws its 20 lines from its fixed seed: every instance sounds the same.
    auto chorus = std::make_shared<Chorus>();
    // Each pair links a knob's row to the chorus field it controls, so the pairs may stand in any
    // order, but Row must keep the order of the ParamDef list. Wet is passed separately instead of
    // being paired with a field.
    _holder = HolderPattern::make_holder (chorus, *this, wet,
                                          { { rate, &chorus->rate },
                                            { depth, &chorus->depth },
                                            { thick, &chorus->thickness },
                                            { feedback, &chorus->feedback } });
}

} // namespace tlvn
