#include "modulation/mod_src_mapper_chain.h"

#include "blocks/block_chain.h"
#include "params/synth_view.h"
#include "params/voice.h"

#include <cmath>

namespace tlvn
{

ModSrcMapperChain::ModSrcMapperChain (const SynthView* synth, int num_voices, IModSrc* owner)
    : _values ((size_t) juce::jmax (0, num_voices) + 1)
    , _synth (synth)
    , _owner (owner)
{
}

ModSrcMapperChain::~ModSrcMapperChain()
{
    if (_chain != nullptr && _chain->get_mapper_chain() == this)
        _chain->set_mapper_chain (nullptr);
}

int ModSrcMapperChain::slot_of (const Voice* voice) const noexcept
{
    if (voice == nullptr)
        return get_global_slot();
    return juce::isPositiveAndBelow (voice->_index, get_global_slot()) ? voice->_index : -1;
}

float ModSrcMapperChain::map_slot (int slot, Voice* voice) const noexcept
{
    float x = get_slot (slot);
    if (const auto curve = _curve.get_on_any_thread())
        x = _bipolar.load() ? curve->map_bipolar_value (x) : curve->map_value (x);
    if (_chain != nullptr)
        x = _chain->map (voice, x);
    return x;
}

void ModSrcMapperChain::set_blockchain (std::shared_ptr<BlockChain> chain)
{
    if (_chain != nullptr && _chain->get_mapper_chain() == this)
        _chain->set_mapper_chain (nullptr);

    _chain = std::move (chain);
    if (_chain == nullptr)
        return;

    _chain->set_mapper_chain (this);
    _chain->set_bipolar (_bipolar.load());
    if (_sample_rate > 0.0)
        _chain->set_sample_rate (_sample_rate);
}

void ModSrcMapperChain::set_bipolar (bool bipolar) noexcept
{
    // The blocks learn the flag when the chain comes and whenever it changes; a source that
    // states it every chunk for every voice then costs one load. One thread at a time sets it
    // (the message thread before the source goes live or for a source whose audio hooks never
    // set it, else the audio thread), so the load and the store need no atomic exchange.
    if (_bipolar.load() == bipolar)
        return;
    _bipolar.store (bipolar);
    if (_chain != nullptr)
        _chain->set_bipolar (bipolar);
}

void ModSrcMapperChain::set_curve (std::shared_ptr<LinearCurve> curve)
{
    _curve.set_next (curve);
}

void ModSrcMapperChain::set_sample_rate (double sample_rate)
{
    _sample_rate = sample_rate;
    if (_chain != nullptr)
        _chain->set_sample_rate (sample_rate);
}

void ModSrcMapperChain::on_note_started (Voice* voice) noexcept
{
    if (_chain != nullptr)
        _chain->on_note_started (voice);
}

void ModSrcMapperChain::on_note_stopped (Voice* voice) noexcept
{
    if (_chain != nullptr)
        _chain->on_note_stopped (voice);
}

bool ModSrcMapperChain::AT_has_blocks() noexcept
{
    if (_chain == nullptr)
        return false;
    return _chain->AT_adopt_sequence().size != 0;
}

void ModSrcMapperChain::on_render_subblock_start (Voice* voice, int num_samples) noexcept
{
    if (_chain != nullptr)
        _chain->on_render_subblock_start (voice, num_samples);
}

void ModSrcMapperChain::on_render_subblock_end (Voice* voice, int num_samples) noexcept
{
    if (_chain != nullptr)
        _chain->on_render_subblock_end (voice, num_samples);
}

float ModSrcMapperChain::get_agg_value() const noexcept
{
    if (_synth == nullptr)
        return 0.0f;

    const bool bipolar = _bipolar.load();
    float result = 0.0f;
    _synth->for_each_active_voice ([&] (Voice& voice) {
        result = aggregate_step (bipolar, result, map_slot (slot_of (&voice), &voice));
    });
    return result;
}

} // namespace tlvn
