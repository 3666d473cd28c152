#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** The per-user base folders of the XDG layout: the environment's value when it is an absolute
    path, else the standard default under the home folder. Tests redirect them through the
    environment. */
struct UserFolders
{
    /** $XDG_DATA_HOME, default ~/.local/share: user data such as presets and settings. */
    static juce::File data_home();

    /** $XDG_STATE_HOME, default ~/.local/state: logs. */
    static juce::File state_home();
};

} // namespace tlvn
