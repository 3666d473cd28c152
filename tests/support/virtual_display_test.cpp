// Editor tests open real windows on the test display; this shows that works at all.

#include "support/test_environment.h"
#include "support/virtual_display.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn::test
{
namespace virtual_display_test
{

TEST (VirtualDisplay, WindowsAndProgressWindowsOpen)
{
    if (! has_display())
        GTEST_SKIP() << "no display";

    juce::DocumentWindow window ("window", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setSize (200, 100);
    window.setVisible (true);
    run_message_loop_for (50);
    EXPECT_TRUE (window.isOnDesktop());

    struct Job : juce::ThreadWithProgressWindow
    {
        Job()
            : ThreadWithProgressWindow ("job", true, true, 10000, "CANCEL")
        {
        }
        void run() override
        {
            for (int i = 0; i < 10 && ! threadShouldExit(); ++i)
            {
                setProgress (i / 10.0);
                wait (10);
            }
            finished = true;
        }
        std::atomic<bool> finished { false };
    } job;

    job.launchThread();
    EXPECT_TRUE (run_message_loop_until ([&] { return ! job.isThreadRunning(); }));
    EXPECT_TRUE (job.finished.load());
}

} // namespace
} // namespace tlvn::test
