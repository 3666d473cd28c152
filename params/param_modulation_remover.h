#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Whoever keeps an instance's modulation connections, as far as code that removes parameters'
    owners needs it: a block leaving its strip takes every connection aimed at one of its
    parameters with it, inside the caller's undo step. */
class ParamModulationRemover
{
public:
    virtual ~ParamModulationRemover() = default;

    /** Removes every modulation whose destination is the parameter with this id, with undo. */
    virtual void user_action_remove_modulations_for_param (const juce::String& param_id) = 0;
};

} // namespace tlvn
