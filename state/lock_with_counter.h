#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace tlvn
{

/** The state lock of one instance: a recursive lock (with priority inheritance) plus an atomic
    count of its current holders. Shared by the state owner, the strip states and the modulation
    registries, so their edits and the loads and saves of the state exclude each other. */
class LockWithCounter
{
public:
    LockWithCounter() = default;
    LockWithCounter (const LockWithCounter&) = delete;
    LockWithCounter& operator= (const LockWithCounter&) = delete;

    void enter() const noexcept
    {
        _lock.enter();
        _num_holders.fetch_add (1);
    }

    void exit() const noexcept
    {
        _num_holders.fetch_sub (1);
        _lock.exit();
    }

    /** How many holds are taken right now (a thread that re-entered counts twice). */
    int get_num_holders() const noexcept { return _num_holders.load(); }

    using ScopedLock = juce::GenericScopedLock<LockWithCounter>;

private:
    juce::CriticalSection _lock;
    mutable std::atomic<int> _num_holders { 0 };
};

/** Holds the state lock for its scope when there is one: code that can run before an instance
    shares its lock with it (or in a test without one) writes unlocked then. */
class ScopedStateLock
{
public:
    explicit ScopedStateLock (const std::shared_ptr<LockWithCounter>& lock) noexcept
        : _lock (lock.get())
    {
        if (_lock != nullptr)
            _lock->enter();
    }

    ~ScopedStateLock()
    {
        if (_lock != nullptr)
            _lock->exit();
    }

    ScopedStateLock (const ScopedStateLock&) = delete;
    ScopedStateLock& operator= (const ScopedStateLock&) = delete;

private:
    const LockWithCounter* _lock;
};

} // namespace tlvn
