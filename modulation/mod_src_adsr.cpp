/*
 * Implements two envelope sources on a shared base that looks up seven host parameters and keeps
 * one published value per voice. Note events go to the voice's envelope; each sub-block start sets
 * its segments from the parameters and publishes the level, and the sub-block end publishes again
 * after the envelope has moved. The main source uses the envelope the voice owns and steps, and
 * publishes output times amount. The numbered source owns and steps its envelopes, publishes the
 * bare output and applies the amount when read. Readers go through the published values, so they
 * do not step an envelope.
 */
#include "modulation/mod_src_adsr.h"

#include "core/the_log.h"
#include "params/param_description.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "params/synth_view.h"
#include "params/voice.h"

namespace tlvn
{

namespace mod_src_adsr_detail
{
namespace
{
// The dynamic parameters both envelope kinds carry in their default subtrees; the sources
// themselves read the host parameters. Registered once per process, when the program loads.
const ParamDescription envelope_dyn_params[] = {
    { "A", "A", "Attack", -1, false, false, false, 0.0f, 10.0f, 0.15f, 0.8f, {}, {} },
    { "D", "D", "Decay", -1, false, false, false, 0.001f, 10.0f, 0.2f, 1.0f, {}, {} },
    { "S", "S", "Sustain", -1, false, false, false, 0.0f, 1.0f, 0.8f, 0.5f, {}, {} },
    { "R", "R", "Release", -1, false, false, false, 0.01f, 20.0f, 0.4f, 1.0f, {}, {} },
    { "ratio_a", "SHAPE A", "Slope A", -1, false, false, false, 0.0001f, 100.0f, 0.0f, 1.0f, {}, {} },
    { "ratio_dr", "SHAPE DR", "Slope DR", -1, false, false, false, 0.001f, 100.0f, 1.0f, 1.0f, {}, {} },
    { "adsr_amt", "AMT", "AMT", -1, false, false, false, 0.0f, 1.0f, 1.0f, 0.5f, {}, {} },
};

// The order is fixed: `attack_param`, `sustain_param` and `amount_param` index into it, and
// `AT_start_envelope` passes the values to `block_start` by position. The two lists differ only in
// the last suffix.
constexpr std::array<const char*, EnvelopeSrcBase::num_params> main_suffixes { "A",       "D",        "S",  "R",
                                                                              "ratio_a", "ratio_dr", "amt" };
constexpr std::array<const char*, EnvelopeSrcBase::num_params> numbered_suffixes {
    "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt"
};
} // namespace
} // namespace mod_src_adsr_detail

//==============================================================================================
void EnvelopeSrcBase::init_params (const ModSrcEnvironment& environment, const juce::String& id_prefix,
                                   const std::array<const char*, num_params>& suffixes)
{
    // The new vector's buffer is taken over by the move, so no atom is copied. The ModSrcADSR
    // constructor sizes its envelopes from this vector, so this has to run first.
    _values = std::vector<Atom<float>> ((size_t) juce::jmax (0, environment.num_voices));

    _has_params = environment.params != nullptr;
    for (size_t i = 0; i < suffixes.size() && _has_params; ++i)
    {
        _params[i] = environment.params->get_param (id_prefix + suffixes[i]);
        _has_params = _params[i] != nullptr && _params[i]->value != nullptr;
    }

    if (! _has_params)
    {
        // One missing parameter discards those already found, so `set_to_defaults` changes nothing
        // on a source that stays silent.
        _params = {};
        TheLog::log_static_error ("Envelope " + get_type() + " " + juce::String (_mod_src_index)
                                  + " has no host parameters " + id_prefix + "* and stays silent");
    }
}

void EnvelopeSrcBase::set_to_defaults()
{
    for (const auto& param : _params)
    {
        if (param == nullptr || param->value == nullptr)
            continue;
        auto& value = *param->value;
        value.begin_gesture();
        value.set_value_01_as_part_of_gesture (value.get_default_value_01());
        value.end_gesture();
    }
}

// Dereferences the parameters without a test; the sub-block hooks check `_has_params` before they
// get here.
EnvelopeSrcBase::Values EnvelopeSrcBase::AT_read_params (const Voice* voice) const noexcept
{
    Values values;
    for (size_t i = 0; i < (size_t) num_params; ++i)
        values.v[i] = _params[i]->AT_get_modulated_value (voice);
    return values;
}

float EnvelopeSrcBase::AT_read_amount (const Voice* voice) const noexcept
{
    return _params[(size_t) amount_param]->AT_get_modulated_value (voice);
}

float EnvelopeSrcBase::AT_start_envelope (AnalogADSR& envelope, const Voice* voice, int num_samples) const noexcept
{
    // In the sustain stage one read decides the path. If the level still holds, three parameter
    // reads replace seven; if it has moved, the code falls through and reads the full set, sustain
    // included.
    if (envelope.stage.load() == AnalogADSR::sustain)
    {
        const float sustain_now = _params[(size_t) sustain_param]->AT_get_modulated_value (voice);
        if (envelope.holds_sustain_at (sustain_now))
        {
            const float amount_now = AT_read_amount (voice);
            envelope.sustain_block_start (_params[(size_t) attack_param]->AT_get_modulated_value (voice), amount_now);
            return amount_now;
        }
    }

    // The values straight from the reads, not a copy of them: a copy loads several floats
    // at once right after their single stores, which stalls.
    const Values values = AT_read_params (voice);
    const auto& p = values.v;
    envelope.block_start (num_samples, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    return p[(size_t) amount_param];
}

float EnvelopeSrcBase::read_amount (const Voice* voice) const noexcept
{
    return _params[(size_t) amount_param]->get_modulated_value (voice);
}

// With mono voice 3 sounding, a question about voice 5, or about no voice, reads index 3. The -1
// given for no voice makes `get_published` return 0.
int EnvelopeSrcBase::reading_voice (const Voice* voice) const noexcept
{
    if (_synth != nullptr && _synth->is_mono_mode() && _synth->get_mono_voice() >= 0)
        return _synth->get_mono_voice();
    return voice != nullptr ? voice->_index : -1;
}

// Defined here and not in the header, so only code in this file can instantiate it. Without a
// synthesizer it returns before calling `value_of`, which lets the callers' lambdas use `_synth`
// untested.
template <typename F>
float EnvelopeSrcBase::aggregate (const F& value_of) const noexcept
{
    if (_synth == nullptr)
        return 0.0f;

    if (_synth->is_mono_mode() && _synth->get_mono_voice() >= 0)
        return value_of (_synth->get_mono_voice());

    return _synth->largest_over_active_voices (value_of);
}

//==============================================================================================
IModSrc* ModSrcMainADSR::factory (juce::ValueTree, juce::String object_id, const ModSrcEnvironment& environment)
{
    return new ModSrcMainADSR (std::move (object_id), environment);
}

ModSrcMainADSR::ModSrcMainADSR (juce::String object_id, const ModSrcEnvironment& environment)
{
    _object_id = std::move (object_id);
    _synth = environment.synth;
    // Called from this constructor's body because `init_params` uses the virtual `get_type` in its
    // log message; during a base constructor that call would not reach this class's override.
    init_params (environment, "z00_main_adsr_", mod_src_adsr_detail::main_suffixes);
}

void ModSrcMainADSR::on_note_started (Voice* voice)
{
    if (auto* envelope = voice != nullptr ? voice->get_main_envelope() : nullptr)
        envelope->note_started();
}

void ModSrcMainADSR::on_note_stopped (Voice* voice)
{
    if (auto* envelope = voice != nullptr ? voice->get_main_envelope() : nullptr)
        envelope->note_stopped();
}

void ModSrcMainADSR::on_note_cleared (Voice* voice)
{
    if (auto* envelope = voice != nullptr ? voice->get_main_envelope() : nullptr)
        envelope->note_cleared();
}

void ModSrcMainADSR::on_render_subblock_start (Voice* voice, int num_samples)
{
    auto* envelope = voice != nullptr ? voice->get_main_envelope() : nullptr;
    if (envelope == nullptr || ! _has_params)
        return;

    // The segments are set before the output is read, and the amount just used is reused for
    // publishing. An output of 0.5 with amount 0.8 publishes 0.4.
    const float amount = AT_start_envelope (*envelope, voice, num_samples);
    publish (voice->_index, float (envelope->output.load()) * amount);
}

void ModSrcMainADSR::on_render_subblock_end (Voice* voice, int)
{
    // The voice has stepped its envelope sample by sample while it rendered.
    auto* envelope = voice != nullptr ? voice->get_main_envelope() : nullptr;
    if (envelope == nullptr || ! _has_params)
        return;

    // The sample count goes unused: stepping here as well would advance the envelope twice. The
    // amount is read again, as none is kept from the start of the sub-block.
    publish (voice->_index, float (envelope->output.load()) * AT_read_amount (voice));
}

float ModSrcMainADSR::get_value (Voice* voice) const
{
    // No amount is applied here, because the published value already contains it.
    return get_published (reading_voice (voice));
}

float ModSrcMainADSR::get_agg_value() const
{
    return aggregate ([this] (int index) { return get_published (index); });
}

//==============================================================================================
IModSrc* ModSrcADSR::factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
{
    return new ModSrcADSR (std::move (tree), std::move (object_id), environment);
}

ModSrcADSR::ModSrcADSR (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment)
{
    _object_id = std::move (object_id);
    _synth = environment.synth;
    // The index is set before the ids are built from it, so envelope 2 looks up ids such as
    // z01_ADSR_02_A.
    set_mod_src_index (tree, environment.indices);
    init_params (environment, "z01_" + get_host_param_id ({}), mod_src_adsr_detail::numbered_suffixes);

    for (int i = 0; i < (int) _values.size(); ++i)
    {
        auto envelope = std::make_shared<AnalogADSR>();
        // A rate of -1 leaves the envelope at its initial rate until `set_sample_rate` is called.
        if (environment.sample_rate != -1.0)
            envelope->sample_rate = environment.sample_rate;
        _envelopes.push_back (std::move (envelope));
    }
}

void ModSrcADSR::on_note_started (Voice* voice)
{
    // A missing voice becomes index -1, for which `get_envelope` returns null. One test thus
    // covers a null voice and an index out of range, and `voice` is dereferenced only behind it.
    if (auto* envelope = get_envelope (voice != nullptr ? voice->_index : -1))
    {
        envelope->note_started();
        // Replaces the previous note's last level, which readers would otherwise see until the
        // first sub-block of the new note.
        publish (voice->_index, 0.0f);
    }
}

void ModSrcADSR::on_note_retriggered (Voice* voice)
{
    if (auto* envelope = get_envelope (voice != nullptr ? voice->_index : -1))
    {
        envelope->note_retriggered();
        // Publishes the level the envelope has after the retrigger, not 0 as a fresh start does,
        // so readers follow the envelope itself.
        publish (voice->_index, float (envelope->output.load()));
    }
}

void ModSrcADSR::on_note_stopped (Voice* voice)
{
    if (auto* envelope = get_envelope (voice != nullptr ? voice->_index : -1))
        envelope->note_stopped();
}

void ModSrcADSR::on_note_cleared (Voice* voice)
{
    if (auto* envelope = get_envelope (voice != nullptr ? voice->_index : -1))
        envelope->note_cleared();
}

void ModSrcADSR::on_render_subblock_start (Voice* voice, int num_samples)
{
    auto* envelope = get_envelope (voice != nullptr ? voice->_index : -1);
    if (envelope == nullptr || ! _has_params)
        return;

    // The returned amount is dropped on purpose: the bare output is published and
    // `value_with_amount` multiplies. Publishing the product would apply the amount twice.
    AT_start_envelope (*envelope, voice, num_samples);
    publish (voice->_index, float (envelope->output.load()));
}

void ModSrcADSR::on_render_subblock_end (Voice* voice, int num_samples)
{
    auto* envelope = get_envelope (voice != nullptr ? voice->_index : -1);
    if (envelope == nullptr || ! _has_params)
        return;

    // Steps first and publishes afterwards, so readers get the level at the end of the sub-block.
    envelope->next_samples (num_samples);
    envelope->amount.store (AT_read_amount (voice));
    publish (voice->_index, float (envelope->output.load()));
}

void ModSrcADSR::set_sample_rate (double sample_rate)
{
    for (auto& envelope : _envelopes)
        envelope->sample_rate = sample_rate;
}

// Level and amount may belong to different voices. In mono mode with voice 3 at output 0.5, voice
// 5 asking with amount 0.6 gets 0.3, and the amount is stored in voice 5's envelope.
float ModSrcADSR::value_with_amount (const Voice* asking, int reading_index) const noexcept
{
    const int asking_index = asking != nullptr ? asking->_index : reading_index;
    auto* envelope = get_envelope (asking_index);
    if (envelope == nullptr || ! _has_params || get_envelope (reading_index) == nullptr)
        return 0.0f;

    const float amount = read_amount (asking);
    envelope->amount.store (amount);
    return amount * get_published (reading_index);
}

float ModSrcADSR::get_value (Voice* voice) const
{
    if (voice == nullptr)
        return 0.0f;
    return value_with_amount (voice, reading_voice (voice));
}

float ModSrcADSR::get_agg_value() const
{
    // The amount depends on the voice, so the index is turned back into a voice and the products
    // are compared: outputs 0.9 and 0.5 with amounts 0.2 and 0.8 give 0.18 and 0.4, and 0.4 wins.
    return aggregate ([this] (int index) {
        auto* voice = _synth->get_voice (index);
        return voice != nullptr ? value_with_amount (voice, index) : 0.0f;
    });
}

} // namespace tlvn
