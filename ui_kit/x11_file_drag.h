#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** Files dragged out of the editor on X11, through the desktop's drag-and-drop protocol (XDND)
    on a display connection of the drag's own. The framework's drag builds its pointer from an
    image it decodes with a reader that reads before its buffer; this one takes a pointer shape
    of the display's cursor font instead.

    The drag takes the pointer over from the window that pressed it, follows it to the window
    under it that takes drops, offers the files there as a list of file addresses, and drops
    them when the button is released over a window that accepted them; elsewhere it ends
    without a drop. It runs on the message thread from the connection's events, never waiting
    for them; a receiver that never answers a drop is given up after `finish_timeout_ms`. One
    drag at a time. */
struct X11FileDrag
{
    /** Starts a drag of the files (full paths) from `source`, whose window must hold the pointer
        (from a mouse press on it). False when no drag started: no display, another drag still
        running, or the pointer could not be taken over. */
    static bool start (const juce::StringArray& files, juce::Component* source);

    /** Whether a drag is running. */
    static bool is_dragging();

    /** Ends a running drag without a drop. */
    static void cancel();

    /** The files as the list a drop delivers ("text/uri-list"): one percent-encoded
        "file://" address a line, each ended by CR LF. */
    static juce::String uri_list (const juce::StringArray& files);

    static constexpr int finish_timeout_ms = 5000;
};

} // namespace tlvn
