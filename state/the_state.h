#pragma once

#include "core/signal.h"
#include "core/the_log.h"
#include "core/user_message_sink.h"
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tlvn
{

class ParamRegistry;
class PluginParam;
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

        /** The instance's state lock, given when the listener or part is added: every write of
            the state tree on the message thread holds it, so the host's thread never copies a
            tree in the middle of one. Empty before. */
        std::shared_ptr<LockWithCounter> _state_lock;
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

    /** Appends the part's subtree to "PARTS" and a deep copy of it to the defaults, and gives
        the part the state lock. Emits nothing and leaves "dirty" alone. The part must outlive
        its subtree's place in "PARTS". */
    void attach_part (Part* part);

    /** The listener leaves by itself when it is destroyed. It is given the state lock. */
    void add_listener (Listener* listener);

    /** Empties the listener list (parts stay attached): the instance's tear-down, after which
        no listener hears of any change. */
    void remove_all_listeners() { _listeners.clear(); }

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

    /** What the state owner needs of the processor: the message line for the user, and the
        count of open editors (which the processor keeps and which must outlive this). Until
        they are given, messages only go to the log and no editor counts as open. */
    void set_processor_services (std::shared_ptr<UserMessageSink> user_message,
                                 const std::atomic<int>* num_open_editors);

    /** The processor's bypass switch, which must outlive this; null: none. A host keeps bypass
        through that parameter, outside the sound: it travels in host blobs only (the root's
        "HOST_BYPASS"), never in preset files, and no undo step records it. */
    void set_host_bypass (juce::AudioProcessorParameter* bypass) { _host_bypass = bypass; }

    //==============================================================================
    // Saving

    /** The host blob: the live state copied under the state lock and completed by
        `_complete_host_copy`, with the bypass switch on its root and copies of the synth setup
        and the instance values appended as its last children, as one binary tree or in the XML
        form. Replaces the content of `dest`.
        Any thread: the host asks on one of its own. With the message thread's rights (the
        processor takes them) the saving is announced first, as on the message thread. */
    void get_plugin_state (juce::MemoryBlock& dest, bool use_xml);

    /** How a preset save treats a file that holds the target's name. */
    enum class SaveTarget
    {
        replace_existing, ///< the save replaces it (OVERWRITE, a target the user confirmed)
        new_name,         ///< the name is claimed only while it is free, else the next free one beside it
    };

    /** Writes the live state as a preset file: the patch name becomes the file's name, the file
        holds neither setups nor "PATCH_FILENAME". After a complete write the patch is renamed,
        "PATCH_FILENAME" names the file, the state is clean and `_on_saved_as_file` is emitted;
        with `remember` the file also becomes the current preset file. With `new_name` the file
        written may be a numbered one beside `file` (another instance, maybe in another process,
        took the name first): everything above, the message included, names the file written.
        A failed write keeps the old file and the patch name, and is logged and shown. True when
        the file was written. Message thread. */
    bool save_state_as_file (juce::File file, bool remember, SaveTarget target = SaveTarget::replace_existing);

    //==============================================================================
    // Loading

    /** The blob reader: parses a host blob or a preset file's bytes (`use_xml`: the XML form),
        takes the setups out of a binary blob and restores them, blanks "PATCH_FILENAME" and
        loads the tree as the undo step "switch sound". False, with a log line and for the XML
        form a user message, when the bytes hold no state with "PARTS". Any thread, but never
        with the state lock held: off the message thread it parses there and then takes the
        message thread's rights (`MessageThreadAccess`) for the restore and the load. */
    bool set_plugin_state (const void* data, int size, bool use_xml, const juce::StringArray& ignored_param_ids);

    /** The blob reader for a host's own blob (set_plugin_state with no parameter ignored): a
        loaded blob also sets the bypass switch, on when its "HOST_BYPASS" is at 0.5 or above and
        off otherwise (a blob from before bypass was kept, or a value that is no number, gives
        the switch's default, off). A blob that is refused leaves the switch alone. The restore
        is no user edit: it records no undo step, and once it went through the history is empty
        (its steps were made on the state it replaced); a refused blob leaves the history alone. */
    bool set_host_state (const void* data, int size, bool use_xml);

    /** The tree loader: repairs the tree, lets the reducer convert it and copies it into the
        parts and the host parameters as one undo transaction named `transaction_name`; the
        host parameters of the ignore list keep their values. With `mark_unsaved` the state is
        dirty afterwards; otherwise the flag settles 500 ms later to whether a part refused a
        property. Called off the message thread it takes the message thread's rights
        (`MessageThreadAccess`) and loads there, so the state is applied when it returns; never
        call it with the state lock held. */
    void set_plugin_state (juce::ValueTree tree, juce::String transaction_name,
                           const juce::StringArray& ignored_param_ids, bool mark_unsaved);

    /** Repairs an incoming state in place, without undo, and returns it: fixed ids for the
        modulation sources of fixed-id kinds (when `_enforce_eternal_object_ids`), a "PARAM"
        node for exactly the known host parameters, and envelope settings of the old layout
        moved into the envelope host parameters. */
    juce::ValueTree modify_state (juce::ValueTree tree);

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
    static constexpr int load_settling_ms = 500;

private:
    /** A setup tree taken out of a host blob, to be restored on the message thread. */
    struct StoredSetup
    {
        bool is_synth_setup;
        juce::ValueTree tree;
    };
    using StoredSetups = std::vector<StoredSetup>;

    void apply_dirty_rule();

    /** A copy of the root with every host parameter's current value in its "PARAM" node, made
        without the undo manager and without writing into the live tree. Under the state lock. */
    juce::ValueTree copy_with_current_param_values() const;

    /** True for a "PARAM" node of the root: the parameter-state object writes their values while
        it holds its own lock, on the message thread from its timer or on the host's thread
        inside copyState(). */
    bool is_host_param_node (const juce::ValueTree& tree) const;

    /** Applies the dirty rule on the message thread, once for any number of triggers. */
    class DeferredDirtyRule;

    /** The tree loader with the setups to restore before the load. With `from_host` (a host's
        restore) the load records no undo step and, once it went through, clears the history. */
    void load_tree (juce::ValueTree tree, juce::String transaction_name, juce::StringArray ignored_param_ids,
                    bool mark_unsaved, StoredSetups setups, bool from_host);

    /** The load itself, on the thread that may change the state. */
    void run_load (juce::ValueTree tree, const juce::String& transaction_name,
                   const juce::StringArray& ignored_param_ids, bool mark_unsaved, bool from_host);

    /** Sets "dirty" when it differs, through `undo_manager` (null: without undo). */
    void set_unsaved_flag (bool value, juce::UndoManager* undo_manager);

    /** set_and_validate_patch_name, its change made through `undo_manager` (null: without undo). */
    juce::String set_patch_name (juce::String name, bool as_undo_step, juce::UndoManager* undo_manager);

    /** With the message thread's rights. */
    void restore_setups (const StoredSetups& setups);

    void reset_host_params (const juce::StringArray& ignored_param_ids);
    void copy_host_param_values (const juce::ValueTree& tree, const juce::StringArray& ignored_param_ids);

    using ParamValues = std::vector<std::pair<std::shared_ptr<PluginParam>, float>>;

    /** The normalised value of every host parameter a load may change, before it does. */
    ParamValues host_param_values (const juce::StringArray& ignored_param_ids) const;

    /** Writes every parameter the load moved away from its value in `before` into the state tree
        as part of the load's undo step, so undo takes each one back and redo forward again. */
    void record_host_param_changes (const ParamValues& before);

    /** Sets "dirty" to `value` (without the undo manager: the settling is no edit) as soon as
        the message thread is free and again `delay_ms` later, and keeps changes from counting
        until then. Each setting is skipped once another load, an undo or a redo came since:
        the flag is theirs then, and an undo's redo steps must stay. */
    void end_transaction (int delay_ms, bool value);

    void enforce_eternal_object_ids (juce::ValueTree tree);
    void repair_host_param_nodes (juce::ValueTree tree);
    juce::ValueTree convert_adsr_params (juce::ValueTree tree);

    /** `_on_before_saving_state`, for a preset file `_on_before_saving_as_file`, then every
        listener's before_saving_state(), in order. False when a slot destroyed this. */
    bool announce_saving (bool as_file);

    bool has_open_editor() const;
    void show_error (const juce::String& text);
    void show_info (const juce::String& text);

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
    std::unique_ptr<DeferredDirtyRule> _deferred_dirty_rule;

public:
    /** Called with false after a child was added or removed, with true after a complete load. */
    std::function<void (bool)> _on_tree_changed;

    /** Completes the copy a host blob is written from, under the state lock and on whatever
        thread the host saves on: it may read the live state and write the copy, nothing else.
        The product puts its preset metadata there, which the live root only gets when a preset
        file is saved. */
    std::function<void (juce::ValueTree& copy)> _complete_host_copy;

    /** The preset file the live state was last saved as or loaded from with `remember`; none
        after a host restore. The message thread sets it on saves and loads while the host's
        thread may clear it in a restore: both go through the guard. */
    void set_current_preset_file (const juce::File& file);
    juce::File get_current_preset_file() const;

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

    /** True while a host's restore runs, from its first listener call to its last signal. Read
        with the message thread's rights (the restore holds them): the editor's pages follow such
        a load by one rebuild after it instead of change by change inside it. */
    bool is_host_restore_running() const { return _host_restore_running; }

    /** Set by the code that performs an undo or a redo, right before it does. */
    bool _undo_redo_mode = false;

    int _undo_redo_count = 0;
    int _dirty_flag_counter = 0;

    /** Counts loads, undos and redos: a settling belongs to the load of its count. */
    int _load_generation = 0;

    SetupAttachment _setup;
    SetupAttachment _instance_vals;

    std::function<juce::ValueTree (juce::ValueTree)> _state_reducer;
    bool _enforce_eternal_object_ids = false;

private:
    juce::File _current_preset_file;
    mutable juce::SpinLock _current_preset_file_lock;

    std::shared_ptr<UserMessageSink> _user_message;
    const std::atomic<int>* _num_open_editors = nullptr;
    juce::AudioProcessorParameter* _host_bypass = nullptr;
    bool _host_restore_running = false;

    /** The blob reader; `from_host`: the blob is the host's own, bypass switch included. */
    bool read_blob (const void* data, int size, bool use_xml, const juce::StringArray& ignored_param_ids, bool from_host);

public:
    bool is_validation_host() const { return _is_validation_host; }
    PluginProcessor* get_processor() const { return _processor; }
    const std::shared_ptr<ParamRegistry>& get_param_registry() const { return _param_registry; }
};

} // namespace tlvn
