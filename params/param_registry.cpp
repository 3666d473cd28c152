#include "params/param_registry.h"

#include "core/to_string.h"
#include "core/tree_edit.h"
#include "params/voice.h"
#include "state/ids.h"
#include "state/vt_helpers.h"

#include <vector>

namespace tlvn
{

ParamRegistry::ParamRegistry (std::shared_ptr<IModSys> mod_sys, juce::UndoManager* undo_manager, int num_voices)
    : TheState::Listener (juce::Identifier())
    , _mod_sys (std::move (mod_sys))
    , _undo_manager (undo_manager)
    , _num_voices (juce::jmax (0, num_voices))
{
    _params.init_with (std::make_shared<ParamMap>());
    _modulated_params.init_with (std::make_shared<ParamList>());
    _samples_to_update.insertMultiple (0, -1, _num_voices);

    if (_mod_sys != nullptr)
        _mod_sys->_param_registry = this;
}

ParamRegistry::~ParamRegistry()
{
    detach_host_params();

    if (_mod_sys != nullptr && _mod_sys->_param_registry == this)
        _mod_sys->_param_registry = nullptr;
}

void ParamRegistry::register_host_params (juce::AudioProcessorValueTreeState& apvts)
{
    // Copied out first: the catalogue's lock is not held while the values are built.
    std::vector<ParamDescription> entries;
    {
        const auto& catalogue = ParamDescription::get_all_param_descriptions();
        const juce::ScopedLock catalogue_lock (catalogue.getLock());
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it)
            if (it.getValue().is_host_param)
                entries.push_back (it.getValue());
    }

    auto map = std::make_shared<ParamMap> (*_params.get_next());

    for (const auto& entry : entries)
    {
        if (map->count (entry.type_id) != 0)
            continue;

        auto* parameter = apvts.getParameter (entry.type_id);
        if (parameter == nullptr)
        {
            // The layout is made from the same catalogue; an entry added after it has no host side.
            jassertfalse;
            TheLog::log_static_error ("ParamRegistry: no host parameter for " + entry.type_id);
            continue;
        }

        auto value = std::make_shared<HostParameter> (*parameter, entry, "Change Param " + parameter->getName (1024));
        value->set_gesture_flush (
            [this, &apvts, parameter, undo_manager = _undo_manager, id = entry.type_id] (std::optional<float> start_01)
            {
                // The value the parameter-state object would write later, as it would write it.
                // Detached, and so never called, before this registry goes.
                const ScopedStateLock lock (_state_lock);
                auto node = apvts.state.getChildWithProperty (ID::PARAM_ID, id);
                if (! node.isValid() || ! node.hasType (ID::APVTS_PARAM))
                    return;
                const juce::var value (parameter->convertFrom0to1 (parameter->getValue()));
                if (start_01.has_value())
                    TreeEdit::set_property_since (node, ID::VALUE, value, parameter->convertFrom0to1 (*start_01), undo_manager);
                else
                    TreeEdit::set_property (node, ID::VALUE, value, undo_manager);
            });
        map->emplace (entry.type_id, std::make_shared<PluginParam> (entry, std::move (value), _num_voices));
    }

    // One publication for all: nothing reads the map between two of them.
    _params.set_next (map);
}

void ParamRegistry::detach_host_params()
{
    for (const auto& [id, param] : *_params.get_next())
        if (auto* host = dynamic_cast<HostParameter*> (param->value.get()))
            host->detach();
}

bool ParamRegistry::has_param (juce::String id) const
{
    return _params.get_next()->count (id) != 0;
}

std::shared_ptr<PluginParam> ParamRegistry::get_param (juce::String id) const
{
    const auto map = _params.get_next();
    const auto it = map->find (id);
    return it != map->end() ? it->second : nullptr;
}

std::shared_ptr<PluginParam> ParamRegistry::find_best_match (juce::ValueTree tree, juce::String id) const
{
    if (auto param = get_param (id))
        return param;

    for (const auto& child : tree)
    {
        if (child.hasType (ID::DYN_PARAM) && var_text (child[ID::PARAM_TYPE_ID]) == id)
        {
            const auto object_id = VTHelpers::get_object_id_as_string (child);
            return object_id.isEmpty() ? nullptr : get_param (object_id);
        }
    }

    return nullptr;
}

juce::StringArray ParamRegistry::get_all_host_param_ids() const
{
    juce::StringArray ids;
    for (const auto& [key, param] : *_params.get_next())
        if (param->description.is_host_param)
            ids.add (param->description.type_id);
    return ids;
}

namespace param_registry_detail
{
namespace
{
// The "DYN_PARAM" nodes of a subtree that carry an object id, each node before its children.
template <typename F>
void for_each_dyn_param (juce::ValueTree subtree, const F& fn)
{
    VTHelpers::apply_to_all_childs_recursively (subtree,
                                                [&fn] (juce::ValueTree node)
                                                {
                                                    if (! node.hasType (ID::DYN_PARAM))
                                                        return;

                                                    const auto object_id = VTHelpers::get_object_id_as_string (node);
                                                    if (object_id.isNotEmpty())
                                                        fn (node, object_id);
                                                });
}
} // namespace
} // namespace param_registry_detail

void ParamRegistry::state_change_child_added (juce::ValueTree&, juce::ValueTree& child)
{
    // One copy and one publication for the whole subtree: a source loaded with thousands of
    // dynamic parameters costs time linear in their count.
    std::shared_ptr<ParamMap> map;

    param_registry_detail::for_each_dyn_param (child,
                        [this, &map] (juce::ValueTree node, const juce::String& object_id)
                        {
                            if (map == nullptr)
                                map = std::make_shared<ParamMap> (*_params.get_next());

                            if (map->count (object_id) != 0)
                                return; // the first registration stays

                            const auto type_id = var_text (node[ID::PARAM_TYPE_ID]);
                            const auto description = ParamDescription::get_all_param_descriptions()[type_id];

                            // The value takes its type id from the node: "INVALID" for a node
                            // without one.
                            auto value = std::make_shared<ValueTreeParameter> (
                                node, description, _undo_manager, "Change Param " + description.short_name);
                            value->share_lock (_state_lock);
                            map->emplace (object_id,
                                          std::make_shared<PluginParam> (description, std::move (value), _num_voices));
                        });

    if (map != nullptr)
        _params.set_next (map);
}

void ParamRegistry::state_change_child_removed (juce::ValueTree&, juce::ValueTree& child, int)
{
    // Holders (widgets, chains, an older map on the audio thread) keep the parameters alive.
    std::shared_ptr<ParamMap> map;

    param_registry_detail::for_each_dyn_param (child,
                        [this, &map] (juce::ValueTree, const juce::String& object_id)
                        {
                            if (map == nullptr)
                                map = std::make_shared<ParamMap> (*_params.get_next());

                            map->erase (object_id);
                        });

    if (map != nullptr)
        _params.set_next (map);
}

void ParamRegistry::AT_force_update_all_modulated_params (Voice* voice) noexcept
{
    jassert (voice != nullptr);
    const int index = voice->_index;
    if (! juce::isPositiveAndBelow (index, _num_voices))
    {
        jassertfalse; // a voice the synthesizer never added
        return;
    }

    auto* list = _modulated_params.AT_adopt();
    if (list != _AT_adopted_list.get())
    {
        // A parameter that left the list lost its last modulation: it reads as unmodulated
        // for every voice, whatever a refresh on the older list wrote meanwhile.
        if (_AT_adopted_list != nullptr)
            for (const auto& param : *_AT_adopted_list)
                if (param != nullptr && (list == nullptr || ! list->contains (param)))
                    param->_AT_clear_modulation_sums();
        // Held here, so the parameters that leave the next list are found in this one.
        _AT_adopted_list = _modulated_params.AT_get(); // the release pool still holds the list dropped here
    }

    if (list != nullptr)
    {
        for (const auto& param : *list)
        {
            if (param == nullptr)
                continue;

            const auto* computer = param->modulated_value._offset_computer.AT_adopt();
            param->AT_store_voice_offset (index, computer != nullptr ? computer->AT_voice_sum (voice) : 0.0f);
        }
    }

    _samples_to_update.getReference (index) = update_interval;
}

void ParamRegistry::AT_count_down_global (int n) noexcept
{
    _global_samples_to_update -= n;
    if (_global_samples_to_update > 0)
        return;

    if (auto* list = _modulated_params.AT_adopt(); list != nullptr)
        for (const auto& param : *list)
            if (param != nullptr)
                param->_AT_enforce_update();

    _global_samples_to_update = update_interval;
}

} // namespace tlvn
