#pragma once

#include "core/signal.h"
#include "params/modulated_value.h"
#include "params/mod_sys.h"
#include "params/param_modulation_remover.h"
#include "state/the_state.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace tlvn
{

class LockWithCounter;
class PluginParam;
class TlvnUndoManager;

/** One connection: a source scaled by a depth, added to a destination parameter. */
struct Modulation
{
    juce::String source_id;
    juce::String destination_id;
    /** Bound to the "MOD" child's "value". */
    std::shared_ptr<ModulationDepthParam> depth;
};

/** The modulation connections of an instance: the children of the "MODS" tree, mirrored in a
    map by (source id, destination id), each with a depth object the editor and the audio
    computation read. Announces every connection that comes or goes, repairs incoming trees and
    offers the undoable user actions. Message thread only; the user actions hold the model lock
    (recursive) while they edit the tree, so everything the signals trigger runs under it. */
class ModulationRegistry : public TheState::Part, public ParamModulationRemover
{
public:
    struct Key
    {
        juce::String source_id;
        juce::String destination_id;

        bool operator== (const Key& other) const
        {
            return source_id == other.source_id && destination_id == other.destination_id;
        }
    };

    /** Stored states do not depend on it, but the map's iteration order, which the offset
        computers and the destination lists follow, does. */
    struct HashFunction
    {
        static juce::uint32 string_hash (const juce::String& text) noexcept;
        int generateHash (const Key& key, int num_slots) const noexcept;
    };

    /** A row of `get_all_destinations`: the names are empty for a destination no parameter has. */
    struct ModDest
    {
        juce::String source_id;
        juce::String destination_id;
        juce::String short_name;
        juce::String long_name;
    };

    /** A row of the modulation matrix; the modulation page fills it. */
    struct ModMatEntry
    {
        juce::String source_id;
        juce::String destination_id;
        juce::String source_name;
        std::shared_ptr<PluginParam> destination;
    };

    using Map = juce::HashMap<Key, std::shared_ptr<Modulation>, HashFunction>;

    /** Enters itself in the record until it goes. */
    ModulationRegistry (TlvnUndoManager* undo_manager, std::shared_ptr<IModSys> mod_sys,
                        std::shared_ptr<LockWithCounter> lock);
    ~ModulationRegistry() override;

    void state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child) override;
    void state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int former_index) override;

    juce::ValueTree get_value_tree() const override { return _tree; }

    /** Drops children whose destination is no registered parameter and earlier duplicates of a
        (source, destination) pair, without undo. False for a tree that is not "MODS". */
    bool sanitize (juce::ValueTree tree) override;

    std::shared_ptr<Modulation> get_modulation (const juce::String& source_id, const juce::String& destination_id) const;
    bool has_modulation_for_mod_src (const juce::String& source_id) const;
    juce::Array<ModDest> get_all_destinations (juce::String source_id) const;
    int get_num_modulations() const { return _map.size(); }

    /** The live connections aimed at the destination, in map order; connections whose source
        is not live are left out, with a log line each time. */
    std::shared_ptr<ModValueOffsetComputer> create_mod_value_offset_computer (const juce::String& destination_id) const;

    /** Connects the live source to the destination with the depth (-1..+1); a pair that exists
        already gets the new depth instead. With `own_transaction` the change is its own undo
        step, else it joins the caller's. */
    void user_action_create_modulation (const juce::String& source_id, const juce::String& destination_id,
                                        float depth, bool own_transaction);

    /** Removes the first connection of the pair, as its own undo step. */
    void user_action_remove_modulation (const juce::String& source_id, const juce::String& destination_id);

    /** Removes every connection aimed at the parameter, inside the caller's undo step. */
    void user_action_remove_modulations_for_param (const juce::String& param_id) override;

    Signal<juce::String, juce::String> _on_modulation_added { "ModulationRegistry::_on_modulation_added" };
    Signal<juce::String, juce::String> _on_modulation_removed { "ModulationRegistry::_on_modulation_removed" };

    juce::ValueTree _tree;
    Map _map { 101 };
    TlvnUndoManager* _undo_manager;
    std::shared_ptr<IModSys> _mod_sys;
    std::shared_ptr<LockWithCounter> _lock;

private:
    static Key key_of (const juce::ValueTree& child);
};

} // namespace tlvn
