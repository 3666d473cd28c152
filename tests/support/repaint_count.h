#pragma once

#include "support/test_environment.h"

#include <atomic>
#include <functional>

namespace tlvn::test
{

/** How many paints one timer tick of a widget caused in its window: lets repaints still pending
    arrive first, runs `tick`, then waits for a paint when `expect_change` (only as long as it
    takes), or for a short while that would show a stray one otherwise. `paints` is the
    widget's count of its paint calls. */
inline int paints_after_tick (const std::atomic<int>& paints, const std::function<void()>& tick, bool expect_change)
{
    // Paints still pending (the window's first exposure, a resize) may come late on a busy
    // machine: wait until none has come for a while, at most two seconds.
    int settled = paints.load();
    for (int waited = 0; waited < 2000; waited += 60)
    {
        run_message_loop_for (60);
        if (paints.load() == settled)
            break;
        settled = paints.load();
    }
    const int before = paints.load();
    tick();
    if (expect_change)
        run_message_loop_until ([&] { return paints.load() > before; });
    else
        run_message_loop_for (100);
    return paints.load() - before;
}

} // namespace tlvn::test
