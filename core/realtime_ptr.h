#pragma once

#include "core/release_pool.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn
{

/** Hands an immutable object from a writer (normally the message thread) to the audio thread.

    The writer publishes under a spin lock; the audio thread makes one try of that lock per read
    and otherwise keeps the object it has. Every published object is registered with the release
    pool, so while a plug-in instance holds the pool the audio thread's references are never the
    last ones: replaced objects die on the message thread's clean-up tick. */
template <typename T>
class RealTimePtr
{
public:
    RealTimePtr() = default;
    RealTimePtr (const RealTimePtr&) = delete;
    RealTimePtr& operator= (const RealTimePtr&) = delete;

    /** Writer side, before the audio thread first reads: the object becomes current and next. */
    void init_with (const std::shared_ptr<T>& object)
    {
        ReleasePool::add_to_global (object);

        const juce::SpinLock::ScopedLockType lock (_lock);
        _next = object;
        _current = object;
    }

    /** Writer side: publishes a replacement, which the audio thread adopts at its next read. */
    void set_next (const std::shared_ptr<T>& object)
    {
        // Registered before the lock is taken, so the audio thread's try fails for as short a
        // time as possible. The caller's reference keeps the object alive meanwhile.
        if (object != nullptr)
            ReleasePool::add_to_global (object);

        const juce::SpinLock::ScopedLockType lock (_lock);
        _next = object;
    }

    /** Writer side: the latest published object, to derive the next version from. */
    std::shared_ptr<T> get_next() const
    {
        const juce::SpinLock::ScopedLockType lock (_lock);
        return _next;
    }

    /** Audio side: adopts the latest published object if the lock is free right now, then
        returns the current object. Never waits, allocates or frees. */
    std::shared_ptr<T> AT_get()
    {
        if (_lock.tryEnter())
        {
            if (_next != _current)
                _current = _next; // the pool still holds the object dropped here
            _lock.exit();
        }

        return _current;
    }

    /** For readers that run on either thread: on the message thread (displays) the newest
        published object, never adopted, since only the audio thread moves its current object;
        elsewhere `AT_get`. */
    std::shared_ptr<T> get_on_any_thread()
    {
        return juce::MessageManager::existsAndIsCurrentThread() ? get_next() : AT_get();
    }

protected:
    // Protected, not private, so a test can hold the writer lock while the audio side reads.
    // Destroyed in reverse order: _next goes before _current.
    std::shared_ptr<T> _current;
    std::shared_ptr<T> _next;
    mutable juce::SpinLock _lock;
};

} // namespace tlvn
