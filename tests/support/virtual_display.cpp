#include "support/virtual_display.h"

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>
#include <string>

namespace tlvn::test
{

bool has_display()
{
    const char* display_name = std::getenv ("DISPLAY");
    return display_name != nullptr && *display_name != 0;
}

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
        return display;
    }
    return {};
}

void prepare_virtual_display()
{
    take_assigned_screen();

    const char* display_name = std::getenv ("DISPLAY");
    if (display_name == nullptr || *display_name == 0)
        return;

    // Loaded at run time like JUCE does, so the tests need no link to X11.
    void* x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    auto open_display = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    auto intern_atom = reinterpret_cast<InternAtom> (::dlsym (x11, "XInternAtom"));
    auto set_error_handler = reinterpret_cast<SetErrorHandler> (::dlsym (x11, "XSetErrorHandler"));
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

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        intern_atom (display, name, 0);
}

} // namespace tlvn::test
