/*
 * Connects an analysis run to a progress window and to the log.
 */
#include "resynth/decomposer.h"

#include "core/the_log.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

void Decomposer::attach_to_progress_window (juce::ThreadWithProgressWindow* window)
{
    // Replaces both hooks, so a caller that wants its own `on_progress` sets it afterwards.
    on_progress = [window] (double fraction) { window->setProgress (fraction); };
    should_abort = [window] { return window->threadShouldExit(); };
}

void Decomposer::log (const juce::String& text) const
{
    if (log_target != nullptr)
        log_target->log (text);
    else
        Logging::the_log().log_msg (text, -1);
}

} // namespace tlvn
