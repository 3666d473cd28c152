// Editor tests open real windows on the test display; this shows that works at all.

#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{
namespace virtual_display_test
{

// Opens both kinds of window the editor relies on. A screen without a window manager or the
// expected atoms would fail here, apart from any editor code.
TEST (VirtualDisplay, WindowsAndProgressWindowsOpen)
{
    if (! has_display())
        GTEST_SKIP() << "no display";

    juce::DocumentWindow window ("window", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setSize (200, 100);
    window.setVisible (true);
    run_message_loop_until ([&] { return window.isOnDesktop(); });
    EXPECT_TRUE (window.isOnDesktop());

    // launchThread() returns at once and run() works on a thread of its own, so the test keeps the
    // message loop turning for the progress window until the thread has ended.
    struct Job : juce::ThreadWithProgressWindow
    {
        Job()
            : ThreadWithProgressWindow ("job", true, true, 10000, "CANCEL")
        {
        }
        void run() override
        {
            // Ten steps of about 10 ms take the bar from 0.0 to 0.9; a cancel ends the loop early
            // through threadShouldExit().
            for (int i = 0; i < 10 && ! threadShouldExit(); ++i)
            {
                setProgress (i / 10.0);
                wait (10);
            }
            finished = true;
        }
        // Atomic because the job's thread writes it and the test's thread reads it.
        std::atomic<bool> finished { false };
    } job;

    job.launchThread();
    EXPECT_TRUE (run_message_loop_until ([&] { return ! job.isThreadRunning(); }));
    EXPECT_TRUE (job.finished.load());
}

TEST (ScreenAssignment, OnlyAScreenTheRunnerStartedMovesTheDisplay)
{
    struct Case
    {
        const char* allocation;
        const char* display;
    };
    // The number has to be all digits up to the comma or the end: "id:x12,slots:1,extra" gives
    // ":12", while "id:x9a" and the bare "id:x" give nothing.
    const Case cases[] {
        { "id:x99,slots:1", ":99" }, { "id:x7", ":7" },         { "id:x12,slots:1,extra", ":12" },
        { "id:shared,slots:1", "" }, { "id:x,slots:1", "" },    { "id:x9a,slots:1", "" },
        { "", "" },                  { "x99", "" },             { "id:y99,slots:1", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (display_of_allocation (c.allocation), c.display) << c.allocation;

    // What CTest hands a test process that asked for one screen; DISPLAY is put back after.
    const char* before = std::getenv ("DISPLAY");
    // Copied because the setenv calls below may invalidate the pointer getenv returned; afterwards
    // `before` only tells whether the variable existed.
    const std::string saved = before != nullptr ? before : "";
    const auto restore = [&] {
        ::unsetenv ("CTEST_RESOURCE_GROUP_COUNT");
        ::unsetenv ("CTEST_RESOURCE_GROUP_0");
        ::unsetenv ("CTEST_RESOURCE_GROUP_0_SCREENS");
        ::unsetenv ("CTEST_RESOURCE_GROUP_1");
        ::unsetenv ("CTEST_RESOURCE_GROUP_1_SCREENS");
        if (before != nullptr)
            ::setenv ("DISPLAY", saved.c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    };

    ::setenv ("DISPLAY", ":1", 1);
    ::setenv ("CTEST_RESOURCE_GROUP_COUNT", "2", 1);
    ::setenv ("CTEST_RESOURCE_GROUP_0", "cores", 1);
    ::setenv ("CTEST_RESOURCE_GROUP_1", "screens", 1);
    ::setenv ("CTEST_RESOURCE_GROUP_1_SCREENS", "id:x42,slots:1", 1);
    // Group 0 holds cores, so the lookup has to go on to group 1 to find the screen. EXPECT rather
    // than ASSERT, since an early return would skip restore().
    EXPECT_EQ (take_assigned_screen(), ":42");
    EXPECT_STREQ (std::getenv ("DISPLAY"), ":42");

    // The stand-in for a display the runner did not start leaves it alone.
    ::setenv ("CTEST_RESOURCE_GROUP_1_SCREENS", "id:shared,slots:1", 1);
    ::setenv ("DISPLAY", ":1", 1);
    EXPECT_EQ (take_assigned_screen(), "");
    EXPECT_STREQ (std::getenv ("DISPLAY"), ":1");

    // No allocation at all: as before.
    ::setenv ("CTEST_RESOURCE_GROUP_COUNT", "0", 1);
    // The variables of group 1 are still set here, so the count alone has to rule them out.
    EXPECT_EQ (take_assigned_screen(), "");
    EXPECT_STREQ (std::getenv ("DISPLAY"), ":1");
    restore();
}

} // namespace
} // namespace tlvn::test
