#include "params/connection_group.h"

#include "params/plugin_param.h"

namespace tlvn
{

void ConnectionGroup::add_binding (Binding binding)
{
    if (binding)
        _bindings.add (std::move (binding));
}

void ConnectionGroup::add_connection (float* target, std::shared_ptr<PluginParam> param)
{
    if (target == nullptr || param == nullptr)
        return;

    // Runs on the audio thread: atomics and arithmetic only.
    add_binding (
        [target, param = std::move (param)]
        {
            const float modulation = param->modulated_value._agg_sum.load();
            const float value_01 =
                juce::jlimit (0.0f, 1.0f, param->value->get_value_01() + modulation * param->description.mod_scale);
            *target = param->value->convert_from_01 (value_01);
        });
}

void ConnectionGroup::AT_run() const noexcept
{
    for (const auto& binding : _bindings)
        binding();
}

} // namespace tlvn
