#pragma once

#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{

/** Gives the window the display's input focus, as a user's click on it would, and waits until the
    process counts as the one in front. A bare virtual display has no window manager, so no window
    gets the focus by itself, and the framework's pop-up menus close themselves at their first
    timer tick in a process that is not in front: a test reading a menu on the screen would race
    that tick. False when the window has no peer or never gets the focus. On a screen that tests
    share, waits for this process's turn on it first (take_screen_turn). */
inline bool bring_to_front (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    take_screen_turn();
    peer->grabFocus();
    return run_message_loop_until ([peer] { return juce::Process::isForegroundProcess() && peer->isFocused(); });
}

/** Moves the display's own pointer, as a user's hand would. On a screen that tests share, waits
    for this process's turn on it first: another test moving the pointer meanwhile would hover
    what this one never pointed at. */
inline void move_pointer (juce::Point<int> to)
{
    take_screen_turn();
    juce::Desktop::setMousePosition (to);
}

} // namespace tlvn::test
