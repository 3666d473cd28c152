#include "blocks/fx_shimmer_block.h"

#include "BinaryData.h"
#include "core/the_log.h"
#include "dsp/shimmer.h"

namespace tlvn
{

BlockTypeInfo FxShimmerBlock::get_block_type_info()
{
    return { "SHIMMER", "Shimmer", "ShimmerFx", "A galactic shimmer effect.", {}, {} };
}

juce::Array<ParamDef> FxShimmerBlock::get_float_param_defs()
{
    auto shift_row = ParamDef ("Shift", "SHIFT", "Shift").with_range (-12.0f, 12.0f).with_centre (0.0f).with_decimals (1);
    shift_row = shift_row.as_bipolar().with_default_01 (0.5f);
    return {
        ParamDef ("Size", "SIZE", "Size").with_default_01 (0.5f).with_tooltip ("The size of the SHIMMER effect."),
        shift_row.with_tooltip ("The amount of pitch-shifting applied in the feedback loop."),
        ParamDef ("Dark", "DARK", "Dark")
            .with_range (0.0f, 19900.0f)
            .with_centre (19000.0f)
            .with_default_01 (0.0f)
            .with_tooltip ("Darkens the SHIMMER effect by muting higher frequencies in the internal feedback loop."),
        ParamDef ("Drunk", "DRUNK", "Drunk")
            .with_range (0.02f, 0.99f)
            .with_centre (0.1f)
            .with_default_01 (0.25f)
            .with_tooltip ("Higher values lead to detuned sound."),
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the SHIMMER effect."),
    };
}

void FxShimmerBlock::_before_insert()
{
    // A new reverb each time: no tail of an earlier insertion survives, and its convolution
    // brings a loader thread of its own.
    auto shimmer = std::make_shared<Shimmer2>();

    // The response goes to the loader thread once the chain's rate is applied (preparing the
    // convolution for a rate runs every queued load at once on the calling thread, so loading
    // first would do the expensive preparation here), and before the holder is published: the
    // convolution hands a load to its loader from one thread only, the audio thread's once that
    // processes it. Until the loader is done the loop convolves with a unit impulse.
    const auto load_response = [&shimmer] (FxHolder&)
    {
        int bytes = 0;
        const char* data = BinaryData::getNamedResource (response_resource, bytes);
        if (data == nullptr || ! shimmer->conv->load_impulse_response (data, (size_t) bytes))
            TheLog::log_static_error ("shimmer block: no impulse response, the loop convolves with a unit impulse");
    };
    _holder.insert (HolderPattern::make_holder (
                        shimmer, *this, wet, { { size, &shimmer->size }, { shift, &shimmer->shift }, { drunk, &shimmer->drunk } }),
                    load_response);
}

std::shared_ptr<Shimmer2> FxShimmerBlock::get_shimmer() const
{
    const auto holder = _holder.get();
    return holder != nullptr ? std::static_pointer_cast<Shimmer2> (holder->fx) : nullptr;
}

void FxShimmerBlock::_process (StereoBuffer& buffer, int n)
{
    const auto holder = _holder.AT_get();
    if (holder == nullptr || holder->fx == nullptr)
        return;

    // Dark is read every call, not through the holder's connections: it is a frequency the
    // reverb takes as it is, and the knob runs the other way.
    static_cast<Shimmer2&> (*holder->fx).cutoff_hz = cutoff_for_dark (get_modulated_value (dark));

    auto* left = buffer.left();
    auto* right = buffer.right();
    juce::FloatVectorOperations::multiply (left, 0.125f, n);
    juce::FloatVectorOperations::multiply (right, 0.125f, n);
    holder->process (buffer, n);
    juce::FloatVectorOperations::multiply (left, 8.0f, n);
    juce::FloatVectorOperations::multiply (right, 8.0f, n);
}

} // namespace tlvn
