// Loading a state: the blob reader and the tree loader.

#include "core/delayed_call.h"
#include "core/message_thread_access.h"
#include "core/string_utils.h"
#include "core/to_string.h"
#include "core/tree_edit.h"
#include "core/var_reading.h"
#include "params/exact_value.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/capped_log.h"
#include "state/checked_tree_reader.h"
#include "state/host_blob.h"
#include "state/ids.h"
#include "state/scoped_lambda.h"
#include "state/the_state.h"

#include <cmath>
#include <optional>

namespace tlvn
{

namespace the_state_loading_detail
{
namespace
{
const char* true_false (bool value)
{
    return value ? "true" : "false";
}

// A state may lack parts (a foreign, older or hand-made one). Each absent part comes in as the
// part's default, so that the reduction and the part's sanitizer make it whole as they do a
// present part; skipped, the live part would stay emptied. The caller's tree is not changed.
juce::ValueTree with_absent_parts (const juce::ValueTree& tree, const juce::ValueTree& live_parts,
                                   const juce::ValueTree& defaults)
{
    juce::ValueTree completed;

    for (int i = 0; i < live_parts.getNumChildren() && i < defaults.getNumChildren(); ++i)
    {
        const auto type = live_parts.getChild (i).getType();
        if (tree.getChildWithName (ID::PARTS).getChildWithName (type).isValid())
            continue;

        if (! completed.isValid())
            completed = tree.createCopy();

        completed.getChildWithName (ID::PARTS).appendChild (defaults.getChild (i).createCopy(), nullptr);
    }

    return completed.isValid() ? completed : tree;
}
} // namespace
} // namespace the_state_loading_detail

//==============================================================================
bool TheState::set_plugin_state (const void* data, int size, bool use_xml, const juce::StringArray& ignored_param_ids)
{
    return read_blob (data, size, use_xml, ignored_param_ids, false);
}

bool TheState::set_host_state (const void* data, int size, bool use_xml)
{
    return read_blob (data, size, use_xml, {}, true);
}

bool TheState::read_blob (const void* data, int size, bool use_xml, const juce::StringArray& ignored_param_ids,
                          bool from_host)
{
    const auto num_bytes = data != nullptr && size > 0 ? static_cast<size_t> (size) : size_t (0);
    juce::ValueTree tree;
    juce::String why;

    if (use_xml)
    {
        const auto xml = HostBlob::read_xml (data, num_bytes, why);
        if (xml == nullptr)
        {
            log_error ("can't load plugin state as it is empty");
            log ("(" + why + ")");
            show_error ("Can't load - invalid format!");
            return false;
        }

        const auto live_type = get_root().getType().toString();
        if (! xml->getTagName().equalsIgnoreCase (live_type))
        {
            log_error ("con't load plugin state as it has wrong type - no tag '" + live_type + "'");
            show_error ("Can't load - invalid format");
            return false;
        }

        tree = juce::ValueTree::fromXml (*xml);
    }
    else if (num_bytes > 0)
    {
        tree = CheckedTreeReader::read (data, num_bytes, why);
    }
    else
    {
        why = "no data";
    }

    // Binary blobs carry the setups as children of their own; they leave the tree here and are
    // restored with the message thread's rights, right before the load. Setups in an XML blob
    // stay and are ignored.
    StoredSetups setups;
    if (! use_xml && tree.isValid())
    {
        for (const auto* attachment : { &_setup, &_instance_vals })
        {
            if (attachment->_name.isEmpty())
                continue;

            const auto stored = tree.getChildWithName (attachment->_name);
            if (! stored.isValid())
                continue;

            tree.removeChild (stored, nullptr);
            setups.push_back ({ attachment == &_setup, stored });
        }
    }

    auto incoming_parts = tree.getChildWithName (ID::PARTS);
    if (! incoming_parts.isValid())
    {
        log_error ("can't load plugin state as the format is incorrect.");
        if (why.isEmpty())
            why = tree.isValid() ? "no " + ID::PARTS.toString() + " in a " + tree.getType().toString() : "no tree";
        log ("(" + why + ")");

        if (! setups.empty())
        {
            const MessageThreadAccess access ("setup restore");
            restore_setups (setups);
        }
        return false;
    }

    // A state never brings a file name of its own.
    incoming_parts.setProperty (ID::PATCH_FILENAME, juce::String(), nullptr);

    // Read before the load, which repairs the tree in place. Not a number (or none): off.
    const auto& stored_bypass = tree[ID::HOST_BYPASS];
    const bool bypassed = VarReading::holds_number (stored_bypass) && VarReading::to_double (stored_bypass) >= 0.5;

    load_tree (tree, "switch sound", ignored_param_ids, false, std::move (setups), from_host);

    // Like every parameter a load sets: the host hears of it, no undo step records it.
    if (from_host && _host_bypass != nullptr)
    {
        const MessageThreadAccess access ("bypass restore");
        const float value = bypassed ? 1.0f : 0.0f;
        if (_host_bypass->getValue() != value)
            _host_bypass->setValueNotifyingHost (value);
    }
    return true;
}

void TheState::restore_setups (const StoredSetups& setups)
{
    const LockWithCounter::ScopedLock lock (*_lock);

    for (const auto& [is_synth_setup, stored] : setups)
    {
        const auto& attachment = is_synth_setup ? _setup : _instance_vals;
        if (! attachment._get_tree)
            continue;

        if (is_synth_setup)
            log ("Received setup '" + var_text (stored.getProperty ("SetupName", "invalid")) + "'");
        else
            log ("Received instance vals");

        // Property by property: each change notifies the setup and the values bound to it.
        auto live = attachment._get_tree();
        for (int i = 0; i < stored.getNumProperties(); ++i)
        {
            const auto name = stored.getPropertyName (i);
            live.setProperty (name, stored[name], nullptr);
        }

        if (attachment._set_modified)
            attachment._set_modified (false);
    }
}

//==============================================================================
void TheState::set_plugin_state (juce::ValueTree tree, juce::String transaction_name,
                                 const juce::StringArray& ignored_param_ids, bool mark_unsaved)
{
    load_tree (std::move (tree), std::move (transaction_name), ignored_param_ids, mark_unsaved, {}, false);
}

void TheState::load_tree (juce::ValueTree tree, juce::String transaction_name, juce::StringArray ignored_param_ids,
                          bool mark_unsaved, StoredSetups setups, bool from_host)
{
    // Off the message thread the load waits for the message thread's rights and runs here, so
    // it is applied when the call returns: a host that saves right after loading saves what it
    // loaded, and a save on another thread waits for the load as it waits for these rights.
    // Without them (the message thread did not come round) the load still runs here, logged.
    const MessageThreadAccess access ("state load");

    restore_setups (setups);
    run_load (tree, transaction_name, ignored_param_ids, mark_unsaved, from_host);
}

void TheState::run_load (juce::ValueTree tree, const juce::String& transaction_name,
                         const juce::StringArray& ignored_param_ids, bool mark_unsaved, bool from_host)
{
    log ("TheState::set_plugin_state starts ...");

    // Read by the slots the load reaches, which run with the same rights as this.
    _host_restore_running = from_host;

    {
        const auto listeners = _listeners;
        for (auto* listener : listeners)
        {
            if (! _listeners.contains (listener))
                continue;

            listener->before_setting_state();

            if (_on_before_setting_state.emit())
                return; // a slot closed the instance
        }
    }

    // Set when a slot of the end signals destroys this: nothing of it may be touched then.
    bool gone = false;

    // A host's restore is no user edit and edits without the undo manager. It replaces the whole
    // sound, so the steps recorded before it would now edit a state they were never made on (a
    // child removed by its index takes whatever stands there now): once it went through, the
    // history starts again from it, together with anything the reactions to it recorded.
    auto* const undo_manager = from_host ? nullptr : _undo_manager;
    bool replaced = false;

    // The end steps, on every way out: the transaction, the lock, then the listeners.
    const ScopedLambda end_guard (
        [this, &gone, &replaced, from_host]
        {
            if (gone)
                return;

            const auto listeners = _listeners;
            for (auto* listener : listeners)
                if (_listeners.contains (listener))
                    listener->state_has_been_set();

            if (_on_state_has_been_set.emit())
                return;

            if (from_host && replaced && _undo_manager != nullptr)
                _undo_manager->clearUndoHistory();

            _host_restore_running = false;
            _is_setting_state = false;
            log ("TheState::set_plugin_state ended.");
        });

    const auto lock_holder = _lock;
    const LockWithCounter::ScopedLock lock (*lock_holder);

    std::optional<ScopedLambda> transaction_guard;
    if (undo_manager != nullptr)
    {
        undo_manager->start_new_transaction (transaction_name);
        transaction_guard.emplace (
            [this, &gone, undo_manager]
            {
                gone = _on_load_transaction_end.emit();
                undo_manager->stop_transaction();
            });
    }

    tree = modify_state (tree);

    if (tree.getChildWithName (ID::PARTS).isValid())
        tree = the_state_loading_detail::with_absent_parts (tree, _parts_tree, _default_state);

    if (_state_reducer)
        tree = _state_reducer (tree);

    log ("before copying new state");

    // Looked for before anything changes: a tree without parts leaves the state as it is.
    const auto incoming_parts = tree.getChildWithName (ID::PARTS);
    if (! incoming_parts.isValid())
    {
        log_error ("can't set new plugin state - format error");
        show_error ("Can't load - invalid format!");
        return;
    }

    // Whatever an earlier load left to settle is this load's business now.
    ++_load_generation;
    replaced = true;
    set_unsaved_flag (mark_unsaved, undo_manager);
    _is_setting_state = true;

    // Empty the live parts; their own properties stay.
    for (int i = _parts_tree.getNumChildren(); --i >= 0;)
    {
        auto part_tree = _parts_tree.getChild (i);
        for (int k = part_tree.getNumChildren(); --k >= 0;)
            TreeEdit::remove_child (part_tree, k, undo_manager);
    }

    set_patch_name (incoming_parts.hasProperty (ID::PATCH_NAME_ID) ? var_text (incoming_parts[ID::PATCH_NAME_ID])
                                                                    : juce::String ("PRESET"),
                    false, undo_manager);
    TreeEdit::set_property (_parts_tree, ID::PATCH_FILENAME, var_text (incoming_parts[ID::PATCH_FILENAME]),
                            undo_manager);

    _any_property_not_updated = false;

    for (int i = 0; i < _parts_tree.getNumChildren(); ++i)
    {
        auto live = _parts_tree.getChild (i);
        const auto type = live.getType();

        auto incoming = incoming_parts.getChildWithName (type);
        if (! incoming.isValid())
            continue;

        const auto defaults = _default_state.getChild (i);
        auto* part = _parts[type.toString()];
        if (part == nullptr)
            continue;

        // Only what the part had when it was attached, and only what it agrees to.
        for (int p = 0; p < defaults.getNumProperties(); ++p)
        {
            const auto property = defaults.getPropertyName (p);

            if (part->should_change_property (live, property))
            {
                TreeEdit::set_property (live, property,
                                        incoming.hasProperty (property) ? incoming[property] : defaults[property],
                                        undo_manager);
            }
            else
            {
                log ("property not updated: " + property.toString());
                _any_property_not_updated = true;
            }
        }

        if (part->sanitize (incoming))
            for (const auto& child : incoming)
                TreeEdit::append_child (live, child.createCopy(), undo_manager);
    }

    // Only an undo step needs to know where the parameters stood.
    const auto host_values_before = undo_manager != nullptr ? host_param_values (ignored_param_ids) : ParamValues {};

    if (! _enforce_eternal_object_ids)
        reset_host_params (ignored_param_ids);

    copy_host_param_values (tree, ignored_param_ids);
    if (undo_manager != nullptr)
        record_host_param_changes (host_values_before);

    // Writes the new parameter values into the tree now.
    _apvts->copyState();

    if (_on_tree_changed)
        _on_tree_changed (true);

    if (! mark_unsaved)
        end_transaction (load_settling_ms, _any_property_not_updated);
}

void TheState::reset_host_params (const juce::StringArray& ignored_param_ids)
{
    if (_param_registry == nullptr)
        return;

    for (const auto& [id, param] : *_param_registry->get_newest_map())
    {
        if (! param->description.is_host_param || ignored_param_ids.contains (id))
            continue;

        auto& value = *param->value;
        const auto default_01 = value.get_default_value_01();

        // As a gesture, so that the host hears of it.
        if (std::abs (default_01 - value.get_value_01()) > 0.000001f)
        {
            value.begin_gesture();
            value.set_value_01_as_part_of_gesture (default_01);
            value.end_gesture();
        }
    }
}

TheState::ParamValues TheState::host_param_values (const juce::StringArray& ignored_param_ids) const
{
    ParamValues values;
    if (_param_registry == nullptr)
        return values;

    const auto map = _param_registry->get_newest_map();
    values.reserve (map->size());
    for (const auto& [id, param] : *map)
        if (param->description.is_host_param && ! ignored_param_ids.contains (id))
            values.emplace_back (param, param->value->get_value_01());
    return values;
}

void TheState::record_host_param_changes (const ParamValues& before)
{
    // The parameters themselves are set without the undo manager (the host hears every value);
    // their tree is what undo replays. Parameters the reset already wrote get a second change
    // from the same start, which undoes to the same place.
    if (_undo_manager == nullptr)
        return;

    for (const auto& [param, value_01] : before)
        if (auto* host = dynamic_cast<HostParameter*> (param->value.get()))
            if (host->get_value_01() != value_01)
                host->write_to_state_since (value_01);
}

void TheState::copy_host_param_values (const juce::ValueTree& tree, const juce::StringArray& ignored_param_ids)
{
    int num_equal = 0, num_not_numbers = 0;
    CappedLog unknown;

    for (const auto& node : tree)
    {
        if (! node.hasType (ID::APVTS_PARAM))
            continue;

        const auto id = var_text (node[ID::PARAM_ID]);
        if (ignored_param_ids.contains (id))
            continue;

        auto* parameter = _apvts->getParameter (id);
        if (parameter == nullptr)
        {
            unknown.line (
                [&] {
                    TheLog::log_static_error (__merge ({ "ignored", to_string_wo_space ("param_id", "=", id) }));
                });
            continue;
        }

        // A value that is no number at all ("abc", a list, none) would read as 0, silencing a
        // gain: the parameter takes its default instead.
        if (! VarReading::holds_number (node[ID::VALUE]))
        {
            ++num_not_numbers;
            ExactValue::set (*parameter, parameter->convertFrom0to1 (parameter->getDefaultValue()));
            continue;
        }

        // Every value that differs at all is set, so a restored project sounds as it was saved;
        // a value that is not a number leaves the parameter alone.
        if (! ExactValue::set (*parameter, VarReading::to_float (node[ID::VALUE])))
            ++num_equal;
    }

    if (num_not_numbers > 0)
        TheLog::log_static_error ("Set " + juce::String (num_not_numbers)
                                  + " parameters to their defaults: their stored values are not numbers");

    if (unknown.num_left_out() > 0)
        TheLog::log_static_error ("ignored " + juce::String (unknown.num_left_out()) + " more unknown param_ids");

    TheLog::log_static_msg ("Ignored " + juce::String (num_equal) + " many parameters because of equal value.");
}

void TheState::end_transaction (int delay_ms, bool value)
{
    log (juce::String ("_any_property_not_updated 1: ") + the_state_loading_detail::true_false (value));

    juce::WeakReference<Receiver> weak (this);
    const int generation = _load_generation;

    // Written without the undo manager: after an undo it would open a step of its own and
    // drop the redo steps.
    const auto settle = [generation] (TheState& self, bool flag)
    {
        if (self._load_generation != generation)
            return false;

        const LockWithCounter::ScopedLock lock (*self._lock);
        if (self.has_unsaved_changes() != flag)
            self._parts_tree.setProperty (ID::UNSAVED_STATE, flag, nullptr);
        return true;
    };

    juce::MessageManager::callAsync (
        [weak, value, settle]
        {
            auto* receiver = weak.get();
            if (receiver == nullptr)
                return;

            auto& self = *static_cast<TheState*> (receiver);
            if (settle (self, value))
                self.log (juce::String ("_any_property_not_updated 2: ") + the_state_loading_detail::true_false (value));
        });

    ++_dirty_flag_counter;

    call_after_at_least (delay_ms,
                         [weak, value, settle]
                         {
                             auto* receiver = weak.get();
                             if (receiver == nullptr)
                                 return;

                             auto& self = *static_cast<TheState*> (receiver);
                             int counter = 0;
                             {
                                 const LockWithCounter::ScopedLock lock (*self._lock);
                                 counter = --self._dirty_flag_counter;
                                 settle (self, value);
                             }
                             TheLog::log_static_msg ("dirty flag counter after delay reached "
                                                     + juce::String (counter));
                         });
}

} // namespace tlvn
