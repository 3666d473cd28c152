#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn::test
{

/** A window of another client on the test's screen that takes file drops as a file manager does,
    through the desktop's drag-and-drop protocol: it accepts an offer of "text/uri-list", fetches
    the list when dropped on, and answers that the drop is done. It reads its own connection only
    when `poll` runs (from a test's wait), so it needs no thread. */
class XdndReceiver
{
public:
    /** Maps the window over `area`, in screen pixels. */
    explicit XdndReceiver (juce::Rectangle<int> area);
    ~XdndReceiver();

    XdndReceiver (const XdndReceiver&) = delete;
    XdndReceiver& operator= (const XdndReceiver&) = delete;

    /** Whether the window is mapped and takes drops. */
    bool ready() const;

    /** Handles every event waiting on the window's connection. */
    void poll();

    /** The drags that entered the window, and the positions it was told of. */
    int entered = 0;
    int positions = 0;

    /** The list a drop delivered, as it came. */
    juce::String dropped;

    /** Whether the drop was answered as done. */
    bool finished = false;

    struct State;

private:
    std::unique_ptr<State> _state;
};

/** The display's own pointer, moved and pressed as a user's hand would (through the display's
    test extension): the events reach whichever window is under it or holds it. */
struct DisplayPointer
{
    static bool move (juce::Point<int> to);
    static bool press();
    static bool release();

    /** Whether the pointer rests over the window with the given X window id (a peer's native
        handle), no other window above it there. */
    static bool over (void* window);
};

} // namespace tlvn::test
