/*
 * Filters stereo audio through four ladders: the first pair runs in place on the buffer, and the
 * second pair, tuned away by Offset, takes either that result or a copy of the input. The sample
 * rate and a note's pitch must both have come in before the cutoffs can follow the keys; until
 * then 260 Hz stands in. A note start stores its pitch and resets the ladders onto the current
 * settings. From then on _process retunes them once per chunk, with Reso and Track held still for
 * the chunk and their ramps moved on at its end.
 */
#include "blocks/mm_filter_block.h"

#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo MmFilterBlock::get_block_type_info()
{
    return { "MULTI MODE FILTER", "Multi Fil", "MultiFil", "Virtual analog multimode filter.", { "Mode", "Routing" }, {} };
}

// The four float rows stand in the order of Param because the ramps are indexed by it, and Mode
// and Routing must keep the ids that get_block_type_info lists. Defaults are on the 0..1 scale, so
// Cutoff's 1 is the top of its range, 20500 Hz.
juce::Array<ParamDef> MmFilterBlock::get_float_param_defs()
{
    return {
        ParamDef ("Cutoff", "CUTOFF", "Cutoff")
            .with_range (25.0f, 20500.0f)
            .with_default_01 (1.0f)
            .with_centre (1000.0f)
            .with_decimals (0)
            .with_tooltip ("The cutoff frequency of the multi-mode filter."),
        ParamDef ("Reso", "RESO", "Reso")
            .with_range (0.0f, 0.96f)
            .with_default_01 (0.0f)
            .with_centre (0.5f)
            .with_tooltip ("The amount of resonance of the multi-mode filter."),
        ParamDef ("Track", "TRACK", "Track")
            .with_range (0.0f, 1.0f)
            .with_default_01 (0.0f)
            .with_centre (0.5f)
            .with_tooltip ("The amount of tracking of the multi-mode filter. Full left is no tracking, when turned full "
                           "right the cutoff follows the note played."),
        ParamDef ("Offset", "OFFSET", "Offset")
            .make_pan()
            .with_range (-24.0f, 24.0f)
            .with_tooltip ("The offset between cutoff frequencies of the two filters."),
        ParamDef ("Mode", "MODE", "Mode")
            .as_choice ({ "LP 12", "LP 24", "HP 12", "HP 24", "BP 12", "BP 24", "NOTCH12", "NOTCH24" }, 0)
            .with_tooltip ("The mode of the filter."),
        ParamDef ("Routing", "ROUTING", "Routing")
            .as_choice ({ "SINGLE", "PARALLEL", "SERIAL" }, 0)
            .with_tooltip ("The routing of the two filters."),
    };
}

// The menu alternates 12 and 24 while the ladder numbers its modes differently: "HP 12", index 2,
// becomes 1 and "LP 24", index 1, becomes 3. An index outside 0..7 takes the nearest end of the
// table.
int MmFilterBlock::mode_number_for (int mode_index) noexcept
{
    static constexpr int numbers[] { 0, 3, 1, 4, 2, 5, 6, 7 };
    return numbers[juce::jlimit (0, 7, mode_index)];
}

// With track 1, a 520 Hz note doubles a 1000 Hz cutoff to 2000 Hz, and an offset of 12 puts the
// second filter at 4000 Hz. With track 0 the power is 1 and the pitch has no effect.
MmFilterBlock::Cutoffs MmFilterBlock::cutoffs_for (float pitch_hz, double rate, float track, float cutoff_hz,
                                                   float offset) noexcept
{
    // A pitch that is not a number fails both comparisons and so becomes 260 Hz, as do the initial
    // pitch of -1 and any pitch while the rate is still -1.
    const float p = pitch_hz >= 20.0f && (double) pitch_hz <= 0.499 * rate ? pitch_hz : neutral_pitch;
    const float fc = std::pow (p * (1.0f / neutral_pitch), track) * cutoff_hz;
    // The test is written so that a value that is not a number fails it and ends at 25 Hz.
    const auto limited = [] (float hz) { return hz >= min_cutoff ? std::min (hz, max_cutoff) : min_cutoff; };
    // The offset applies to the unlimited cutoff: 30000 Hz with an offset of -12 gives 20500 and
    // 15000, not 10250.
    return { limited (fc), limited (fc * std::exp2 (offset / 12.0f)) };
}

// last_mode starts at -1, which is no menu index, so the first call reaches the ladders; later
// calls touch them only when the mode changes.
void MmFilterBlock::apply_mode() noexcept
{
    const int mode = get_int_value (mode_param);
    if (mode == last_mode)
        return;
    for (auto& f : ladders)
        f.set_mode (mode_number_for (mode));
    last_mode = mode;
}

void MmFilterBlock::_init()
{
    apply_mode();
    for (auto& f : ladders)
    {
        f.set_smoothing_time (smoothing_seconds);
        // The block runs its ladders with unity drives and gains: in effect only soft-clipped.
        if (f.input_drive != 1.0f)
            f.input_drive = f.feedback_drive = f.feedback_gain = f.input_gain = 1.0f;
    }
}

void MmFilterBlock::_on_new_sample_rate (double rate)
{
    for (auto& f : ladders)
        f.set_sample_rate (rate);
    block_rate = rate;
    // The effect chain has no note: tracking there changes nothing.
    if (_uid.startsWith ("fx"))
        pitch = neutral_pitch;
}

void MmFilterBlock::_on_note_on (float hz)
{
    // The pitch goes in first, since the reset computes the cutoffs from it.
    pitch = hz;
    _reset_audio();
}

void MmFilterBlock::_reset_audio()
{
    if (_param_ramps.size() < 4)
        return;
    // The flags go up before set_target, and current is read straight after it, so the ladders are
    // reset with the new values and not with those of the last note.
    for (auto& ramp : _param_ramps)
        ramp.jump_next = true;
    _param_ramps[reso_param].set_target (get_modulated_value (reso_param));
    _param_ramps[track_param].set_target (get_modulated_value (track_param));
    const float r = _param_ramps[reso_param].current;
    const auto c = cutoffs_for (pitch, block_rate, _param_ramps[track_param].current, get_modulated_value (cutoff_param),
                                get_modulated_value (offset_param));
    ladders[0].reset (c.first, r);
    ladders[1].reset (c.first, r);
    // The second pair is reset under any routing, because a later chunk may switch it in.
    ladders[2].reset (c.second, r);
    ladders[3].reset (c.second, r);
}

void MmFilterBlock::run (MoogFilter& f, float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] = f.process_sample_3 (x[i]);
}

void MmFilterBlock::_process (StereoBuffer& buffer, int n)
{
    if (_param_ramps.size() < 4)
        return;
    // scratch holds max_chunk samples per channel, so a longer call must be split before the copy
    // below.
    if (n > max_chunk)
    {
        // The chain never sends more; anyone else's long call runs as the chain's pieces would.
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process (piece, length); });
        return;
    }

    apply_mode();
    _param_ramps[reso_param].set_target (get_modulated_value (reso_param));
    _param_ramps[track_param].set_target (get_modulated_value (track_param));
    const float r = _param_ramps[reso_param].current;
    const float t = _param_ramps[track_param].current;
    // Cutoff and Offset go straight to the ladders, whose pole smoothing takes their ramps' place.
    const auto c = cutoffs_for (pitch, block_rate, t, get_modulated_value (cutoff_param), get_modulated_value (offset_param));

    float* left = buffer.left();
    float* right = buffer.right();
    const int routing = get_int_value (routing_param);
    // The copy has to come before the first pair runs, which overwrites the input in place.
    if (routing == parallel)
    {
        std::copy (left, left + n, scratch[0]);
        std::copy (right, right + n, scratch[1]);
    }

    for (int i : { 0, 1 })
    {
        ladders[i].set_cutoff (c.first);
        ladders[i].set_resonance (r);
    }
    run (ladders[0], left, n);
    run (ladders[1], right, n);

    if (routing == serial || routing == parallel)
    {
        for (int i : { 2, 3 })
        {
            ladders[i].set_cutoff (c.second);
            ladders[i].set_resonance (r);
        }
        if (routing == serial)
        {
            run (ladders[2], left, n);
            run (ladders[3], right, n);
        }
        else
        {
            run (ladders[2], scratch[0], n);
            run (ladders[3], scratch[1], n);
            for (int i = 0; i < n; ++i)
            {
                // Halving the sum keeps the level when both filters pass the same signal: 0.6 and
                // 0.2 give 0.4, and 0.6 twice stays 0.6.
                left[i] = 0.5f * (left[i] + scratch[0][i]);
                right[i] = 0.5f * (right[i] + scratch[1][i]);
            }
        }
    }

    // The ramps move on by the whole chunk here, because the loops above used one fixed value of
    // each.
    _param_ramps[reso_param].skip (n);
    _param_ramps[track_param].skip (n);

    // Broken input (not a number, infinite) would stay in the ladders for good: silence the
    // piece and start them clean.
    bool sane = true;
    for (const auto& f : ladders)
        sane &= f.is_sane();
    if (Recovery::silence_if_broken (left, right, n, sane))
        for (auto& f : ladders)
            f.clear_ladder();
}

} // namespace tlvn
