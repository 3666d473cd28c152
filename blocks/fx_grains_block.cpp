/*
 * Maps four knob values to grain settings and runs the grain engine inside a holder. The effect
 * and its holder are published separately on insertion, and the audio code acts only when it can
 * take both. Each audio call writes the settings straight into the engine and then lets the holder
 * process, so the samples of that call already use them.
 */
#include "blocks/fx_grains_block.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

BlockTypeInfo FxGrainsBlock::get_block_type_info()
{
    return { "GRAINS", "GRAINS", "GrainFx", "This is a granular effect.", {}, {} };
}

juce::Array<ParamDef> FxGrainsBlock::get_float_param_defs()
{
    return {
        ParamDef ("Glitter", "GLITT", "Glitter")
            .with_range (-2.0f, 2.0f)
            .as_bipolar()
            .with_default_01 (0.5f)
            .with_tooltip ("The probability of playing grains one octave higher or lower."),
        ParamDef ("Detune", "TUNE", "Detune")
            .with_default_01 (0.1f)
            .with_tooltip ("The maximal amount of detuning the grains."),
        ParamDef ("Jit", "JIT", "Jit").with_default_01 (0.5f).with_tooltip ("The irregularity of grain generation."),
        ParamDef ("Calm", "CALM", "Calm")
            .with_default_01 (0.5f)
            .with_tooltip ("Low values create restless grains, higher values generate calmer grains."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the GRAIN effect."),
    };
}

// The branches meet where Glitter crosses 1: just below, chance nears +1 with no transpose; at 1
// it is -1 on a transpose of +12, so half the grains are an octave up either way. At 1.5 the
// result is +12 with chance -0.5.
FxGrainsBlock::Settings FxGrainsBlock::settings_for (float g, float d, float j, float c) noexcept
{
    Settings s {};
    // A NaN reads as the row's centre rather than reaching the engine.
    g = std::isfinite (g) ? g : 0.0f;
    d = std::isfinite (d) ? d : 0.0f;
    j = std::isfinite (j) ? j : 0.0f;
    c = std::isfinite (c) ? c : 0.5f;

    if (g < -1.0f)
    {
        s.transpose_st = -12.0f;
        s.chance = g + 2.0f;
    }
    else if (g < 1.0f)
    {
        s.transpose_st = 0.0f;
        s.chance = g;
    }
    else
    {
        s.transpose_st = 12.0f;
        s.chance = g - 2.0f;
    }
    s.transpose_st = std::clamp (s.transpose_st, -24.0f, 24.0f);
    // Glitter within -3..3 never reaches these limits; beyond that the clamp keeps the chance in
    // range.
    s.chance = std::clamp (s.chance, -1.0f, 1.0f);

    s.overlap = std::clamp (10.0f * c + 2.0f, 0.001f, 20.0f);
    // The cube gives fine control over short grains: Calm 0 gives 0.02 s, 0.5 gives 1.145 s and 1
    // gives 9.02 s.
    s.length_s = std::clamp (9.0f * c * c * c + 0.02f, 0.01f, 20.0f);
    // The length's lower limit of 0.01 keeps this division finite. At Calm 0.5 it is 7 / 1.145,
    // about 6.1 grains per second; at Calm 0 it is 2 / 0.02 = 100.
    s.rate = s.overlap / s.length_s;
    s.jitter_s = std::clamp (3.0f * j * j * j, 0.0f, 3.0f);
    s.detune_st = std::clamp (d, 0.0f, 1.0f);
    return s;
}

// The grain length is not copied, since overlap divided by rate gives it back.
void FxGrainsBlock::write_record (GrainFxImpl& engine, const Settings& s) noexcept
{
    engine.skew = 0.0f;
    engine.overlap = s.overlap;
    engine.pitch_st = s.transpose_st;
    engine.rate = s.rate;
    engine.jitter_s = s.jitter_s;
    engine.beat_bpm = 480.0f;
    engine.scan_speed = 0.0f;
    engine.spread = 1.0f;
    engine.detune_st = s.detune_st;
    engine.glitter = s.chance;
    engine.offset_s = 0.0f;
}

void FxGrainsBlock::_before_insert()
{
    // A fresh engine each time: a block inserted again starts with empty recordings.
    auto effect = std::make_shared<GrainFx>();
    _effect.publish (effect);
    _holder.insert (HolderPattern::make_holder (effect, *this, wet, {}));
}

void FxGrainsBlock::_after_remove()
{
    // An audio call that falls between these two steps finds no effect and leaves the buffer as it
    // is.
    _effect.withdraw();
    _holder.remove();
}

void FxGrainsBlock::_reset_audio()
{
    const auto holder = _holder.AT_get();
    const auto effect = _effect.AT_get();
    if (holder == nullptr || effect == nullptr)
        return;
    holder->request_reset();
    // Cleared now, not at the holder's next call: nothing recorded before the reset replays.
    auto& engine = *effect->impl;
    // Filling in place keeps the buffers' size and allocates nothing on the audio thread.
    std::fill (engine.buffer_l.begin(), engine.buffer_l.end(), 0.0f);
    std::fill (engine.buffer_r.begin(), engine.buffer_r.end(), 0.0f);
}

void FxGrainsBlock::_process (StereoBuffer& buffer, int n)
{
    const auto holder = _holder.AT_get();
    const auto effect = _effect.AT_get();
    if (holder == nullptr || effect == nullptr)
        return;
    write_record (*effect->impl, settings_for (get_modulated_value (glitter), get_modulated_value (detune),
                                               get_modulated_value (jit), get_modulated_value (calm)));
    holder->process (buffer, n);
}

} // namespace tlvn
