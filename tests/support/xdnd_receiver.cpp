// Compiled alone: the display's headers define words (None, Status, Bool) other files use.
#include "support/xdnd_receiver.h"

#include <cstdint>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tlvn::test
{

// Holds the Xlib types behind the header's forward declaration, so that users of the receiver
// don't include Xlib.
struct XdndReceiver::State
{
    Display* display = nullptr;
    Window window = 0;
    // The window dragging over this one, taken from the client messages it sends; replies are
    // addressed to it.
    Window source = 0;
    Atom aware = 0, enter = 0, position = 0, status = 0, drop = 0, finished = 0, selection = 0, uri_list = 0,
         action_copy = 0, property = 0;
    bool mapped = false;

    // Answers the drag source. Slot 0 names this window, as the protocol asks, and l1 to l4 fill
    // the other four. With an empty event mask the server hands the event to the client that
    // created `source`. The flush sends it now, not at the next read of the connection.
    void send (Atom what, long l1, long l2 = 0, long l3 = 0, long l4 = 0)
    {
        XClientMessageEvent message {};
        message.type = ClientMessage;
        message.display = display;
        message.window = source;
        message.message_type = what;
        message.format = 32;
        message.data.l[0] = static_cast<long> (window);
        message.data.l[1] = l1;
        message.data.l[2] = l2;
        message.data.l[3] = l3;
        message.data.l[4] = l4;
        XSendEvent (display, source, False, NoEventMask, reinterpret_cast<XEvent*> (&message));
        XFlush (display);
    }
};

// Leaves `display` null when no connection opens; ready() and poll() test for that. Otherwise
// returns once the window is mapped or the wait has run out.
XdndReceiver::XdndReceiver (juce::Rectangle<int> area)
    : _state (std::make_unique<State>())
{
    auto& s = *_state;
    s.display = XOpenDisplay (nullptr);
    if (s.display == nullptr)
        return;
    // False lets the server create a name that no client has used yet, so no atom comes back as 0.
    const auto atom = [&s] (const char* name) { return XInternAtom (s.display, name, False); };
    s.aware = atom ("XdndAware");
    s.enter = atom ("XdndEnter");
    s.position = atom ("XdndPosition");
    s.status = atom ("XdndStatus");
    s.drop = atom ("XdndDrop");
    s.finished = atom ("XdndFinished");
    s.selection = atom ("XdndSelection");
    s.uri_list = atom ("text/uri-list");
    s.action_copy = atom ("XdndActionCopy");
    // The property on this window into which the source's data is delivered.
    s.property = atom ("TLVN_DROPPED");

    XSetWindowAttributes attributes {};
    // Keeps a window manager from moving or framing the window, so it stays exactly over `area`.
    attributes.override_redirect = True;
    // StructureNotifyMask is what brings the MapNotify awaited below; client messages and
    // selection replies arrive without a mask.
    attributes.event_mask = StructureNotifyMask | PropertyChangeMask;
    const auto root = DefaultRootWindow (s.display);
    s.window =
        XCreateWindow (s.display, root, area.getX(), area.getY(), (unsigned)area.getWidth(), (unsigned)area.getHeight(),
                       0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    // The protocol version offered to sources. Xlib reads format 32 data as an array of longs, so
    // the value needs a long-sized type such as Atom, not a 32-bit integer.
    const Atom version = 5;
    XChangeProperty (s.display, s.window, s.aware, XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&version), 1);
    XMapRaised (s.display, s.window);
    XSync (s.display, False);
    // At most 200 rounds of 10 ms, about two seconds; after that `mapped` stays false and ready()
    // reports it.
    for (int i = 0; i < 200 && ! s.mapped; ++i)
    {
        while (XPending (s.display) > 0)
        {
            XEvent event {};
            XNextEvent (s.display, &event);
            s.mapped = s.mapped || event.type == MapNotify;
        }
        if (! s.mapped)
            juce::Thread::sleep (10);
    }
}

// The window goes before the connection it was made on; without a connection there is nothing to
// free.
XdndReceiver::~XdndReceiver()
{
    if (_state->display == nullptr)
        return;
    if (_state->window != 0)
        XDestroyWindow (_state->display, _state->window);
    XCloseDisplay (_state->display);
}

bool XdndReceiver::ready() const
{
    return _state->display != nullptr && _state->mapped;
}

// A drag comes as enter, then positions, each answered with a status, then a drop. The drop only
// asks for the list, passing on the drop's own time stamp; the data comes with a later
// SelectionNotify, perhaps in a later call, so a test has to keep polling until `finished`.
void XdndReceiver::poll()
{
    auto& s = *_state;
    if (s.display == nullptr)
        return;
    while (XPending (s.display) > 0)
    {
        XEvent event {};
        XNextEvent (s.display, &event);
        if (event.type == ClientMessage)
        {
            const auto& message = event.xclient;
            s.source = static_cast<Window> (message.data.l[0]);
            if (message.message_type == s.enter)
                ++entered;
            else if (message.message_type == s.position)
            {
                ++positions;
                // The 1 accepts the drop, the two zeros give an empty rectangle, so the source
                // keeps reporting each move, and the last slot names copy as the action.
                s.send (s.status, 1, 0, 0, static_cast<long> (s.action_copy));
            }
            else if (message.message_type == s.drop)
                XConvertSelection (s.display, s.selection, s.uri_list, s.property, s.window,
                                   static_cast<Time> (message.data.l[2]));
        }
        else if (event.type == SelectionNotify && event.xselection.property != None)
        {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so 1 << 16 allows 262144 bytes. True deletes the
            // property once it has been read to its end, leaving it free for the next drop.
            if (XGetWindowProperty (s.display, s.window, s.property, 0, 1 << 16, True, AnyPropertyType, &type, &format,
                                    &count, &after, &data)
                    == Success
                && data != nullptr)
            {
                dropped = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (count));
                XFree (data);
            }
            // Tells the source that the drop was taken, by copy, so it can end its side of the
            // drag.
            s.send (s.finished, 1, static_cast<long> (s.action_copy));
            finished = true;
        }
    }
}

namespace
{
// Opened at the first call and kept until the process ends, apart from any receiver's connection.
// A failed open is kept too: every later pointer call then returns false.
Display* pointer_display()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

// Screen -1 means the one the pointer is on, and CurrentTime asks for no delay. True says the
// request was sent, not that a window has handled the move yet.
bool DisplayPointer::move (juce::Point<int> to)
{
    auto* d = pointer_display();
    return d != nullptr && XTestFakeMotionEvent (d, -1, to.x, to.y, CurrentTime) != 0 && XFlush (d) != 0;
}

// The button stays down on the display itself until release(), whichever window is below, so each
// press needs its release.
bool DisplayPointer::press()
{
    auto* d = pointer_display();
    return d != nullptr && XTestFakeButtonEvent (d, 1, True, CurrentTime) != 0 && XFlush (d) != 0;
}

bool DisplayPointer::release()
{
    auto* d = pointer_display();
    return d != nullptr && XTestFakeButtonEvent (d, 1, False, CurrentTime) != 0 && XFlush (d) != 0;
}

// Compares with the direct child of the root under the pointer, so `window` must be a top-level
// window; for a nested one, or one framed by a window manager, the child found is its outer window
// and the answer is false.
bool DisplayPointer::over (void* window)
{
    auto* d = pointer_display();
    if (d == nullptr || window == nullptr)
        return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (XQueryPointer (d, DefaultRootWindow (d), &root, &child, &root_x, &root_y, &x, &y, &mask) == False)
        return false;
    return child == (Window) reinterpret_cast<std::uintptr_t> (window);
}

} // namespace tlvn::test
