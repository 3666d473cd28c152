/*
 * Turns parameter and target pairs into stored closures that one call replays.
 */
#include "params/connection_group.h"

#include "params/plugin_param.h"

namespace tlvn
{

void ConnectionGroup::add_binding (Binding binding)
{
    // Calling an empty std::function throws, which would terminate the program inside the noexcept
    // AT_run.
    if (binding)
        _bindings.add (std::move (binding));
}

void ConnectionGroup::add_connection (float* target, std::shared_ptr<PluginParam> param)
{
    if (target == nullptr || param == nullptr)
        return;

    // Runs on the audio thread: atomics and arithmetic only.
    add_binding (
        [target, param = std::move (param)] { *target = param->get_globally_modulated_value(); });
}

void ConnectionGroup::AT_run() const noexcept
{
    // If two bindings write the same target, the later one wins.
    for (const auto& binding : _bindings)
        binding();
}

} // namespace tlvn
