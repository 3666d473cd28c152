#include "resynth/decomposer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

void Decomposer::attach_to_progress_window (juce::ThreadWithProgressWindow* window)
{
    on_progress = [window] (double fraction) { window->setProgress (fraction); };
    should_abort = [window] { return window->threadShouldExit(); };
}

} // namespace tlvn
