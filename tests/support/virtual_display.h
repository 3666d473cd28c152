#pragma once

namespace tlvn::test
{

/** Prepares the X display the editor tests run on, when there is one.

    A bare virtual X server (Xvfb) has no window manager, so the atoms a window manager would
    have interned ("WM_PROTOCOLS" and friends) do not exist, and JUCE, which looks them up
    only-if-exists, then sets window properties with atom 0 and the X server kills the process
    with BadAtom. Interning them here, on a connection kept open for the life of the process,
    gives the server what any desktop provides. X errors are ignored, as hosts do (Xlib's default
    handler would end the process). Without a DISPLAY this does nothing. */
void prepare_virtual_display();

/** True when an X display is set: tests that open windows skip themselves otherwise. */
bool has_display();

} // namespace tlvn::test
