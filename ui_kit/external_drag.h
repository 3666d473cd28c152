#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tlvn
{

/** Files dragged out of the editor to the desktop or another application. Tests replace the
    starter to record the drags instead of starting them (a real drag waits for the pointer).
    Message thread only. */
struct ExternalFileDrag
{
    /** Starts a drag of the files from `source`; with `can_move` the receiver may move them
        instead of copying. False when no drag started. */
    static bool start (const juce::StringArray& files, bool can_move, juce::Component* source);

    using Starter = std::function<bool (const juce::StringArray& files, bool can_move, juce::Component* source)>;

    /** Replaces how drags start; returns the one replaced. An empty starter restores the
        platform's drag. */
    static Starter set_starter (Starter starter);
};

} // namespace tlvn
