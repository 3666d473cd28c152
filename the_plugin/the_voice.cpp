#include "the_plugin/the_voice.h"

#include "blocks/block_chain.h"
#include "core/cpu_features.h"
#include "dsp/short_chunks.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "the_plugin/the_synth.h"

#include <bit>
#include <cmath>

namespace tlvn
{

namespace the_voice_detail
{
namespace
{
/** A voice's chunk under settled gains into the dry and send sums, sample by sample the same
    products in the same order. Its own function so that the compiler sees that no two buffers
    overlap (it does not take that from restricted locals) and runs the lanes of a vector. */
TLVN_AVX_CLONES void add_settled (const float* __restrict l, const float* __restrict r, const float* __restrict env,
                                  float voice_gain, float dry_l, float dry_r, float send_l, float send_r,
                                  float* __restrict dl, float* __restrict dr, float* __restrict sl,
                                  float* __restrict sr, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float a = env[i] * voice_gain * TheVoice::voice_level;
        dl[i] += dry_l * l[i] * a;
        dr[i] += dry_r * r[i] * a;
        sl[i] += send_l * l[i] * a;
        sr[i] += send_r * r[i] * a;
    }
}

/** The dry and filtered chunks crossfaded by w under the filter gain g, into the out buffers,
    sample by sample as the crossfade and the gain one after the other would give. */
TLVN_AVX_CLONES void mix_settled (const float* __restrict dl, const float* __restrict dr, const float* __restrict fl,
                                  const float* __restrict fr, float w, float g, float* __restrict l,
                                  float* __restrict r, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        l[i] = (dl[i] * (1.0f - w) + fl[i] * w) * g;
        r[i] = (dr[i] * (1.0f - w) + fr[i] * w) * g;
    }
}
} // namespace
} // namespace the_voice_detail

TheVoice::TheVoice (TheSynth& synth, ParamRegistry* registry)
    : _the_synth (synth)
    , _osc (this, "osc1_", registry)
{
    if (registry != nullptr)
    {
        _fx1_wet = registry->get_param ("fx1_wet");
        _fil_on = registry->get_param ("fil_on");
        _fil_chain_mix = registry->get_param ("fil_chain_mix");
        _osc_mix_mode = registry->get_param ("osc_mix_mode");
        _fil_gain = registry->get_param ("z03_03_fil_gain");
    }
}

TheVoice::~TheVoice() = default;

float TheVoice::pitch_to_hz (float semitones) const noexcept
{
    return std::exp2 (semitones / 12.0f - 5.75f) * _the_synth._pitch_of_A.load (std::memory_order_relaxed);
}

bool TheVoice::is_mono_silent() const noexcept
{
    return _mono != nullptr && _mono->_on && _mono->_mono_voice != _index;
}

void TheVoice::panic()
{
    // The voice's flag first: the synthesizer's look, once it sees its own flag, finds it.
    _panic_flag.store (true);
    _the_synth._voice_panic_pending.store (true);
}

void TheVoice::on_sample_rate_changed (double rate)
{
    _osc.set_playback_sample_rate (rate);
    if (_fil_chain != nullptr)
        _fil_chain->set_sample_rate (rate);

    for (auto* s : { &_dry_gain_l, &_dry_gain_r, &_send_gain_l, &_send_gain_r, &_fil_gain_smoother })
        s->ramp_seconds = 0.01f;
    for (auto* s : { &_dry_gain_l, &_dry_gain_r, &_send_gain_l, &_send_gain_r, &_voice_gain, &_fil_on_smoother,
                     &_fil_mix_smoother, &_fil_gain_smoother })
        s->set_sample_rate (rate);
    for (auto* s : { &_dry_gain_l, &_dry_gain_r, &_send_gain_l, &_send_gain_r, &_voice_gain, &_fil_gain_smoother })
        s->jump_next = true;
}

void TheVoice::set_voice_gain_smoother_target() noexcept
{
    const bool fx1_on = _the_synth._fx1_on != nullptr && _the_synth._fx1_on->AT_get_value_01() > 0.5f;
    const float send = fx1_on ? value (_fx1_wet) : 0.0f;
    _dry_gain_l.set_target (1.0f);
    _dry_gain_r.set_target (1.0f);
    _send_gain_l.set_target (send);
    _send_gain_r.set_target (send);
}

void TheVoice::set_cpu_mode (int mode)
{
    _osc.MT_prepare_oversampling (mode);
    _cpu_mode.store (mode, std::memory_order_relaxed);
}

void TheVoice::on_note_on()
{
    // The oversampling factor changes only here, between notes; the chains keep the host rate.
    if (const int cpu = _cpu_mode.load(); cpu != _osc._oversampling)
        _osc.AT_set_oversampling (cpu);

    for (auto* s : { &_dry_gain_l, &_dry_gain_r, &_send_gain_l, &_send_gain_r, &_voice_gain, &_fil_on_smoother,
                     &_fil_mix_smoother, &_fil_gain_smoother, &_osc._gain_smoother, &_osc._pan_smoother })
        s->jump_next = true;
    set_voice_gain_smoother_target();
    on_pb_change();

    // One try of the slot: when the message thread holds it, the sample adopted last plays. Taken
    // before the pitch, which folds on the octave the sample sounds in.
    _sample = _the_synth._samples[0].AT_get();
    const float p = update_pitch (true);

    _osc._gen.AT_start_note (_sample.get(), _osc._rozo_ratio * _osc._freq);
    for (auto* b : { &_osc._gen.left_filter, &_osc._gen.right_filter, &_osc._gen.mod_filter, &_osc._gen.mod_drive_filter })
        b->clear();

    if (_osc._chain != nullptr)
        _osc._chain->on_note_on (_osc._freq);

    _osc.AT_jump_gain_and_pan();

    if (is_mono_silent())
        return;

    if (_fil_chain != nullptr)
        _fil_chain->on_note_on (pitch_to_hz (p));

    // Oscillator, chains and filters settle on 128 samples nobody hears.
    for (int i = 0; i < preroll_blocks; ++i)
    {
        _preroll.clear (max_chunk);
        process_oscs_and_fils (_preroll, max_chunk);
    }
}

void TheVoice::before_note_cleared()
{
    const int channel = _midi_channel.load();
    int on_channel = 0;
    for (auto* voice : _the_synth._voices)
        on_channel += voice->is_active() && voice->_midi_channel.load() == channel ? 1 : 0;
    if (on_channel <= 1 && juce::isPositiveAndBelow (channel, RememberMPE::num_entries))
        _the_synth._mpe_memory.pressure[(size_t) channel] = 0;
}

float TheVoice::update_pitch (bool at_note_start) noexcept
{
    if (at_note_start)
        _base_note = (float) get_note().initialNote;
    const float n = std::clamp (_base_note, 1.0f, 120.0f);

    const float b1 = _the_synth.get_pitch_bend (1);
    const int channel = _midi_channel.load();
    const float bn = channel == 1 ? 0.0f : _the_synth.get_pitch_bend (channel);
    float pitch = n + bn * _the_synth._glide_range.load (std::memory_order_relaxed);

    if (_mono != nullptr && _mono->_on && juce::isPositiveAndBelow (_index, _mono->_num_voices))
    {
        auto& mono = *_mono;
        mono._notes[(size_t) _index] = pitch;
        if (mono._current == _index)
        {
            if (mono._legato)
            {
                mono._glide.steps_to_target = mono.glide_steps();
                mono._glide.set_target (pitch);
            }
            else
                mono._glide.set_value (pitch);
        }
        if (mono._mono_voice == _index)
            pitch = mono._current == -1 ? -1.0f : (float) mono._glide.next();
    }

    const float q = b1 * _the_synth._pb_range.load (std::memory_order_relaxed) + pitch;
    _osc.update_pitch (q, _sample != nullptr ? _sample->sounding_octave : 0);
    return q;
}

void TheVoice::process_oscs_and_fils (StereoBuffer& buf, int n) noexcept
{
    if (front_oscs_and_fils (buf, n, false))
        back_oscs_and_fils (buf, n);
}

bool TheVoice::front_oscs_and_fils (StereoBuffer& buf, int n, bool may_defer) noexcept
{
    n = juce::jlimit (0, max_chunk, n);
    const bool chain_on = _osc.is_on (_osc._chain_on);
    const bool chain_runs = _osc._chain != nullptr && chain_on;
    const float chain_mix = chain_runs ? value (_osc._chain_mix, 1.0f) : 1.0f;

    // A generator block at full mix over the whole chain leaves nothing of the oscillator in
    // the output: the oscillator then rests on silence, which gives the same samples.
    const bool heard = ! (_rest_unheard_generator && chain_runs && _osc._chain->AT_replaces_input (chain_mix));
    // Whether the oscillator is active, read once for the sub-block: its output and whether
    // anything sounds behind the chain both follow it.
    const bool active = _osc.is_on (_osc._active);
    _osc.AT_render (n, heard, active);
    const bool sounds = active || chain_on;

    if (chain_runs && may_defer)
    {
        _deferred_osc_block = _osc._chain->AT_process_until_deferred (_osc._buffer, n, chain_mix);
        if (_deferred_osc_block != nullptr)
        {
            // The rest waits for the block, which runs with the other voices' (AT_resume_front).
            _deferred_osc_sounds = sounds;
            return false;
        }
    }
    else if (chain_runs)
        _osc._chain->process (_osc._buffer, n, chain_mix);

    return front_after_osc_chain (buf, n, sounds, may_defer);
}

void TheVoice::AT_resume_front (int n) noexcept
{
    if (_deferred_osc_block == nullptr)
        return;
    _deferred_osc_block = nullptr;
    _osc._chain->AT_resume();
    _back = front_after_osc_chain (_scratch, juce::jlimit (0, max_chunk, n), _deferred_osc_sounds, true)
                ? back_filter_and_mix
                : back_mix;
}

bool TheVoice::front_after_osc_chain (StereoBuffer& buf, int n, bool sounds, bool may_defer) noexcept
{
    const bool fil_on = value (_fil_on) > 0.5f;
    _fil_on_smoother.set_target (fil_on ? 1.0f : 0.0f);
    const bool fil_runs = fil_on || _fil_on_smoother.is_ramping();

    // Without the filter the oscillator's output is the dry signal. With it, the output goes to
    // the filter's buffer, and the back reads the dry side from the oscillator's own buffer,
    // which nothing touches until then: one copy instead of two.
    if (! fil_runs)
    {
        if (sounds)
            short_chunks::copy_pair (_osc._buffer.left(), _osc._buffer.right(), buf.left(), buf.right(), n);
        else
            buf.clear (n);
        return false;
    }
    if (sounds)
        short_chunks::copy_pair (_osc._buffer.left(), _osc._buffer.right(), _fil_buffer.left(), _fil_buffer.right(), n);
    else
        _fil_buffer.clear (n);
    _dry_sounds = sounds;

    _fil_mix_smoother.set_target (value (_fil_chain_mix, 1.0f));
    if (_fil_chain != nullptr)
    {
        if (may_defer)
            _deferred_fil_block = _fil_chain->AT_process_until_deferred (_fil_buffer, n, 1.0f);
        else
            _fil_chain->process (_fil_buffer, n, 1.0f);
    }
    return true;
}

void TheVoice::back_oscs_and_fils (StereoBuffer& buf, int n) noexcept
{
    n = juce::jlimit (0, max_chunk, n);
    if (_deferred_fil_block != nullptr)
    {
        _deferred_fil_block = nullptr;
        _fil_chain->AT_resume();
    }

    const float fil_gain_db = value (_fil_gain);
    if (! (fil_gain_db == _fil_gain_db))
    {
        _fil_gain_db = fil_gain_db;
        _fil_gain_factor = std::exp2 (fil_gain_db);
    }
    _fil_gain_smoother.set_target (_fil_gain_factor);

    // The dry side is the oscillator's output, or silence when it does not sound.
    const float* dl = _dry_sounds ? _osc._buffer.left() : nullptr;
    const float* dr = _dry_sounds ? _osc._buffer.right() : nullptr;
    const bool mix_moves = _fil_mix_smoother.is_ramping() || _fil_on_smoother.is_ramping();
    const bool gain_moves = _fil_gain_smoother.is_ramping();
    if (! mix_moves && ! gain_moves && dl != nullptr)
    {
        // Settled smoothers give their targets at every step.
        the_voice_detail::mix_settled (dl, dr, _fil_buffer.left(), _fil_buffer.right(),
                                       _fil_mix_smoother.target * _fil_on_smoother.target, _fil_gain_smoother.target,
                                       buf.left(), buf.right(), n);
        return;
    }

    // Every sample the crossfade of dry and filtered, then the filter gain: the products in
    // the order of one pass for each.
    float* l = buf.left();
    float* r = buf.right();
    const float* fl = _fil_buffer.left();
    const float* fr = _fil_buffer.right();
    const float w_settled = _fil_mix_smoother.target * _fil_on_smoother.target;
    const float g_settled = _fil_gain_smoother.target;
    for (int i = 0; i < n; ++i)
    {
        const float w = mix_moves ? _fil_mix_smoother.next() * _fil_on_smoother.next() : w_settled;
        const float g = gain_moves ? _fil_gain_smoother.next() : g_settled;
        const float x = dl != nullptr ? dl[i] : 0.0f;
        const float y = dr != nullptr ? dr[i] : 0.0f;
        l[i] = (x * (1.0f - w) + fl[i] * w) * g;
        r[i] = (y * (1.0f - w) + fr[i] * w) * g;
    }
}

void TheVoice::render_next_subblock (StereoBuffer& out, int n)
{
    render_subblock_front (out, n, false);
    render_subblock_back (out, n);
}

void TheVoice::render_subblock_front (StereoBuffer&, int n, bool may_defer)
{
    _back = back_nothing;
    _deferred_fil_block = nullptr;
    _deferred_osc_block = nullptr;
    if (_panic_flag.load())
    {
        _clear_crt_note();
        _note_state.store (note_idle);
        _panic_flag.store (false);
        if (n > 0)
            _scratch.clear (n);
        return;
    }

    const float q = update_pitch (false);
    if (_fil_chain != nullptr)
    {
        // pitch_to_hz (q), with the pitch of A read once.
        const float pitch_of_A = _the_synth._pitch_of_A.load (std::memory_order_relaxed);
        const auto q_bits = std::bit_cast<std::uint32_t> (q);
        const auto a_bits = std::bit_cast<std::uint32_t> (pitch_of_A);
        if (! (_fil_hz_valid && q_bits == _fil_hz_q && a_bits == _fil_hz_A))
        {
            _fil_hz = std::exp2 (q / 12.0f - 5.75f) * pitch_of_A;
            _fil_hz_q = q_bits;
            _fil_hz_A = a_bits;
            _fil_hz_valid = true;
        }
        _fil_chain->AT_update_pitch (_fil_hz);
    }

    if (is_mono_silent())
        return;

    n = juce::jlimit (0, max_chunk, n);
    // The front writes every sample of the dry buffer, so it starts uncleared.
    _back = front_oscs_and_fils (_scratch, n, may_defer) ? back_filter_and_mix : back_mix;
}

void TheVoice::render_subblock_back (StereoBuffer&, int n)
{
    if (_back == back_nothing)
        return;
    n = juce::jlimit (0, max_chunk, n);
    if (_back == back_filter_and_mix)
        back_oscs_and_fils (_scratch, n);
    _back = back_nothing;

    set_voice_gain_smoother_target();
    _voice_gain.set_target (_env.amount.load());

    // The voice's own buffer and the synthesizer's sums never overlap.
    const float* l = _scratch.left();
    const float* r = _scratch.right();
    float* dl = _the_synth._dry.left();
    float* dr = _the_synth._dry.right();
    float* sl = _the_synth._send.left();
    float* sr = _the_synth._send.right();

    // Settled gains give their targets at every step: the chunk runs on constants and the
    // envelope's steps, the same products in the same order.
    const bool settled = ! (_voice_gain.is_ramping() || _dry_gain_l.is_ramping() || _dry_gain_r.is_ramping()
                            || _send_gain_l.is_ramping() || _send_gain_r.is_ramping());
    if (settled)
    {
        float env[max_chunk];
        _env.next_samples (n, [&env] (int i, double e) { env[i] = (float) e; });

        the_voice_detail::add_settled (l, r, env, _voice_gain.target, _dry_gain_l.target, _dry_gain_r.target,
                                       _send_gain_l.target, _send_gain_r.target, dl, dr, sl, sr, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float e = (float) _env.next_sample();
        const float a = e * _voice_gain.next() * voice_level;
        dl[i] += _dry_gain_l.next() * l[i] * a;
        dr[i] += _dry_gain_r.next() * r[i] * a;
        sl[i] += _send_gain_l.next() * l[i] * a;
        sr[i] += _send_gain_r.next() * r[i] * a;
    }
}

} // namespace tlvn
