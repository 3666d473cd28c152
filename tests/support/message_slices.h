#pragma once

#include "support/cpu_time.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <functional>

namespace tlvn::test
{

/** What the message thread did while `run_in_slices_until` ran it. */
struct SliceRun
{
    bool done = false;

    /** The longest single dispatch of the loop, in milliseconds: everything that ran without
        the thread coming back to its event loop, which is what a host's window waits for. */
    double longest_ms = 0.0;

    /** The most processor time the thread spent in one dispatch, in milliseconds: the work
        itself, without the time a loaded machine kept the thread waiting. */
    double longest_cpu_ms = 0.0;
};

/** Runs the message loop one dispatch at a time until `done` returns true or the time is up,
    timing each dispatch. JUCE handles every message queued at the time in one dispatch, so a
    burst of posted messages counts as one slice. */
inline SliceRun run_in_slices_until (const std::function<bool()>& done, int timeout_ms)
{
    SliceRun run;
    auto* messages = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeout_ms;

    while (! (run.done = done()) && juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto start_cpu = thread_cpu_ms();
        messages->runDispatchLoopUntil (0);
        run.longest_cpu_ms = std::max (run.longest_cpu_ms, thread_cpu_ms() - start_cpu);
        run.longest_ms = std::max (run.longest_ms, juce::Time::getMillisecondCounterHiRes() - start);
    }

    return run;
}

} // namespace tlvn::test
