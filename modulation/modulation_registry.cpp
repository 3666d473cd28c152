/*
 * Mirrors the connections stored in a value tree into a map and tells others when that map
 * changes. The user actions edit the tree, the tree's child callbacks update the map, and a signal
 * follows, whose slots read the map back through the query methods. The map must therefore be up
 * to date before a signal goes out. A new depth for an existing pair is a property edit, so it
 * passes through neither callback. Queries returning several connections follow the map's hash
 * order, not the order of connecting.
 */
#include "modulation/modulation_registry.h"

#include "core/the_log.h"
#include "core/tree_edit.h"
#include "modulation/mod_src_provider.h"
#include "params/param_registry.h"
#include "state/ids.h"
#include "state/lock_with_counter.h"
#include "state/tlvn_undo_manager.h"
#include "state/vt_helpers.h"

#include <map>

namespace tlvn
{

namespace modulation_registry_detail
{
namespace
{
// Takes the place of a missing id, so a child without one still yields a usable key.
const juce::String invalid_id ("INVALID");
const juce::Identifier depth_type_id ("mod_depth");

// Tests for presence, not content: a property that exists but holds an empty string comes back
// empty, not as the placeholder.
juce::String text_or_invalid (const juce::ValueTree& tree, const juce::Identifier& property)
{
    return tree.hasProperty (property) ? tree[property].toString() : invalid_id;
}
} // namespace
} // namespace modulation_registry_detail

// A base 31 polynomial over the characters that wraps at 32 bits: "ab" gives 97 * 31 + 98 = 3105.
juce::uint32 ModulationRegistry::HashFunction::string_hash (const juce::String& text) noexcept
{
    juce::uint32 h = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        h = 31u * h + juce::uint32 (p.getAndAdvance());
    return h;
}

// Reduces both string hashes to the slot range, then mixes them asymmetrically, so that (x, y) and
// (y, x) need not share a slot. With 101 slots, source "a" (97) and destination "b" (98) land in
// slot 91.
int ModulationRegistry::HashFunction::generateHash (const Key& key, int num_slots) const noexcept
{
    // The lower bound of 1 keeps the modulo from dividing by zero.
    const auto n = juce::uint32 (juce::jmax (1, num_slots));
    const auto a = string_hash (key.source_id) % n;
    const auto b = string_hash (key.destination_id) % n;
    const juce::uint32 s = a + 0x9E3779B9u;
    const juce::uint32 r = s ^ ((s << 6) + b + (s >> 2) + 0x9E3779B9u);
    // The map needs a slot in 0 to n - 1; the modulo on the unsigned value ensures that before the
    // conversion to int.
    return int (r % n);
}

ModulationRegistry::ModulationRegistry (TlvnUndoManager* undo_manager, std::shared_ptr<IModSys> mod_sys,
                                        std::shared_ptr<LockWithCounter> lock)
    : TheState::Part (juce::Identifier())
    , _tree (VTHelpers::make_unique_value_tree (ID::MODULATIONS_TREE))
    , _undo_manager (undo_manager)
    , _mod_sys (std::move (mod_sys))
    , _lock (std::move (lock))
{
    // The record holds a plain pointer, which is why the destructor has to take it out again.
    if (_mod_sys != nullptr)
        _mod_sys->_modulation_registry = this;
}

ModulationRegistry::~ModulationRegistry()
{
    // Another registry may have entered itself since; its entry has to stay.
    if (_mod_sys != nullptr && _mod_sys->_modulation_registry == this)
        _mod_sys->_modulation_registry = nullptr;
    _map.clear();
}

ModulationRegistry::Key ModulationRegistry::key_of (const juce::ValueTree& child)
{
    return { modulation_registry_detail::text_or_invalid (child, ID::MOD_SRC_OBJECT_ID), modulation_registry_detail::text_or_invalid (child, ID::MOD_DEST_OBJECT_ID) };
}

void ModulationRegistry::state_change_child_added (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Callbacks can also concern other parents, whose children are no connections of this map.
    if (parent != _tree)
        return;

    const auto key = key_of (child);

    // A re-added child (redo, a load) gets a depth object of its own.
    auto depth = std::make_shared<ModulationDepthParam> (child, "mod_depth", _undo_manager);
    // Written without undo, so that filling in a missing depth does not become a step the user can
    // undo.
    if (! child.hasProperty (ID::VALUE))
        child.setProperty (ID::VALUE, 0.0, nullptr);

    // Set before the signal: the updater's slot builds the destination's offset computer from this
    // map and would otherwise miss the new connection. An entry with the same key is replaced.
    _map.set (key, std::make_shared<Modulation> (Modulation { key.source_id, key.destination_id, std::move (depth) }));
    _on_modulation_added.emit (key.source_id, key.destination_id);
}

void ModulationRegistry::state_change_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != _tree)
        return;

    // The child has left the tree but still carries its properties, so its key can be read from
    // it.
    const auto key = key_of (child);
    // Removed before the signal, so that a computer built by a slot leaves this connection out and
    // can turn out empty after the last one.
    _map.remove (key);
    _on_modulation_removed.emit (key.source_id, key.destination_id);
}

bool ModulationRegistry::sanitize (juce::ValueTree tree)
{
    if (tree.getType() != ID::MODULATIONS_TREE)
        return false;

    // Without a parameter registry no destination counts as known, and the second pass drops every
    // child.
    const auto* params = _mod_sys != nullptr ? _mod_sys->_param_registry : nullptr;

    // The last child of a pair is the one the map would hold; earlier ones go. A set of keys
    // keeps this n log n for any number of stored children.
    std::map<std::pair<juce::String, juce::String>, int> last_of_pair;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto key = key_of (tree.getChild (i));
        last_of_pair[{ key.source_id, key.destination_id }] = i;
    }

    // Collected first and removed afterwards, because a removal during the loop would shift the
    // indices stored in last_of_pair.
    juce::Array<juce::ValueTree> dropped;
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);
        const auto key = key_of (child);
        // For the children (A, X), (B, X), (A, X) the recorded indices are 2 and 1, so child 0
        // goes if X is known, and all three go if it is not.
        const bool known = params != nullptr && params->has_param (key.destination_id);
        if (! known || last_of_pair[{ key.source_id, key.destination_id }] != i)
            dropped.add (child);
    }

    for (const auto& child : dropped)
        tree.removeChild (child, nullptr);
    return true;
}

std::shared_ptr<Modulation> ModulationRegistry::get_modulation (const juce::String& source_id,
                                                                const juce::String& destination_id) const
{
    const Key key { source_id, destination_id };
    // Null stands for a pair that is not connected.
    return _map.contains (key) ? _map[key] : nullptr;
}

bool ModulationRegistry::has_modulation_for_mod_src (const juce::String& source_id) const
{
    for (Map::Iterator it (_map); it.next();)
        if (it.getValue()->source_id == source_id)
            return true;
    return false;
}

juce::Array<ModulationRegistry::ModDest> ModulationRegistry::get_all_destinations (juce::String source_id) const
{
    const auto* params = _mod_sys != nullptr ? _mod_sys->_param_registry : nullptr;

    juce::Array<ModDest> rows;
    for (Map::Iterator it (_map); it.next();)
    {
        const auto& modulation = *it.getValue();
        if (modulation.source_id != source_id)
            continue;

        // The names start empty and stay so when the lookup below finds no parameter.
        ModDest row { modulation.source_id, modulation.destination_id, {}, {} };
        if (const auto param = params != nullptr ? params->get_param (modulation.destination_id) : nullptr)
        {
            row.short_name = param->description.short_name;
            row.long_name = param->description.daw_name;
        }
        rows.add (row);
    }
    return rows;
}

std::shared_ptr<ModValueOffsetComputer>
ModulationRegistry::create_mod_value_offset_computer (const juce::String& destination_id) const
{
    const auto* provider = _mod_sys != nullptr ? _mod_sys->_mod_src_provider : nullptr;

    // Parallel arrays: the depth at an index belongs to the source at the same index, so both are
    // filled together or not at all.
    juce::Array<std::shared_ptr<IModSrc>> sources;
    juce::Array<std::shared_ptr<ModulationDepthParam>> depths;
    for (Map::Iterator it (_map); it.next();)
    {
        const auto& modulation = *it.getValue();
        if (modulation.destination_id != destination_id)
            continue;

        if (auto source = provider != nullptr ? provider->get_mod_src (modulation.source_id) : nullptr)
        {
            sources.add (std::move (source));
            depths.add (modulation.depth);
        }
        else
        {
            TheLog::log_static_error ("ModulationRegistry::create_mod_value_offset_computer - non existing src:"
                                      + modulation.source_id);
        }
    }
    // Not null even without a match; the updater relies on that when it asks the result whether it
    // is empty.
    return std::make_shared<ModValueOffsetComputer> (sources, depths);
}

void ModulationRegistry::user_action_create_modulation (const juce::String& source_id,
                                                        const juce::String& destination_id, float depth,
                                                        bool own_transaction)
{
    // Checked before the transaction opens, so a refused call leaves no undo step. The destination
    // is not checked here.
    const auto* provider = _mod_sys != nullptr ? _mod_sys->_mod_src_provider : nullptr;
    if (provider == nullptr || provider->find_mod_src (source_id) == nullptr)
    {
        TheLog::log_static_error ("ModulationRegistry wants to create modulation for non-existing ModSrc=" + source_id);
        return;
    }

    if (own_transaction && _undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Add modulation : " + source_id + " " + destination_id);

    {
        // The inner block releases the lock before the transaction is closed.
        const ScopedStateLock lock (_lock);

        // One child per pair: a second connection of the pair sets the depth of the one the
        // map holds (the last child of the pair).
        juce::ValueTree existing;
        // Runs on past a match, so that the last child of the pair wins, in line with sanitize.
        for (const auto& child : _tree)
            if (child[ID::MOD_SRC_OBJECT_ID].toString() == source_id
                && child[ID::MOD_DEST_OBJECT_ID].toString() == destination_id)
                existing = child;

        if (existing.isValid())
        {
            TreeEdit::set_property (existing, ID::VALUE, double (depth), _undo_manager);
        }
        else
        {
            // Completed without undo before it is attached: the append is then the one undoable
            // edit, and the added callback finds both ids and the depth in place.
            auto child = VTHelpers::make_unique_value_tree (ID::MODULATION_TYPE_ID);
            child.setProperty (ID::MOD_SRC_OBJECT_ID, source_id, nullptr);
            child.setProperty (ID::MOD_DEST_OBJECT_ID, destination_id, nullptr);
            child.setProperty (ID::PARAM_TYPE_ID, modulation_registry_detail::depth_type_id.toString(), nullptr);
            child.setProperty (ID::VALUE, double (depth), nullptr);
            TreeEdit::append_child (_tree, child, _undo_manager);
        }
    }

    if (own_transaction && _undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

void ModulationRegistry::user_action_remove_modulation (const juce::String& source_id,
                                                        const juce::String& destination_id)
{
    if (_undo_manager != nullptr)
        _undo_manager->start_new_transaction ("Remove Modulation for " + destination_id);

    {
        const ScopedStateLock lock (_lock);
        for (int i = 0; i < _tree.getNumChildren(); ++i)
        {
            const auto child = _tree.getChild (i);
            if (child[ID::MOD_SRC_OBJECT_ID].toString() == source_id
                && child[ID::MOD_DEST_OBJECT_ID].toString() == destination_id)
            {
                TreeEdit::remove_child (_tree, i, _undo_manager);
                // The removal shifted the later children, so the loop must not go on with its
                // index.
                break;
            }
        }
    }

    if (_undo_manager != nullptr)
        _undo_manager->stop_transaction();
}

void ModulationRegistry::user_action_remove_modulations_for_param (const juce::String& param_id)
{
    // Gathered up front, since the removals below change the list this loop walks.
    juce::Array<juce::ValueTree> aimed;
    for (const auto& child : _tree)
        if (child.getType() == ID::MODULATION_TYPE_ID && child[ID::MOD_DEST_OBJECT_ID].toString() == param_id)
            aimed.add (child);

    if (aimed.isEmpty())
        return;

    const ScopedStateLock lock (_lock);
    for (const auto& child : aimed)
    {
        // Looked up afresh for each child, because earlier removals move its siblings; a child
        // that has already gone gives -1 and is skipped.
        const int index = _tree.indexOf (child);
        if (index >= 0)
            TreeEdit::remove_child (_tree, index, _undo_manager);
    }
}

} // namespace tlvn
