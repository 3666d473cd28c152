#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

/** The menu of MIDI inputs an expression source can follow, shared by the setup page and the
    expression sources' own pages. Every item calls on_choice with (mode, controller) in the
    numbering of ModSrcMidiBase::Mode; the controller is -1 for every item that names no
    controller, meaning the stored one stays. "MODWHEEL" is controller 1, the "CC" submenu lists
    controllers 1 to 127 by their short names in capitals. */
juce::PopupMenu create_src_opup_menu (std::function<void (int mode, int cc)> on_choice);

} // namespace tlvn
