/*
 * Reshapes a modulation value as it travels along a source's chain: map takes the value, reads the
 * dials for the given voice and returns the result. The smoothing and random blocks pick a slot
 * through slot_of, and a note start restarts or redraws it. In the smoothing and jitter blocks,
 * on_render_subblock_start then moves the slot on by samples between evaluations. Dials are read
 * by position, so the order in get_float_param_defs has to match the indices used in map. The last
 * block instead hands its parameters to an LFO during initialisation.
 */
#include "blocks/mapper_blocks.h"

#include "modulation/mod_src_cfo.h"
#include "params/voice.h"

#include <cmath>
#include <limits>

namespace tlvn
{

int MapperBlock::slot_of (const Voice* voice) noexcept
{
    if (voice == nullptr)
        return voiceless_slot;
    // The bound is the voiceless slot, not the slot count: a voice with index 24 gets -1, so no
    // voice can share the slot kept for evaluations without one.
    return juce::isPositiveAndBelow (voice->_index, voiceless_slot) ? voice->_index : -1;
}

//==============================================================================================
BlockTypeInfo ModSysAmtBlock::get_block_type_info()
{
    return { "AMT", "Amt", "ModSysAmt", "Modifies the absolute amount of the modulation source.", {}, {} };
}

juce::Array<ParamDef> ModSysAmtBlock::get_float_param_defs()
{
    return { ParamDef ("Amt", "AMT", "Amt")
                 .with_range (0.0f, 2.0f)
                 .with_default_01 (0.5f)
                 .with_tooltip ("The amount of the modulation signal.") };
}

float ModSysAmtBlock::map (Voice* voice, float value)
{
    // The product can leave the range, so it is clamped: Amt 2 turns 0.75 into 1.5, held at 1, and
    // a bipolar -0.3 into -0.6, held at -0.5.
    return clamp_to_range (get_modulated_value (0, voice) * value);
}

//==============================================================================================
BlockTypeInfo ModSysCurveBlock::get_block_type_info()
{
    return { "CURVE", "Crve", "ModSysCurve", "Modifies the sensitivity of the modulation source.", {}, {} };
}

juce::Array<ParamDef> ModSysCurveBlock::get_float_param_defs()
{
    return { ParamDef ("Curv", "CURV", "Curv")
                 .with_range (-2.0f, 2.0f)
                 .with_default_01 (0.5f)
                 .as_bipolar()
                 .with_tooltip ("Higher values shift the curve up, lower values shift the curve down.") };
}

float ModSysCurveBlock::map (Voice* voice, float value)
{
    // Curv 1 gives the exponent 0.5, which lifts a unipolar 0.25 to 0.5; Curv -1 gives 2, which
    // lowers 0.5 to 0.25. The exponent is above 0 for every dial setting, so 0 stays 0.
    const float e = std::exp2 (-get_modulated_value (0, voice));
    const bool bipolar = is_bipolar();
    // A power leaves only 0 and 1 in place, so the bipolar ends at 0.5 are stretched to 1 first
    // and halved again on return. A value within its range therefore needs no clamp afterwards.
    const float v = bipolar ? 2.0f * value : value;
    // pow gives NaN for a negative base with a fractional exponent, so the sign is taken out and
    // put back. With Curv 1, a bipolar -0.125 becomes -0.25, then -0.5, and returns as -0.25.
    const float y = v >= 0.0f ? std::pow (v, e) : -std::pow (-v, e);
    return bipolar ? 0.5f * y : y;
}

//==============================================================================================
BlockTypeInfo ModSysSoftBlock::get_block_type_info()
{
    return { "SOFT", "Soft", "ModSysSoft", "Modifies the attack and release slope of the modulation signal.", {}, {} };
}

juce::Array<ParamDef> ModSysSoftBlock::get_float_param_defs()
{
    const auto time = [] (const char* id, const char* short_name, const char* tooltip) {
        return ParamDef (id, short_name, id)
            .with_range (0.0f, 5000.0f)
            .with_centre (100.0f)
            .with_default_01 (0.0f)
            .with_decimals (2)
            .with_unit ("ms")
            .with_tooltip (tooltip);
    };
    // Fall is dial 0 and Rise is dial 1; map reads them by these positions.
    return { time ("Fall", "FALL", "Higher values lead to slow decay."),
             time ("Rise", "RISE", "Higher values lead to slow attack.") };
}

float ModSysSoftBlock::coefficient (double base, float time_ms) noexcept
{
    // The share of the remaining distance that is left after one sample. At 44100 Hz the base is
    // about -0.1425, so 1 ms gives about 0.867 and longer times come closer to 1. The threshold
    // also keeps a time of 0 out of the division.
    return time_ms < 0.001f ? 0.0f : float (std::exp (base / double (time_ms)));
}

juce::String ModSysSoftBlock::convert_value (float time_ms)
{
    // Written as a negation so that NaN ends here too and never reaches the cast to int below.
    // From 10 ms on, the time is rounded to whole numbers: 12.5 shows as 13ms.
    if (! (time_ms >= 1.0f))
        return juce::String (time_ms, 2) + "ms";
    if (time_ms >= 10.0f)
        return juce::String ((int) (time_ms + 0.5f)) + "ms";
    return juce::String (time_ms, 1) + "ms";
}

void ModSysSoftBlock::_init()
{
    for (auto& record : _records)
    {
        record = Record();
        record.rise_coefficient.store (coefficient (record.coefficient_base.load(), record.rise_time.load()));
        record.fall_coefficient.store (coefficient (record.coefficient_base.load(), record.fall_time.load()));
    }
    // All slots run at 44100 Hz until the next call with another rate.
    _on_new_sample_rate (44100.0);
}

void ModSysSoftBlock::_on_new_sample_rate (double sample_rate)
{
    for (auto& record : _records)
    {
        record.sample_rate.store (sample_rate);
        record.coefficient_base.store (-6283.185307179586 / sample_rate);
        // map recomputes a factor only when its dial moves, so a new sample rate has to rebuild
        // both here from the stored times, after the base has been replaced.
        record.rise_coefficient.store (coefficient (record.coefficient_base.load(), record.rise_time.load()));
        record.fall_coefficient.store (coefficient (record.coefficient_base.load(), record.fall_time.load()));
        record.state.store (0.0f);
        record.restart.store (true);
    }
}

void ModSysSoftBlock::step (Record& record, float input) noexcept
{
    const float e = record.state.load();
    const float c = input > e ? record.rise_coefficient.load() : record.fall_coefficient.load();
    // The distance to the input shrinks by the factor c: from 1.0 towards 1.5 with c = 0.9, the
    // state moves to 1.05. A factor of 0 lands on the input at once.
    record.state.store ((e - input) * c + input);
}

float ModSysSoftBlock::map (Voice* voice, float value)
{
    const int slot = slot_of (voice);
    if (slot < 0)
        return value;
    auto& record = _records[(size_t) slot];

    // The restart waits until an evaluation asks for it. Sub-block steps taken between the note
    // start and this point are overwritten, so they cannot carry the previous note's level into
    // the new one.
    if (record.restart.load())
    {
        record.state.store (1.0f); // the value 0, shifted
        record.restart.store (false);
    }

    const float rise = get_modulated_value (1, voice);
    const float fall = get_modulated_value (0, voice);
    // The exponential is computed only when a time has changed. The remembered times start at -1,
    // below the dials' range, so the first evaluation takes both.
    if (rise != record.last_rise.load())
    {
        record.last_rise.store (rise);
        record.rise_time.store (rise);
        record.rise_coefficient.store (coefficient (record.coefficient_base.load(), rise));
    }
    if (fall != record.last_fall.load())
    {
        record.last_fall.store (fall);
        record.fall_time.store (fall);
        record.fall_coefficient.store (coefficient (record.coefficient_base.load(), fall));
    }

    // The shift puts unipolar input at 1 to 2 and bipolar input at 0.5 to 1.5, so abs changes
    // nothing for values within range.
    const float input = std::abs (value + 1.0f);
    // Kept as the target that on_render_subblock_start moves towards until the next evaluation.
    record.last_input.store (input);
    step (record, input);
    return record.state.load() - 1.0f;
}

void ModSysSoftBlock::on_note_started (Voice* voice)
{
    const int slot = slot_of (voice);
    if (slot >= 0)
        _records[(size_t) slot].restart.store (true);
}

void ModSysSoftBlock::on_render_subblock_start (Voice* voice, int num_samples)
{
    const int slot = slot_of (voice);
    if (slot < 0)
        return;
    auto& record = _records[(size_t) slot];
    // The target and both factors are read once, so a dial moved during the loop counts from the
    // next sub-block.
    const float input = record.last_input.load();
    const float rise = record.rise_coefficient.load();
    const float fall = record.fall_coefficient.load();

    // The same steps as `step`, with the state kept in a register for the whole sub-block.
    float e = record.state.load();
    for (int i = 0; i < num_samples; ++i)
        e = (e - input) * (input > e ? rise : fall) + input;
    record.state.store (e);
}

//==============================================================================================
BlockTypeInfo ModSysJitBlock::get_block_type_info()
{
    return { "JIT", "Jit", "ModSysJit", "Adds jitter to the modulation signal.", {}, {} };
}

juce::Array<ParamDef> ModSysJitBlock::get_float_param_defs()
{
    return { ParamDef ("Amt", "AMT", "Amt")
                 .with_range (0.0f, 0.5f)
                 .with_default_01 (0.5f)
                 .with_tooltip ("The amount of randomness applied."),
             ParamDef ("Rate", "RATE", "Rate")
                 .with_range (0.0f, 50.0f)
                 .with_centre (5.0f)
                 .with_default_01 (0.0f)
                 .with_decimals (1)
                 .with_unit ("Hz")
                 .with_tooltip ("The speed of random jitter applied.") };
}

int ModSysJitBlock::period_of (double sample_rate, float rate) noexcept
{
    if (rate == 0.0f)
        return -1;
    // At 48000 Hz a rate of 5 gives 9600 samples. The unset sample rate of -1 gives a negative
    // period, and a rate above the sample rate gives 0; both fail the test below, and so does NaN
    // because the test is negated.
    const double period = std::trunc (sample_rate / double (rate));
    // A period beyond the int range (a tiny rate) is no timed draw at all, not an overflow.
    if (! (period >= 1.0 && period <= double (std::numeric_limits<int>::max())))
        return -1;
    return int (period);
}

void ModSysJitBlock::_init()
{
    // This also returns the sample rate to -1, so timed draws wait for the next
    // _on_new_sample_rate; note starts draw regardless.
    for (auto& record : _records)
        record = Record();
}

void ModSysJitBlock::_on_new_sample_rate (double sample_rate)
{
    for (auto& record : _records)
    {
        record.sample_rate = sample_rate;
        // Computed directly, since take_rate returns early for an unchanged rate and would keep
        // the period of the old sample rate.
        record.period = period_of (sample_rate, record.rate);
    }
}

void ModSysJitBlock::take_rate (Record& record, float rate) noexcept
{
    if (rate == record.rate)
        return;
    record.rate = rate;
    record.period = period_of (record.sample_rate, rate);
}

void ModSysJitBlock::on_note_started (Voice* voice)
{
    const int slot = slot_of (voice);
    if (slot < 0)
        return;
    auto& record = _records[(size_t) slot];
    // Counting starts again from the note, so its first timed draw comes one full period later.
    record.counter = 0;
    record.random_value.store (_random.nextFloat());
    take_rate (record, get_modulated_value (1, voice));
}

void ModSysJitBlock::on_render_subblock_start (Voice* voice, int num_samples)
{
    const int slot = slot_of (voice);
    if (slot < 0)
        return;
    auto& record = _records[(size_t) slot];
    // Read anew in every sub-block, so a modulated rate takes effect while the note is held.
    take_rate (record, get_modulated_value (1, voice));
    if (record.period < 1 || num_samples <= 0)
        return;

    // Counted in 64 bits: the sum of a count near the period and n never overflows.
    juce::int64 counter = juce::int64 (record.counter) + num_samples;
    // One sub-block can span several periods: with period 882, a count of 800 and 1024 more
    // samples make 1824, which gives two draws and leaves 60. The last draw is the one held.
    while (counter >= record.period)
    {
        counter -= record.period;
        record.random_value.store (_random.nextFloat());
    }
    // The remainder is below the period, which is itself an int, so the cast loses nothing.
    record.counter = int (counter);
}

float ModSysJitBlock::map (Voice* voice, float value)
{
    const int slot = slot_of (voice);
    // 0.5 is the neutral draw: 2r - 1 is then 0, so a voice outside the slots gets no jitter. A
    // draw of 0.75 with Amt 0.2 adds 0.1.
    const float r = slot >= 0 ? _records[(size_t) slot].random_value.load() : 0.5f;
    return clamp_to_range (value + (2.0f * r - 1.0f) * get_modulated_value (0, voice));
}

//==============================================================================================
BlockTypeInfo ModSysRndTrigBlock::get_block_type_info()
{
    return { "NOTE-RANDOM", "Rnd", "RndTrig",
             "Adds a random value to the modulation signal that changes with every note on.", {}, {} };
}

juce::Array<ParamDef> ModSysRndTrigBlock::get_float_param_defs()
{
    return { ParamDef ("Amt", "AMT", "Amt").with_default_01 (0.0f).with_tooltip ("The amount of randomness applied.") };
}

void ModSysRndTrigBlock::_init()
{
    // All slots share one starting draw; they part as their voices start notes.
    const float draw = _random.nextFloat();
    for (auto& value : _voice_values)
        value.store (draw);
    _led_counter.store (0);
}

void ModSysRndTrigBlock::on_note_started (Voice* voice)
{
    const float draw = _random.nextFloat();
    // Stored before the slot is checked, so a voice outside the slots still updates the voiceless
    // evaluation and the lamp.
    _last_draw.store (draw);
    const int slot = slot_of (voice);
    if (slot >= 0)
        _voice_values[(size_t) slot].store (draw);
    _led_counter.store (1);
}

float ModSysRndTrigBlock::map (Voice* voice, float value)
{
    // The voiceless case reads _last_draw instead of its array slot, so it follows whichever note
    // started last. A voice outside the slots gets the neutral 0.5.
    const int slot = voice == nullptr ? -1 : slot_of (voice);
    const float r = voice == nullptr ? _last_draw.load() : (slot >= 0 ? _voice_values[(size_t) slot].load() : 0.5f);
    return clamp_to_range (value + (2.0f * r - 1.0f) * get_modulated_value (0, voice));
}

//==============================================================================================
BlockTypeInfo ModSysVisBlock::get_block_type_info()
{
    return { "VISUALIZER", "VISU", "ModVis", "Shows the modulation values.", {}, {} };
}

void ModSysVisBlock::_init()
{
    for (auto& value : _recorded)
        value.store (0.0f);
}

float ModSysVisBlock::map (Voice* voice, float value)
{
    // A slot outside the array records nothing: growing it would allocate on the audio thread.
    const int slot = slot_of (voice);
    if (slot >= 0)
        _recorded[(size_t) slot].store (value);
    return value;
}

//==============================================================================================
BlockTypeInfo PhaserOffsetBlock::get_block_type_info()
{
    // The type id is the constant declared by the LFO class, so both sides use the same text.
    return { "POS", "Pos", ModSrcCFO::position_block_type, "Adds an offset to the position of the LFO.", { "Mode" },
             {} };
}

juce::Array<ParamDef> PhaserOffsetBlock::get_float_param_defs()
{
    return { ParamDef ("Offset", "OFFSET", "Offset").make_pan().with_tooltip ("Adds an offset to the LFO position."),
             ParamDef ("Mode", "MODE", "Mode").as_choice ({ "ROTATE", "CLAMP" }, 0) };
}

void PhaserOffsetBlock::_on_initialize (IModSrc* source)
{
    if (source == nullptr || _bc == nullptr)
        return;
    auto* lfo = dynamic_cast<ModSrcCFO*> (source);
    if (lfo == nullptr || _params.empty())
        return;

    // The non-float parameters follow the float ones in _params, so Mode sits at index
    // _num_float_params. Without such parameters the LFO is handed a null mode.
    auto mode = _num_other_params > 0 ? _params[(size_t) _num_float_params] : nullptr;
    lfo->set_phase_offset_params (_params[0], std::move (mode), _on_param);
}

} // namespace tlvn
