/*
 * Checks what UserMessage puts on its message line and when, and how calls from other threads get
 * there. The timeline test stops the timer and calls timerCallback() by hand, so a tick is a loop
 * step and MessageLine can tag every emission with it. The two thread tests need the message loop:
 * one waits for the posted call to arrive, the other destroys the holder while the call is still
 * pending.
 */
#include "core/user_message.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tlvn
{
namespace user_message_test
{

/** Records every emission of the message line, tagged with the tick it came in. */
struct MessageLine : Receiver
{
    explicit MessageLine (UserMessage& message)
    {
        message._on_msg.connect (this, [this] (UserMessage::Msg msg) {
            seen.push_back ({ tick, msg.text, msg.is_error });
        });
    }
    ~MessageLine() override { unlink_from_all(); }

    struct Seen
    {
        int tick;
        juce::String text;
        bool is_error;
        bool operator== (const Seen&) const = default;
    };

    int tick = 0;
    std::vector<Seen> seen;
};

void PrintTo (const MessageLine::Seen& s, std::ostream* os)
{
    *os << "{tick " << s.tick << ", \"" << s.text << "\", " << (s.is_error ? "error" : "info") << "}";
}

TEST (UserMessage, TimelinesOfErrorsAndInformations)
{
    // Calls happen after the given tick; the expected emissions name the tick they come in.
    struct Call
    {
        int after_tick;
        bool is_error;
        const char* text;
    };
    struct Case
    {
        const char* name;
        std::vector<Call> calls;
        std::vector<MessageLine::Seen> expected;
    };

    // Information shown at once is cleared 11 ticks later (0 to 11, 4 to 15), an error 21 ticks
    // later (0 to 21, 5 to 26). Information set at 2 has run out when the error ends at 21; set at
    // 12 it has not, and shows from 21 to 24.
    const Case cases[] {
        { "information alone", { { 0, false, "A" } }, { { 0, "A", false }, { 11, "", false } } },
        { "information behind an error expires unseen",
          { { 0, true, "E" }, { 2, false, "I" } },
          { { 0, "E", true }, { 21, "", false } } },
        { "information still alive shows again",
          { { 0, true, "E" }, { 12, false, "I" } },
          { { 0, "E", true }, { 21, "I", false }, { 24, "", false } } },
        { "second error replaces the first and restarts",
          { { 0, true, "E1" }, { 5, true, "E2" } },
          { { 0, "E1", true }, { 5, "E2", true }, { 26, "", false } } },
        { "information replacing an information restarts",
          { { 0, false, "A" }, { 4, false, "B" } },
          { { 0, "A", false }, { 4, "B", false }, { 15, "", false } } },
        { "no messages", {}, {} },
    };

    for (const auto& c : cases)
    {
        UserMessage message;
        message.stopTimer(); // the test ticks by hand
        MessageLine line (message);

        for (int tick = 0; tick <= 40; ++tick)
        {
            line.tick = tick;
            if (tick > 0)
                message.timerCallback();

            // Calls come after the tick's callback, so one made after tick 5 is recorded at 5 and
            // meets its first callback at 6.
            for (const auto& call : c.calls)
                if (call.after_tick == tick)
                    call.is_error ? message.set_error_msg (call.text) : message.set_info_msg (call.text);
        }

        EXPECT_EQ (line.seen, c.expected) << c.name;
    }
}

TEST (UserMessage, ACallFromAnotherThreadReachesTheLineOnTheMessageThread)
{
    UserMessage message;
    MessageLine line (message);
    bool on_message_thread = false;
    message._on_msg.connect (&line, [&] (UserMessage::Msg) {
        on_message_thread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    std::thread loader ([&] { message.set_error_msg ("load failed"); });
    loader.join();
    EXPECT_TRUE (line.seen.empty()) << "nothing happens on the calling thread";

    // The assertion ends the test if nothing arrived; front() of an empty vector would be
    // undefined.
    ASSERT_TRUE (test::run_message_loop_until ([&] { return ! line.seen.empty(); }));
    EXPECT_EQ (line.seen.front().text, "load failed");
    EXPECT_TRUE (line.seen.front().is_error);
    EXPECT_TRUE (on_message_thread);
}

TEST (UserMessage, ACallPostedFromAnotherThreadIsDroppedWhenTheHolderIsGone)
{
    auto message = std::make_unique<UserMessage>();
    std::thread loader ([&] { message->set_info_msg ("late"); });
    loader.join();
    // The thread has been joined and no longer uses the pointer, and the message loop has not run
    // yet, so the call is still waiting.
    message.reset();

    // The posted call must find the holder gone and do nothing (the sanitizer build shows it).
    test::run_message_loop_for (50);
    SUCCEED();
}

} // namespace
} // namespace tlvn
