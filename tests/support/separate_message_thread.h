#pragma once

#include "support/test_environment.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tlvn::test
{

/** The plug-in wrapper's shape inside one process: JUCE's message loop runs on a thread of its
    own, as the wrapper's message thread does, while the test's thread plays the host's and calls
    the plug-in from there. When this goes, the test's thread is the message thread again. */
class SeparateMessageThread
{
public:
    SeparateMessageThread()
    {
        std::atomic<bool> running { false };
        _thread = std::thread (
            [this, &running]
            {
                auto* messages = juce::MessageManager::getInstance();
                messages->setCurrentThreadAsMessageThread();
                running = true;
                while (! _stop.load())
                    messages->runDispatchLoopUntil (2);
            });
        while (! running.load())
            std::this_thread::yield();
    }

    ~SeparateMessageThread()
    {
        wait_until_idle();
        _stop = true;
        _thread.join();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    SeparateMessageThread (const SeparateMessageThread&) = delete;
    SeparateMessageThread& operator= (const SeparateMessageThread&) = delete;

    /** Gives the message thread one message that keeps it busy for `milliseconds`, as another
        instance's long load does; returns once it has started. */
    static void keep_busy (int milliseconds)
    {
        auto started = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync (
            [started, milliseconds]
            {
                *started = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
            });
        while (! started->load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /** Returns once the message thread has handled everything posted before this call. */
    static void wait_until_idle()
    {
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        while (! reached->load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /** Waits on this (the host's) thread until `done` holds or the hang guard's time is up;
        returns `done()`. */
    template <typename Done>
    static bool wait_until (Done&& done, int timeout_ms = hang_guard_ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeout_ms);
        while (! done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return done();
    }

    /** Runs `work` on the message thread and returns once it has run. */
    template <typename Work>
    static void run_there (Work&& work)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync (
            [done, &work]
            {
                work();
                *done = true;
            });
        while (! done->load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

private:
    std::atomic<bool> _stop { false };
    std::thread _thread;
};

} // namespace tlvn::test
