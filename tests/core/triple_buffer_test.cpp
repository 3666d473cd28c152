/*
 * Checks that TripleBuffer hands the newest value from a writer to a reader, whole and in order.
 * The writer fills back() and calls publish(); the reader calls update() and reads front()
 * afterwards. The first test plays both sides on one thread, the second lets a thread publish
 * while the test thread polls.
 */
#include "core/triple_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace tlvn::test_triple_buffer
{
namespace triple_buffer_test
{

/** A value that shows tearing: every word holds the same serial. */
struct Stamp
{
    // 512 bytes are far more than one atomic store covers, so a reader sharing the writer's slot
    // could see two serials mixed.
    std::array<std::uint64_t, 64> words {};

    void fill (std::uint64_t serial) { words.fill (serial); }
    bool whole() const
    {
        for (auto w : words)
            if (w != words[0])
                return false;
        return true;
    }
};

TEST (TripleBuffer, TheReaderGetsTheNewestPublishedValueOnceAndKeepsItUntilANewerOne)
{
    TripleBuffer<int> buffer;
    EXPECT_FALSE (buffer.update());
    EXPECT_EQ (buffer.front(), 0);

    buffer.back() = 1;
    buffer.publish();
    buffer.back() = 2;
    buffer.publish();
    EXPECT_TRUE (buffer.update());
    EXPECT_EQ (buffer.front(), 2) << "a value overtaken before it was read is skipped";
    EXPECT_FALSE (buffer.update());
    EXPECT_EQ (buffer.front(), 2);

    // Many rounds: the writer's slot is never the reader's.
    for (int i = 3; i < 40; ++i)
    {
        buffer.back() = i;
        buffer.publish();
        // Reads only after every third publish, so two values out of three are overtaken.
        if (i % 3 == 0)
        {
            EXPECT_TRUE (buffer.update());
            EXPECT_EQ (buffer.front(), i);
        }
    }
}

TEST (TripleBuffer, AReaderOnAnotherThreadNeverSeesATornOrOlderValue)
{
    TripleBuffer<Stamp> buffer;
    std::atomic<bool> done { false };
    constexpr std::uint64_t last = 200000;

    std::thread writer ([&] {
        for (std::uint64_t serial = 1; serial <= last; ++serial)
        {
            buffer.back().fill (serial);
            buffer.publish();
        }
        done = true;
    });

    std::uint64_t seen = 0;
    int updates = 0;
    bool torn = false, backwards = false;
    for (;;)
    {
        // Once the writer is seen done, one more update takes its last value.
        const bool finished = done.load();
        if (buffer.update())
        {
            ++updates;
            const auto& value = buffer.front();
            torn = torn || ! value.whole();
            // Equality counts too, since it means one value was delivered twice. The first serial
            // is 1 and seen starts at 0, so the first value passes.
            backwards = backwards || value.words[0] <= seen;
            seen = value.words[0];
        }
        if (finished)
            break;
    }
    writer.join();

    EXPECT_FALSE (torn);
    EXPECT_FALSE (backwards);
    EXPECT_GT (updates, 0);
    EXPECT_EQ (buffer.front().words[0], last) << "the last value published is the one left";
}

} // namespace
} // namespace tlvn::test_triple_buffer
