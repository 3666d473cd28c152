#pragma once

#include "core/desktop_actions.h"

#include <vector>

namespace tlvn::test
{

/** While it lives, what the desktop layer would start is recorded instead: no file manager,
    browser or other program opens during a test. */
class DesktopRecorder
{
public:
    DesktopRecorder()
    {
        _previous = DesktopActions::set_launcher ([this] (const juce::StringArray& arguments) {
            launches.push_back (arguments);
            return starts;
        });
    }

    ~DesktopRecorder() { DesktopActions::set_launcher (std::move (_previous)); }

    DesktopRecorder (const DesktopRecorder&) = delete;
    DesktopRecorder& operator= (const DesktopRecorder&) = delete;

    /** The target of each launch (its last argument), in order. */
    juce::StringArray targets() const
    {
        juce::StringArray result;
        for (const auto& arguments : launches)
            result.add (arguments[arguments.size() - 1]);
        return result;
    }

    /** Every launch's argument list, the program first. */
    std::vector<juce::StringArray> launches;

    /** What a launch reports: false acts as a desktop without `xdg-open`. */
    bool starts = true;

private:
    DesktopActions::Launcher _previous;
};

} // namespace tlvn::test
