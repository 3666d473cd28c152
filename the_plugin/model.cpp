#include "the_plugin/model.h"

#include "core/the_vst.h"
#include "the_plugin/plugin_processor.h"

namespace tlvn
{

Model::Model (PluginProcessor& processor)
    : Logging (processor.get_instance_nbr())
    , _undo_manager (processor._undo_manager)
    , _processor (processor)
    , _out_buffer (processor._max_chunk_size)
    , _num_voices (processor._num_voices)
{
    // The framework adds every parameter of the layout to the processor, in layout order, and
    // gives the tree one "PARAM" child per parameter.
    _apvts = std::make_shared<juce::AudioProcessorValueTreeState> (
        processor, _undo_manager, TheVST::_preset_format_id, ParamDescription::create_param_layout (this));

    _mod_sys = std::make_shared<IModSys>();
    _mod_src_registry = std::make_shared<ModSrcRegistry>();

    _state_lock = std::make_shared<LockWithCounter>();

    _param_registry = std::make_shared<ParamRegistry> (_mod_sys, _undo_manager, _num_voices);
    _param_registry->register_host_params (*_apvts);

    _state = std::make_shared<TheState> (_state_lock, _apvts.get(), _undo_manager, &processor, _param_registry);
    _state->add_listener (_param_registry.get());
    _state->set_processor_services (processor._user_message, &processor._num_open_editors);
}

Model::~Model()
{
    // The processor's parameters outlive the model, but the registry's maps may outlive both
    // in the release pool.
    _param_registry->detach_host_params();
}

juce::String Model::get_specific_conversion (juce::String id, float value)
{
    const auto found = _specific_conversions.find (id);
    return found != _specific_conversions.end() ? found->second (value) : juce::String();
}

void Model::AT_render_next_block (juce::MidiBuffer&, int) {}

void Model::AT_render_next_block (float*, float*, int) {}

void Model::set_plugin_state (const void* data, int size)
{
    _state->set_plugin_state (data, size, use_xml_to_store_data_in_host(), {});

    // The restored state no longer comes from the remembered preset file.
    _state->set_current_preset_file (juce::File());
}

} // namespace tlvn
