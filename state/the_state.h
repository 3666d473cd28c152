#pragma once

#include "core/signal.h"
#include "core/the_log.h"
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace tlvn
{

class ParamRegistry;
class PluginProcessor;

/** Owns the persistent state of one instance: the parameter-state object's tree ("Kelb_Plugin",
    one "PARAM" per host parameter) plus the "PARTS" node this adds as its last child, which
    holds one subtree per state part and the instance's unsaved-changes flag "dirty", patch name
    and patch file name.

    It relays the tree's changes to the listeners below whose node type they happened, and to
    its signals; it keeps "dirty" current, except while a state is being set, for the settling
    time after a load and while undo or redo settle. Message thread, apart from the host's state
    calls. */
class TheState : public juce::ValueTree::Listener, public Receiver, public Logging
{
public:
    /** Hears about changes at and below nodes of one type (`_id`; empty for every node), and
        about loads and saves. */
    class Listener
    {
    public:
        explicit Listener (juce::Identifier id = {})
            : _id (id)
        {
        }
        virtual ~Listener() { _on_dtor.emit(); }

        Listener (const Listener&) = delete;
        Listener& operator= (const Listener&) = delete;

        virtual void state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child);
        virtual void state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index);
        virtual void state_change_child_reordered (juce::ValueTree& parent, int old_index, int new_index);
        virtual void state_change_property_changed (juce::ValueTree& tree, const juce::Identifier& property);
        virtual void state_has_been_set();
        virtual void before_saving_state();
        virtual void before_setting_state();
        virtual bool should_change_property (juce::ValueTree& tree, const juce::Identifier& property);

        /** True for a node of type `_id` and every node below one; always true without an id. */
        bool _is_relevant (const juce::ValueTree& tree) const;

        juce::Identifier _id;
        Signal<> _on_dtor { "TheState::Listener::_on_dtor" };
    };

    /** Owns one subtree of "PARTS" and vets incoming versions of it when a state is loaded. */
    class Part : public Listener
    {
    public:
        using Listener::Listener;

        /** The live subtree: a handle to the shared node, never a copy. */
        virtual juce::ValueTree get_value_tree() const = 0;

        /** May repair the incoming subtree in place; true when it may replace the part's children. */
        virtual bool sanitize (juce::ValueTree subtree) = 0;
    };

    /** What the state owner needs of a setup that travels with the host state. */
    struct SetupAttachment
    {
        std::function<juce::ValueTree()> _get_tree;
        juce::String _name;
        std::function<void (bool)> _set_modified;
    };

    /** Adds "PARTS" to the root of `apvts` and listens to the whole tree. The log lines carry the
        undo manager's instance number. */
    TheState (std::shared_ptr<LockWithCounter> lock, juce::AudioProcessorValueTreeState* apvts,
              TlvnUndoManager* undo_manager, PluginProcessor* processor, std::shared_ptr<ParamRegistry> registry);
    ~TheState() override;

    /** Appends the part's subtree to "PARTS" and a deep copy of it to the defaults. Emits
        nothing and leaves "dirty" alone. The part must outlive its subtree's place in "PARTS". */
    void attach_part (Part* part);

    /** The listener leaves by itself when it is destroyed. */
    void add_listener (Listener* listener);

    void attach_setup (juce::String name, std::function<juce::ValueTree()> get_tree,
                       std::function<void (bool)> set_modified);
    void attach_instance_vals (juce::String name, std::function<juce::ValueTree()> get_tree,
                               std::function<void (bool)> set_modified);

    /** Sets "dirty" through the undo manager (so it joins the open undo step) when it differs. */
    void set_has_unsaved_changes (bool value);
    bool has_unsaved_changes() const;

    /** "PATCH_NAME", or "PRESET" while there is none. */
    juce::String get_patch_name() const;

    /** "PATCH_FILENAME", or empty while there is none. */
    juce::String get_patch_file_name() const;

    /** Stores the name cleaned for use as a file name (at most 40 characters, "PRESET" when
        nothing is left) and returns it; with `as_undo_step` the change is the undo step
        "Change patchname". An unchanged name changes nothing. */
    juce::String set_and_validate_patch_name (juce::String name, bool as_undo_step);

    /** Called right after an undo or a redo, for which `_undo_redo_mode` was set: clears that
        mode 500 ms after the last such call. */
    void end_undo_redo_transaction();

    /** True while tree changes do not count as unsaved changes. */
    bool changes_are_suppressed() const;

    juce::ValueTree get_parts_tree() const { return _parts_tree; }
    juce::ValueTree get_default_state() const { return _default_state; }
    juce::ValueTree get_root() const { return _apvts->state; }
    const juce::Array<Listener*>& get_listeners() const { return _listeners; }
    Part* get_part (const juce::String& type) const { return _parts[type]; }
    const SetupAttachment& get_setup() const { return _setup; }
    const SetupAttachment& get_instance_vals() const { return _instance_vals; }
    const std::shared_ptr<LockWithCounter>& get_lock() const { return _lock; }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int former_index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int old_index, int new_index) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    static constexpr int undo_redo_settling_ms = 500;

private:
    void apply_dirty_rule();

    /** Calls `fn` for each listener relevant to `tree`, in the order they came; one that left
        meanwhile is skipped. */
    template <typename F>
    void for_relevant_listeners (const juce::ValueTree& tree, const F& fn);

    std::shared_ptr<LockWithCounter> _lock;
    juce::AudioProcessorValueTreeState* _apvts;
    juce::ValueTree _parts_tree;
    TlvnUndoManager* _undo_manager;
    juce::ValueTree _default_state;
    juce::Array<Listener*> _listeners;
    juce::HashMap<juce::String, Part*> _parts;

public:
    /** Called with false after a child was added or removed, with true after a complete load. */
    std::function<void (bool)> _on_tree_changed;
    juce::File _current_preset_file;

    Signal<bool> _on_unsaved_state_change { "TheState::_on_unsaved_state_change" };
    Signal<> _on_patch_name_change { "TheState::_on_patch_name_change" };
    Signal<> _on_before_saving_as_file { "TheState::_on_before_saving_as_file" };
    Signal<juce::File> _on_saved_as_file { "TheState::_on_saved_as_file" };
    Signal<> _on_patch_filename_change { "TheState::_on_patch_filename_change" };
    Signal<> _on_before_setting_state { "TheState::_on_before_setting_state" };
    Signal<> _on_state_has_been_set { "TheState::_on_state_has_been_set" };
    Signal<> _on_load_transaction_end { "TheState::_on_load_transaction_end" };
    Signal<> _on_before_saving_state { "TheState::_on_before_saving_state" };
    Signal<juce::ValueTree> _on_child_added { "TheState::_on_child_added" };
    Signal<juce::ValueTree> _on_child_removed { "TheState::_on_child_removed" };

private:
    PluginProcessor* _processor;
    bool _is_validation_host;
    std::shared_ptr<ParamRegistry> _param_registry;

public:
    bool _any_property_not_updated = false;
    bool _is_setting_state = false;

    /** Set by the code that performs an undo or a redo, right before it does. */
    bool _undo_redo_mode = false;

    int _undo_redo_count = 0;
    int _dirty_flag_counter = 0;

    SetupAttachment _setup;
    SetupAttachment _instance_vals;

    std::function<juce::ValueTree (juce::ValueTree)> _state_reducer;
    bool _enforce_eternal_object_ids = false;

    bool is_validation_host() const { return _is_validation_host; }
    PluginProcessor* get_processor() const { return _processor; }
    const std::shared_ptr<ParamRegistry>& get_param_registry() const { return _param_registry; }
};

} // namespace tlvn
