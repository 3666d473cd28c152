// The helpers other tests lean on: if these are wrong, "allocates nothing" and "no real home"
// checks elsewhere pass for the wrong reason.

#include "support/allocation_counter.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn::test
{
namespace support_test
{

// The allocation tests each open a counter around some work on the calling thread and read what it
// saw, skipping when counting is inactive. The environment tests check the redirected home, the
// temporary folders and the message loop. Cases store their pointers in this volatile, so the
// address counts as used and the compiler has no ground to drop an otherwise unused allocation.
void* volatile g_escape = nullptr;

TEST (AllocationCounter, SeesEveryKindOfHeapAllocationOnThisThread)
{
    if (! AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    struct Case
    {
        const char* what;
        std::function<void()> allocate;
    };

    // Each lambda has released its memory by the time it returns, so g_escape is left dangling and
    // must not be dereferenced.
    const std::vector<Case> cases {
        { "operator new", [] { auto p = std::make_unique<int> (1); g_escape = p.get(); } },
        { "malloc", [] { void* p = std::malloc (16); g_escape = p; std::free (p); } },
        { "juce::Array growth (HeapBlock uses malloc)", [] { juce::Array<int> a; a.add (1); g_escape = a.data(); } },
        { "juce::AudioBuffer-like HeapBlock", [] { juce::HeapBlock<float> h (64); g_escape = h.get(); } },
        { "juce::String", [] { juce::String s ("a long enough string to live on the heap"); g_escape = (void*) s.toRawUTF8(); } },
    };

    for (const auto& c : cases)
    {
        AllocationCounter counter;
        c.allocate();
        // A minimum, not an exact count, because how many allocations a library type makes is its
        // own affair.
        EXPECT_GE (counter.allocations(), 1) << c.what;
    }
}

TEST (AllocationCounter, SeesEveryKindOfFreeOnThisThread)
{
    if (! AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    struct Case
    {
        const char* what;
        // Split from release so that the counter can start between the two and see the release
        // alone.
        std::function<void*()> allocate;
        std::function<void (void*)> release;
    };

    const std::vector<Case> cases {
        { "operator delete", [] { return static_cast<void*> (new int (1)); },
          [] (void* p) { delete static_cast<int*> (p); } },
        { "operator delete[]", [] { return static_cast<void*> (new int[4]); },
          [] (void* p) { delete[] static_cast<int*> (p); } },
        { "free", [] { return std::malloc (16); }, [] (void* p) { std::free (p); } },
        { "realloc of a block", [] { return std::malloc (16); },
          [] (void* p)
          {
              // After a successful realloc the old pointer is invalid, so the block is freed
              // through the address stored here.
              g_escape = std::realloc (p, 4096);
              std::free (g_escape);
          } },
        { "shared_ptr's last owner",
          [] { return static_cast<void*> (new std::shared_ptr<int> (std::make_shared<int> (1))); },
          [] (void* p)
          {
              // The shared_ptr lives on the heap itself to pass through a void*. reset() drops the
              // only owner and frees the int, then delete frees the owner.
              auto* owner = static_cast<std::shared_ptr<int>*> (p);
              owner->reset();
              delete owner;
          } },
    };

    for (const auto& c : cases)
    {
        void* p = c.allocate();
        AllocationCounter counter;
        c.release (p);
        EXPECT_GE (counter.frees(), 1) << c.what;
    }

    // Freeing null is defined to do nothing, so the count must stay at 0 for both forms.
    AllocationCounter counter;
    std::free (nullptr);
    delete static_cast<int*> (nullptr);
    EXPECT_EQ (counter.frees(), 0) << "freeing nothing is no heap work";
}

TEST (AllocationCounter, IgnoresOtherThreadsAndCountsNothingForPlainWork)
{
    if (! AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    std::thread other;
    {
        AllocationCounter counter;
        float sum = 0.0f;
        float data[64] {};
        for (float& x : data)
            sum += x + 1.0f;
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
        // 64 zeroed elements each add 1, which a float holds exactly; checking the sum also keeps
        // the loop's result in use.
        EXPECT_EQ (sum, 64.0f);
    }

    // The thread object itself allocates here, outside the counted scope.
    std::atomic<bool> go { false }, done { false };
    other = std::thread ([&] {
        // Holds the allocations back until the second counter exists; otherwise they could all be
        // over before counting starts.
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 10; ++i)
            g_escape = std::malloc (32), std::free (g_escape);
        // Set after the last free, so the waiting thread keeps its counter alive across all ten
        // malloc and free pairs.
        done = true;
    });

    {
        AllocationCounter counter;
        go = true;
        while (! done.load())
            std::this_thread::yield();
        EXPECT_EQ (counter.allocations(), 0);
        EXPECT_EQ (counter.frees(), 0);
    }
    // Destroying a joinable thread terminates the program, so the checks above are EXPECT: a
    // failing ASSERT would return before this join.
    other.join();
}

TEST (TestEnvironment, HomeAndXdgFoldersPointIntoAFreshTemporaryFolder)
{
    const auto home = isolated_home();
    ASSERT_TRUE (home.isDirectory());
    EXPECT_TRUE (home.getFileName().startsWith ("tlvn-test-"));

    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
    {
        const char* value = std::getenv (name);
        ASSERT_NE (value, nullptr) << name;
        EXPECT_TRUE (juce::File (value).isAChildOf (home) || juce::File (value) == home) << name;
    }

    // JUCE's own idea of the home folder follows.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home);
}

TEST (TestEnvironment, TempFolderIsFreshAndRemovedAfterwards)
{
    juce::File kept;
    {
        TempFolder a, b;
        ASSERT_TRUE (a.get().isDirectory());
        EXPECT_NE (a.get(), b.get());
        EXPECT_EQ (a.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // Creating the file also creates its parent "sub", so the removal checked below has to
        // cope with a nested, non-empty folder.
        ASSERT_TRUE (a.file ("sub/x.txt").create().wasOk());
        kept = a.get();
    }
    EXPECT_FALSE (kept.exists());
}

TEST (TestEnvironment, MessageLoopDeliversAsyncCallsOnThisThread)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    bool called = false;
    juce::MessageManager::callAsync ([&] { called = true; });
    // callAsync only queues the lambda, so the flag turns true once the loop runs here. Being set
    // and read on one thread, it needs no atomic.
    EXPECT_TRUE (run_message_loop_until ([&] { return called; }));
}

} // namespace
} // namespace tlvn::test
