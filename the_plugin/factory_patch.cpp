/*
 * Builds the default sound in code and writes it to a file. write_default_patch creates a
 * processor while BareInstances hides the embedded patch, passes its state once through save and
 * load, shapes the model and then saves. The shaping takes blocks from the first voice's chains,
 * appends them to the strips and sets parameters by id; an unknown id or block is logged and the
 * rest still applies.
 */
#include "the_plugin/factory_patch.h"

#include "blocks/analog_filter_block.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/wave_gen_block.h"
#include "core/binary_image.h"
#include "core/the_log.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/the_state.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"

#include <cstring>

namespace tlvn
{

namespace factory_patch_detail
{
namespace
{

/** Sets a parameter to a value in its own units (a choice by its index), without undo. */
void set_ranged (TheModel& model, const juce::String& id, float ranged)
{
    const auto param = model.get_param_registry()->get_param (id);
    if (param == nullptr)
    {
        TheLog::log_static_error ("Factory patch: no parameter " + id);
        return;
    }
    // The parameter is set on its 0 to 1 scale, so the value in its own units is converted first.
    param->value->set_value_01_wo_um (param->value->convert_to_01 (ranged));
}

/** Appends the block `iid` of the first voice's chain to the strip; the voices' chains follow. */
void append_block (BlockStripState& strip, const BlockChain& chain, const juce::String& iid)
{
    const auto block = chain.find_pooled_block (iid);
    if (block == nullptr || ! strip.user_action_append_block (*block).isValid())
        TheLog::log_static_error ("Factory patch: block " + iid + " not added to " + strip.get_value_tree().getType().toString());
}

// The lookup is a plain function pointer and cannot carry state, so the one it wraps is kept here.
BinaryResources::Lookup hidden_from = nullptr;

const char* without_default_patch (const char* name, int& size)
{
    if (std::strcmp (name, TheModel::embedded_default_patch) == 0)
    {
        size = 0;
        return nullptr;
    }
    return hidden_from (name, size);
}

} // namespace
} // namespace factory_patch_detail

FactoryPatch::BareInstances::BareInstances()
    : _before (BinaryResources::get_lookup())
{
    // Set before the wrapper is installed, since the wrapper calls it for all other names. In a
    // nested instance _before would be the wrapper itself, which would then call itself without
    // end.
    factory_patch_detail::hidden_from = _before;
    BinaryResources::set_lookup (&factory_patch_detail::without_default_patch);
}

FactoryPatch::BareInstances::~BareInstances()
{
    BinaryResources::set_lookup (_before);
}

void FactoryPatch::shape_default_patch (TheModel& model)
{
    // Blocks come from a voice's chain; with no voice the model stays as it is.
    if (model._synth->_the_voices.empty())
        return;
    const auto& voice = *model._synth->_the_voices.front();

    factory_patch_detail::append_block (*model._osc1_strip, *voice._osc._chain, "WaveGenBlock_1");
    factory_patch_detail::set_ranged (model, "osc1_WaveGenBlock_1_Mix", 1.0f);
    factory_patch_detail::set_ranged (model, "osc1_WaveGenBlock_1_WaveForm", 0.0f); // saw
    factory_patch_detail::set_ranged (model, "osc1_WaveGenBlock_1_Unison", 1.0f);   // two voices
    factory_patch_detail::set_ranged (model, "osc1_WaveGenBlock_1_Detune", detune);
    factory_patch_detail::set_ranged (model, "osc1_WaveGenBlock_1_Spread", 0.5f);

    factory_patch_detail::append_block (*model._fil_strip, *voice._fil_chain, "AnalogFil_1");
    factory_patch_detail::set_ranged (model, "fil_AnalogFil_1_Cutoff", cutoff_hz);
    factory_patch_detail::set_ranged (model, "fil_AnalogFil_1_Reso", resonance);
    factory_patch_detail::set_ranged (model, "fil_AnalogFil_1_Track", key_tracking);
    factory_patch_detail::set_ranged (model, "z03_03_fil_gain", filter_gain);

    factory_patch_detail::set_ranged (model, "z00_main_adsr_A", attack_s);
    factory_patch_detail::set_ranged (model, "z00_main_adsr_D", decay_s);
    factory_patch_detail::set_ranged (model, "z00_main_adsr_S", sustain);
    factory_patch_detail::set_ranged (model, "z00_main_adsr_R", release_s);

    // Last, so that undo cannot step back through the appends above.
    model.get_undo_manager()->clearUndoHistory();
}

juce::File FactoryPatch::default_patch_in (const juce::File& product_factory_dir)
{
    return product_factory_dir.getChildFile ("FACTORY").getChildFile (TheModel::factory_default_patch_name);
}

bool FactoryPatch::write_default_patch (const juce::File& product_factory_dir)
{
    // Declared before the processor, so the copy is hidden during its construction and the former
    // lookup returns only after its destruction.
    const BareInstances bare;
    TheProcessor fresh;
    auto& state = *fresh._model->_state;

    // What only a load completes (the MIDI chain's fixed blocks, every modulation source) is in
    // the file too: the patch holds the instance as a user meets it.
    juce::MemoryBlock data;
    state.get_plugin_state (data, false);
    // A failed load ends here, before a file is touched.
    if (! state.set_plugin_state (data.getData(), (int) data.getSize(), false, {}))
        return false;

    // After the load, which would otherwise replace the shaped sound.
    shape_default_patch (*fresh._model);
    return state.save_state_as_file (default_patch_in (product_factory_dir), false);
}

} // namespace tlvn
