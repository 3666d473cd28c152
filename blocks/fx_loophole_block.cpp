/*
 * Runs a micro-looper that exists only between insertion and removal, and reports its line
 * positions to a display. The sample rate is remembered outside the looper, so one built later
 * starts at the right rate. Each audio call hands over the row values first and then processes the
 * buffer in place.
 */
#include "blocks/fx_loophole_block.h"

namespace tlvn
{

BlockTypeInfo FxLoophole::get_block_type_info()
{
    return { "LOOPHOLE", "LOOPHOLE", "Loophole", "Erratic grid of Micro-loopers.", { "Reverse" }, {} };
}

juce::Array<ParamDef> FxLoophole::get_float_param_defs()
{
    return {
        ParamDef ("Dense", "DENSE", "Dense").with_default_01 (0.5f).with_tooltip ("The density of loops playing."),
        ParamDef ("Decay", "DECAY", "Decay")
            .with_centre (0.8f)
            .with_default_01 (0.5f)
            .with_tooltip ("The rate of decay for the looper lines. High values lead to eternal sound."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the effect."),
        ParamDef ("Reverse", "REV", "Reverse")
            .as_choice ({ "FWD", "REV" }, 0)
            .with_tooltip ("You can have the micro-loopers play forward or reverse."),
    };
}

void FxLoophole::_before_insert()
{
    // A fresh looper each time: a block inserted again starts from silent lines.
    _looper.publish (std::make_shared<MicroLooper> (_known_rate));
}

void FxLoophole::_on_new_sample_rate (double sr)
{
    _known_rate = sr;
    if (auto looper = _looper.get())
        looper->set_sample_rate (sr);
}

void FxLoophole::_reset_audio()
{
    const auto looper = _looper.AT_get();
    if (looper == nullptr)
        return;
    looper->reset();
    // Without this, Decay would glide from its value before the reset.
    if (_param_ramps.size() > (size_t)decay)
        _param_ramps[(size_t)decay].jump_next = true;
}

void FxLoophole::_process (StereoBuffer& buffer, int n)
{
    const auto looper = _looper.AT_get();
    if (looper == nullptr)
        return;
    if (n > max_chunk)
    {
        // The pieces must be no longer than max_chunk, or this recursion would not end.
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process (piece, length); });
        return;
    }

    float feedback = get_modulated_value (decay);
    if (_param_ramps.size() > (size_t)decay)
    {
        auto& ramp = _param_ramps[(size_t)decay];
        ramp.set_target (feedback);
        // The value is read before the skip, so the looper gets the ramp's position at the start
        // of this call and holds it for all n samples.
        feedback = ramp.current;
        ramp.skip (n);
    }
    looper->update_controls (get_modulated_value (dense), feedback, get_modulated_value (wet), get_int_value (reverse));
    looper->process (buffer.left(), buffer.right(), n);
}

juce::Array<int> FxLoophole::get_positions (int columns) const
{
    juce::Array<int> out;
    // This share keeps the looper alive through the loop even if the block is removed meanwhile.
    const auto looper = _looper.get();
    if (looper == nullptr)
        return out;
    for (const auto& line : looper->left)
    {
        const int total = line.activity.load (std::memory_order_relaxed);
        const int count = line.counter.load (std::memory_order_relaxed);
        // The two counters are loaded separately and may not belong together, so the pair is
        // checked before use; this also rules out dividing by zero.
        if (total <= 0 || count < 0 || count >= total)
        {
            out.add (-1);
            continue;
        }
        // With count 250 of 1000 and 16 columns, a forward line gives column 4 and a reversed one
        // 12. A reversed line at count 0 gives 16, one past the last column.
        float p = (float)count / (float)total;
        if (line.reversed_slice.load (std::memory_order_relaxed))
            p = 1.0f - p;
        out.add ((int)(p * (float)columns));
    }
    return out;
}

} // namespace tlvn
