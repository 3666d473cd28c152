#pragma once

#include "state/lock_with_counter.h"

#include <atomic>
#include <memory>
#include <thread>

namespace tlvn::test
{

/** An instance's state lock held by another thread while this lives, as the host's thread holds
    it while it copies the state: code that must never wait for the lock runs meanwhile. */
class HeldStateLock
{
public:
    explicit HeldStateLock (std::shared_ptr<LockWithCounter> lock)
        : _thread ([this, lock] {
            const ScopedStateLock held (lock);
            _held = true;
            while (! _done)
                std::this_thread::yield();
        })
    {
        while (! _held)
            std::this_thread::yield();
    }

    ~HeldStateLock()
    {
        _done = true;
        _thread.join();
    }

    HeldStateLock (const HeldStateLock&) = delete;
    HeldStateLock& operator= (const HeldStateLock&) = delete;

private:
    std::atomic<bool> _held { false };
    std::atomic<bool> _done { false };
    std::thread _thread; // last: it starts once the flags exist
};

} // namespace tlvn::test
