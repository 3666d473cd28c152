// A delayed call on the message thread never comes before its delay, even when the framework's
// timer thread was held up while the call was started.

#include "core/delayed_call.h"
#include "support/test_environment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace tlvn
{
namespace delayed_call_test
{

/** A timer that always wants to run: the framework's timer thread posts its message and then
    waits for the message thread to deliver it. */
struct BusyTimer : juce::Timer
{
    void timerCallback() override {}
};

TEST (DelayedCall, ComesNoSoonerThanItsDelayWhenTheTimerThreadWasHeldUp)
{
    for (const bool held : { false, true })
    {
        SCOPED_TRACE (held ? "timer thread held up" : "quiet");
        BusyTimer busy;
        busy.startTimer (1);
        if (held)
            juce::Thread::sleep (250); // the message thread delivers nothing meanwhile

        const auto started = juce::Time::getMillisecondCounterHiRes();
        double ran_after = -1.0;
        bool on_message_thread = false;
        call_after_at_least (500, [&] {
            ran_after = juce::Time::getMillisecondCounterHiRes() - started;
            on_message_thread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        ASSERT_TRUE (test::run_message_loop_until ([&] { return ran_after >= 0.0; }));
        // The framework's counter has whole milliseconds.
        EXPECT_GE (ran_after, 499.0);
        EXPECT_TRUE (on_message_thread);
        busy.stopTimer();
    }
}

} // namespace delayed_call_test
} // namespace tlvn
