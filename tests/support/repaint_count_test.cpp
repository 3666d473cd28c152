// A widget's paint count on a screen that other windows share: another program's window opening
// and closing over the widget's window makes the screen ask for that area again, which is no
// repaint of the widget's own.

#include "support/desktop_window.h"
#include "support/repaint_count.h"
#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace tlvn::test
{
namespace repaint_count_test
{

/** An opaque patch that counts its paints. */
struct Counted : juce::Component
{
    Counted() { setOpaque (true); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
    std::atomic<int> paints { 0 };
};

TEST (RepaintCountWindow, AnotherWindowUncoveringTheWidgetIsNoPaintOfItsOwn)
{
    if (! has_display())
        GTEST_SKIP() << "no display";

    // `beside` paints whatever the screen asks for: its count shows that the request came.
    DesktopWindow window ({ 100, 100, 200, 100 });
    Counted widget, beside;
    window.add (widget, { 10, 10, 80, 40 });
    window.add (beside, { 110, 10, 80, 40 });
    ASSERT_TRUE (run_message_loop_until ([&] { return widget.paints > 0 && beside.paints > 0; }));

    // On a screen other tests share, another test's window may have opened over this one: the
    // screen then hands the uncovered area to that window, and asks this one for nothing. The
    // window is raised before each try, and a try in which the screen still asked for nothing
    // (a window opened over it meanwhile) is made again.
    const auto cover_and_uncover_the_window = [&]
    {
        const auto area = window.window.getScreenBounds();
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            ASSERT_TRUE (raise_window ((unsigned long) (juce::pointer_sized_uint) window.window.getWindowHandle()));
            const int before = beside.paints;
            ASSERT_TRUE (cover_and_uncover (area.getX(), area.getY(), area.getWidth(), area.getHeight()));
            if (run_message_loop_until ([&] { return beside.paints > before; }, 3000))
                return;
        }
        FAIL() << "the screen asked for nothing";
    };

    EXPECT_EQ (paints_after_tick (widget, widget.paints, cover_and_uncover_the_window, false), 0);
    // A repaint of its own still paints, once, with the window uncovered meanwhile.
    const auto repaint_and_uncover = [&]
    {
        widget.repaint();
        cover_and_uncover_the_window();
    };
    EXPECT_EQ (paints_after_tick (widget, widget.paints, repaint_and_uncover, true), 1);
}

} // namespace repaint_count_test
} // namespace tlvn::test
