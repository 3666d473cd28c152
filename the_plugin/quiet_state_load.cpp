#include "the_plugin/quiet_state_load.h"

#include <juce_core/juce_core.h>

namespace tlvn
{

namespace quiet_state_load_detail
{
namespace
{

/** One entry per living guard; message thread only, so no lock. */
juce::Array<const TheModel*>& guarded()
{
    static juce::Array<const TheModel*> models;
    return models;
}

} // namespace
} // namespace quiet_state_load_detail

QuietStateLoad::QuietStateLoad (const TheModel& model)
    : _model (model)
{
    quiet_state_load_detail::guarded().add (&_model);
}

QuietStateLoad::~QuietStateLoad()
{
    quiet_state_load_detail::guarded().removeFirstMatchingValue (&_model);
}

bool QuietStateLoad::is_active (const TheModel& model)
{
    return quiet_state_load_detail::guarded().contains (&model);
}

} // namespace tlvn
