#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"

namespace tlvn
{

class Shimmer2;

/** The effect chain's shimmer reverb: a feedback reverb whose loop shifts the pitch, convolves
    with the product's own impulse response, diffuses and darkens. The reverb, its convolution and
    the convolution's loader thread exist only while the block is inserted: built at insertion,
    dropped after removal, so a re-insert starts without a tail and with a loader of its own.

    The whole holder stage, dry path included, runs 18 dB down (x 0.125 in, x 8 out); the dry part
    of the result comes back at the chain's level. */
class FxShimmerBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        size,
        shift,
        dark,
        drunk,
        wet
    };

    /** The embedded impulse response's resource name. */
    static constexpr const char* response_resource = "shimmer_response_wav";

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    /** The loop's low-pass: 20000 Hz at Dark 0 down to 100 Hz at Dark 19900. */
    static float cutoff_for_dark (float dark) noexcept { return 20000.0f - dark; }

    juce::String get_layout_id() override { return "GenericFxBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
    float get_tail_length_in_s() const override { return 120.0f; }

    /** Message thread: builds the reverb, wires the rows, publishes it at the chain's rate and
        then hands the impulse response to its convolution's loader thread. */
    void _before_insert() override;
    void _after_remove() override { _holder.remove(); }
    void _on_new_sample_rate (double sr) override { _holder.on_new_sample_rate (sr); }
    void _reset_audio() override { _holder.reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    /** Message thread: the published reverb, null while the block is not inserted. */
    std::shared_ptr<Shimmer2> get_shimmer() const;

    /** Published only while inserted; the reverb lives inside it. The audio thread reaches the
        reverb through its own share of the holder, so holder and reverb always belong to the
        same insertion. */
    InsertedHolder _holder;
};

} // namespace tlvn
