#include "the_plugin/model.h"

#include "core/the_vst.h"
#include "state/vt_helpers.h"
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
    // gives the tree one "PARAM" child per parameter. It writes parameter values into the tree
    // without undo: host automation is no user edit. A user's gesture writes its own step when it
    // ends (the parameter registry's gesture flush).
    _apvts = std::make_shared<juce::AudioProcessorValueTreeState> (
        processor, nullptr, TheVST::_preset_format_id, ParamDescription::create_param_layout (this));

    _mod_sys = std::make_shared<IModSys>();
    _mod_src_registry = std::make_shared<ModSrcRegistry> (_mod_sys);
    _mod_src_provider = std::make_shared<ModSrcProvider> (_mod_sys);

    _state_lock = std::make_shared<LockWithCounter>();

    _param_registry = std::make_shared<ParamRegistry> (_mod_sys, _undo_manager, _num_voices);
    _param_registry->register_host_params (*_apvts);

    _state = std::make_shared<TheState> (_state_lock, _apvts.get(), _undo_manager, &processor, _param_registry);
    _state->add_listener (_param_registry.get());
    _state->set_processor_services (processor._user_message, &processor._num_open_editors);
    _state->set_host_bypass (processor._bypass_param.get());

    _modulation_registry = std::make_shared<ModulationRegistry> (_undo_manager, _mod_sys, _state_lock);

    // Connected first, so the audio side's view is rebuilt before any other slot hears of a
    // connection.
    _modulation_updater = std::make_shared<ModulationUpdater> (_mod_sys);
    _modulation_updater->connect_to (*_modulation_registry);

    _mod_strip_state = std::make_shared<ModStripState> (_undo_manager, _state_lock, _mod_sys);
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
    _state->set_host_state (data, size, use_xml_to_store_data_in_host());

    // The restored state no longer comes from the remembered preset file.
    _state->set_current_preset_file (juce::File());
}

ModSrcEnvironment Model::mod_src_environment (const SynthView* synth, const ModSrcProvider* provider) const
{
    ModSrcEnvironment environment;
    environment.synth = synth;
    environment.indices = provider;
    environment.num_voices = _num_voices;
    // The framework answers 0 before the first prepare; sources take that as "not known yet".
    const double rate = _processor.getSampleRate();
    environment.sample_rate = rate > 0.0 ? rate : -1.0;
    environment.params = _param_registry.get();
    environment.undo_manager = _undo_manager;
    complete_mod_src_environment (environment);
    return environment;
}

void Model::init_the_mod_sys (const SynthView* synth, ModSrcProvider* provider, ModSrcRegistry* registry,
                              ModStripState* strip)
{
    jassert (provider != nullptr && registry != nullptr && strip != nullptr);
    if (provider == nullptr || registry == nullptr || strip == nullptr)
        return;

    {
        const LockWithCounter::ScopedLock hold (*_state_lock);
        for (const auto& sanitizer : strip->_sanitizers)
            if (sanitizer != nullptr)
                sanitizer->init (*strip);
    }

    const auto add_source_of = [this, synth, provider, registry] (const juce::ValueTree& tree) {
        if (auto source = registry->create_new_mod_src (tree, mod_src_environment (synth, provider)))
            provider->add_mod_src (std::move (source));
    };

    strip->_on_fx_inserted.connect (provider, [add_source_of] (juce::ValueTree& child, int) { add_source_of (child); });

    strip->_on_fx_removed.connect (provider, [this, provider] (juce::ValueTree& child, int) {
        const auto object_id = VTHelpers::get_object_id_as_string (child);

        // The newest published list; writers copy, so it stays as it is while we read it.
        const auto list = provider->get_newest_list();
        if (list == nullptr)
            return;

        std::shared_ptr<IModSrc> source;
        for (const auto& candidate : *list)
            if (candidate != nullptr && candidate->_object_id == object_id)
            {
                source = candidate;
                break;
            }
        if (source == nullptr)
            return;

        // The source's own parameters are gone with it: nothing may stay aimed at them.
        if (auto* modulations = _mod_sys->_modulation_registry)
            for (const auto& param_id : source->used_host_params())
                modulations->user_action_remove_modulations_for_param (param_id);

        provider->remove_mod_src (source);
    });

    for (const auto& child : strip->_tree)
        add_source_of (child);
}

} // namespace tlvn
