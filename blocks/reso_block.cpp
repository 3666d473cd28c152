/*
 * Sends stereo audio through two resonator banks and mixes the result with a dry copy, while the
 * message thread trains and swaps those banks. Training, stepping through samples and returning to
 * the default only write the two stored properties; the property callback rebuilds both banks and
 * publishes them through the real-time pointers, where the audio calls pick them up. That makes
 * the properties the single source of truth, so undo and redo take the same path as a fresh
 * training. The block size, sample rate and note reach the banks only from within the audio
 * processing.
 */
#include "blocks/reso_block.h"

#include "blocks/block_model.h"

#include "core/file_helper.h"
#include "core/float_array.h"
#include "core/string_utils.h"
#include "core/the_log.h"
#include "core/the_vst.h"
#include "core/user_message_sink.h"
#include "dsp/recovery.h"
#include "resynth/spectral_analysis.h"
#include "resynth/wav_loader.h"
#include "state/tlvn_undo_manager.h"

#include <cmath>

namespace tlvn
{

ResoBlock::~ResoBlock() = default;

BlockTypeInfo ResoBlock::get_block_type_info()
{
    return { "RESONATOR", "Reso", "ResoBlock", "A trainable resonator.", {}, get_properties() };
}

juce::Array<ParamDef> ResoBlock::get_float_param_defs()
{
    return {
        ParamDef ("Reso", "RESO", "Reso")
            .with_range (0.0f, 1.0f)
            .with_default_01 (1.0f)
            .with_centre (0.2f)
            .with_tooltip ("The amount of resonance."),
        ParamDef ("Inharm", "INHARM", "Inharm")
            .make_pan()
            .with_range (-3.0f, 3.0f)
            .with_tooltip ("You can add inharmonics, as if the resonator has metal parts."),
        ParamDef ("Track", "TRACK", "Track")
            .make_pan()
            .with_tooltip ("This changes the pitch of the resonator with the note you are playing."),
        ParamDef ("Pitch", "PITCH", "Pitch")
            .make_pan()
            .with_range (-24.0f, 24.0f)
            .with_decimals (0)
            .with_tooltip ("Retune the resonator."),
        ParamDef ("Amt", "AMT", "Amt")
            .with_range (0.0f, 1.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The amount of the resonator."),
    };
}

juce::NamedValueSet ResoBlock::get_properties()
{
    juce::NamedValueSet properties;
    properties.set (coeffs_left, juce::var());
    properties.set (coeffs_right, juce::var());
    return properties;
}

// The first test cannot trigger the second, since anything below 182 doubles to less than 364. 100
// becomes 200 and 500 becomes 250, but 800 only comes down to 400 and 40 only up to 80.
float ResoBlock::octave_adjusted (float hz) noexcept
{
    if (hz < 182.0f)
        hz *= 2.0f;
    if (hz > 364.0f)
        hz *= 0.5f;
    return hz;
}

// The constant is 1 / 260, so a note of 260 Hz gives the same result at any Track. With Track 1
// and Pitch 12, a note of 520 gives 260 × 2 × 2 = 1040 Hz; with Track 0 the note drops out, and
// with Track -1 it moves the resonator the opposite way, to 130 Hz at Pitch 0. Rounding makes a
// modulated Pitch move in whole semitones.
float ResoBlock::base_hz (float note, float track, float pitch) noexcept
{
    return neutral_pitch * std::exp2 (std::round (pitch) / 12.0f) * std::pow (note * 0.0038461538f, track);
}

// Touches only the running state and the smoothers, so the bank keeps its training and can be
// cleared at every note start.
void ResoBlock::clear_bank (ModalBank& bank) noexcept
{
    bank.modes.s1.fill (0.0f);
    bank.modes.s2.fill (0.0f);
    bank.output_filter.clear();
    bank.gain_ramp.jump_next = true;
    bank.mode_ramp.jump_next = true;
}

// ---------------------------------------------------------------------------------------------
// Audio thread

void ResoBlock::adopt_and_clear() noexcept
{
    // Fetching through the pointer may also take up a newly published bank, so the clearing
    // reaches the bank that is current now. A channel without a bank is skipped.
    for (auto& pointer : banks)
        if (auto bank = pointer.AT_get())
            clear_bank (*bank);
}

void ResoBlock::_reset_audio()
{
    adopt_and_clear();
    // The guard tests the highest index, amt_param, so it also vouches for the lower ones. Reso is
    // left to glide here; only a note start makes it jump as well.
    if (_param_ramps.size() > (size_t) amt_param)
        _param_ramps[(size_t) amt_param].jump_next = true;
}

void ResoBlock::_on_note_on (float hz)
{
    // The old note's ringing has to go before the new pitch applies, or it would sound on at the
    // new tuning.
    adopt_and_clear();
    note_hz = hz;
    if (_param_ramps.size() > (size_t) amt_param)
    {
        _param_ramps[(size_t) reso_param].jump_next = true;
        _param_ramps[(size_t) amt_param].jump_next = true;
    }
}

void ResoBlock::_on_new_sample_rate (double rate)
{
    // The rate is only stored here, because a bank can be replaced at any time; the processing
    // hands it to whichever banks it holds.
    sample_rate = rate;
    if (_param_ramps.size() > (size_t) reso_param)
    {
        auto& ramp = _param_ramps[(size_t) reso_param];
        ramp.ramp_seconds = reso_ramp_seconds;
        ramp.set_sample_rate (rate);
        ramp.jump_next = true;
    }
}

void ResoBlock::_process (StereoBuffer& buffer, int n)
{
    // With too few ramps the buffer is left as it came, so the block passes the dry signal.
    if (n <= 0 || _param_ramps.size() <= (size_t) amt_param)
        return;
    // The dry copy has room for max_chunk samples, so a longer call must be split before anything
    // is copied.
    if (n > max_chunk)
    {
        // The chain never sends more; anyone else's long call runs as the chain's pieces would.
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process (piece, length); });
        return;
    }

    float* left = buffer.left();
    float* right = buffer.right();
    std::copy (left, left + n, dry.left());
    std::copy (right, right + n, dry.right());

    auto& reso = _param_ramps[(size_t) reso_param];
    reso.set_target (get_modulated_value (reso_param));

    // One try each for a newer bank; these references keep the banks for this call.
    const auto bank_l = banks[0].AT_get();
    const auto bank_r = banks[1].AT_get();
    // Without both banks the input passes through unchanged, as nothing has been written to the
    // buffer yet.
    if (bank_l == nullptr || bank_r == nullptr)
        return;
    bank_l->set_sample_rate (sample_rate);
    bank_r->set_sample_rate (sample_rate);

    // While Reso glides, the banks get new settings every 16 samples; otherwise one setting serves
    // the whole call. A gliding call of 20 samples runs as 16 and 4.
    const int chunk = reso.is_ramping() ? gliding_chunk : n;
    const float inharm = get_modulated_value (inharm_param);
    const float f0 = base_hz (note_hz, get_modulated_value (track_param), get_modulated_value (pitch_param));
    for (int start = 0; start < n; start += chunk)
    {
        const int length = std::min (chunk, n - start);
        // Read before the skip, so a piece uses the ramp's value at its own start.
        const float r = reso.current;
        reso.skip (length);
        for (auto* bank : { bank_l.get(), bank_r.get() })
            bank->set_params (f0, r, 50.0f * inharm, 0.0f);
        bank_l->process (left + start, length);
        bank_r->process (right + start, length);
    }

    auto& amt = _param_ramps[(size_t) amt_param];
    amt.set_target (get_modulated_value (amt_param));
    // A linear crossfade: at 0.25 the output is a quarter resonator and three quarters dry. One
    // ramp step serves both channels, which keeps their balance.
    for (int i = 0; i < n; ++i)
    {
        const float a = amt.next();
        left[i] = left[i] * a + dry.left()[i] * (1.0f - a);
        right[i] = right[i] * a + dry.right()[i] * (1.0f - a);
    }

    // Broken input (not a number, infinite) would ring in the resonators for good.
    if (Recovery::silence_if_broken (left, right, n))
    {
        // Both banks are cleared even if one channel alone broke, so the two sides restart
        // together.
        clear_bank (*bank_l);
        clear_bank (*bank_r);
    }
}

// ---------------------------------------------------------------------------------------------
// Message thread

void ResoBlock::_init()
{
    if (_param_ramps.size() > (size_t) reso_param)
        _param_ramps[(size_t) reso_param].ramp_seconds = reso_ramp_seconds;
    // Every change of the fingerprint, whatever made it (training, menu, undo, redo).
    _on_property_changed.connect (this, [this] (juce::String name) {
        // Either name rebuilds both banks, so a training that changes the two properties may
        // rebuild them twice.
        if (name == coeffs_left.toString() || name == coeffs_right.toString())
            update_filters_from_state();
    });
    // The callback covers later changes only; this call builds the banks for the state already
    // present.
    update_filters_from_state();
}

void ResoBlock::update_filters_from_state()
{
    const juce::Identifier names[] { coeffs_left, coeffs_right };
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto stored = _bss != nullptr ? get_property (names[ch]) : juce::var();
        // Built and allocated here, off the audio thread. Shared ownership lets an audio call that
        // still holds the former bank finish with it.
        banks[ch].set_next (std::shared_ptr<ModalBank> (ModalBank::create_from_var (stored)));
    }
}

void ResoBlock::refuse_training (const juce::File& file, const juce::String& reason) const
{
    const auto text = "Could not train the resonator from " + file.getFileName() + ": " + reason;
    TheLog::log_static_error (text);
    if (_model != nullptr)
        if (auto* message = _model->get_user_message())
            message->set_error_msg (text);
}

// All the checks come before the undo transaction opens, so a refused file leaves neither a
// changed property nor an empty undo step.
bool ResoBlock::set_state_from_wav (const juce::File& file, bool)
{
    const WavLoader wav (file, true);
    // The negated comparison also refuses a rate that is not a number.
    if (! wav.loaded || wav.length <= 0 || ! (wav.sample_rate > 0.0))
    {
        refuse_training (file, "the file cannot be read");
        return false;
    }

    auto mix = wav.get_channel_as_array (0, 0, -1.0f, true);
    if (wav.stereo)
    {
        mix = FloatArray::add (mix, wav.get_channel_as_array (0, 0, -1.0f, false));
        // Halving the sum gives the average of the channels, which keeps the mix within the range
        // of its sources.
        juce::FloatVectorOperations::multiply (mix.getRawDataPointer(), 0.5f, mix.size());
    }
    const auto range = juce::FloatVectorOperations::findMinAndMax (mix.getRawDataPointer(), mix.size());
    // Only exact zeros count as silence; a very quiet file goes on to the pitch estimate.
    if (range.getStart() == 0.0f && range.getEnd() == 0.0f)
    {
        refuse_training (file, "the file is silent");
        return false;
    }

    float pitch = (float) PitchEstimation::estimate_pitch_in_hz (mix, wav.sample_rate);
    TheLog::log_static_msg (__merge ({ "Modal bank trainer - estimated pitch:", juce::String (pitch) }));
    if (! std::isfinite (pitch) || pitch <= 0.0f)
    {
        refuse_training (file, "no pitch found");
        return false;
    }
    pitch = octave_adjusted (pitch);
    TheLog::log_static_msg (__merge ({ "Modal bank trainer - octave adjusted pitch:", juce::String (pitch) }));

    // The stored name is what later leads from the bank back to its sample when stepping through
    // the folder.
    const auto name = file.getFileNameWithoutExtension();
    const auto left = wav.get_channel_as_array (min_training_samples, 0, max_training_seconds, true);
    // A mono file trains both banks from the same data. The mix served only for the silence check
    // and the pitch, so both sides share one reference pitch.
    const auto right = wav.stereo ? wav.get_channel_as_array (min_training_samples, 0, max_training_seconds, false) : left;
    const auto bank_l = ModalBank::create_from_wav (left, wav.sample_rate, 0, 0, name, pitch);
    const auto bank_r = ModalBank::create_from_wav (right, wav.sample_rate, 0, 0, name, pitch);

    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Change reso-fingerprint for " + _uid);
    // No rebuild is called here; the property callback does it. Without an undo manager the
    // properties are still set, just not as an undo step.
    set_property (coeffs_left, bank_l.get_as_var());
    set_property (coeffs_right, bank_r.get_as_var());
    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
    return true;
}

void ResoBlock::set_default_source()
{
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Change reso-fingerprint to default " + _uid);
    set_property (coeffs_left, juce::var());
    set_property (coeffs_right, juce::var());
    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

juce::File ResoBlock::get_samples_folder()
{
    return TheVST::get_plugin_factory_dir().getChildFile ("SAMPLES");
}

juce::File ResoBlock::sample_for_bank_name (const juce::String& name)
{
    if (name.isEmpty() || name.containsAnyOf ("/\\") || name.contains ("..") || juce::File::isAbsolutePath (name))
        return {};
    const auto file = get_samples_folder().getChildFile (name + ".wav");
    // A second check on the resolved path: the file must sit directly in the samples folder,
    // whatever the name contained.
    return file.getParentDirectory() == get_samples_folder() ? file : juce::File();
}

void ResoBlock::choose_prev_or_next_src (bool previous)
{
    const auto folder = get_samples_folder();
    // The left bank's name is enough, since a training gives both banks the same one.
    auto current = sample_for_bank_name (ModalBank::get_name_from_var (get_property (coeffs_left)));
    // A name that stands for no sample there starts the stepping at the first file.
    if (current == juce::File())
        current = folder.getChildFile (".wav");

    const juce::File found (
        FileHelper::_find_file_relative_to_existing (current.getFullPathName(), false, { ".wav" }, previous ? -1 : 1));
    // At the end of the folder, or if the search leaves it, the fingerprint stays. A file that
    // fails to train reports itself.
    if (found.existsAsFile() && found.getParentDirectory() == folder)
        set_state_from_wav (found);
}

bool ResoBlock::is_interested_in_file_drop (const juce::StringArray& files) const
{
    // The path test comes first because juce::File expects an absolute path. Further files in the
    // drop are ignored.
    if (files.isEmpty() || ! juce::File::isAbsolutePath (files[0]))
        return false;
    const juce::File file (files[0]);
    return file.existsAsFile() && FileHelper::has_audio_format_extension (file);
}

} // namespace tlvn
