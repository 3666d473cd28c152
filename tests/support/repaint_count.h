#pragma once

#include "support/test_environment.h"

#include <atomic>
#include <functional>

namespace tlvn::test
{

/** Returns once no paint has come for a while (at most three seconds): a new window's first
    exposures, or a resize, may be painted late on a busy machine, sometimes more than one slice
    of the loop apart, so three quiet slices in a row count as settled. `count` reads the
    widget's count of its paint calls. */
inline void settle_paints (const std::function<int()>& count)
{
    int settled = count();
    int quiet_slices = 0;
    for (int waited = 0; waited < 3000 && quiet_slices < 3; waited += 60)
    {
        run_message_loop_for (60);
        quiet_slices = count() == settled ? quiet_slices + 1 : 0;
        settled = count();
    }
}

/** How many paints one timer tick of a widget caused in its window: lets repaints still pending
    arrive first, runs `tick`, then waits for a paint when `expect_change` (only as long as it
    takes), or for a short while that would show a stray one otherwise. `paints` is the
    widget's count of its paint calls. */
inline int paints_after_tick (const std::atomic<int>& paints, const std::function<void()>& tick, bool expect_change)
{
    settle_paints ([&] { return paints.load(); });
    const int before = paints.load();
    tick();
    if (expect_change)
        run_message_loop_until ([&] { return paints.load() > before; });
    else
        run_message_loop_for (100);
    return paints.load() - before;
}

} // namespace tlvn::test
