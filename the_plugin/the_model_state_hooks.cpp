#include "the_plugin/the_model_state_hooks.h"

#include "state/the_state.h"
#include "the_plugin/gravok_state_reducer.h"
#include "the_plugin/the_plugin_state.h"

namespace tlvn
{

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
                                                 if (const auto p = weak_part.lock())
                                                     ThePluginState::write_preset_metadata (
                                                         state.get_root(), p->get_value_tree(), p->get_undo_manager(), state.get_lock());
                                             });
}

} // namespace tlvn
