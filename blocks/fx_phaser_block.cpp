/*
 * Describes the phaser's rows and wires them to a phaser at initialisation; the inherited hooks
 * then do the rate changes, resets and processing through the holder. Those hooks use the holder
 * without a null check, so initialisation has to come first.
 */
#include "blocks/fx_phaser_block.h"

#include "dsp/phaser.h"

namespace tlvn
{

BlockTypeInfo FxPhaserBlock::get_block_type_info()
{
    return { "PHASER", "PHASER", "PhaserFx", "This is a phaser effect.", {}, {} };
}

juce::Array<ParamDef> FxPhaserBlock::get_float_param_defs()
{
    // Keep this order in step with the Row enum, whose values index the block's parameters when
    // the rows are wired.
    return {
        ParamDef ("Rate", "RATE", "Rate")
            .with_range (0.0001f, 99.0f)
            .with_centre (0.1f)
            .with_default_01 (0.5f)
            .with_tooltip ("The speed of the PHASER effect."),
        ParamDef ("Depth", "DEPTH", "Depth").with_default_01 (0.5f).with_tooltip ("The depth of the PHASER effect."),
        ParamDef ("Feedback", "FB", "Feedback")
            .with_range (-0.99f, 0.99f)
            .with_centre (0.0f)
            .with_default_01 (0.5f)
            .as_bipolar()
            .with_tooltip ("The feedback can be negative or positive."),
        ParamDef ("Freq", "FREQ", "Freq")
            .with_range (20.0f, 20000.0f)
            .with_centre (500.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The center frequency of the PHASER effect."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the PHASER effect."),
    };
}

void FxPhaserBlock::_init()
{
    auto phaser = std::make_shared<Phaser>();
    // The connections keep plain pointers into the phaser, which the holder keeps alive. Pairs are
    // matched by row number, so freq may stand before feedback here.
    _holder = HolderPattern::make_holder (phaser, *this, wet,
                                          { { rate, &phaser->rate },
                                            { depth, &phaser->depth },
                                            { freq, &phaser->centre_hz },
                                            { feedback, &phaser->feedback } });
}

} // namespace tlvn
