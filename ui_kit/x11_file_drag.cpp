// The display's own headers and the framework's access to its X11 library, which it loads at run
// time: the drag links nothing the framework does not.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui_kit/x11_file_drag.h"

#include "core/desktop_actions.h"
#include "core/the_log.h"

#include <memory>

namespace tlvn
{

namespace x11_file_drag_detail
{

using juce::X11Symbols;

/** The protocol version this drag speaks; a receiver of an older one is spoken to in its own. */
constexpr long xdnd_version = 5;

class Drag : private juce::Timer
{
public:
    Drag (::Display* display, juce::String list, juce::Component* source)
        : _display (display)
        , _list (std::move (list))
        , _source (source)
    {
    }

    ~Drag() override { close(); }

    bool begin()
    {
        auto* x = X11Symbols::getInstance();
        _root = x->xDefaultRootWindow (_display);
        const auto atom = [this, x] (const char* name) { return x->xInternAtom (_display, name, False); };
        _aware = atom ("XdndAware");
        _enter = atom ("XdndEnter");
        _position = atom ("XdndPosition");
        _status = atom ("XdndStatus");
        _leave = atom ("XdndLeave");
        _drop = atom ("XdndDrop");
        _finished = atom ("XdndFinished");
        _selection = atom ("XdndSelection");
        _action_copy = atom ("XdndActionCopy");
        _type_list = atom ("XdndTypeList");
        _uri_list = atom ("text/uri-list");

        // An unmapped window of the drag's own owns the offer and takes the receiver's answers.
        XSetWindowAttributes attributes {};
        _window = x->xCreateWindow (_display, _root, -10, -10, 1, 1, 0, 0, InputOnly, nullptr, 0, &attributes);
        x->xChangeProperty (_display, _window, _type_list, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*> (&_uri_list), 1);
        x->xSetSelectionOwner (_display, _selection, _window, CurrentTime);

        // The pressing window holds the pointer by the press; it lets go so the drag can take it.
        if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x->xUngrabPointer (system->getDisplay(), CurrentTime);
            x->xFlush (system->getDisplay());
        }
        _cursor = x->xCreateFontCursor (_display, XC_hand2);
        x->xFlush (_display);
        // The display may handle the other connection's letting go after this one's first try.
        _grab_deadline = juce::Time::getMillisecondCounter() + grab_ms;
        if (! try_grab())
            startTimer (5);
        return true;
    }

    /** Takes the pointer and starts following it; false while another client still holds it. */
    bool try_grab()
    {
        auto* x = X11Symbols::getInstance();
        const unsigned int mask = ButtonReleaseMask | PointerMotionMask | ButtonMotionMask;
        if (x->xGrabPointer (_display, _root, False, mask, GrabModeAsync, GrabModeAsync, None, _cursor, CurrentTime)
            != GrabSuccess)
            return false;
        _grabbed = true;
        x->xFlush (_display);

        juce::LinuxEventLoop::registerFdCallback (x->xConnectionNumber (_display), [this] (int) { read_events(); });
        _listening = true;
        // Where the pointer is now: the first target gets its offer before any move.
        ::Window root_back = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int state = 0;
        if (x->xQueryPointer (_display, _root, &root_back, &child, &rx, &ry, &wx, &wy, &state) != False)
        {
            // Released before the pointer was taken: that release went elsewhere.
            if ((state & (Button1Mask | Button2Mask | Button3Mask)) == 0)
                released (CurrentTime);
            else
                moved (rx, ry, CurrentTime);
        }
        read_events();
        if (_done)
            finish();
        return true;
    }

    /** Ends the drag, with no drop when none was made. */
    void close()
    {
        stopTimer();
        if (_display == nullptr)
            return;
        auto* x = X11Symbols::getInstance();
        if (_listening)
            juce::LinuxEventLoop::unregisterFdCallback (x->xConnectionNumber (_display));
        if (_target != 0 && ! _dropped)
            send (_target, _leave, 0, 0, 0);
        if (_grabbed)
            x->xUngrabPointer (_display, CurrentTime);
        if (_cursor != 0)
            x->xFreeCursor (_display, _cursor);
        if (_window != 0)
            x->xDestroyWindow (_display, _window);
        x->xCloseDisplay (_display);
        _display = nullptr;
    }

    bool done() const { return _done; }

private:
    ::Display* _display = nullptr;
    const juce::String _list;
    juce::Component::SafePointer<juce::Component> _source;
    ::Window _root = 0, _window = 0, _target = 0;
    ::Cursor _cursor = 0;
    ::Atom _aware = 0, _enter = 0, _position = 0, _status = 0, _leave = 0, _drop = 0, _finished = 0, _selection = 0,
           _action_copy = 0, _type_list = 0, _uri_list = 0;
    long _target_version = xdnd_version;
    bool _grabbed = false, _listening = false, _accepted = false, _waiting_status = false, _position_pending = false,
         _dropped = false, _done = false;
    int _x = 0, _y = 0;
    ::Time _time = CurrentTime;
    juce::uint32 _grab_deadline = 0;
    static constexpr juce::uint32 grab_ms = 500;

    void read_events()
    {
        auto* x = X11Symbols::getInstance();
        while (_display != nullptr && ! _done && x->xPending (_display) > 0)
        {
            XEvent event {};
            x->xNextEvent (_display, &event);
            handle (event);
        }
        if (_done)
            finish();
    }

    void handle (XEvent& event)
    {
        switch (event.type)
        {
            case MotionNotify:
                // A move without the button is a release the drag did not see (another client
                // took the press, or the button went up before the drag took the pointer).
                if ((event.xmotion.state & (Button1Mask | Button2Mask | Button3Mask)) == 0)
                    released (event.xmotion.time);
                else
                    moved (event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
                break;
            case ButtonRelease:
                released (event.xbutton.time);
                break;
            case ClientMessage:
                answered (event.xclient);
                break;
            case SelectionRequest:
                asked (event.xselectionrequest);
                break;
            default:
                break;
        }
    }

    /** The window under the root position that takes drops, with its protocol version; 0 for none. */
    ::Window target_at (int rx, int ry, long& version) const
    {
        auto* x = X11Symbols::getInstance();
        ::Window window = _root;
        for (int depth = 0; depth < 32 && window != 0; ++depth)
        {
            if (window != _root && window != _window)
                if (const auto v = aware_version (window); v > 0)
                {
                    version = v;
                    return window;
                }
            ::Window child = 0;
            int cx = 0, cy = 0;
            if (x->xTranslateCoordinates (_display, _root, window, rx, ry, &cx, &cy, &child) == False)
                return 0;
            window = child;
        }
        return 0;
    }

    long aware_version (::Window window) const
    {
        auto* x = X11Symbols::getInstance();
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long version = 0;
        if (x->xGetWindowProperty (_display, window, _aware, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                   &after, &data)
                == Success
            && data != nullptr)
        {
            if (type == XA_ATOM && format == 32 && count == 1)
                version = static_cast<long> (*reinterpret_cast<unsigned long*> (data));
            x->xFree (data);
        }
        return version;
    }

    void send (::Window to, ::Atom what, long l1, long l2, long l3, long l4 = 0)
    {
        auto* x = X11Symbols::getInstance();
        XClientMessageEvent message {};
        message.type = ClientMessage;
        message.display = _display;
        message.window = to;
        message.message_type = what;
        message.format = 32;
        message.data.l[0] = static_cast<long> (_window);
        message.data.l[1] = l1;
        message.data.l[2] = l2;
        message.data.l[3] = l3;
        message.data.l[4] = l4;
        x->xSendEvent (_display, to, False, NoEventMask, reinterpret_cast<XEvent*> (&message));
        x->xFlush (_display);
    }

    void moved (int rx, int ry, ::Time time)
    {
        _x = rx;
        _y = ry;
        _time = time;
        long version = xdnd_version;
        const auto target = target_at (rx, ry, version);
        if (target != _target)
        {
            if (_target != 0)
                send (_target, _leave, 0, 0, 0);
            _target = target;
            _target_version = juce::jmin (version, xdnd_version);
            _accepted = false;
            _waiting_status = false;
            if (_target != 0)
                send (_target, _enter, _target_version << 24, static_cast<long> (_uri_list), 0);
        }
        if (_target == 0)
            return;
        // One position at a time: the next waits for the receiver's answer to the last.
        if (_waiting_status)
        {
            _position_pending = true;
            return;
        }
        send_position();
    }

    void send_position()
    {
        _position_pending = false;
        _waiting_status = true;
        send (_target, _position, 0, (static_cast<long> (_x) << 16) | (_y & 0xffff), static_cast<long> (_time),
              static_cast<long> (_action_copy));
    }

    void released (::Time time)
    {
        if (_dropped || _done)
            return;
        tell_source_of_release();
        if (_target == 0 || ! _accepted)
        {
            _done = true;
            return;
        }
        _dropped = true;
        send (_target, _drop, 0, static_cast<long> (time), 0);
        // The pointer is the user's again; the receiver still fetches the list and answers.
        X11Symbols::getInstance()->xUngrabPointer (_display, CurrentTime);
        _grabbed = false;
        startTimer (X11FileDrag::finish_timeout_ms);
    }

    void answered (const XClientMessageEvent& message)
    {
        if (static_cast<::Window> (message.data.l[0]) != _target)
            return;
        if (message.message_type == _status)
        {
            _accepted = (message.data.l[1] & 1) != 0;
            _waiting_status = false;
            if (_position_pending && ! _dropped)
                send_position();
        }
        else if (message.message_type == _finished)
        {
            _done = true;
        }
    }

    /** The receiver fetches the offer: the file list, in the one type offered. */
    void asked (const XSelectionRequestEvent& request)
    {
        auto* x = X11Symbols::getInstance();
        XSelectionEvent reply {};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.selection == _selection && request.target == _uri_list && request.property != None)
        {
            const auto bytes = _list.toStdString();
            x->xChangeProperty (_display, request.requestor, request.property, _uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*> (bytes.data()), static_cast<int> (bytes.size()));
            reply.property = request.property;
        }
        x->xSendEvent (_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*> (&reply));
        x->xFlush (_display);
    }

    /** The framework saw the press but, with the pointer taken, not the release: without it, the
        editor would take the next moves over it for a drag, and the next press for none. */
    void tell_source_of_release()
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        if (_source == nullptr)
            return;
        if (auto* peer = _source->getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    peer->globalToLocal (juce::Desktop::getMousePosition().toFloat()),
                                    juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    }

    void timerCallback() override
    {
        if (! _grabbed && ! _dropped)
        {
            if (try_grab())
                stopTimer();
            else if (juce::Time::getMillisecondCounter() > _grab_deadline)
            {
                TheLog::log_static_error ("Can't start the drag: the pointer could not be taken");
                tell_source_of_release();
                _done = true;
                stopTimer();
                finish();
            }
            return;
        }
        TheLog::log_static_error ("The drop's receiver did not answer; the drag ends");
        _done = true;
        stopTimer();
        finish();
    }

    void finish();
};

std::unique_ptr<Drag>& running()
{
    static std::unique_ptr<Drag> drag;
    return drag;
}

void Drag::finish()
{
    // Deleted from the message loop, never inside its own event handler.
    juce::MessageManager::callAsync (
        []
        {
            if (auto& drag = running(); drag != nullptr && drag->done())
                drag.reset();
        });
}

} // namespace x11_file_drag_detail

bool X11FileDrag::start (const juce::StringArray& files, juce::Component* source)
{
    using x11_file_drag_detail::running;
    if (files.isEmpty() || source == nullptr || source->getPeer() == nullptr)
        return false;
    if (running() != nullptr)
    {
        if (! running()->done())
            return false;
        running().reset();
    }
    auto* x = juce::X11Symbols::getInstance();
    if (x == nullptr || juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return false;
    auto* display = x->xOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    auto drag = std::make_unique<x11_file_drag_detail::Drag> (display, uri_list (files), source);
    if (! drag->begin())
        return false;
    running() = std::move (drag);
    return true;
}

bool X11FileDrag::is_dragging()
{
    const auto& drag = x11_file_drag_detail::running();
    return drag != nullptr && ! drag->done();
}

void X11FileDrag::cancel()
{
    x11_file_drag_detail::running().reset();
}

juce::String X11FileDrag::uri_list (const juce::StringArray& files)
{
    juce::String list;
    for (const auto& file : files)
        list << "file://" << DesktopActions::encode_trash_path (file) << "\r\n";
    return list;
}

} // namespace tlvn
