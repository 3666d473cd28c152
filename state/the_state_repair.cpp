// Repair and migration of incoming states, before the loader copies them.

#include "core/to_string.h"
#include "core/var_reading.h"
#include "params/mod_src.h"
#include "params/param_registry.h"
#include "state/capped_log.h"
#include "state/ids.h"
#include "state/the_state.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

namespace tlvn
{

namespace the_state_repair_detail
{
namespace
{

// An id together with where its node stood, so one pass over the root serves both uses:
// repair_host_param_nodes needs the position, convert_adsr_params the node.
struct IndexedParam
{
    // A juce::ValueTree is a handle on shared data, so a property set through this copy changes
    // the state itself.
    juce::ValueTree node;
    // Counts children of other types too, and holds only until children are added or removed.
    int index; // among the children of the root
};

// The "PARAM" children of the root by "id"; of two with one id, the later one.
std::map<juce::String, IndexedParam> index_params (const juce::ValueTree& root)
{
    std::map<juce::String, IndexedParam> index;
    for (int i = 0; i < root.getNumChildren(); ++i)
        if (const auto child = root.getChild (i); child.hasType (ID::APVTS_PARAM))
            index[var_text (child[ID::PARAM_ID])] = { child, i };
    return index;
}

// The envelope settings that states of the old layout keep as dynamic parameters of their
// sources, and the host parameters they moved to.
juce::String main_adsr_host_id (const juce::String& type_id, const juce::ValueTree&)
{
    // The two lists run in parallel: entry i here moves to entry i of host_ids, so both must keep
    // the same length and order. "ratio_a" is entry 4 and gives "z00_main_adsr_ratio_a".
    static const juce::StringArray old_ids { "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt" };
    static const juce::StringArray host_ids { "z00_main_adsr_A",  "z00_main_adsr_D",       "z00_main_adsr_S",
                                              "z00_main_adsr_R",  "z00_main_adsr_ratio_a", "z00_main_adsr_ratio_dr",
                                              "z00_main_adsr_amt" };
    // The comparison respects case. An unknown setting gives -1 and so an empty id.
    const auto i = old_ids.indexOf (type_id);
    return i >= 0 ? host_ids[i] : juce::String();
}

// Builds the id from the source's own index, since there can be several sources of this type. The
// setting's name is not checked here; a made-up one is caught when convert_adsr_params finds no
// node for the id.
juce::String adsr_host_id (const juce::String& type_id, const juce::ValueTree& source)
{
    return IModSrc::host_id ("z01_ADSR", VarReading::to_int (source[ID::MOD_SRC_INDEX]), type_id);
}

using EnvelopeConverter = std::pair<juce::Identifier, juce::String (*) (const juce::String&, const juce::ValueTree&)>;

const std::array<EnvelopeConverter, 2> envelope_converters { EnvelopeConverter { ID::MAIN_ADSR_TYPE_ID,
                                                                                 &main_adsr_host_id },
                                                             EnvelopeConverter { ID::ADSR_TYPE_ID, &adsr_host_id } };

// Old object ids to new ones, keys compared ignoring case as juce::String does (character by
// character in upper case). A map, since a damaged state may bring millions of entries.
class RenamingTable
{
public:
    // A second entry for the same old id replaces the first.
    void set (const juce::String& old_id, const juce::String& new_id) { _table[old_id.toUpperCase()] = new_id; }

    // Null for an unknown id. The pointer leads into the table, so it must not outlive it.
    const juce::String* find (const juce::String& old_id) const
    {
        const auto it = _table.find (old_id.toUpperCase());
        return it != _table.end() ? &it->second : nullptr;
    }

private:
    // Keys are in upper case, so both set and find have to convert before they touch the map.
    std::map<juce::String, juce::String> _table;
};

// Renames the ids of `property` in the modulations below `mods` that the table knows;
// `on_rename` hears of each.
template <typename F>
void rename_in_modulations (juce::ValueTree mods, const juce::Identifier& property, const RenamingTable& renamed,
                            const F& on_rename)
{
    // Each modulation is looked up once, so renamings do not chain: with a to b and b to c in the
    // table, a modulation naming a ends at b.
    for (auto modulation : mods)
    {
        const auto old_id = var_text (modulation[property]);
        if (const auto* new_id = renamed.find (old_id))
        {
            modulation.setProperty (property, *new_id, nullptr);
            on_rename (old_id, *new_id);
        }
    }
}

} // namespace
} // namespace the_state_repair_detail

// Works on the incoming tree in place and returns the same tree. The order of the last two steps
// matters: repair_host_param_nodes adds the nodes of missing host parameters, and
// convert_adsr_params can move an old envelope value only into a node that exists.
juce::ValueTree TheState::modify_state (juce::ValueTree tree)
{
    if (_enforce_eternal_object_ids)
        enforce_eternal_object_ids (tree);

    repair_host_param_nodes (tree);
    return convert_adsr_params (tree);
}

void TheState::enforce_eternal_object_ids (juce::ValueTree tree)
{
    auto incoming_parts = tree.getChildWithName (ID::PARTS);
    if (! incoming_parts.isValid())
    {
        log_error ("cant enforce eternal object ids as value tree is no valid state");
        return;
    }

    the_state_repair_detail::RenamingTable renamed;

    // Led by the live parts: an incoming part of a type that is not live stays as it is, and a
    // live part missing from the state is passed over.
    for (const auto& live : _parts_tree)
    {
        const auto type = live.getType();
        auto incoming = incoming_parts.getChildWithName (type);
        if (! incoming.isValid())
            continue;

        auto* part = _parts[type.toString()];
        // The type is tested last on purpose of order: sanitize runs for every matched part that
        // has an object, and only a mod source part it accepted goes on to the id check.
        if (part == nullptr || ! part->sanitize (incoming) || type != ID::MOD_SRC_TREE)
            continue;

        for (auto source : incoming)
        {
            const auto kind = source.getType();
            if (! ID::has_fixed_object_ids (kind))
                continue;

            const auto old_id = var_text (source[ID::OBJECT_ID]);
            // An id that begins with the type's name counts as fixed already and is not compared
            // with the index.
            if (old_id.startsWith (kind.toString()))
                continue;

            // A source of type "Foo" with index 2 gets "Foo_2".
            const auto fixed_id = kind.toString() + "_" + juce::String (VarReading::to_int (source[ID::MOD_SRC_INDEX]));
            source.setProperty (ID::OBJECT_ID, fixed_id, nullptr);
            renamed.set (old_id, fixed_id);
        }
    }

    // Only after all parts are done: a modulation may name a source from a strip that comes later,
    // so the table must be complete first.
    for (const auto& child : incoming_parts)
        if (child.hasType (ID::MODULATIONS_TREE))
            the_state_repair_detail::rename_in_modulations (child, ID::MOD_SRC_OBJECT_ID, renamed,
                                   [] (const juce::String&, const juce::String&) {});
}

void TheState::repair_host_param_nodes (juce::ValueTree tree)
{
    // Taken before the tree changes, since the positions below refer to the children as they came
    // in.
    const auto index = the_state_repair_detail::index_params (tree);

    // The indexed node of each unknown id leaves (an older one of the same id stays). Kept
    // children are put back in order rather than removed one by one, which would take
    // quadratic time for a state of many unknown nodes.
    std::vector<bool> leaves (static_cast<size_t> (tree.getNumChildren()), false);
    bool any_leaves = false;
    for (const auto& [id, position] : index)
    {
        if (_apvts->getParameter (id) == nullptr)
        {
            leaves[static_cast<size_t> (position.index)] = true;
            any_leaves = true;
        }
    }

    if (any_leaves)
    {
        // Holds the nodes alive while the root is empty. With children P, X, Q and only P unknown,
        // the root ends up as X, Q.
        juce::Array<juce::ValueTree> kept;
        for (int i = 0; i < tree.getNumChildren(); ++i)
            if (! leaves[static_cast<size_t> (i)])
                kept.add (tree.getChild (i));

        tree.removeAllChildren (nullptr);
        for (const auto& child : kept)
            tree.appendChild (child, nullptr);
    }

    if (_param_registry == nullptr)
        return;

    // Each to the front: in reverse key order before every other child.
    for (const auto& id : _param_registry->get_all_host_param_ids())
    {
        // The index still lists nodes dropped above, so an id that just left is not added again
        // here.
        if (index.count (id) != 0)
            continue;

        // Stays 0 when the registry has no parameter for the id; otherwise the default is
        // converted from the 0 to 1 range to the parameter's own.
        double value = 0.0;
        if (const auto param = _param_registry->get_param (id))
            value = param->value->convert_from_01 (param->value->get_default_value_01());

        juce::ValueTree node (ID::APVTS_PARAM);
        node.setProperty (ID::PARAM_ID, id, nullptr);
        node.setProperty (ID::VALUE, value, nullptr);
        tree.addChild (node, 0, nullptr);
    }
}

juce::ValueTree TheState::convert_adsr_params (juce::ValueTree tree)
{
    // Built anew, because the repair before may have removed nodes and added others.
    const auto index = the_state_repair_detail::index_params (tree);
    the_state_repair_detail::RenamingTable renamed;
    CappedLog ignored;

    for (const auto& [source_type, host_id_of] : the_state_repair_detail::envelope_converters)
    {
        // Only strips directly below the root are searched, not those inside the parts tree.
        for (const auto& strip : tree)
        {
            if (! strip.hasType (ID::MOD_SRC_TREE))
                continue;

            for (const auto& source : strip)
            {
                if (! source.hasType (source_type))
                    continue;

                for (const auto& dyn : source)
                {
                    if (! dyn.hasType (ID::DYN_PARAM))
                        continue;

                    const auto host_id = host_id_of (var_text (dyn[ID::PARAM_TYPE_ID]), source);
                    const auto it = index.find (host_id);
                    // Reached for a setting unknown to main_adsr_host_id as well as for an id
                    // without a node. The value is then dropped and modulations of it keep their
                    // target.
                    if (it == index.end())
                    {
                        ignored.line ([&] { TheLog::log_static_msg ("Ignored DYN PARAM " + host_id); });
                        continue;
                    }

                    // Overwrites what the node held. If two dynamic parameters lead to one host
                    // id, the one read last wins.
                    auto node = it->second.node;
                    node.setProperty (ID::VALUE, double (VarReading::to_float (dyn[ID::VALUE])), nullptr);
                    // Remembered so that modulations aimed at the dynamic parameter follow its
                    // value to the host parameter.
                    renamed.set (var_text (dyn[ID::OBJECT_ID]), host_id);
                }
            }
        }
    }

    if (ignored.num_left_out() > 0)
        TheLog::log_static_msg ("Ignored " + juce::String (ignored.num_left_out()) + " more DYN PARAMs");

    CappedLog switched;
    const auto log_switch = [&switched] (const juce::String& old_id, const juce::String& host_id)
    { switched.line ([&] { TheLog::log_static_msg ("Switched modulation dest_uid " + old_id + " to " + host_id); }); };

    // Runs once both converters have filled the table, so one pass over the modulations is enough.
    for (const auto& child : tree)
        if (child.hasType (ID::MODULATIONS_TREE))
            the_state_repair_detail::rename_in_modulations (child, ID::MOD_DEST_OBJECT_ID, renamed, log_switch);

    if (switched.num_left_out() > 0)
        TheLog::log_static_msg ("Switched " + juce::String (switched.num_left_out()) + " more modulation dest_uids");

    return tree;
}

} // namespace tlvn
