#include "the_plugin/the_synth.h"

#include "blocks/voice_block.h"

#include "blocks/block_chain.h"
#include "core/the_log.h"
#include "core/string_utils.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "the_plugin/the_voice.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

TheSynth::TheSynth (int num_voices, std::shared_ptr<ModSrcProvider> provider, std::shared_ptr<ParamRegistry> registry)
    : Synth (num_voices, std::move (provider), std::move (registry))
{
    if (_param_registry != nullptr)
    {
        const auto p = [this] (const char* id) { return _param_registry->get_param (id); };
        _mono_mode = p ("mono_mode");
        _porta_mode = p ("porta_mode");
        _legato_time = p ("legato_time");
        _midi_on = p ("midi_on");
        _fx1_on = p ("fx1_on");
        _fx1_mix = p ("fx1_mix");
        _poly = p ("z04_Poly");
    }

    // Both slots start with the placeholder's sample, so a voice always has one to play.
    for (auto& slot : _samples)
        slot.init_with (std::make_shared<Wt4Sample> (nullptr));

    _feed_mpe_memory = false;
    _the_voices.reserve ((size_t) std::max (num_voices, 0));
    _candidates.reserve ((size_t) std::max (num_voices, 0));
}

TheSynth::~TheSynth()
{
    unlink_from_all();
    for (auto& builder : _builders)
        builder.reset();
}

void TheSynth::on_voice_added (SynthVoice* voice)
{
    if (auto* v = dynamic_cast<TheVoice*> (voice))
    {
        _the_voices.push_back (v);
        v->_osc._pitch_of_A.store (_pitch_of_A.load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
}

void TheSynth::set_chains (std::shared_ptr<BlockChain> midi_chain, std::shared_ptr<BlockChain> fx1_chain)
{
    _midi_chain = std::move (midi_chain);
    _fx1_chain = std::move (fx1_chain);
}

float TheSynth::AT_global_value (const std::shared_ptr<PluginParam>& p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->AT_get_globally_modulated_value();
    return std::isfinite (v) ? v : fallback;
}

void TheSynth::on_sample_rate_changed (double rate)
{
    _arp = nullptr;
    if (_midi_chain != nullptr)
        if (const auto arps = _midi_chain->get_fx_of_type ("MidiArp"); ! arps.empty())
            _arp = arps.front();

    for (auto* voice : _voices)
        voice->_env.sample_rate = rate;

    _mono._sample_rate = rate;
    _mono._glide.steps_to_target = _mono.glide_steps();
    _mono._glide.set_value (60.0);

    on_master_pitch_of_A_changed();

    _dry_wet.set_sample_rate (rate);
    _dry_wet.jump_next = true;

    if (_fx1_chain != nullptr)
        _fx1_chain->panic();
}

void TheSynth::panic() { _panic_requested.store (true); }

void TheSynth::_AT_panic() noexcept
{
    for (auto* voice : _voices)
        voice->panic();
    _mono.clear_held();
    if (! _the_voices.empty())
    {
        auto* first = _the_voices.front();
        if (first->_osc._chain != nullptr)
            first->_osc._chain->panic();
        if (first->_fil_chain != nullptr)
            first->_fil_chain->panic();
    }
}

void TheSynth::on_render_next_block_start (StereoBuffer&, const juce::MidiBuffer&, int)
{
    // A look first: the locked exchange only when a panic waits.
    if (_panic_requested.load() && _panic_requested.exchange (false))
        _AT_panic();

    // The settings are read as the audio thread keeps them: unchanged, they cost a look at
    // their change count.
    const bool mono_wanted = _mono_mode != nullptr && _mono_mode->AT_get_value_01() > 0.5f;
    if (mono_wanted != _mono._on)
    {
        for (auto* voice : _voices)
            voice->panic();
        _mono._on = mono_wanted;
        _mono.clear_held();
    }

    // Voices flagged while idle are freed here, on the audio thread, where the framework's note
    // records may be written; sounding ones fall silent in their next sub-block.
    // Only when a voice was flagged since the last look: a quiet block walks no voices. A flag
    // still left (its voice not idle yet) keeps the look for the next block.
    if (_voice_panic_pending.load() && _voice_panic_pending.exchange (false))
    {
        bool left = false;
        for (auto* voice : _the_voices)
            if (voice->_panic_flag.load())
            {
                if (voice->_note_state.load() != Voice::note_idle)
                {
                    left = true;
                    continue;
                }
                voice->_clear_crt_note();
                voice->_note_state.store (Voice::note_idle);
                voice->_panic_flag.store (false);
            }
        if (left)
            _voice_panic_pending.store (true);
    }

    const float glide_read = _legato_time != nullptr ? _legato_time->AT_get_globally_modulated_value() : (float) _mono._glide_time_s;
    const double glide_time = (double) (std::isfinite (glide_read) ? glide_read : (float) _mono._glide_time_s);
    if (glide_time != _mono._glide_time_s)
        _mono.set_glide_time (glide_time);

    _mono._legato = _porta_mode != nullptr && _porta_mode->AT_get_value_01() > 0.5f;
}

void TheSynth::on_render_next_subblock_start (StereoBuffer&, int n)
{
    if (n > 0)
    {
        _dry.clear (n);
        _send.clear (n);
    }
}

void TheSynth::on_render_next_subblock_end (StereoBuffer& out, int n)
{
    n = std::min ({ n, out.length, _dry.length });
    if (n <= 0)
        return;

    if (_fx1_chain != nullptr)
        _fx1_chain->process (_send, n, 1.0f);

    // Kept reads: unchanged, the switch and the mix cost a look at their change count. A
    // normalised value lies within 0..1, where the kept read's limit changes nothing.
    const float on = _fx1_on != nullptr ? _fx1_on->AT_get_value_01() : 0.0f;
    _dry_wet.set_target (on * AT_global_value (_fx1_mix));

    const float* dl = _dry.left();
    const float* dr = _dry.right();
    const float* sl = _send.left();
    const float* sr = _send.right();
    float* ol = out.left();
    float* orr = out.right();
    if (_dry_wet.is_ramping())
        for (int i = 0; i < n; ++i)
        {
            const float w = _dry_wet.next();
            ol[i] = dl[i] * (1.0f - w) + sl[i] * w;
            orr[i] = dr[i] * (1.0f - w) + sr[i] * w;
        }
    else
    {
        // A settled ramp gives its target at every step: the same sums on a constant.
        const float w = _dry_wet.target;
        for (int i = 0; i < n; ++i)
        {
            ol[i] = dl[i] * (1.0f - w) + sl[i] * w;
            orr[i] = dr[i] * (1.0f - w) + sr[i] * w;
        }
    }

    if (_mono._on)
        _mono._glide.skip (n);
}

namespace the_synth_detail
{
namespace
{
/** The waiting blocks, each kind together in voice order; how many groups held more than one. */
long long run_by_kind (VoiceBlock** waiting, int num_waiting) noexcept
{
    constexpr int most = 64;
    long long groups = 0;
    for (int i = 0; i < num_waiting; ++i)
    {
        if (waiting[i] == nullptr)
            continue;
        const void* kind = waiting[i]->AT_deferred_kind();
        VoiceBlock* group[most];
        int size = 0;
        for (int j = i; j < num_waiting; ++j)
            if (waiting[j] != nullptr && waiting[j]->AT_deferred_kind() == kind)
            {
                group[size++] = waiting[j];
                waiting[j] = nullptr;
            }
        group[0]->AT_run_deferred (group, size);
        groups += size > 1 ? 1 : 0;
    }
    return groups;
}
} // namespace
} // namespace the_synth_detail

void TheSynth::AT_render_voices (juce::AudioBuffer<float>& buffer, int start, int n)
{
    constexpr int most = 64;
    // Whether the framework's voices are ours in our order: looked at again only when their
    // count changes (voices are only ever added), not in every sub-block.
    const int count = voices.size();
    if (count != _layout_checked_count)
    {
        bool ours = count <= most && count == (int) _the_voices.size();
        for (int i = 0; ours && i < count; ++i)
            ours = voices.getUnchecked (i) == static_cast<juce::MPESynthesiserVoice*> (_the_voices[(size_t) i]);
        _layout_is_ours = ours;
        _layout_checked_count = count;
    }
    const bool phased = _render_in_phases && ! _mono._on && _layout_is_ours;
    if (! phased)
    {
        Synth::AT_render_voices (buffer, start, n);
        return;
    }

    const AT_VoicesLock lock (*this);
    TheVoice* active[most];
    int sounding = 0;
    for (auto* voice : _the_voices)
        if (voice->AT_holds_note())
            active[sounding++] = voice;

    for (int i = 0; i < sounding; ++i)
        active[i]->AT_render_front (buffer, start, n, true);

    // The oscillator chains' waiting blocks, then the rest of each front up to its lowpass.
    VoiceBlock* waiting[most];
    int num_waiting = 0;
    for (int i = 0; i < sounding; ++i)
        if (active[i]->_deferred_osc_block != nullptr)
            waiting[num_waiting++] = active[i]->_deferred_osc_block;
    _groups_run += the_synth_detail::run_by_kind (waiting, num_waiting);
    for (int i = 0; i < sounding; ++i)
        active[i]->AT_resume_front (n);

    // The filter chains' waiting blocks.
    num_waiting = 0;
    for (int i = 0; i < sounding; ++i)
        if (active[i]->_deferred_fil_block != nullptr)
            waiting[num_waiting++] = active[i]->_deferred_fil_block;
    _groups_run += the_synth_detail::run_by_kind (waiting, num_waiting);

    for (int i = 0; i < sounding; ++i)
        active[i]->AT_render_back (buffer, start, n);
}

void TheSynth::on_master_pitch_of_A_changed()
{
    for (auto* voice : _the_voices)
        voice->_osc._pitch_of_A.store (_pitch_of_A.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

bool TheSynth::remember_last_mpe_on_channel()
{
    if (_arp == nullptr || _midi_chain == nullptr || _midi_chain->_on_param == nullptr)
        return false;
    if (! (_midi_chain->_on_param->value->get_value_01() > 0.5f) || ! _arp->_in_use.load())
        return false;
    return _arp->_on_param == nullptr || _arp->_on_param->value->get_value_01() > 0.5f;
}

bool TheSynth::too_many_voices()
{
    // Voices tailing out only lower the count: within the cap there is nothing to walk.
    const int cap = _sounding_cap.load (std::memory_order_relaxed);
    if (_num_sounding.load() <= cap)
        return false;

    int tailing = 0;
    for (auto* voice : _voices)
        tailing += voice->is_tailing_out() ? 1 : 0;
    return _num_sounding.load() - tailing > cap;
}

SynthVoice* TheSynth::find_voice_for_fast_tailout (SynthVoice* exclude)
{
    _candidates.clear();
    for (auto* voice : _voices)
        if (voice != exclude && voice->isActive() && ! voice->_env.fast_release)
            _candidates.push_back (voice);
    if (_candidates.empty())
        return nullptr;

    // Oldest first; voices of equal age keep their pool order. An insertion sort: a stable
    // library sort may take a buffer from the heap.
    for (size_t i = 1; i < _candidates.size(); ++i)
        for (size_t j = i; j > 0 && _candidates[j]->noteOnTime < _candidates[j - 1]->noteOnTime; --j)
            std::swap (_candidates[j], _candidates[j - 1]);

    const auto held = [] (const SynthVoice* v) { return v->get_note().keyState != juce::MPENote::off; };
    const auto pool_order = [] (const SynthVoice* a, const SynthVoice* b) { return a->_index < b->_index; };
    SynthVoice* low = nullptr;
    SynthVoice* top = nullptr;
    for (auto* v : _candidates)
    {
        if (! held (v))
            continue;
        const int note = v->get_note().initialNote;
        if (low == nullptr || note < low->get_note().initialNote
            || (note == low->get_note().initialNote && pool_order (v, low)))
            low = v;
        if (top == nullptr || note > top->get_note().initialNote
            || (note == top->get_note().initialNote && pool_order (v, top)))
            top = v;
    }
    if (top == low)
        top = nullptr;

    const auto free_to_take = [&] (const SynthVoice* v) { return v != low && v != top; };
    for (auto* v : _candidates)
        if (free_to_take (v) && v->get_note().keyState == juce::MPENote::off)
            return v;
    for (auto* v : _candidates)
    {
        const auto key = v->get_note().keyState;
        if (free_to_take (v) && key != juce::MPENote::keyDown && key != juce::MPENote::keyDownAndSustained)
            return v;
    }
    for (auto* v : _candidates)
        if (free_to_take (v))
            return v;
    return top != nullptr ? top : low;
}

double TheSynth::get_length_in_s (int osc) const
{
    const auto& slot = _samples[osc == 1 ? 0 : 1];
    const auto sample = slot.get_next();
    if (sample == nullptr)
    {
        TheLog::log_static_error (__merge ({ "Cant determine length of sample", juce::String (osc), "as it does not exist" }));
        return 1.0;
    }
    if (sample->grain_source != nullptr && sample->grain_source->has_tables())
        return sample->grain_source->duration;
    return sample->duration;
}

void TheSynth::load_sample (int osc, const std::shared_ptr<NMFSet>& set, std::function<void()> on_published)
{
    const size_t index = osc == 1 ? 0 : 1;
    if (_builders[index] == nullptr)
        _builders[index] = std::make_unique<Wt4SampleBuilder>();

    // The builder never calls back once it is gone, and it goes before this synthesizer.
    _builders[index]->request (set, [this, index, on_published = std::move (on_published)] (std::shared_ptr<Wt4Sample> sample) {
        if (sample == nullptr)
            return;
        _samples[index].set_next (sample);
        if (on_published)
            on_published();
    });
}

} // namespace tlvn
