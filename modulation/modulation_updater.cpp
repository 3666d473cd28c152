#include "modulation/modulation_updater.h"

#include "core/the_log.h"
#include "modulation/modulation_registry.h"
#include "params/param_registry.h"

namespace tlvn
{

namespace modulation_updater_detail
{
namespace
{
/** The destination's parameter, or empty with a log line: destination ids are not checked
    when a connection is made, and dynamic parameters can vanish before their connections. */
std::shared_ptr<PluginParam> destination_param (const IModSys& mod_sys, const juce::String& destination_id)
{
    auto param = mod_sys._param_registry != nullptr ? mod_sys._param_registry->get_param (destination_id) : nullptr;
    if (param == nullptr)
        TheLog::log_static_error ("ModulationUpdater: unknown destination " + destination_id);
    return param;
}

/** Builds the destination's computer and hands it to the audio thread. */
std::shared_ptr<PluginParam> publish_computer (const IModSys& mod_sys, const juce::String& destination_id,
                                               std::shared_ptr<ModValueOffsetComputer>& computer)
{
    if (mod_sys._modulation_registry == nullptr)
        return {};

    auto param = destination_param (mod_sys, destination_id);
    if (param == nullptr)
        return {};

    computer = mod_sys._modulation_registry->create_mod_value_offset_computer (destination_id);
    param->modulated_value._offset_computer.set_next (computer);
    return param;
}
} // namespace
} // namespace modulation_updater_detail

ModulationUpdater::ModulationUpdater (std::shared_ptr<IModSys> mod_sys)
    : _mod_sys (std::move (mod_sys))
{
    if (_mod_sys != nullptr)
        _mod_sys->_modulation_updater = this;
}

ModulationUpdater::~ModulationUpdater()
{
    unlink_from_all();
    if (_mod_sys != nullptr && _mod_sys->_modulation_updater == this)
        _mod_sys->_modulation_updater = nullptr;
}

void ModulationUpdater::connect_to (ModulationRegistry& registry)
{
    registry._on_modulation_added.connect (this, &ModulationUpdater::on_modulation_changed);
    registry._on_modulation_removed.connect (this, &ModulationUpdater::on_modulation_removed);
}

void ModulationUpdater::on_modulation_changed (juce::String, juce::String destination_id)
{
    if (_mod_sys == nullptr)
        return;

    std::shared_ptr<ModValueOffsetComputer> computer;
    const auto param = modulation_updater_detail::publish_computer (*_mod_sys, destination_id, computer);
    if (param == nullptr)
        return;

    auto& registry = *_mod_sys->_param_registry;
    const auto newest = registry._modulated_params.get_next();
    auto list = std::make_shared<ParamRegistry::ParamList> (newest != nullptr ? *newest : ParamRegistry::ParamList {});
    list->addIfNotAlreadyThere (param);
    registry._modulated_params.set_next (list);
}

void ModulationUpdater::on_modulation_removed (juce::String, juce::String destination_id)
{
    if (_mod_sys == nullptr)
        return;

    std::shared_ptr<ModValueOffsetComputer> computer;
    const auto param = modulation_updater_detail::publish_computer (*_mod_sys, destination_id, computer);
    if (param == nullptr || ! computer->is_empty())
        return;

    // The last connection went: the parameter leaves the list, and reads as unmodulated at
    // once. The audio side zeroes it again when it adopts the list, in case a refresh that
    // still held the old list wrote over these zeros.
    auto& registry = *_mod_sys->_param_registry;
    const auto newest = registry._modulated_params.get_next();
    auto list = std::make_shared<ParamRegistry::ParamList> (newest != nullptr ? *newest : ParamRegistry::ParamList {});

    param->_clear_modulated_value();
    param->_AT_clear_modulation_sums();

    list->removeAllInstancesOf (param);
    registry._modulated_params.set_next (list);
}

} // namespace tlvn
