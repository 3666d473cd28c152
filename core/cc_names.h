#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Names of the MIDI continuous controllers 1 to 127: entry k names controller k + 1. The
    common controllers carry their role, all others "CC " and their number. Each list is built
    once, on first use from any thread, and handed out as a copy. */
struct CCNames
{
    /** The long names, for an expression source's label. */
    static juce::StringArray cc_names_list();

    /** The short names, for menus. */
    static juce::StringArray cc_short_names_list();

    static constexpr int nbr_controllers = 127;
};

} // namespace tlvn
