// The message thread's rights for a host's thread: taken through JUCE's message-manager lock
// while the message thread runs, given up at the deadline when it does not come round, and
// accepted by the signals' thread check.

#include "core/message_thread_access.h"
#include "core/signal.h"
#include "support/log_capture.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tlvn::message_thread_access_test
{

TEST (MessageThreadAccess, AnotherThreadGetsTheRightsAndTheMessageThreadWaitsMeanwhile)
{
    EXPECT_TRUE (MessageThreadAccess::this_thread_has_it()) << "the message thread has them always";

    std::atomic<bool> posted_ran { false };
    bool before = true, granted = false, inside = false, posted_ran_inside = true, after = true;
    ASSERT_TRUE (test::run_off_message_thread (
        [&]
        {
            before = MessageThreadAccess::this_thread_has_it();
            {
                const MessageThreadAccess access ("test");
                granted = access.granted();
                inside = MessageThreadAccess::this_thread_has_it();

                // The signals' thread check lets the holder emit (it ends the process otherwise).
                check_emit_thread ("held");

                juce::MessageManager::callAsync ([&] { posted_ran = true; });
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                posted_ran_inside = posted_ran.load();
            }
            after = MessageThreadAccess::this_thread_has_it();
        }));

    EXPECT_FALSE (before);
    EXPECT_TRUE (granted);
    EXPECT_TRUE (inside);
    EXPECT_FALSE (posted_ran_inside) << "the message thread runs nothing while another thread holds the rights";
    EXPECT_FALSE (after) << "given back at the end of the scope";
    EXPECT_TRUE (test::run_message_loop_until ([&] { return posted_ran.load(); }));
}

TEST (MessageThreadAccess, AMessageThreadThatDoesNotComeRoundIsGivenUpAtTheDeadlineWithTheReason)
{
    const test::LogCapture log;
    bool granted = true;
    bool inside = true;
    const auto started = juce::Time::getMillisecondCounter();

    // This (the message thread) waits in join, so the lock is never handed over.
    std::thread ([&] {
        const MessageThreadAccess access ("stuck probe", 200);
        granted = access.granted();
        inside = MessageThreadAccess::this_thread_has_it();
    }).join();
    const auto waited = juce::Time::getMillisecondCounter() - started;

    EXPECT_FALSE (granted);
    EXPECT_FALSE (inside);
    EXPECT_GE (waited, 190u);
    EXPECT_LT (waited, 5000u);
    EXPECT_TRUE (log.static_errors().joinIntoString ("\n").contains (
        "stuck probe runs without the message thread: the message thread did not come round within 200 ms"))
        << log.static_errors().joinIntoString ("\n");

    // The lock's message still waits in the queue; it must find nobody and hold nothing up.
    bool later = false;
    juce::MessageManager::callAsync ([&] { later = true; });
    EXPECT_TRUE (test::run_message_loop_until ([&] { return later; }));
}

} // namespace tlvn::message_thread_access_test
