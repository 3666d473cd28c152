/*
 * Gets an X display ready for the tests and sends it a few window requests directly through Xlib.
 * prepare_virtual_display() first turns a CTest resource allocation into DISPLAY, then installs an
 * error handler and opens a connection that it leaves open. take_screen_turn() makes processes on
 * the same display wait for each other through a file lock. The window helpers each open a
 * short-lived connection of their own. Without a display or the needed Xlib functions, these steps
 * return without touching a window.
 */
#include "support/virtual_display.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <initializer_list>
#include <string>

namespace tlvn::test
{
namespace virtual_display_detail
{

// Loaded at run time like JUCE does, so the tests need no link to X11.
void* x11_library()
{
    // Loaded once, on first use, and not closed here, so the function pointers looked up from it
    // stay valid. Null when the library can't be loaded, which makes each lookup null too.
    static void* const library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    return library;
}

// `Function` has to match the C signature of the named function, as the cast checks nothing. The
// callers pass the display as void* and windows and atoms as unsigned long, since no X11 header is
// included.
template <typename Function>
Function x11_function (const char* name)
{
    void* library = x11_library();
    return library != nullptr ? reinterpret_cast<Function> (::dlsym (library, name)) : nullptr;
}

} // namespace virtual_display_detail

bool has_display()
{
    const char* display_name = std::getenv ("DISPLAY");
    return display_name != nullptr && *display_name != 0;
}

// Takes the digits between "id:x" and the first comma: "id:x99,slots:1" gives ":99". Another
// prefix, no digits or a non-digit among them gives an empty string.
std::string display_of_allocation (const std::string& allocation)
{
    const std::string prefix = "id:x";
    if (allocation.compare (0, prefix.size(), prefix) != 0)
        return {};
    const auto end = allocation.find (',', prefix.size());
    const auto number = allocation.substr (prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
    if (number.empty() || number.find_first_not_of ("0123456789") != std::string::npos)
        return {};
    return ":" + number;
}

std::string take_assigned_screen()
{
    // CTest describes the resources it assigned in environment variables: a group count, then for
    // each group its types and, for each type, the allocation. Without the count the loop doesn't
    // run and DISPLAY stays as it was.
    const char* count_text = std::getenv ("CTEST_RESOURCE_GROUP_COUNT");
    const int count = count_text != nullptr ? std::atoi (count_text) : 0;
    for (int group = 0; group < count; ++group)
    {
        const auto prefix = "CTEST_RESOURCE_GROUP_" + std::to_string (group);
        const char* types = std::getenv (prefix.c_str());
        if (types == nullptr || std::string (types) != "screens")
            continue;
        const char* allocation = std::getenv ((prefix + "_SCREENS").c_str());
        const auto display = display_of_allocation (allocation != nullptr ? allocation : "");
        if (! display.empty())
            ::setenv ("DISPLAY", display.c_str(), 1);
        // The first group whose only type is "screens" decides. If its allocation can't be read,
        // the result is empty and DISPLAY is left alone.
        return display;
    }
    return {};
}

void prepare_virtual_display()
{
    take_assigned_screen();

    // Read only now, because the call above may have just set DISPLAY.
    const char* display_name = std::getenv ("DISPLAY");
    if (display_name == nullptr || *display_name == 0)
        return;

    using virtual_display_detail::x11_function;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    auto open_display = x11_function<OpenDisplay> ("XOpenDisplay");
    auto intern_atom = x11_function<InternAtom> ("XInternAtom");
    auto set_error_handler = x11_function<SetErrorHandler> ("XSetErrorHandler");
    if (open_display == nullptr || intern_atom == nullptr)
        return;

    // The test process stands where a host stands: JUCE installs its forgiving X error handler
    // only in a stand-alone application and leaves the rest to the host. Xlib's default handler
    // ends the process on any error, e.g. a BadWindow when JUCE queries a window tree just as a
    // closing dialog's window goes. Hosts ignore such errors; so do the tests.
    if (set_error_handler != nullptr)
        set_error_handler ([] (void*, void*) { return 0; });

    // Kept open on purpose: the server forgets its atoms when its last client leaves.
    void* display = open_display (display_name);
    if (display == nullptr)
        return;

    // The 0 asks the server to create an atom that doesn't exist yet, instead of only looking it
    // up.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern_atom (display, name, 0);
}

// Blocks until no other process holds the lock for this display. Returns at once without a
// display, or when TLVN_SCREENS_LISTED is "every".
void take_screen_turn()
{
    const char* display_name = std::getenv ("DISPLAY");
    const char* listed = std::getenv ("TLVN_SCREENS_LISTED");
    if (display_name == nullptr || *display_name == 0 || (listed != nullptr && std::string (listed) == "every"))
        return;

    // Open for the life of the process: the turn ends when the process does, however it ends.
    static const bool taken = []
    {
        // Turns the display name into part of a file name: ":99" leads to
        // /tmp/tlvn-screen-turn_99.lock, so only processes with the same DISPLAY text share a
        // lock.
        std::string name = std::getenv ("DISPLAY");
        for (auto& c : name)
            if (c == '/' || c == ':')
                c = '_';
        // O_CLOEXEC keeps a program started from the test from inheriting the descriptor and
        // holding the lock after the test has ended.
        const int fd = ::open (("/tmp/tlvn-screen-turn" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        // A signal can interrupt the wait, which is then resumed; any other error gives up the
        // turn and lets the test go on without it.
        while (::flock (fd, LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }();
    (void) taken;
}

// Puts a plain window over the rectangle for a moment and destroys it, so that the server has the
// windows beneath repaint the uncovered area. The position is relative to the root window.
bool cover_and_uncover (int x, int y, int width, int height)
{
    const char* display_name = std::getenv ("DISPLAY");
    if (display_name == nullptr || *display_name == 0 || width <= 0 || height <= 0)
        return false;

    using virtual_display_detail::x11_function;
    using Window = unsigned long;
    auto open_display = x11_function<void* (*) (const char*)> ("XOpenDisplay");
    auto close_display = x11_function<int (*) (void*)> ("XCloseDisplay");
    auto root_window = x11_function<Window (*) (void*)> ("XDefaultRootWindow");
    auto create_window = x11_function<Window (*) (void*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                                  unsigned long)> ("XCreateSimpleWindow");
    auto map_raised = x11_function<int (*) (void*, Window)> ("XMapRaised");
    auto destroy_window = x11_function<int (*) (void*, Window)> ("XDestroyWindow");
    auto sync = x11_function<int (*) (void*, int)> ("XSync");
    // Everything is looked up before the display is opened, so a missing function can't leave a
    // connection or a window behind.
    if (open_display == nullptr || close_display == nullptr || root_window == nullptr || create_window == nullptr
        || map_raised == nullptr || destroy_window == nullptr || sync == nullptr)
        return false;

    void* display = open_display (display_name);
    if (display == nullptr)
        return false;

    const Window cover = create_window (display, root_window (display), x, y, (unsigned) width, (unsigned) height, 0, 0, 0);
    const bool made = cover != 0;
    if (made)
    {
        map_raised (display, cover);
        // Waits until the server has handled the mapping before the window is destroyed; the 0
        // keeps queued events instead of discarding them.
        sync (display, 0);
        destroy_window (display, cover);
        sync (display, 0);
    }
    close_display (display);
    return made;
}

// Moves the window to the top of its siblings over a separate connection. True means that the
// display was opened and the request was sent and processed; the result of the raise itself isn't
// looked at.
bool raise_window (unsigned long window)
{
    const char* display_name = std::getenv ("DISPLAY");
    if (display_name == nullptr || *display_name == 0 || window == 0)
        return false;

    using virtual_display_detail::x11_function;
    auto open_display = x11_function<void* (*) (const char*)> ("XOpenDisplay");
    auto close_display = x11_function<int (*) (void*)> ("XCloseDisplay");
    auto raise = x11_function<int (*) (void*, unsigned long)> ("XRaiseWindow");
    auto sync = x11_function<int (*) (void*, int)> ("XSync");
    if (open_display == nullptr || close_display == nullptr || raise == nullptr || sync == nullptr)
        return false;

    void* display = open_display (display_name);
    if (display == nullptr)
        return false;
    raise (display, window);
    // Xlib buffers requests, so this sends the raise and waits for the server to process it before
    // returning.
    sync (display, 0);
    close_display (display);
    return true;
}

} // namespace tlvn::test
