/*
 * Multiplies a stereo signal by a gain made from a sine modulator and a smoothed amount, working
 * at an oversampled rate. Each piece of a buffer goes through the DC stage, up to the higher rate,
 * through the running sums and the gain, then down again to the highpass. The sample rate has to
 * be set before audio runs, since the modulator's pitch is worked out from it.
 */
#include "blocks/am_block.h"

namespace tlvn
{

AMBlock::AMBlock (juce::String uid, juce::String iid, juce::String tid, juce::String name, juce::String short_name,
                  int instance, int sort_order, juce::String description, Voice* voice, juce::String on_param_id,
                  const juce::StringArray& float_param_ids, const juce::StringArray& other_param_ids,
                  BlockModel* model)
    : VoiceBlock (std::move (uid), std::move (iid), std::move (tid), std::move (name), std::move (short_name), instance,
                  sort_order, std::move (description), voice, std::move (on_param_id), float_param_ids, other_param_ids,
                  model)
{
    // The filters are built here, on the thread that makes the block, never on the audio thread.
    for (auto& o : oversamplers)
        o.set_factor (oversampling_exponent);
    modulator.position.jump_next = true;
}

BlockTypeInfo AMBlock::get_block_type_info()
{
    return { "AM", "AM", "AmpMod", "Amplitude modulation.", {}, {} };
}

juce::Array<ParamDef> AMBlock::get_float_param_defs()
{
    return {
        ParamDef ("Amt", "AMT", "Amt").with_default_01 (0.5f).with_tooltip ("The amount of the amplitude modulation."),
        ParamDef ("Ratio", "RATIO", "Ratio")
            .with_range (-4.0f, 4.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The frequency ratio for the amplitude modulation."),
        ParamDef ("Inharm", "HARM", "Harm")
            .with_range (-0.3f, 0.3f)
            .with_default_01 (0.5f)
            .as_bipolar()
            .with_tooltip ("Adds inharmonics to the amplitude modulation."),
        ParamDef ("Flux", "FLUX", "Flux").make_pan().with_tooltip ("Adds an (absolute) low frequency to the modulator."),
    };
}

void AMBlock::clear_memories() noexcept
{
    // Modulator phases and the amount stay as they are, so a recovery in mid-note does not restart
    // the modulation; _reset_audio resets those as well.
    dc.clear();
    highpass.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        oversamplers[ch].reset();
        sums[ch].clear();
    }
}

void AMBlock::_reset_audio()
{
    clear_memories();
    amount.jump_next = true;
    modulator.position.jump_next = true;
    modulator.phase1 = modulator.phase2 = 0.0;
}

void AMBlock::_on_new_sample_rate (double rate)
{
    for (auto& o : oversamplers)
        o.set_base_rate (rate);
    highpass.design (highpass_hz, rate);
    // The modulator and the amount advance once per oversampled sample, so they need the raised
    // rate: an exponent of 2 at 48000 Hz would give 192000 Hz. The highpass runs after
    // downsampling and keeps the base rate.
    const double osr = rate * (double) (1 << oversampling_exponent);
    modulator.sample_rate = osr;
    modulator.position.set_sample_rate (osr);
    amount.set_sample_rate (osr);
}

void AMBlock::_process (StereoBuffer& buffer, int n)
{
    // Without parameters up to this index the buffer passes through unchanged.
    if (_params.size() <= (size_t) flux_param)
        return;
    // The oversampling filters are prepared for 32 samples per call, which the chain never exceeds.
    jassert (n <= max_chunk);
    for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { process_piece (piece, length); });
}

void AMBlock::process_piece (StereoBuffer& buffer, int n) noexcept
{
    const float amt = get_modulated_value (amt_param);
    const float ratio = get_modulated_value (ratio_param);
    const float inharm = get_modulated_value (inharm_param);
    const float flux = get_modulated_value (flux_param);
    amount.set_target (amt);
    ModulatorParts::set_up_octaved_sine (modulator, ratio, inharm, flux, pitch, modulator.sample_rate);

    float* left = buffer.left();
    float* right = buffer.right();
    dc.run (left, right, n);

    float* up_left = oversamplers[0].AT_up (left, n);
    float* up_right = oversamplers[1].AT_up (right, n);
    const int m = n * oversamplers[0].get_factor();
    for (int i = 0; i < m; ++i)
    {
        const float s_left = sums[0].next (up_left[i]);
        const float s_right = sums[1].next (up_right[i]);
        // One modulator and one amount step serve both channels, which keeps their gains
        // identical.
        const float mod = modulator.get_next();
        const float a = amount.next();
        // An amount of 0 gives a gain of -1, the inverted input; 1 gives the bare modulator; 0.5
        // with the modulator at 1 gives 0.
        const float g = a * (1.0f + mod) - 1.0f;
        // Written in place, because AT_down takes no other source for the oversampled samples.
        up_left[i] = output_scale * s_left * g;
        up_right[i] = output_scale * s_right * g;
    }
    oversamplers[0].AT_down (left, n);
    oversamplers[1].AT_down (right, n);

    if (highpass.run_and_recover (left, right, n, dc.is_sane() && sums[0].is_sane() && sums[1].is_sane()))
        clear_memories();
}

} // namespace tlvn
