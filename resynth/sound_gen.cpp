/*
 * Turns one oscillator's parameters and its analysed sample into a stereo block. `generate` reads
 * the parameters, lets either the grain or the wavetable engine fill the left channel, then
 * replaces that signal sample by sample with one rebuilt from its amplitude and phase, bent by a
 * modulating oscillator that feeds back into itself. `set_sample_rate` has to come before
 * rendering, because without a positive rate the output is only cleared. `AT_start_note` picks the
 * engine and arms the ramps to jump, so a new note does not glide from the old one's values.
 * Ramps, filters and `feedback` carry over from block to block, which makes the order of steps in
 * `generate` matter.
 */
#include "resynth/sound_gen.h"

#include "dsp/poly_math.h"
#include "dsp/saturation.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

namespace sound_gen_detail
{
namespace
{

// Indexed by `Param`, so the order here must follow the enum: "p8" is `string` (8), "pos" is
// `position` (9) and "brass" is 14. The mode parameter, number 15, has no entry because its name
// is built differently.
const char* const suffixes[] = { "p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7",
                                 "p8", "pos", "pA", "pB", "wtf", "smooth", "brass" };

// With b0 = 1 and the other coefficients 0 the output equals the input, so a filter passes sound
// unchanged until its owner sets it.
void set_identity (Biquad& b) noexcept
{
    b.b0 = 1.0f;
    b.b1 = b.b2 = b.a1 = b.a2 = 0.0f;
}

/** Advances a block-smoothed value by a whole block. */
float block_value (LinearRamp& ramp, float target, int n) noexcept
{
    // The result is the ramp's value at the end of the block, for settings that stay constant
    // while the block renders.
    ramp.set_target (target);
    ramp.skip (n);
    return ramp.current;
}

} // namespace
} // namespace sound_gen_detail

SoundGen::SoundGen (juce::String prefix, Voice* voice_in, ParamRegistry* registry)
    : voice (voice_in)
    , wt_player (std::make_shared<Wt4Player>())
    , grain_player (std::make_shared<Grain4PsolaPlayer>())
    , main_polar (std::make_shared<Syntify5>())
    , mod_polar (std::make_shared<Syntify5>())
{
    // Without a registry the pointers stay null and `_read` answers 0 for them.
    if (registry != nullptr)
    {
        for (int p = 0; p < grain_mode_param; ++p)
            params[(size_t)p] = registry->get_param (prefix + sound_gen_detail::suffixes[p]);
        // The fourth character of the prefix is the oscillator's number: "osc1_" gives
        // "z08_rozo1_i2_mode".
        params[grain_mode_param] = registry->get_param ("z08_rozo" + prefix.substring (3, 4) + "_i2_mode");
    }
    for (auto* b : { &mod_filter, &mod_drive_filter, &left_filter, &right_filter })
        sound_gen_detail::set_identity (*b);
    modulator.position.ramp_seconds = ramp_seconds;
}

void SoundGen::set_sample_rate (double rate)
{
    // Written as a negation so that NaN is turned away as well as zero and negative rates; the
    // previous rate then stays in force.
    if (! (rate > 0.0))
        return;
    sample_rate = rate;
    main_polar->set_sample_rate (rate);
    mod_polar->set_sample_rate (rate);
    wt_player->prepare (rate);
    grain_player->prepare (rate);
    modulator.sample_rate = rate;
    modulator.position.set_sample_rate (rate);
    for (auto* r : { &fm_index_ramp, &inharm_ramp, &spread_ramp, &drive_ramp, &saturated_gain_ramp, &square_mix_ramp,
                     &anim_ramp, &saw_ramp, &smooth_ramp, &brass_ramp, &morph_ramp, &position_ramp, &string_ramp })
        r->set_sample_rate (rate);
    for (auto& g : layer_gains)
        g.set_sample_rate (rate);
    // Clears the filters' history, which was built up at the old rate; the coefficients are set
    // elsewhere.
    for (auto* b : { &mod_filter, &mod_drive_filter, &left_filter, &right_filter })
        b->clear();
}

float SoundGen::_read (Param p) const noexcept
{
    const auto& param = params[(size_t)p];
    if (param == nullptr)
        return 0.0f;
    const float v = param->AT_get_modulated_value (voice);
    // A NaN or infinity stops here; further on it would enter ramps and the feedback loop, which
    // keep their state between blocks.
    return std::isfinite (v) ? v : 0.0f;
}

int SoundGen::get_grain_mode_param() const noexcept
{
    return (int)_read (grain_mode_param);
}

// Works on x = 8 · morph. Morph 0.3125 gives x = 2.5 and weights 1, 1, 0.5, 0; 0.5 gives x = 4 and
// four full layers; 0.75 gives x = 6 and 0, 0, 1, 1. The two formulas meet at x = 4, so a sweep
// has no jump there. At morph 0 and at morph 1 the four weights are all 0.
std::array<float, 4> SoundGen::layer_weights (float morph) noexcept
{
    const float x = 8.0f * morph;
    std::array<float, 4> w {};
    for (int k = 0; k < 4; ++k)
        w[(size_t)k] = x < 4.0f ? std::clamp (x - (float)k, 0.0f, 1.0f) : std::clamp (5.0f + (float)k - x, 0.0f, 1.0f);
    return w;
}

float SoundGen::fm_index_target (float brass, float inharm, float fm_amount, float dirt, float fm_ratio,
                                 float frequency) noexcept
{
    // The second term is a floor that follows the ratio: 0.4 gives at least 0.05, and from 0.8
    // upwards it stays at 0.1. Some modulation therefore remains with the other controls at 0,
    // unless the ratio is 0 too.
    const float index = std::max (0.5f * (brass + std::abs (inharm)) + 7.0f * fm_amount + 0.25f * dirt,
                                  std::min (std::abs (fm_ratio) / 8.0f, 0.1f));
    if (frequency > 5000.0f || ! std::isfinite (frequency))
        return 0.0f;
    // A straight fade from the full index at 500 Hz to practically nothing at 5000 Hz; at 2750 Hz
    // the factor is 0.5. It joins both neighbouring ranges without a step.
    if (frequency >= 500.0f)
        return index * (1.1111112f - 0.00022222222f * frequency);
    return index;
}

// Phase is counted in turns, so p − 0.25 makes the second signal the sine. `square_mix` crossfades
// each one from clean to saturated. `spread` scales only the sine, so at 0 `s_out` vanishes and
// the sum and difference taken in `generate` are the same signal.
void SoundGen::make_stereo (float p, float a, float drive, float saturated_gain, float square_mix, float spread,
                            float& c_out, float& s_out) noexcept
{
    const float q = 0.25f * a;
    const float c = PolyMath::cos_turns (p);
    const float s = PolyMath::cos_turns (p - 0.25f);
    c_out = q * (saturate_tanh (drive * c) * saturated_gain * square_mix + c * (1.0f - square_mix));
    s_out = spread * q * (saturate_tanh (drive * s) * saturated_gain * square_mix + s * (1.0f - square_mix));
}

void SoundGen::AT_start_note (const Wt4Sample* note_sample, float frequency) noexcept
{
    sample = note_sample;
    const auto* src = sample != nullptr ? sample->grain_source.get() : nullptr;
    grain_mode = src != nullptr && src->has_tables();

    for (auto* r : { &fm_index_ramp, &inharm_ramp, &spread_ramp, &drive_ramp, &saturated_gain_ramp, &square_mix_ramp,
                     &anim_ramp, &saw_ramp, &smooth_ramp, &brass_ramp, &morph_ramp, &position_ramp, &string_ramp,
                     &modulator.position })
        r->jump_next = true;
    for (auto& g : layer_gains)
        g.jump_next = true;
    // Sync is clamped to 0..1, so −1 can't match it and the first block of the note passes its
    // sync target on.
    last_sync = -1.0f;
    feedback = 0.0f;

    const float purity = _read (pure);
    const float morph_value = _read (morph);
    // Must follow the `jump_next` loop: the ramp then lands on the target at once, and the grain
    // player gets this note's smoothing rather than the last one's.
    smooth_ramp.set_target (_read (smooth));

    static const std::shared_ptr<Grain4Src> no_source;
    // `grain_mode` is true only when `sample` and its grain source exist, so the dereference needs
    // no check of its own.
    grain_player->AT_start_note (grain_mode ? sample->grain_source : no_source, get_grain_mode_param(), frequency,
                                 _read (position), purity, smooth_ramp.current, layer_weights (morph_value));

    wt_player->spectral_position.seat (purity);
    wt_player->phase = 0.0;
    wt_player->level = 0;
}

// Expects `smooth_ramp` to have been advanced for this block already. Work goes in slices of at
// most `slice_samples`, the size of the weight buffer; the last slice may be shorter.
void SoundGen::_render_grains (float* left, int n, float frequency, float pos, float purity, float morph_value) noexcept
{
    auto& gp = *grain_player;
    gp.set_params (pos, purity, smooth_ramp.current);
    morph_ramp.set_target (morph_value);

    if (gp.mode != Grain4PsolaPlayer::phase_vocoder && ! gp.has_tables())
    {
        // No grain source: nothing to play, and nothing of the caller's may sound through.
        std::fill (left, left + n, 0.0f);
        return;
    }

    std::array<Frame4, slice_samples> weights;
    for (int start = 0; start < n; start += slice_samples)
    {
        const int len = std::min (slice_samples, n - start);
        if (gp.mode == Grain4PsolaPlayer::phase_vocoder)
        {
            // The vocoder mixes its layers once per frame: one morph step per slice is all it hears.
            gp.AT_render (left + start, len, frequency, layer_weights (morph_ramp.next()));
        }
        else
        {
            // Grains are weighted sample by sample, so a morph sweep has no 32-sample steps.
            for (int i = 0; i < len; ++i)
                weights[(size_t)i] = Frame4::of (layer_weights (morph_ramp.next()));
            gp.AT_render (left + start, len, frequency, weights.data());
        }
        gp.AT_dc_and_diffuse (left + start, len);
    }
}

void SoundGen::_render_wavetable (float* left, int n, float frequency, float pos, float purity,
                                  float morph_value) noexcept
{
    const Wt4MipSet* set = sample != nullptr ? sample->wavetables.get() : nullptr;
    const Wt4Env* env = sample != nullptr ? sample->envelopes.get() : nullptr;
    // At least two frames are needed because the envelope lookup below reads a frame and its
    // successor.
    if (set == nullptr || env == nullptr || set->mips.size() < Wt4Sample::num_detail_sets || env->frame_count < 2
        || ! (sample_rate > 0.0))
    {
        std::fill (left, left + n, 0.0f);
        return;
    }

    auto& player = *wt_player;

    // The position lives on a circle: it never sweeps the long way across the table.
    if (position_ramp.jump_next)
        position_ramp.set_target (pos);
    else
    {
        // Example: current 0.95 and new position 0.05. The second branch moves current to −0.05,
        // so the glide covers 0.1 through the seam instead of 0.9 back across the table. Target
        // moves by the same whole turn, which leaves the distance between the two intact.
        if (pos - position_ramp.current > 0.5f && pos - (position_ramp.current + 1.0f) >= -0.5f)
            position_ramp.current += 1.0f, position_ramp.target += 1.0f;
        else if (position_ramp.current - pos > 0.5f && (position_ramp.current - 1.0f) - pos <= 0.5f)
            position_ramp.current -= 1.0f, position_ramp.target -= 1.0f;
        position_ramp.set_target (pos);
    }

    player.spectral_position.update_spec01 (purity);
    player.spectral_position.advance (n);
    const auto& lower = *set->mips.getUnchecked (player.spectral_position.lower_set);
    const auto& upper = *set->mips.getUnchecked (player.spectral_position.upper_set);

    // Source samples per output sample: a 220 Hz sample at 44100 Hz played at 440 Hz into 48000 Hz
    // gives 2 · 0.91875 = 1.8375. The smaller level count is passed so that the chosen level
    // exists in both sets.
    const double r = ((double)frequency / sample->pitch) * (sample->sample_rate / sample_rate);
    player.AT_set_ratio (r, std::min (lower.levels.size(), upper.levels.size()));

    morph_ramp.set_target (morph_value);
    const float smoothing = smooth_ramp.current;
    const int frames = env->frame_count;
    const float span = (float)frames - 1.5f;

    std::array<Frame4, slice_samples> gains_lower, gains_upper;
    for (int start = 0; start < n; start += slice_samples)
    {
        const int len = std::min (slice_samples, n - start);
        // When both indices name the same set, the lower one takes the whole gain and the upper 0;
        // otherwise the two shares add up to 1.
        const bool same = player.spectral_position.lower_set == player.spectral_position.upper_set;
        const float a = same ? 1.0f : player.spectral_position.get_lower_weight();

        for (int i = 0; i < len; ++i)
        {
            float p = position_ramp.next();
            p -= std::floor (p);
            // A tiny negative p can round to exactly 1 after the floor is subtracted; that, and
            // NaN, become 0.
            if (! (p >= 0.0f && p < 1.0f))
                p = 0.0f;

            // With 100 frames and p = 0.5, fpos is 49.75: the fine read blends frames 49 and 50 by
            // 0.75, the coarse one frames 32 and 64 by about 0.555. `smoothing` then mixes the
            // detailed envelope with the one sampled every 32 frames.
            const float fpos = p * span + 0.5f;
            const int f0 = std::clamp ((int)fpos, 0, frames - 1);
            const float ff = fpos - (float)f0;
            const int c0 = (f0 / 32) * 32;
            const int c1 = std::min (c0 + 32, frames - 1);
            const float cf = std::clamp ((fpos - (float)c0) / 32.0f, 0.0f, 1.0f);
            const Frame4& e0 = env->frames[(size_t)f0];
            const Frame4& e1 = env->frames[(size_t)f0 + 1];
            const Frame4& g0 = env->frames[(size_t)c0];
            const Frame4& g1 = env->frames[(size_t)c1];

            const auto w = layer_weights (morph_ramp.next());
            for (int k = 0; k < 4; ++k)
            {
                const float fine = e0.lane[k] + (e1.lane[k] - e0.lane[k]) * ff;
                const float coarse = g0.lane[k] + (g1.lane[k] - g0.lane[k]) * cf;
                auto& g = layer_gains[(size_t)k];
                g.set_target (w[(size_t)k] * (fine * (1.0f - smoothing) + coarse * smoothing));
                const float gain = g.next();
                gains_lower[(size_t)i].lane[k] = gain * a;
                gains_upper[(size_t)i].lane[k] = gain * (1.0f - a);
            }
        }
        player.AT_render (lower, upper, gains_lower.data(), gains_upper.data(), left + start, len, *kernels);
    }
}

void SoundGen::_update_string (float frequency) noexcept
{
    auto& polar = *main_polar;
    const float target = _read (string);
    // Squaring gives finer control near 0 and keeps s from going negative, which the fractional
    // power below depends on.
    string_ramp.set_target (target * target);
    const float s = string_ramp.next();
    // Drops by 0.3 per octave: 1 up to 320 Hz, 0.7 at 640 Hz, and 0.2 from about 2030 Hz upwards.
    // The lower bound on the frequency keeps the logarithm defined at 0.
    polar.dispersion_scale = std::clamp (2.2f - 0.4328085f * std::log (0.05f * std::max (frequency, 1.0e-3f)), 0.2f, 1.0f);
    // The allpasses are recomputed only when s has changed or `update_flag` asks for it.
    if (s != polar.dispersion_centre || polar.update_flag)
    {
        polar.dispersion_centre = s;
        polar.dispersion[0].set_allpass (482.0f * s + 200.0f, 1.0f / 0.2f, polar.sample_rate);
        polar.dispersion[1].set_allpass (227.0f * s + 150.0f, 1.0f / 0.1f, polar.sample_rate);
        polar.dispersion[2].set_allpass (301.0f * s + 552.0f, 1.0f / 0.1f, polar.sample_rate);
    }
    polar.dispersion_amount.set_target (s);
    // Opens quickly: s = 0.01 already gives about 0.46, and from s = 0.5 it is 1.
    polar.dispersion_mix.set_target (std::clamp (std::pow (2.0f * s, 0.2f), 0.0f, 1.0f));
    polar.update_flag = false;
}

void SoundGen::generate (StereoBuffer& out, int n, float frequency) noexcept
{
    n = std::min (n, out.length);
    if (n <= 0 || ! (sample_rate > 0.0))
    {
        out.clear (n);
        return;
    }
    float* left = out.left();
    float* right = out.right();

    // 1. and 2.: the engine renders into the left channel.
    const float pos = _read (position);
    const float purity = _read (pure);
    const float morph_value = _read (morph);
    // Has to run before the engines, which read `smooth_ramp.current` as the block's smoothing.
    sound_gen_detail::block_value (smooth_ramp, _read (smooth), n);
    if (grain_mode)
        _render_grains (left, n, frequency, pos, purity, morph_value);
    else
        _render_wavetable (left, n, frequency, pos, purity, morph_value);

    // 3. String dispersion of the main converter.
    _update_string (frequency);

    // 4. The remaining parameters, in their order.
    auto& polar = *main_polar;
    const float anim_value = sound_gen_detail::block_value (anim_ramp, _read (anim), n);
    polar.set_shift_frequency (100.0f * anim_value);
    if (anim_value == 0.0f)
    {
        // A running rotation unwinds at one cycle per second instead of stopping dead.
        const float period = (float)(1.0 / sample_rate);
        // Stopping at 0 matters: below it, the floor that follows would wrap the phase to just
        // under 1 and the unwinding would start over.
        if (polar.running_phase > period)
            polar.running_phase = std::max (0.0f, polar.running_phase - (float)n * period);
        polar.running_phase -= std::floor (polar.running_phase);
    }

    const float saw_value = sound_gen_detail::block_value (saw_ramp, _read (saw), n);
    const float square_value = _read (square);
    const float dirt_value = _read (dirt);
    const float fm_value = _read (fm_amount);
    const float ratio_value = _read (fm_ratio);
    const float inharm_value = sound_gen_detail::block_value (inharm_ramp, _read (inharm), n);
    const float sync_value = std::clamp (_read (sync), 0.0f, 1.0f);
    brass_ramp.set_target (_read (brass));
    spread_ramp.set_target (_read (spread));

    // `brass_ramp` is advanced in the sample loop, so this uses its value at the start of the
    // block, while `inharm_value` is already the one at its end.
    fm_index_ramp.set_target (
        fm_index_target (brass_ramp.current, inharm_value, fm_value, dirt_value, ratio_value, frequency));
    polar.set_saw_01 ((1.0f - fm_value) * saw_value);
    mod_polar->set_saw_01 (saw_value);
    if (sync_value != last_sync)
    {
        last_sync = sync_value;
        polar.sync_amount.set_target (20.0f * sync_value);
    }

    modulator.position.set_target (ratio_value);
    modulator.octave_offset = inharm_value;
    modulator.ref_inc = (double)frequency / sample_rate;
    modulator.update();

    // For square from 0 to 1 the drive rises from 1 to 21 while the gain after saturation falls
    // from 1 to 0.6.
    drive_ramp.set_target (20.0f * square_value + 1.0f);
    saturated_gain_ramp.set_target (1.0f - 0.4f * square_value);
    square_mix_ramp.set_target (square_value);

    // 5. Per sample.
    auto& mod = *mod_polar;
    const float drive_in = 5.0f * dirt_value + 10.0f;
    for (int i = 0; i < n; ++i)
    {
        const float k = fm_index_ramp.next();
        // `feedback` still holds the previous sample's result here, so the modulator's loop has a
        // delay of one sample.
        const auto [p2, a2] = mod.get_polar_from_sample (modulator.get_next(), feedback);
        const float m = a2 * PolyMath::cos_turns (p2);
        const float u = mod_filter.process_flushed (m);
        const float v = mod_drive_filter.process (saturate_tanh (drive_in * m) * 5.0f);
        feedback = u * brass_ramp.next() + 0.5f * dirt_value * v;

        // `left[i]` is the engine's output and must be read before the end of the loop body
        // overwrites it.
        const auto [p, a] = polar.get_polar_from_sample (left[i], k * m);
        float c = 0.0f, s = 0.0f;
        make_stereo (p, a, drive_ramp.next(), saturated_gain_ramp.next(), square_mix_ramp.next(), spread_ramp.next(), c,
                     s);
        left[i] = left_filter.process_flushed (c + s);
        right[i] = right_filter.process_flushed (c - s);
    }
}

// Checks state that outlives a block. `feedback` belongs here because a NaN in it would go back
// into the modulator on the next sample. The two players are not asked.
bool SoundGen::is_sane() const noexcept
{
    return main_polar->is_sane() && mod_polar->is_sane() && mod_filter.is_sane() && mod_drive_filter.is_sane()
           && left_filter.is_sane() && right_filter.is_sane() && std::isfinite (feedback);
}

} // namespace tlvn
