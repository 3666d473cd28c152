#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"
#include "dsp/bpm_sync.h"
#include "dsp/stereo_delay.h"

#include <memory>

namespace tlvn
{

/** The effect chain's stereo delay: its time follows a musical rate at the block's own tempo or
    the host's, its feedback path is band-limited by Low and High, in stereo, ping-pong or
    symmetric ping-pong. */
class FxDelayBlock : public HolderBlock
{
public:
    using HolderBlock::HolderBlock;

    enum Row
    {
        rate,
        low,
        high,
        feedback,
        wet,
        bpm,
        ping_pong, // the switch group follows the float rows
        sync,
        pipo_sym
    };

    /** The shortest and longest delay times. */
    static constexpr double min_ms = 5.0, max_ms = 5000.0;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    /** The delay for a tempo and a rate in repeats per four beats, within 5..5000 ms. */
    static double delay_ms_for (double tempo_bpm, double repeats);

    juce::String get_layout_id() override { return "DelayFxBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    float get_tail_length_in_s() const override { return 120.0f; }

    void _init() override;
    void _on_new_sample_rate (double sr) override;
    void _process (StereoBuffer& buffer, int n) override;

    /** A delay the user adds starts with symmetric ping-pong on, as one gesture; the table's
        default stays off. */
    void _on_user_adds_block() override;

    /** The tempo in use: the host's while Sync is on, else the Bpm row. Any thread. */
    double get_tempo() const noexcept;

    std::shared_ptr<StereoDelay2> _delay;
    std::shared_ptr<BpmSync> _bpm_sync;
};

} // namespace tlvn
