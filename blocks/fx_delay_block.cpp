/*
 * Turns a tempo and a note-based rate into a delay time and runs a stereo delay through a holder.
 * _init creates the tempo source, the delay and the holder, and must come first because the later
 * methods use them unchecked. Knobs that map straight to a delay field are linked in _init, while
 * Rate and Low need converting and are written in _process on each call.
 */
#include "blocks/fx_delay_block.h"

#include "blocks/block_model.h"
#include "params/plugin_param.h"

#include <algorithm>

namespace tlvn
{

BlockTypeInfo FxDelayBlock::get_block_type_info()
{
    return { "DELAY", "DELAY", "DelayFx", "This is a stereo DELAY effect.", { "PingPong", "Sync", "PiPoSym" }, {} };
}

juce::Array<ParamDef> FxDelayBlock::get_float_param_defs()
{
    const juce::StringArray off_on { "OFF", "ON" };
    return {
        ParamDef ("Rate", "RATE", "Rate")
            .with_range (0.25f, 48.0f)
            .as_bipolar()
            .with_default_01 (0.5f)
            .with_centre (4.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The rate of the DELAY effect."),
        ParamDef ("Low", "LOWS", "Lows")
            .with_range (20.0f, 1000.0f)
            .with_centre (150.0f)
            .with_default_01 (1.0f)
            .with_tooltip ("Determines how much of the low-end range is passed into the feedback path."),
        ParamDef ("High", "HIGHS", "Highs")
            .with_range (500.0f, 20000.0f)
            .with_centre (1500.0f)
            .with_default_01 (1.0f)
            .with_tooltip ("Determines how much of the mids and highs are passed into the feedback path."),
        ParamDef ("Feedback", "FB", "FB")
            .with_default_01 (0.2f)
            .with_tooltip ("The amount of signal that gets feed from the output into the input."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the DELAY effect."),
        ParamDef ("Bpm", "BPM", "BPM")
            .with_range ((float) BpmSync::min_bpm, (float) BpmSync::max_bpm)
            .with_default_01 (0.263158f),
        ParamDef ("PingPong", "PIPO", "PingPong")
            .as_choice (off_on, 0)
            .with_tooltip ("Activate / Deactivate the ping-pong mode."),
        ParamDef ("Sync", "SYNC", "Sync")
            .as_choice (off_on, 0)
            .with_tooltip ("Choose if the tempo should be syned to the DAW tempo."),
        ParamDef ("PiPoSym", "SYM", "Pipo Sym")
            .as_choice (off_on, 0)
            .with_version_prefix ("z09")
            .with_tooltip ("Balances the ping-pong delays in the stereo field."),
    };
}

double FxDelayBlock::delay_ms_for (double tempo_bpm, double repeats)
{
    // A whole note of four beats lasts 240 / bpm seconds, so d is the number of repeats per
    // second. At 120 bpm and a rate of 4, d is 2 and the delay 500 ms; at a rate of 0.25 it is
    // 8000 ms before the clamp.
    const double d = tempo_bpm / 240.0 * repeats;
    // A zero, negative or NaN product takes the one-hour value instead of dividing, and the clamp
    // then cuts it to the allowed range.
    const double ms = d > 0.0 ? 1000.0 / d : 3600000.0;
    return std::clamp (ms, min_ms, max_ms);
}

void FxDelayBlock::_init()
{
    // A row without a parameter yields null, so the tempo source may hold null entries; get_tempo
    // checks for them.
    const auto param = [this] (int row) {
        return juce::isPositiveAndBelow (row, (int) _params.size()) ? _params[(size_t) row] : nullptr;
    };
    _bpm_sync = std::make_shared<BpmSync> (param (bpm), param (rate), param (sync),
                                           _model != nullptr ? _model->get_playhead() : nullptr);
    _delay = std::make_shared<StereoDelay2>();
    _holder = HolderPattern::make_holder (_delay, *this, wet,
                                          { { feedback, &_delay->feedback },
                                            { ping_pong, &_delay->ping_pong },
                                            { pipo_sym, &_delay->symmetric },
                                            { high, &_delay->lowpass_hz } },
                                          6.0);
}

void FxDelayBlock::_on_new_sample_rate (double sr)
{
    HolderBlock::_on_new_sample_rate (sr);
    _bpm_sync->sample_rate = sr;
}

double FxDelayBlock::get_tempo() const noexcept
{
    const auto& sync_param = _bpm_sync->sync;
    // The switch has two choices at 0 and 1, so 0.5 separates OFF from ON. With sync off or absent
    // the BPM knob decides, and 120 stands in if that is missing too.
    if (sync_param != nullptr && sync_param->value->get_value_01() > 0.5f)
        return _bpm_sync->get_host_bpm();
    const auto& tempo = _bpm_sync->tempo;
    return tempo != nullptr ? (double) tempo->value->get_ranged_value() : 120.0;
}

void FxDelayBlock::_process (StereoBuffer& buffer, int n)
{
    // Both fields must be set before the holder runs, so that this call's audio uses the current
    // values.
    _delay->time_ms = (float) delay_ms_for (get_tempo(), get_modulated_value (rate));
    // The knob is inverted: 1000 puts the high-pass at 20 Hz and keeps the lows, while 20 puts it
    // at 1000 Hz and removes most of them.
    _delay->highpass_hz = 1020.0f - get_modulated_value (low);
    _holder->process (buffer, n);
}

void FxDelayBlock::_on_user_adds_block()
{
    if (! juce::isPositiveAndBelow ((int) pipo_sym, (int) _params.size()) || _params[pipo_sym] == nullptr)
        return;
    auto& param = *_params[pipo_sym];
    // At least two choices are assumed, so the division below cannot be by zero.
    const int choices = std::max (2, param.description.choices.size());
    param.value->begin_gesture();
    // This normalised value selects the second choice: 1 / (2 - 1) = 1, which is ON, although the
    // parameter's own default is OFF. With three choices it would be 0.5, still the second.
    param.value->set_value_01_as_part_of_gesture (1.0f / (float) (choices - 1));
    param.value->end_gesture();
}

} // namespace tlvn
