#include "state/the_state.h"

#include "core/delayed_call.h"
#include "core/file_helper.h"
#include "core/message_thread_access.h"
#include "core/tree_edit.h"
#include "state/ids.h"
#include "state/vt_helpers.h"

namespace tlvn
{

//==============================================================================
void TheState::Listener::state_change_child_added (juce::ValueTree&, juce::ValueTree&) {}
void TheState::Listener::state_change_child_removed (juce::ValueTree&, juce::ValueTree&, int) {}
void TheState::Listener::state_change_child_reordered (juce::ValueTree&, int, int) {}
void TheState::Listener::state_change_property_changed (juce::ValueTree&, const juce::Identifier&) {}
void TheState::Listener::state_has_been_set() {}
void TheState::Listener::before_saving_state() {}
void TheState::Listener::before_setting_state() {}

bool TheState::Listener::should_change_property (juce::ValueTree&, const juce::Identifier&)
{
    return true;
}

bool TheState::Listener::_is_relevant (const juce::ValueTree& tree) const
{
    if (_id.isNull())
        return true;

    for (auto node = tree; node.isValid(); node = node.getParent())
        if (node.getType() == _id)
            return true;

    return false;
}

//==============================================================================
class TheState::DeferredDirtyRule : public juce::AsyncUpdater
{
public:
    explicit DeferredDirtyRule (TheState& owner)
        : _owner (owner)
    {
    }

    ~DeferredDirtyRule() override { cancelPendingUpdate(); }

    // A parameter changed outside any undo step (the host's automation; a knob's own step is
    // already closed when this runs). The flag follows without the undo manager: through it the
    // write would open a step of its own, named after whatever step came last, and drop the
    // steps a user could still redo.
    void handleAsyncUpdate() override
    {
        if (_owner.changes_are_suppressed())
            return;

        const LockWithCounter::ScopedLock lock (*_owner._lock);
        if (! _owner.has_unsaved_changes())
            _owner._parts_tree.setProperty (ID::UNSAVED_STATE, true, nullptr);
    }

private:
    TheState& _owner;
};

//==============================================================================
TheState::TheState (std::shared_ptr<LockWithCounter> lock, juce::AudioProcessorValueTreeState* apvts,
                    TlvnUndoManager* undo_manager, PluginProcessor* processor, std::shared_ptr<ParamRegistry> registry)
    : Logging (undo_manager != nullptr ? undo_manager->get_instance_nbr() : 0)
    , _lock (std::move (lock))
    , _apvts (apvts)
    , _undo_manager (undo_manager)
    , _processor (processor)
    , _is_validation_host (juce::PluginHostType().isPluginval())
    , _param_registry (std::move (registry))
{
    jassert (_lock != nullptr && _apvts != nullptr);

    _parts_tree = VTHelpers::make_unique_value_tree (ID::PARTS);
    _default_state = juce::ValueTree (ID::DEFAULT_STATE);
    _deferred_dirty_rule = std::make_unique<DeferredDirtyRule> (*this);
    _parts_tree.setProperty (ID::UNSAVED_STATE, false, nullptr);

    _apvts->state.appendChild (_parts_tree, nullptr);
    _apvts->state.addListener (this);

    // The anchor of weak references exists before a host's thread makes one for a posted load.
    const juce::WeakReference<Receiver> anchor (this);
}

TheState::~TheState()
{
    unlink_from_all();

    // The parameter-state object owns the root and may outlive this.
    _apvts->state.removeListener (this);
    _deferred_dirty_rule.reset();
}

void TheState::attach_part (Part* part)
{
    jassert (part != nullptr);
    auto subtree = part->get_value_tree();

    const LockWithCounter::ScopedLock lock (*_lock);

    part->_state_lock = _lock;
    _parts_tree.appendChild (subtree, nullptr);
    _default_state.appendChild (subtree.createCopy(), nullptr);
    _listeners.add (part);
    _parts.set (subtree.getType().toString(), part);

    // A part that dies before this must not be called any more.
    part->_on_dtor.connect (this,
                            [this, part]
                            {
                                _listeners.removeAllInstancesOf (part);
                                _parts.removeValue (part);
                            });
}

void TheState::add_listener (Listener* listener)
{
    jassert (listener != nullptr);
    listener->_state_lock = _lock;
    listener->_on_dtor.connect (this, [this, listener] { _listeners.removeAllInstancesOf (listener); });
    _listeners.add (listener);
}

void TheState::attach_setup (juce::String name, std::function<juce::ValueTree()> get_tree,
                             std::function<void (bool)> set_modified)
{
    _setup = { std::move (get_tree), std::move (name), std::move (set_modified) };
}

void TheState::attach_instance_vals (juce::String name, std::function<juce::ValueTree()> get_tree,
                                     std::function<void (bool)> set_modified)
{
    _instance_vals = { std::move (get_tree), std::move (name), std::move (set_modified) };
}

bool TheState::has_unsaved_changes() const
{
    return _parts_tree.getProperty (ID::UNSAVED_STATE, false);
}

void TheState::set_has_unsaved_changes (bool value)
{
    set_unsaved_flag (value, _undo_manager);
}

void TheState::set_unsaved_flag (bool value, juce::UndoManager* undo_manager)
{
    const LockWithCounter::ScopedLock lock (*_lock);

    if (has_unsaved_changes() != value)
        TreeEdit::set_property (_parts_tree, ID::UNSAVED_STATE, value, undo_manager);
}

juce::String TheState::get_patch_name() const
{
    return _parts_tree.getProperty (ID::PATCH_NAME_ID, "PRESET").toString();
}

juce::String TheState::get_patch_file_name() const
{
    return _parts_tree.getProperty (ID::PATCH_FILENAME, juce::String()).toString();
}

juce::String TheState::set_and_validate_patch_name (juce::String name, bool as_undo_step)
{
    return set_patch_name (std::move (name), as_undo_step, _undo_manager);
}

juce::String TheState::set_patch_name (juce::String name, bool as_undo_step, juce::UndoManager* undo_manager)
{
    const auto cleaned = FileHelper::validate_filename (name, "PRESET", 40);

    if (cleaned == get_patch_name())
        return cleaned;

    if (as_undo_step && _undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Change patchname");

    {
        const LockWithCounter::ScopedLock lock (*_lock);
        TreeEdit::set_property (_parts_tree, ID::PATCH_NAME_ID, cleaned, undo_manager);
    }

    if (as_undo_step && _undo_manager != nullptr)
        _undo_manager->stop_transaction();

    return cleaned;
}

void TheState::end_undo_redo_transaction()
{
    ++_undo_redo_count;
    ++_load_generation;
    log ("initiate undo/redo delay with count=" + juce::String (_undo_redo_count));

    // Each step's settling ends no sooner than its own delay, so the last step's, which ends the
    // mode, comes at least that long after the last step.
    juce::WeakReference<Receiver> weak (this);
    call_after_at_least (undo_redo_settling_ms,
                         [weak]
                         {
                             auto* receiver = weak.get();
                             if (receiver == nullptr)
                                 return;

                             auto& self = *static_cast<TheState*> (receiver);
                             if (--self._undo_redo_count == 0)
                             {
                                 self.log ("The State: is no longer in undo/redo mode");
                                 self._undo_redo_mode = false;
                             }
                             else
                             {
                                 self.log ("The State: redo/undo-delay finished with count="
                                           + juce::String (self._undo_redo_count));
                             }
                         });
}

void TheState::set_processor_services (std::shared_ptr<UserMessageSink> user_message,
                                       const std::atomic<int>* num_open_editors)
{
    _user_message = std::move (user_message);
    _num_open_editors = num_open_editors;
}

void TheState::set_current_preset_file (const juce::File& file)
{
    // Swapped under the guard, so the old path is released outside it.
    juce::File replaced (file);
    {
        const juce::SpinLock::ScopedLockType guard (_current_preset_file_lock);
        std::swap (_current_preset_file, replaced);
    }
}

juce::File TheState::get_current_preset_file() const
{
    const juce::SpinLock::ScopedLockType guard (_current_preset_file_lock);
    return _current_preset_file;
}

bool TheState::has_open_editor() const
{
    return _num_open_editors != nullptr && _num_open_editors->load() > 0;
}

namespace the_state_detail
{
namespace
{
// The message line is a message-thread service: a text that arises elsewhere is handed over.
void show_on_message_thread (const std::shared_ptr<UserMessageSink>& sink, const juce::String& text, bool is_error)
{
    if (sink == nullptr)
        return;

    const auto show = [sink, text, is_error]
    {
        if (is_error)
            sink->set_error_msg (text);
        else
            sink->set_info_msg (text);
    };

    if (MessageThreadAccess::this_thread_has_it())
        show();
    else
        juce::MessageManager::callAsync (show);
}
} // namespace
} // namespace the_state_detail

void TheState::show_error (const juce::String& text)
{
    the_state_detail::show_on_message_thread (_user_message, text, true);
}

void TheState::show_info (const juce::String& text)
{
    the_state_detail::show_on_message_thread (_user_message, text, false);
}

bool TheState::changes_are_suppressed() const
{
    return _is_setting_state || _dirty_flag_counter != 0 || _undo_redo_mode;
}

bool TheState::is_host_param_node (const juce::ValueTree& tree) const
{
    return tree.hasType (ID::APVTS_PARAM) && tree.getParent() == _apvts->state;
}

void TheState::apply_dirty_rule()
{
    if (! changes_are_suppressed())
        set_has_unsaved_changes (true);
}

template <typename F>
void TheState::for_relevant_listeners (const juce::ValueTree& tree, const F& fn)
{
    // A listener may leave (or be destroyed) while an earlier one is called.
    const auto listeners = _listeners;
    for (auto* listener : listeners)
        if (_listeners.contains (listener) && listener->_is_relevant (tree))
            fn (*listener);
}

//==============================================================================
void TheState::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the subtree roots of the parts reach the listeners; deeper nodes are the parts' own
    // business, and they watch them themselves.
    if (tree.getParent() == _parts_tree)
    {
        const auto defaults = _default_state.getChild (_parts_tree.indexOf (tree));
        if (! defaults.isValid() || ! defaults.hasProperty (property))
            log_error ("TheState::valueTreePropertyChanged called with property that has no default value.");

        for_relevant_listeners (tree, [&] (Listener& l) { l.state_change_property_changed (tree, property); });
    }

    const bool on_parts = tree == _parts_tree;

    if (on_parts && property == ID::UNSAVED_STATE)
    {
        const bool value = tree[property];
        log ("unsaved state property changed to " + juce::String (value ? "true" : "false"));
        if (_on_unsaved_state_change.emit (value))
            return;
    }
    else if (is_host_param_node (tree))
    {
        // The parameter-state object holds its own lock while it writes these, and the host's
        // thread takes that lock inside the state lock when it copies the state: taking the state
        // lock here could deadlock. The write may also come on the host's thread, where neither
        // the tree nor the undo manager may be changed. So the flag follows on the message thread.
        _deferred_dirty_rule->triggerAsyncUpdate();
    }
    else
    {
        apply_dirty_rule();
    }

    if (on_parts && property == ID::PATCH_NAME_ID)
        _on_patch_name_change.emit();
    else if (on_parts && property == ID::PATCH_FILENAME)
        _on_patch_filename_change.emit();
}

void TheState::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // This is how parts are attached: not a change of the state.
    if (parent == _parts_tree)
        return;

    if (_on_child_added.emit (child))
        return;

    for_relevant_listeners (parent, [&] (Listener& l) { l.state_change_child_added (parent, child); });
    apply_dirty_rule();

    if (_on_tree_changed)
        _on_tree_changed (false);
}

void TheState::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int former_index)
{
    if (_on_child_removed.emit (child))
        return;

    for_relevant_listeners (parent, [&] (Listener& l) { l.state_change_child_removed (parent, child, former_index); });
    apply_dirty_rule();

    if (_on_tree_changed)
        _on_tree_changed (false);
}

void TheState::valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index)
{
    apply_dirty_rule();
    for_relevant_listeners (parent,
                            [&] (Listener& l) { l.state_change_child_reordered (parent, old_index, new_index); });
}

void TheState::valueTreeParentChanged (juce::ValueTree&)
{
    apply_dirty_rule();
}

void TheState::valueTreeRedirected (juce::ValueTree&)
{
    apply_dirty_rule();
}

} // namespace tlvn
