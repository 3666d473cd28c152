#pragma once

#include <string>

namespace tlvn::test
{

/** Points DISPLAY at the virtual screen the test runner gave this process, when it gave one.

    The runner (scripts/test.sh) starts several virtual screens and lists them to CTest as
    resources of type "screens" with ids "x<display number>"; a window test asks for one and CTest
    names its pick in CTEST_RESOURCE_GROUP_<n>_SCREENS ("id:x99,slots:1"). Any other id (the
    runner's stand-in for a display it did not start) keeps DISPLAY as it is. Returns the display
    now set, or an empty string when nothing was assigned. */
std::string take_assigned_screen();

/** The display named by a CTest allocation such as "id:x99,slots:1" (":99"); empty for any other
    text. */
std::string display_of_allocation (const std::string& allocation);

/** Prepares the X display the editor tests run on, when there is one.

    A bare virtual X server (Xvfb) has no window manager, so the atoms a window manager would
    have interned ("WM_PROTOCOLS" and friends) do not exist, and JUCE, which looks them up
    only-if-exists, then sets window properties with atom 0 and the X server kills the process
    with BadAtom. Interning them here, on a connection kept open for the life of the process,
    gives the server what any desktop provides. X errors are ignored, as hosts do (Xlib's default
    handler would end the process). Takes the assigned screen first (`take_assigned_screen`).
    Without a DISPLAY this does nothing. */
void prepare_virtual_display();

/** True when an X display is set: tests that open windows skip themselves otherwise. */
bool has_display();

/** Waits until no other test process holds the screen, then holds it until this process ends;
    at once when the runner gave this process a screen of its own (TLVN_SCREENS_LISTED "every")
    or there is no display. On a screen that tests share (a real display, or a bare ctest on one
    virtual screen) a test that takes the keyboard focus or moves the pointer would take them from
    another such test; the helpers that do (bring_to_front, the widget tests' screen window) take
    this turn first, so those tests take turns whatever their names. */
void take_screen_turn();

/** Shows a window over the given area of the screen and takes it away again, as another
    program's window (another test's, on a screen that tests share) opens and closes there: the
    screen then asks the windows below to draw that area again. The window belongs to a
    connection of its own, another client to the X server, and both steps have reached the
    server on return. False when there is no display to do it on. */
bool cover_and_uncover (int x, int y, int width, int height);

/** Raises the window with the given X window id (a peer's native handle) above every other
    window of the screen, as a click on it would where a window manager runs; a bare virtual
    screen has none to do it when asked (the framework's request goes to a window manager).
    The request has reached the server on return. False when there is no display to do it on. */
bool raise_window (unsigned long window);

} // namespace tlvn::test
