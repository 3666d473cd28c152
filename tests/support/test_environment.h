#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tlvn::test
{

/** Points HOME and the XDG folders at a fresh folder of this process, so no test reads or
    writes a real home. Called by the test main before JUCE starts. */
void isolate_home();

/** Removes the folder isolate_home() made. */
void remove_isolated_home();

/** The folder HOME points at while tests run. */
juce::File isolated_home();

/** A fresh, empty folder that is deleted with everything in it when this goes out of scope. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& get() const { return _folder; }
    juce::File file (const juce::String& relative_path) const { return _folder.getChildFile (relative_path); }

private:
    juce::File _folder;
};

/** Runs the message loop of this (the message) thread for the given time. */
void run_message_loop_for (int milliseconds);

/** How long a wait for a state gives it before the test fails: a hang guard, not a deadline. A
    sanitizer build on a loaded machine takes several times as long as a release build, and every
    wait ends as soon as its state holds. A wait whose time is what the test checks says so. */
constexpr int hang_guard_ms = 30000;

/** Runs the message loop until `done` returns true or the time is up; returns `done()`. */
bool run_message_loop_until (const std::function<bool()>& done, int timeout_milliseconds = hang_guard_ms);

/** Dispatches the message loop while `work` runs on another thread, as a host's thread runs
    beside the message thread; true when it ended in time. */
bool run_off_message_thread (const std::function<void()>& work, int timeout_ms = hang_guard_ms);

} // namespace tlvn::test
