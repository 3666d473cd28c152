/*
 * Checks that objects handed from a writer to a real-time reader are freed by a pool tick on the
 * message thread and not by the read that replaces them. The tests publish Tracked objects with
 * init_with and set_next, adopt them with AT_get, then call tick and ask Deaths which ids have
 * died and on which thread. The fixture holds the release pool for the length of a test. The two
 * tests at the end do without it, so that they control the pool's whole life.
 */
#include "core/realtime_ptr.h"
#include "core/release_pool.h"

#include "support/allocation_counter.h"
#include "support/forked_child.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tlvn
{
namespace realtime_ptr_test
{

// Where and whether each test object died.
struct Deaths
{
    std::mutex mutex;
    // An entry is written only by a destructor, so a missing id counts as alive, even one for
    // which no object was ever made.
    std::map<int, std::thread::id> threads;

    bool alive (int id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return threads.count (id) == 0;
    }

    std::thread::id thread_of (int id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return threads.at (id);
    }
};

struct Tracked
{
    Tracked (int id_, Deaths& deaths_)
        : id (id_)
        , deaths (deaths_)
    {
    }

    // Runs on whichever thread drops the last reference. Ids must be unique within a test, since a
    // second death would overwrite the first entry.
    ~Tracked()
    {
        const std::lock_guard<std::mutex> lock (deaths.mutex);
        deaths.threads[id] = std::this_thread::get_id();
    }

    int id;
    Deaths& deaths;
};

// Lets a test hold the writer lock from another thread.
struct ProbedPtr : RealTimePtr<Tracked>
{
    juce::SpinLock& writer_lock() { return _lock; }
};

class RealTimeHandOver : public ::testing::Test
{
protected:
    std::shared_ptr<Tracked> make (int id) { return std::make_shared<Tracked> (id, deaths); }

    // Calls the pool's timer callback directly, so no message loop is needed and the clean-up runs
    // on the calling thread at a known point.
    void tick() { pool->timerCallback(); }

    // Must stay declared before pool: members are destroyed in reverse order, so a pool that dies
    // with the fixture can still run ~Tracked against a living record.
    Deaths deaths;
    juce::SharedResourcePointer<ReleasePool> pool; // as a plug-in instance holds it
    const std::thread::id message_thread = std::this_thread::get_id();
};

TEST_F (RealTimeHandOver, ReplacedObjectDiesAtTheNextTickOnTheMessageThread)
{
    RealTimePtr<Tracked> ptr;
    ptr.init_with (make (1));
    EXPECT_EQ (ptr.AT_get()->id, 1);

    ptr.set_next (make (2));
    EXPECT_EQ (ptr.AT_get()->id, 2);
    EXPECT_TRUE (deaths.alive (1)) << "the read must not free the replaced object";

    tick();
    EXPECT_FALSE (deaths.alive (1));
    EXPECT_EQ (deaths.thread_of (1), message_thread);
    EXPECT_TRUE (deaths.alive (2)) << "the current object survives any tick";

    tick();
    EXPECT_TRUE (deaths.alive (2));
}

TEST_F (RealTimeHandOver, AnObjectReplacedBeforeAnyReadIsNeverAdopted)
{
    RealTimePtr<Tracked> ptr;
    ptr.init_with (make (1));
    ptr.set_next (make (2));
    ptr.set_next (make (3));
    EXPECT_EQ (ptr.get_next()->id, 3);

    EXPECT_EQ (ptr.AT_get()->id, 3);
    EXPECT_TRUE (deaths.alive (2));

    tick();
    EXPECT_FALSE (deaths.alive (1));
    EXPECT_FALSE (deaths.alive (2));
    EXPECT_TRUE (deaths.alive (3));
}

TEST_F (RealTimeHandOver, AnEmptyPublicationEmptiesTheNextRead)
{
    RealTimePtr<Tracked> ptr;
    ptr.init_with (make (1));
    ASSERT_NE (ptr.AT_get(), nullptr);

    ptr.set_next (nullptr);
    EXPECT_EQ (ptr.get_next(), nullptr);
    EXPECT_EQ (ptr.AT_get(), nullptr);

    tick();
    EXPECT_FALSE (deaths.alive (1));
}

TEST_F (RealTimeHandOver, AReadDuringAPublicationKeepsTheOldObjectWithoutWaiting)
{
    ProbedPtr ptr;
    ptr.init_with (make (1));
    ptr.set_next (make (2));

    std::atomic<bool> locked { false }, may_unlock { false };
    std::thread writer ([&] {
        ptr.writer_lock().enter();
        locked = true;
        while (! may_unlock)
            std::this_thread::yield();
        ptr.writer_lock().exit();
    });

    // Without this wait the first read could get in before the writer thread, find the lock free
    // and adopt object 2.
    while (! locked)
        std::this_thread::yield();

    // The writer lets go only after this read: a read that waited would never return.
    EXPECT_EQ (ptr.AT_get()->id, 1);
    EXPECT_EQ (ptr.AT_get()->id, 1);

    may_unlock = true;
    writer.join();
    // The two refused reads must leave the publication pending, so the first read with a free lock
    // adopts object 2.
    EXPECT_EQ (ptr.AT_get()->id, 2);
}

TEST_F (RealTimeHandOver, TickFreesOnlyObjectsThePoolAloneHolds)
{
    RealTimePtr<Tracked> ptr;
    ptr.init_with (make (1));
    ptr.set_next (make (2));
    const auto audio_copy = ptr.AT_get(); // the audio thread is still working with 2
    ptr.set_next (make (3));              // 3 is next but not yet adopted
    auto kept_elsewhere = make (4);
    ReleasePool::add_to_global (kept_elsewhere);
    ReleasePool::add_to_global (make (5));

    // Object 1 has been replaced and 5 came in as a temporary, so the pool is their only owner. 2
    // is current, 3 is pending and 4 has kept_elsewhere as second owner, so these three stay.
    tick();
    EXPECT_FALSE (deaths.alive (1));
    EXPECT_FALSE (deaths.alive (5));
    EXPECT_TRUE (deaths.alive (2));
    EXPECT_TRUE (deaths.alive (3));
    EXPECT_TRUE (deaths.alive (4));

    kept_elsewhere.reset();
    tick();
    EXPECT_FALSE (deaths.alive (4));
    EXPECT_EQ (deaths.thread_of (4), message_thread);
}

TEST_F (RealTimeHandOver, AnObjectPublishedTwiceIsStillFreed)
{
    RealTimePtr<Tracked> first, second;
    auto shared = make (1);
    first.init_with (shared);
    first.set_next (shared);
    second.init_with (shared);
    shared.reset();

    first.set_next (make (2));
    second.set_next (make (3));
    // These reads make both pointers let go of object 1. With one pool entry its use count is now
    // one and the tick frees it; two entries would hold it at two.
    first.AT_get();
    second.AT_get();

    tick();
    EXPECT_FALSE (deaths.alive (1)) << "a second pool entry would keep it for ever";
}

TEST_F (RealTimeHandOver, ObjectsOfADestroyedPointerGoAtTheNextTick)
{
    auto ptr = std::make_unique<RealTimePtr<Tracked>>();
    ptr->init_with (make (1));
    ptr->set_next (make (2));
    ptr->AT_get();
    ptr->set_next (make (3));

    // At this point 1 is replaced, 2 is current and 3 is pending, so the destroyed pointer leaves
    // one object in each of these three states.
    ptr.reset();
    EXPECT_TRUE (deaths.alive (1));
    EXPECT_TRUE (deaths.alive (2));
    EXPECT_TRUE (deaths.alive (3));

    tick();
    for (int id : { 1, 2, 3 })
    {
        EXPECT_FALSE (deaths.alive (id)) << id;
        EXPECT_EQ (deaths.thread_of (id), message_thread) << id;
    }
}

TEST_F (RealTimeHandOver, ADestructorMayRegisterObjectsDuringTheCleanUp)
{
    struct Registering
    {
        std::shared_ptr<Tracked> successor;
        // The body runs before the member successor is released, so the pool can take its own
        // reference in the middle of a clean-up. The clean-up must cope with an addition while it
        // runs.
        ~Registering() { ReleasePool::add_to_global (successor); }
    };

    auto registering = std::make_shared<Registering>();
    registering->successor = make (1);
    ReleasePool::add_to_global (registering);
    registering.reset();

    tick();
    EXPECT_TRUE (deaths.alive (1)) << "registered by the destructor, held by the pool alone";

    tick();
    EXPECT_FALSE (deaths.alive (1));
}

TEST_F (RealTimeHandOver, ReadsAllocateNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    ProbedPtr ptr;
    ptr.init_with (make (1));
    ptr.set_next (make (2));

    int64_t allocations = 0;
    {
        const test::AllocationCounter counter;
        ptr.AT_get(); // adopts 2
        ptr.AT_get(); // nothing new
        // Frees count too, so a read that dropped the last reference to an object would fail as
        // well.
        allocations = counter.allocations() + counter.frees();
    }
    EXPECT_EQ (allocations, 0);

    ptr.set_next (make (3));
    // SpinLock is not re-entrant, so a read that waited for the lock on this same thread would
    // hang here.
    ptr.writer_lock().enter();
    {
        const test::AllocationCounter counter;
        ptr.AT_get(); // the lock is taken: keeps 2
        allocations = counter.allocations() + counter.frees();
    }
    ptr.writer_lock().exit();
    EXPECT_EQ (allocations, 0);
}

TEST_F (RealTimeHandOver, ObjectsDieOnlyOnTheMessageThreadWhileWriterAndReaderRun)
{
    constexpr int last_id = 2000;
    RealTimePtr<Tracked> ptr;
    ptr.init_with (make (0));

    std::thread writer ([&] {
        for (int id = 1; id <= last_id; ++id)
            ptr.set_next (std::make_shared<Tracked> (id, deaths));
    });

    std::atomic<bool> order_kept { true };
    std::thread audio ([&] {
        int seen = 0;
        while (seen < last_id)
        {
            const auto object = ptr.AT_get();
            // The reader may skip ids when the writer is faster, but must not see a smaller one
            // than before.
            if (object->id < seen)
                order_kept = false;
            seen = object->id;
        }
    });

    // Waits for 1999 and not 2000, because the last object stays current and no tick frees it.
    // Other ids may still be alive when the loop ends.
    while (deaths.alive (last_id - 1))
    {
        tick();
        std::this_thread::yield();
    }

    writer.join();
    audio.join();

    EXPECT_TRUE (order_kept) << "a read went back to an older object";
    const std::lock_guard<std::mutex> lock (deaths.mutex);
    for (const auto& [id, thread] : deaths.threads)
        EXPECT_EQ (thread, message_thread) << "object " << id;
}

TEST (ReleasePool, KeepsObjectsOnlyWhileSomebodyHoldsThePool)
{
    Deaths deaths;

    ReleasePool::add_to_global (std::make_shared<Tracked> (1, deaths));
    EXPECT_FALSE (deaths.alive (1)) << "no plug-in instance holds the pool";

    auto holder = std::make_unique<juce::SharedResourcePointer<ReleasePool>>();
    ReleasePool::add_to_global (std::make_shared<Tracked> (2, deaths));
    EXPECT_TRUE (deaths.alive (2));

    holder.reset();
    EXPECT_FALSE (deaths.alive (2)) << "the last holder takes the pool and its objects along";
}

TEST (ReleasePool, ADestructorThatRegistersWhileThePoolDiesCannotHang)
{
    // The pool dies inside JUCE's non-recursive lock of its shared pointer; a destructor of a
    // held object that registers its successor reaches for that lock again.
    EXPECT_TRUE (test::passes_in_child (
        []
        {
            Deaths deaths;
            struct Registering
            {
                std::shared_ptr<Tracked> successor;
                ~Registering() { ReleasePool::add_to_global (successor); }
            };

            auto holder = std::make_unique<juce::SharedResourcePointer<ReleasePool>>();
            auto registering = std::make_shared<Registering>();
            registering->successor = std::make_shared<Tracked> (1, deaths);
            ReleasePool::add_to_global (registering);
            registering.reset();

            holder.reset();

            // Nothing outlives the pool, and a new holder gets a working pool again.
            const bool successor_died = ! deaths.alive (1);
            juce::SharedResourcePointer<ReleasePool> next;
            ReleasePool::add_to_global (std::make_shared<Tracked> (2, deaths));
            // Object 2 came in as a temporary, so it can be alive only if the new pool holds it.
            return successor_died && deaths.alive (2);
        }))
        << "the tear-down hung or lost track of its objects";
}

} // namespace
} // namespace tlvn
