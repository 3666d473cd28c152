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
        _previous = DesktopActions::set_launcher ([this] (const juce::StringArray& arguments, DesktopActions::Failed on_failed) {
            launches.push_back (arguments);
            failure_handlers.push_back (std::move (on_failed));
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

    /** What each launch was given to tell a later failure to, in order: a test calls one with an
        exit code to act as a program that started and then failed. */
    std::vector<DesktopActions::Failed> failure_handlers;

    /** What a launch reports: false acts as a desktop without `xdg-open`. */
    bool starts = true;

private:
    DesktopActions::Launcher _previous;
};

} // namespace tlvn::test
