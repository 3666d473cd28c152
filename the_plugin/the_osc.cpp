/*
 * Turns a voice's played pitch into a chunk of stereo oscillator samples. update_pitch leaves a
 * frequency and a resynthesis ratio in `_freq` and `_rozo_ratio`, and AT_render hands their
 * product to the generator, decimates the result into `_buffer` and applies level and balance. A
 * new host rate and a new oversampling factor both end in _set_generator_rate, which retunes the
 * generator's side. Raising the factor takes two steps: MT_prepare_oversampling publishes longer
 * diffusion lines through `_spare_lines`, then AT_set_oversampling takes them on the audio thread.
 */
#include "the_plugin/the_osc.h"

#include "blocks/block_chain.h"
#include "core/cpu_features.h"
#include "core/rounding.h"
#include "dsp/equalisers.h"
#include "dsp/short_chunks.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tlvn
{

namespace the_osc_detail
{
namespace
{

// Without a registry each parameter stays null, which value() later turns into its fallback.
std::shared_ptr<PluginParam> fetch (ParamRegistry* registry, const juce::String& id)
{
    return registry != nullptr ? registry->get_param (id) : nullptr;
}

// -6 dB gives about 0.501; from -100 dB down the gain is exactly 0, so the level can reach true
// silence.
float to_gain (float db) noexcept { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); }

} // namespace
} // namespace the_osc_detail

TheOsc::TheOsc (Voice* voice, juce::String prefix, ParamRegistry* registry)
    : _voice (voice)
    , _prefix (prefix)
    , _gen (prefix, voice, registry)
{
    const auto p = [&] (const char* name) { return the_osc_detail::fetch (registry, prefix + name); };
    _oct = p ("oct");
    _active = p ("active");
    _chain_on = p ("chain_on");
    _chain_mix = p ("chain_mix");
    _trans = p ("TransposeBlock_Trans");
    _tune = p ("TransposeBlock_Tune");
    _trans_oct = p ("TransposeBlock_Oct");
    _fixed_pitch = p ("TransposeBlock_fixed_pitch");
    _is_trans_q = p ("TransposeBlock_is_trans_q");
    _is_fixed = p ("TransposeBlock_is_fixed");
    _gain = p ("gain");
    _pan = p ("pan");

    // The fourth character of the prefix picks the parameter set: "osc1_" gives "1", hence
    // "z05_rozo1_coarse".
    const auto number = prefix.substring (3, 4);
    _coarse = the_osc_detail::fetch (registry, juce::String ("z05_rozo$_coarse").replace ("$", number));
    _fine = the_osc_detail::fetch (registry, juce::String ("z05_rozo$_fine").replace ("$", number));
    _rozo_oct = the_osc_detail::fetch (registry, juce::String ("z07_rozo$_oct").replace ("$", number));

    // Only starting values: _set_generator_rate points both at the upsamplers' buffers once a rate
    // is known.
    _work_left = _buffer.left();
    _work_right = _buffer.right();
}

float TheOsc::level_gain() const noexcept
{
    const float db = value (_gain);
    // The kept level starts as NaN, which equals nothing, so the first call computes the gain.
    // Written as a negated equality for that reason.
    if (! (db == _level_db))
    {
        _level_db = db;
        _level_factor = the_osc_detail::to_gain (db);
    }
    return _level_factor;
}

void TheOsc::set_playback_sample_rate (double rate) noexcept
{
    // The negated comparison turns away NaN as well as zero and negative rates, leaving the
    // previous rate in force.
    if (! (rate > 0.0))
        return;

    _rate = rate;

    // The lines for the factor in force or the one asked for, whichever is higher, and no more: a
    // higher factor asked for later gets its lines built and published before a note start
    // takes it. A spare built for the old rate has no use now.
    const int k = juce::jlimit (0, max_oversampling, std::max (_oversampling, _factor_asked));
    // At 48000 Hz with factor 1 in force and 2 asked for, k is 2 and the lines must cover 192000
    // Hz.
    _lines_rate = rate * (double) (1 << k);
    _gen.grain_player->diffuser.fit_lines_exactly (_lines_rate);
    _spare_lines.set_next (nullptr);
    _set_generator_rate();

    if (_chain != nullptr)
        _chain->set_sample_rate (rate);
}

void TheOsc::MT_prepare_oversampling (int factor)
{
    // Kept even when nothing is built below, because set_playback_sample_rate sizes the lines by
    // it once a rate arrives.
    _factor_asked = juce::jlimit (0, max_oversampling, factor);
    const double playback_rate = _rate * (double) (1 << _factor_asked);
    // With lines covering 96000 Hz at a 48000 Hz host rate, factor 1 needs nothing new, while
    // factor 2 asks for 192000 Hz and gets a spare.
    if (! (_rate > 0.0) || playback_rate <= _lines_rate)
        return;
    _spare_lines.set_next (_gen.grain_player->diffuser.make_lines (playback_rate));
    _lines_rate = playback_rate;
}

void TheOsc::AT_set_oversampling (int factor) noexcept
{
    // Before a host rate is known the factor is merely stored; set_playback_sample_rate applies it
    // later.
    if (_rate > 0.0)
    {
        const double playback_rate = _rate * (double) (1 << juce::jlimit (0, max_oversampling, factor));
        auto& diffuser = _gen.grain_player->diffuser;
        if (! diffuser.fits (playback_rate))
        {
            // The spare stays held by the hand-over (and the release pool), so dropping this copy
            // frees nothing here.
            const auto spare = _spare_lines.AT_get();
            // Returning here leaves `_oversampling` and the generator untouched, so rate and line
            // length still match.
            if (spare == nullptr || ! diffuser.AT_take_lines (*spare, playback_rate))
                return;
        }
    }
    _oversampling = factor;
    if (_rate > 0.0)
        _set_generator_rate();
}

// Shared end of both rate changes. The diffusion lines must already fit the new playback rate when
// it runs, and the oversamplers are set first because the generator and its filters take their
// rate from them.
void TheOsc::_set_generator_rate() noexcept
{
    const double rate = _rate;
    const int k = juce::jlimit (0, max_oversampling, _oversampling);
    for (auto* os : { &_os_left, &_os_right })
    {
        os->set_sample_rate (rate);
        os->set_index (k);
    }
    const double playback_rate = _os_left.current().oversampled_rate;

    _gen.set_sample_rate (playback_rate);
    EqCoefficients::butterworth_highpass (_gen.left_filter, output_highpass_hz, playback_rate);
    EqCoefficients::butterworth_highpass (_gen.right_filter, output_highpass_hz, playback_rate);
    EqCoefficients::butterworth_highpass (_gen.mod_drive_filter, drive_highpass_hz, playback_rate);
    EqCoefficients::butterworth_lowpass (_gen.mod_filter, feedback_lowpass_hz, playback_rate);
    // The filters' memory belongs to the old rate and coefficients, so it is dropped with them.
    for (auto* b : { &_gen.left_filter, &_gen.right_filter, &_gen.mod_drive_filter, &_gen.mod_filter })
        b->clear();

    // The generator renders straight into the upsamplers' own buffers: one short pass finds them.
    _work_left = _os_left.current().AT_up (_buffer.left(), 10);
    // Both pointers belong to the oversamplers chosen above; changing the index without finding
    // them again would leave AT_render writing to the wrong buffers.
    _work_right = _os_right.current().AT_up (_buffer.right(), 10);

    // Level and balance are applied after decimation, so their ramps run at the host rate, not the
    // playback rate.
    for (auto* s : { &_gain_smoother, &_pan_smoother })
    {
        s->set_sample_rate (rate);
        s->jump_next = true;
    }
}

void TheOsc::set_chain (std::shared_ptr<BlockChain> chain)
{
    _chain = std::move (chain);
    // Looked up once here, so that is_transposing does not search the chain for every chunk.
    _transpose = _chain != nullptr ? _chain->find_pooled_block (transpose_block_iid) : nullptr;
    if (_chain != nullptr && _rate > 0.0)
        _chain->set_sample_rate (_rate);
}

bool TheOsc::is_transposing() const noexcept
{
    // The cheap tests come first. A block without a switch parameter counts as switched on.
    if (_transpose == nullptr || ! _transpose->_in_use.load() || ! is_on (_chain_on))
        return false;
    return _transpose->_on_param == nullptr || _transpose->_on_param->AT_get_modulated_value (_voice) > 0.5f;
}

void TheOsc::update_pitch (float q, int sounding_octave) noexcept
{
    float base = q, offset = 0.0f, fine = 0.0f;
    bool quantise = false;
    if (is_transposing())
    {
        quantise = is_on (_is_trans_q);
        // A fixed pitch replaces the played note: a value of 0 gives 60, whatever key is held. The
        // offsets below still apply.
        if (is_on (_is_fixed))
            base = round_half_away (value (_fixed_pitch)) + 60.0f;
        offset = value (_trans) + 12.0f * round_half_away (value (_trans_oct));
        fine = value (_tune) * 0.01f;
    }
    offset += 12.0f * round_half_away (value (_oct));
    // Rounds the sum of transpose and octaves but not the fine tune: 2.4 semitones plus one octave
    // is 14.4, becomes 14, and 30 cents on top still give 14.3.
    if (quantise)
        offset = round_half_away (offset);

    _pitch = base + fine + offset;
    const float pitch_of_A = _pitch_of_A.load (std::memory_order_relaxed);
    auto& memo = _pitch_memo;
    // Comparing bits lets even a NaN pitch match itself, so it is not computed anew for every
    // chunk.
    const std::uint32_t pitch_bits = std::bit_cast<std::uint32_t> (_pitch);
    const std::uint32_t a_bits = std::bit_cast<std::uint32_t> (pitch_of_A);
    if (! (memo.valid && memo.pitch == pitch_bits && memo.pitch_of_A == a_bits && memo.rate == _rate
           && memo.sounding_octave == sounding_octave))
    {
        // Pitch 69 makes the exponent 0 and gives the pitch of A itself; 72 gives 2^0.25 times it,
        // about 523.25 Hz at 440.
        float hz = std::exp2 (_pitch / 12.0f - 5.75f) * pitch_of_A;
        // Stored before the folding: the chain follows the note as played, while only the
        // generator gets the folded frequency.
        memo.hz = hz;

        // Notes above what the rate can carry fold down by octaves (only for a known rate and a
        // finite frequency, so the loop always ends). What sounds is the sample's own octave over
        // the frequency: a piano's top key, stored an octave range lower, would otherwise play its
        // fundamental far past Nyquist, that is silence. A sample sounding below never lifts the
        // frequency past the limit, which the generator's other stages read too.
        const float limit = 0.4f * (float) _rate / std::exp2 ((float) std::clamp (sounding_octave, 0, 16));
        // At 48000 Hz the limit is 19200 Hz, or 4800 Hz for a sample sounding two octaves up,
        // where 8372 Hz folds once to 4186 Hz. The initial rate of -1 makes the limit negative and
        // skips the loop.
        if (limit > 0.0f && std::isfinite (hz))
            while (hz > limit)
                hz *= 0.5f;
        memo.freq = std::isfinite (hz) ? std::max (hz, hz_floor) : hz_floor;
        memo.pitch = pitch_bits;
        memo.pitch_of_A = a_bits;
        memo.rate = _rate;
        memo.sounding_octave = sounding_octave;
        memo.valid = true;
    }

    // Outside the memo's branch, so the chain is told the pitch on a held note too.
    if (_chain != nullptr)
        _chain->AT_update_pitch (memo.hz);
    _freq = memo.freq;

    const float coarse = round_half_away (value (_coarse));
    const float fine_cents = round_half_away (value (_fine));
    const float octave = round_half_away (value (_rozo_oct));
    auto& ratio = _ratio_memo;
    const std::uint32_t coarse_bits = std::bit_cast<std::uint32_t> (coarse);
    const std::uint32_t fine_bits = std::bit_cast<std::uint32_t> (fine_cents);
    const std::uint32_t octave_bits = std::bit_cast<std::uint32_t> (octave);
    if (! (ratio.valid && ratio.coarse == coarse_bits && ratio.fine == fine_bits && ratio.octave == octave_bits))
    {
        // Semitones, cents and octaves add up in the exponent: coarse 7 with octave -1 gives
        // 2^(7/12 - 1), about 0.749.
        ratio.ratio = std::exp2 (coarse / 12.0f + fine_cents / 1200.0f + octave);
        ratio.coarse = coarse_bits;
        ratio.fine = fine_bits;
        ratio.octave = octave_bits;
        ratio.valid = true;
    }
    _rozo_ratio = ratio.ratio;
}

void TheOsc::AT_jump_gain_and_pan() noexcept
{
    _gain_smoother.set_value (level_gain());
    _pan_smoother.set_value (value (_pan));
    // The ramps already stand at their values, so a jump still pending from a rate change is
    // dropped.
    _gain_smoother.jump_next = false;
    _pan_smoother.jump_next = false;
}

namespace the_osc_detail
{
namespace
{
/** Each channel's first n samples times its own factor. The two channels never overlap. */
TLVN_AVX_CLONES void scale_channels (float* __restrict left, float* __restrict right, float gain_left,
                                     float gain_right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        left[i] *= gain_left;
        right[i] *= gain_right;
    }
}
} // namespace
} // namespace the_osc_detail

void TheOsc::AT_render (int n, bool heard, bool active) noexcept
{
    // `_buffer` holds max_chunk samples per channel, so a longer request is cut to 32 rather than
    // written past its end.
    n = juce::jlimit (0, max_chunk, n);
    if (! active)
    {
        // Unlike the unheard case below, this return comes before the ramps are touched, so level
        // and balance stand still while the oscillator is inactive.
        short_chunks::clear_pair (_buffer.left(), _buffer.right(), n);
        return;
    }

    if (heard)
    {
        auto& left = _os_left.current();
        auto& right = _os_right.current();
        const int factor = left.get_factor();
        StereoBuffer work (_work_left, _work_right, n * factor);
        // The generator works in playback samples: 32 host samples at a factor of 4 are 128 here,
        // which the two calls below bring back to 32.
        _gen.generate (work, n * factor, _rozo_ratio * _freq);
        left.AT_down (_buffer.left(), n);
        right.AT_down (_buffer.right(), n);
    }
    else
    {
        short_chunks::clear_pair (_buffer.left(), _buffer.right(), n);
        ++_chunks_unheard;
    }

    float* l = _buffer.left();
    float* r = _buffer.right();
    _gain_smoother.set_target (level_gain());
    _pan_smoother.set_target (value (_pan));
    if (_gain_smoother.is_ramping() || _pan_smoother.is_ramping())
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = _gain_smoother.next() * 0.25f;
            const float p = _pan_smoother.next();
            // A balance, not a crossfade: at p = 0.5 the left channel is halved and the right
            // keeps its full gain; at 0 both keep theirs.
            l[i] *= std::min (1.0f - p, 1.0f) * g;
            r[i] *= std::min (1.0f + p, 1.0f) * g;
        }
    }
    else
    {
        // With neither ramp moving, one pair of factors holds for the whole chunk and the loop
        // needs no per-sample steps.
        const float g = _gain_smoother.current * 0.25f;
        const float p = _pan_smoother.current;
        const float gain_left = std::min (1.0f - p, 1.0f) * g;
        const float gain_right = std::min (1.0f + p, 1.0f) * g;
        // A resting generator left +0 everywhere, which finite factors of 0 or more keep as it is.
        const auto keeps_silence = [] (float x) { return x >= 0.0f && x <= std::numeric_limits<float>::max(); };
        // Scaling is skipped only for a cleared buffer. A NaN, infinite or negative factor fails
        // the test and is still applied, since it would change the zeros, if only their sign.
        if (heard || ! (keeps_silence (gain_left) && keeps_silence (gain_right)))
            the_osc_detail::scale_channels (l, r, gain_left, gain_right, n);
    }
}

} // namespace tlvn
