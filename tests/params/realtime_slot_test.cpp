#include "params/realtime_slot.h"

#include "core/release_pool.h"

#include "support/allocation_counter.h"
#include "support/realtime_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tlvn
{
namespace realtime_slot_test
{

struct Payload
{
    explicit Payload (int v)
        : value (v)
    {
    }
    int value;
};

std::shared_ptr<Payload> make (int v) { return std::make_shared<Payload> (v); }

TEST (RealTimeSlot, AdoptsEveryPublicationAndOnlyWhenTheLockIsFree)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    RealTimeSlot<Payload> slot;
    slot.init_with (make (1));
    EXPECT_EQ (slot.AT_adopt()->value, 1);

    // Each publication is seen at the next read, also one after another without a read between.
    slot.set_next (make (2));
    EXPECT_EQ (slot.AT_adopt()->value, 2);
    slot.set_next (make (3));
    slot.set_next (make (4));
    EXPECT_EQ (slot.AT_adopt()->value, 4);
    EXPECT_EQ (slot.AT_get()->value, 4);

    // A writer holding the lock: the audio side keeps what it has, and adopts at the first read
    // after the writer let go, though nothing was published meanwhile.
    const auto next = make (5);
    slot.set_next (next);
    {
        const juce::SpinLock::ScopedLockType held (test::writer_lock_of (slot));
        EXPECT_EQ (slot.AT_adopt()->value, 4);
        EXPECT_EQ (slot.AT_adopt()->value, 4);
    }
    EXPECT_EQ (slot.AT_adopt(), next.get());

    // Adoption by the plain pointer's base reader leaves the slot consistent.
    slot.set_next (make (6));
    EXPECT_EQ (slot.get_on_any_thread()->value, 6); // not the message thread here: adopts
    EXPECT_EQ (slot.AT_adopt()->value, 6);
}

TEST (RealTimeSlot, ReadsAllocateNothingAndTouchNoReferenceCount)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    RealTimeSlot<Payload> slot;
    const auto first = make (1);
    slot.init_with (first);
    slot.set_next (make (2));
    EXPECT_EQ (slot.AT_adopt()->value, 2); // the slot's current reference now holds it too
    const long count_before = slot.get_next().use_count();

    const test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (slot.AT_adopt()->value, 2);
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (slot.get_next().use_count(), count_before);
}

TEST (RealTimeSlot, AnAudioReaderFollowsAPublishingWriterToItsLastObject)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    RealTimeSlot<Payload> slot;
    slot.init_with (make (0));
    constexpr int last = 2000;
    std::atomic<bool> writer_done { false };
    std::atomic<int> went_back { 0 };

    std::thread audio ([&] {
        int seen = 0;
        for (;;)
        {
            const bool done = writer_done.load();
            const int v = slot.AT_adopt()->value;
            went_back += v < seen ? 1 : 0;
            seen = v;
            if (done && v == last)
                return;
        }
    });

    for (int v = 1; v <= last; ++v)
        slot.set_next (make (v));
    writer_done = true;
    audio.join();
    EXPECT_EQ (went_back.load(), 0);
}

} // namespace realtime_slot_test
} // namespace tlvn
