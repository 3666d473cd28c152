#pragma once

#include <functional>

namespace tlvn
{

/** Runs `fn` on the message thread once at least `delay_ms` have passed. The framework's
    `juce::Timer::callAfterDelay` can fire early: its timer thread counts the time it spent
    waiting on a held-up message thread against timers started in the meantime, by up to a few
    hundred milliseconds. A call that fires early here waits again for the rest. Callable on the
    message thread; `fn` runs there. */
void call_after_at_least (int delay_ms, std::function<void()> fn);

} // namespace tlvn
