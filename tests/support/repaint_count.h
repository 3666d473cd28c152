#pragma once

#include "support/test_environment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

namespace tlvn::test
{

/** Makes `widget` paint only when it, or a component inside it, asks for a repaint, so that a
    count of its paint calls counts its own repaints and nothing else: a window that another
    window covers and uncovers (another test's, on a screen that tests share, or any program's
    on a real display) is asked by the screen to draw that area again, and its widgets would
    paint without any change of their own. The widget keeps its drawing in an image from here
    on and shows that for the screen's requests. Returns once the first paint has filled the
    image when the widget shows; does nothing to a widget that keeps an image of its own or of
    another kind already. `paints` is the widget's count of its paint calls. */
inline void paint_only_for_own_repaints (juce::Component& widget, const std::atomic<int>& paints)
{
    if (widget.getCachedComponentImage() != nullptr)
        return;
    widget.setBufferedToImage (true);
    if (! widget.isShowing())
        return;
    const int before = paints.load();
    widget.repaint();
    run_message_loop_until ([&] { return paints.load() > before; });
}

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

/** How many paints one timer tick of `widget` caused in its window: lets repaints still pending
    arrive first, runs `tick`, then waits for a paint when `expect_change` (only as long as it
    takes), or for a short while that would show a stray one otherwise. `paints` is the
    widget's count of its paint calls; only the widget's own repaints are painted (see
    paint_only_for_own_repaints). */
inline int paints_after_tick (juce::Component& widget, const std::atomic<int>& paints,
                              const std::function<void()>& tick, bool expect_change)
{
    paint_only_for_own_repaints (widget, paints);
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
