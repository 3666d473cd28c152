/*
 * Checks how a signal and its receivers stay linked and what an emit does when slots connect,
 * destroy or emit again while it runs. Slots run in the order of connection, and emit returns true
 * when the signal itself has died on the way. Receivers and signals undo their links from either
 * side, so either may die first. Calls made from another thread are queued for the message thread
 * and dropped if the receiver or the signal has died by then; those tests run the message loop by
 * hand to let deliveries through.
 */
#include "core/signal.h"

#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tlvn
{
namespace signal_test
{

struct Slotted : Receiver
{
    // Unlinks before the members are destroyed, so no emit can reach a half-dead receiver.
    ~Slotted() override { unlink_from_all(); }
    void on_value (int v) { values.add (v); }
    juce::Array<int> values;
};

// A signal, three receivers a, b, c and a record of which slot ran, for the re-entrancy table.
struct Bench
{
    // The signal and receivers are held by pointers so that a slot can destroy them in the middle
    // of an emit.
    std::unique_ptr<Signal<int>> signal = std::make_unique<Signal<int>> ("Bench::_on_int");
    std::unique_ptr<Slotted> a = std::make_unique<Slotted>();
    std::unique_ptr<Slotted> b = std::make_unique<Slotted>();
    std::unique_ptr<Slotted> c = std::make_unique<Slotted>();
    juce::StringArray calls;

    std::function<void (int)> record (const char* name)
    {
        // Keeps the bare pointer to name, so callers must pass a string that outlives the slot;
        // the table passes literals.
        return [this, name] (int) { calls.add (name); };
    }
};

TEST (Signal, ReentrancyRules)
{
    struct Case
    {
        const char* what;
        std::function<void (Bench&)> connect; // connects the slots of the case
        const char* first_emit;               // slots called by the first emit
        bool first_returns;
        const char* second_emit;              // by a second emit ("-" when the signal is gone)
    };

    const std::vector<Case> cases {
        { "slots run in connection order",
          [] (Bench& t) {
              t.signal->connect (t.a.get(), t.record ("A"));
              t.signal->connect (t.b.get(), t.record ("B"));
              t.signal->connect (t.c.get(), t.record ("C"));
          },
          "A B C", false, "A B C" },
        { "a slot connected during an emit waits for the next emit",
          [] (Bench& t) {
              t.signal->connect (t.a.get(), [&t] (int) {
                  t.calls.add ("A");
                  // Two slots exist during the first emit, so the new one is connected once;
                  // during the second there are three and the condition fails. Without it each
                  // emit would add a further slot.
                  if (t.signal->num_slots() == 2)
                      t.signal->connect (t.c.get(), t.record ("new"));
              });
              t.signal->connect (t.b.get(), t.record ("B"));
          },
          "A B", false, "A B new" },
        { "a later slot whose receiver died is skipped",
          [] (Bench& t) {
              // b dies before its turn, and with it its link. The second emit calls reset on an
              // empty pointer, which does nothing.
              t.signal->connect (t.a.get(), [&t] (int) { t.calls.add ("A"); t.b.reset(); });
              t.signal->connect (t.b.get(), t.record ("B"));
              t.signal->connect (t.c.get(), t.record ("C"));
          },
          "A C", false, "A C" },
        { "a nested emit of the same signal is dropped",
          [] (Bench& t) {
              t.signal->connect (t.a.get(), [&t] (int) {
                  t.calls.add ("A");
                  // A dropped emit returns false too, so false does not prove that slots ran.
                  t.calls.add (t.signal->emit (2) ? "inner:true" : "inner:false");
              });
              t.signal->connect (t.b.get(), t.record ("B"));
          },
          "A inner:false B", false, "A inner:false B" },
        { "a slot that destroys the signal ends the emit, which returns true",
          [] (Bench& t) {
              t.signal->connect (t.a.get(), t.record ("A"));
              // C is still waiting when the signal dies, and emit must find this out without
              // touching the dead signal.
              t.signal->connect (t.b.get(), [&t] (int) { t.calls.add ("B"); t.signal.reset(); });
              t.signal->connect (t.c.get(), t.record ("C"));
          },
          "A B", true, "-" },
        { "a slot that destroys its own receiver keeps running safely",
          [] (Bench& t) {
              t.signal->connect (t.a.get(), [&t] (int) {
                  t.a.reset(); // frees the slot list entry of the running function
                  // Still uses the captured t after the receiver has gone, so the emit must keep
                  // the function alive until it returns. The second emit finds only B.
                  t.calls.add ("A");
              });
              t.signal->connect (t.b.get(), t.record ("B"));
          },
          "A B", false, "B" },
        { "one receiver connected twice runs both slots",
          [] (Bench& t) {
              t.signal->connect (t.a.get(), t.record ("A1"));
              t.signal->connect (t.a.get(), t.record ("A2"));
          },
          "A1 A2", false, "A1 A2" },
    };

    for (const auto& c : cases)
    {
        Bench t;
        c.connect (t);

        const bool returned = t.signal->emit (1);
        EXPECT_EQ (t.calls.joinIntoString (" "), c.first_emit) << c.what;
        EXPECT_EQ (returned, c.first_returns) << c.what;

        t.calls.clear();
        if (t.signal != nullptr)
        {
            EXPECT_FALSE (t.signal->is_emitting()) << c.what;
            t.signal->emit (1);
            EXPECT_EQ (t.calls.joinIntoString (" "), c.second_emit) << c.what;
        }
        else
        {
            EXPECT_STREQ (c.second_emit, "-") << c.what;
        }
    }
}

TEST (Signal, DestroyingEitherSideRemovesTheLinkOnBoth)
{
    auto receiver = std::make_unique<Slotted>();
    auto signal = std::make_unique<Signal<int>>();
    auto other = std::make_unique<Signal<int>>();

    signal->connect (receiver.get(), &Slotted::on_value);
    signal->connect (receiver.get(), &Slotted::on_value);
    other->connect (receiver.get(), &Slotted::on_value);
    // Each connection is a link of its own, so two calls with the same slot count as two on both
    // sides.
    EXPECT_EQ (receiver->count_links_with (signal.get()), 2);
    EXPECT_EQ (signal->count_links_with (receiver.get()), 2);

    signal->emit (5);
    EXPECT_EQ (receiver->values, juce::Array<int> ({ 5, 5 }));

    signal.reset();
    // Both links to the dead signal are gone and the one to other is left.
    EXPECT_EQ (receiver->num_links(), 1);
    other->emit (6);
    EXPECT_EQ (receiver->values.getLast(), 6);

    receiver.reset();
    EXPECT_EQ (other->num_slots(), 0);
    EXPECT_EQ (other->num_links(), 0);
    EXPECT_FALSE (other->emit (7));
}

TEST (Signal, SlotIdsStartAtZeroAndAreNeverReused)
{
    Signal<> signal;
    auto a = std::make_unique<Slotted>();
    Slotted b;

    signal.connect (a.get(), [] {});
    signal.connect (&b, [] {});
    a.reset();
    // Ids 0 and 1 were given to the slots of a and b, and 0 became free with a. The next slot gets
    // 2, which leaves 1 and 2 in the list.
    signal.connect (&b, [] {});

    EXPECT_EQ (signal.get_slot_ids(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ (signal.get_debug_name(), "w/o debug name");
}

TEST (Signal, BailoutCheckerStopsAfterTheSignalOrComponentDied)
{
    {
        auto first = std::make_unique<Signal<int>>();
        Signal<int> second;
        Slotted r;
        int second_calls = 0;
        first->connect (&r, [&] (int) { first.reset(); });
        second.connect (&r, [&] (int) { ++second_calls; });

        BailoutChecker checker (nullptr);
        EXPECT_EQ (checker.emit (*first, 1), BailoutState::bailed_out);
        // second is alive and would run its slot, but a checker that has bailed out refuses the
        // steps after that.
        EXPECT_EQ (checker.emit (second, 2), BailoutState::bailed_out);
        EXPECT_EQ (second_calls, 0);
    }
    {
        auto component = std::make_unique<juce::Component>();
        Signal<> first, second;
        Slotted r;
        int second_calls = 0;
        first.connect (&r, [&] { component.reset(); });
        second.connect (&r, [&] { ++second_calls; });

        BailoutChecker checker (component.get());
        // Here the signal survives its own emit; the death of the component alone ends the
        // sequence.
        EXPECT_EQ (checker.emit (first), BailoutState::bailed_out);
        EXPECT_EQ (checker.emit (second), BailoutState::bailed_out);
        EXPECT_EQ (second_calls, 0);
    }
    {
        Signal<juce::String> s;
        Slotted r;
        juce::String got;
        s.connect (&r, [&] (juce::String v) { got = v; });
        BailoutChecker checker (nullptr);
        EXPECT_EQ (checker.emit (s, juce::String ("x")), BailoutState::go_on);
        EXPECT_EQ (got, "x");
    }
}

TEST (ScopedCallback, CallsOnceAndToleratesAnEmptyFunction)
{
    int calls = 0;
    {
        ScopedCallback guard ([&] { ++calls; });
        // Leaving the scope must not call this one, as there is no function to call.
        ScopedCallback empty (nullptr);
    }
    EXPECT_EQ (calls, 1);
}

TEST (Signal, AsyncDeliveryOnTheMessageThread)
{
    using test::run_message_loop_until;

    Signal<int> signal;
    auto receiver = std::make_unique<Slotted>();
    std::atomic<int> calls_off_thread { 0 };
    juce::Array<int> seen;

    signal.connect_async (receiver.get(), [&] (int v) {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++calls_off_thread;
        seen.add (v);
    });

    // On the message thread the slot runs before emit returns.
    signal.emit (1);
    EXPECT_EQ (seen, juce::Array<int> ({ 1 }));

    // From another thread it runs later, on the message thread.
    std::thread ([&] { signal.emit_async (2); }).join();
    // The emitting thread has ended, yet the slot has not run: the delivery waits until the
    // message loop runs.
    EXPECT_EQ (seen.size(), 1);
    EXPECT_TRUE (run_message_loop_until ([&] { return seen.size() == 2; }));
    EXPECT_EQ (seen.getLast(), 2);

    // emit_async from another thread, then the same with the receiver gone before delivery.
    std::thread ([&] { signal.emit_async (3); }).join();
    EXPECT_TRUE (run_message_loop_until ([&] { return seen.size() == 3; }));

    std::thread ([&] { signal.emit_async (4); }).join();
    receiver.reset();
    // There is no event to wait for when a call must not happen, so the loop runs for a fixed span
    // and the count must still be 3.
    test::run_message_loop_for (50);
    EXPECT_EQ (seen.size(), 3);
    EXPECT_EQ (calls_off_thread.load(), 0);
}

TEST (Signal, UnlinkingMarksTheReceiverDeadForQueuedCallsAndALaterConnectionWorks)
{
    Signal<int> signal;
    Slotted receiver;
    juce::Array<int> seen;

    signal.connect_async (&receiver, [&] (int v) { seen.add (v); });
    const juce::WeakReference<Receiver> queued (&receiver); // what a posted delivery holds
    ASSERT_EQ (queued.get(), &receiver);

    // The receiver object itself lives on. Unlinking ends just the weak references taken so far,
    // so one taken after the next connection works again.
    receiver.unlink_from_all();
    EXPECT_EQ (queued.get(), nullptr) << "a delivery queued before is dropped";
    EXPECT_EQ (signal.num_slots(), 0);

    signal.connect_async (&receiver, [&] (int v) { seen.add (v); });
    EXPECT_EQ (juce::WeakReference<Receiver> (&receiver).get(), &receiver);
    EXPECT_EQ (queued.get(), nullptr) << "the old anchor stays dead";
    signal.emit (5);
    EXPECT_EQ (seen, juce::Array<int> ({ 5 }));
}

TEST (SignalDeathTest, EmitOffTheMessageThreadIsCaughtWhereThreadsAreChecked)
{
#if TLVN_CHECK_EMIT_THREAD
    // The statement runs in a child process, whose error output must match the quoted text, so its
    // death does not end this program.
    EXPECT_DEATH (
        {
            Signal<int> signal ("probe");
            std::thread ([&] { signal.emit (1); }).join();
        },
        "\"probe\" emitted off the message thread");

    // The message thread itself, and any thread while no message manager exists, may emit.
    Signal<int> signal ("probe");
    EXPECT_FALSE (signal.emit (1));
#else
    GTEST_SKIP() << "thread checks are off in this build (on in debug builds and with TLVN_THREAD_CHECKS)";
#endif
}

TEST (Signal, EmitAsyncIsDroppedWhenTheSignalDiesFirst)
{
    auto signal = std::make_unique<Signal<juce::String>>();
    Slotted receiver;
    int calls = 0;
    signal->connect (&receiver, [&] (juce::String) { ++calls; });

    signal->emit_async ("on the message thread");
    // On the message thread emit_async runs the slot before it returns, with no queue in between.
    EXPECT_EQ (calls, 1);

    std::thread ([&] { signal->emit_async ("queued"); }).join();
    // The receiver is still alive here, so the signal's death alone must stop the queued call.
    signal.reset();
    test::run_message_loop_for (50);
    EXPECT_EQ (calls, 1);
}

TEST (Signal, APostedCallRunsAfterTheCurrentMessageAndOnlyWhileItsReceiverLives)
{
    // What happens to the receiver between the posting and the run of the message loop.
    enum class Before
    {
        nothing,
        unlinking,
        destroying
    };
    const struct Case
    {
        const char* what;
        Before before;
        bool runs;
    } cases[] = {
        { "receiver alive", Before::nothing, true },
        { "receiver unlinked from all", Before::unlinking, false },
        { "receiver destroyed", Before::destroying, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto receiver = std::make_unique<Slotted>();
        // Its call is queued second, so once it has run, the receiver's call has had its turn and
        // was either run or dropped. This spares a timed wait.
        Slotted marker;
        bool ran = false;
        bool marker_ran = false;

        post_while_alive (receiver.get(), [&] { ran = true; });
        post_while_alive (&marker, [&] { marker_ran = true; }); // queued after it
        EXPECT_FALSE (ran) << "not inside the call";

        if (c.before == Before::unlinking)
            receiver->unlink_from_all();
        if (c.before == Before::destroying)
            receiver.reset();
        ASSERT_TRUE (test::run_message_loop_until ([&] { return marker_ran; }));
        EXPECT_EQ (ran, c.runs);
    }
}

} // namespace
} // namespace tlvn
