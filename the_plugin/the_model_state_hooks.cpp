/*
 * Fills the callback slots of a TheState so that incoming trees pass through the reducer, saved
 * presets and host copies get their metadata, and expression and macro sources are counted as they
 * come and go. The callbacks run later, whenever the state fires them, and work on registries,
 * counters and a log that the caller owns. The two counters are the only data shared between the
 * add and remove paths.
 */
#include "the_plugin/the_model_state_hooks.h"

#include "core/the_log.h"
#include "core/var_reading.h"
#include "state/ids.h"
#include "state/the_state.h"
#include "the_plugin/gravok_state_reducer.h"
#include "the_plugin/the_plugin_state.h"

namespace tlvn
{

// The reducer holds the three registries by reference, so they must outlive it.
// TheModel::tear_down_state empties the slot before its block registry goes.
void TheModelStateHooks::install_state_reducer (TheState& state, const BlockRegistry& blocks,
                                                const ParamRegistry& params, ModSrcRegistry& mod_srcs)
{
    state._state_reducer = [&blocks, &params, &mod_srcs] (juce::ValueTree tree)
    { return GravokStateReducer::reduce_state (tree, blocks, params, mod_srcs); };
}

void TheModelStateHooks::connect_preset_metadata (Receiver& owner, TheState& state,
                                                  std::shared_ptr<ThePluginState> part)
{
    state._on_before_saving_as_file.connect (&owner,
                                             [&state, weak_part = std::weak_ptr<ThePluginState> (part)]
                                             {
                                                 // The stored callback holds the part weakly and so
                                                 // does not keep it alive; once the part is gone, a
                                                 // save goes on without this metadata step.
                                                 if (const auto p = weak_part.lock())
                                                     ThePluginState::write_preset_metadata (
                                                         state.get_root(), p->get_value_tree(), p->get_undo_manager(), state.get_lock());
                                             });

    // A host blob carries the same metadata, written into its copy only: a host's save changes
    // neither the live tree nor the undo history. The state lock is held already.
    state._complete_host_copy = [weak_part = std::weak_ptr<ThePluginState> (part)] (juce::ValueTree& copy)
    {
        if (const auto p = weak_part.lock())
            ThePluginState::write_preset_metadata (copy, p->get_value_tree(), nullptr, nullptr);
    };
}

// The log and both counters are captured by reference and must stay valid for as long as the
// connections can fire.
void TheModelStateHooks::connect_source_counts (Receiver& owner, TheState& state, const Logging& log, int& num_exp,
                                                int& num_mac)
{
    state._on_child_added.connect (&owner,
                                   [&log, &num_exp, &num_mac] (juce::ValueTree tree)
                                   {
                                       // Both calls run for every added child; the type check
                                       // inside lets at most one of them count it.
                                       count_added_source (tree, ID::EXPRESSION_TYPE_ID.toString(), num_exp,
                                                           max_exp_sources, log);
                                       count_added_source (tree, ID::MACRO_TYPE_ID.toString(), num_mac,
                                                           max_mac_sources, log);
                                   });
    state._on_child_removed.connect (&owner, [&num_exp, &num_mac] (juce::ValueTree tree)
                                     { count_removed_source (tree, num_exp, num_mac); });
}

void TheModelStateHooks::count_added_source (const juce::ValueTree& tree, const juce::String& type, int& count,
                                             int max, const Logging& log)
{
    if (tree.getType().toString() != type)
        return;

    // At the limit the source is logged but not counted, and its tree stays where it is.
    if (count == max)
    {
        log.log_error ("Mod src " + type + " gets added ... but there are already " + juce::String (count));
        return;
    }

    ++count;
    // Indices start at 1. Without the property the new count stands in: with 2 sources present,
    // the third is checked as index 3. An index out of range is only logged, and the source stays
    // counted.
    const int index = tree.hasProperty (ID::MOD_SRC_INDEX) ? VarReading::to_int (tree[ID::MOD_SRC_INDEX]) : count;
    if (index < 1 || index > max)
        log.log_error (type + " tree added with invalid Mod_Src_Idx=" + juce::String (index));
}

void TheModelStateHooks::count_removed_source (const juce::ValueTree& tree, int& num_exp, int& num_mac)
{
    if (tree.hasType (ID::EXPRESSION_TYPE_ID))
    {
        if (num_exp == 0)
            TheLog::log_static_error ("ModSrc Exp gets removed, but there is no more Exp!?");
        --num_exp;
    }
    else if (tree.hasType (ID::MACRO_TYPE_ID))
    {
        if (num_mac == 0)
            TheLog::log_static_error ("ModSrc Mac gets removed, but there is no more Macs!?");
        --num_mac;
    }
}

} // namespace tlvn
