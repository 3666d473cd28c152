/*
 * Takes the message-manager lock for a thread that lacks it, within a time limit. The calling
 * thread blocks in tryEnter while a short-lived watcher thread sleeps on a condition variable and
 * aborts the attempt at the deadline. The watcher is joined before the constructor goes on, so the
 * locals it captures by reference outlive it.
 */
#include "core/message_thread_access.h"

#include "core/the_log.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tlvn
{

bool MessageThreadAccess::this_thread_has_it() noexcept
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages == nullptr || messages->currentThreadHasLockedMessageManager();
}

MessageThreadAccess::MessageThreadAccess (const char* what, int timeout_ms)
{
    if (this_thread_has_it())
    {
        _granted = true;
        return;
    }

    // The framework's lock waits without end; a watcher gives the wait up at the deadline.
    std::mutex mutex;
    std::condition_variable woken;
    bool finished = false;
    bool gave_up = false;
    std::thread watcher (
        [&]
        {
            std::unique_lock hold (mutex);
            // The predicate is tested under the mutex, so a finish signalled before this wait
            // begins is not missed.
            if (! woken.wait_for (hold, std::chrono::milliseconds (timeout_ms), [&] { return finished; }))
            {
                gave_up = true;
                _lock.abort();
            }
        });

    const auto started = juce::Time::getMillisecondCounter();
    _granted = _lock.tryEnter();

    {
        const std::lock_guard hold (mutex);
        finished = true;
    }
    woken.notify_one();
    watcher.join();

    // The watcher may time out just after the lock was gained, so _granted decides here, not
    // gave_up.
    if (_granted)
        return;

    const auto waited = juce::Time::getMillisecondCounter() - started;
    TheLog::log_static_error (juce::String (what) + " runs without the message thread: "
                              + (gave_up ? "the message thread did not come round within " + juce::String (timeout_ms) + " ms"
                                         : "the message loop takes no more messages (after "
                                               + juce::String ((int) waited) + " ms)"));
}

} // namespace tlvn
