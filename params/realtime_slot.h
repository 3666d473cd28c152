#pragma once

#include "core/realtime_ptr.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tlvn
{

/** A RealTimePtr for objects the audio thread reads many times per chunk (a chain's sequence,
    the source list, a parameter's modulations): while nothing new is published, a read costs
    one atomic load, and it hands out a plain pointer, so no reference count is touched.

    Every publication goes through this class's init_with and set_next, which count it; the
    audio side tries the writer's lock only when the count moved since its last adoption, so it
    adopts exactly when RealTimePtr::AT_get would have found something new.

    The plain pointer stays valid until the next adoption on this slot: the slot's current
    reference holds the object, and only the audio thread's adoption drops that reference (the
    release pool then still holds it until the message thread's clean-up). So a caller keeps it
    only while nothing it calls can adopt on the same slot. */
template <typename T>
class RealTimeSlot : public RealTimePtr<T>
{
public:
    void init_with (const std::shared_ptr<T>& object)
    {
        RealTimePtr<T>::init_with (object);
        _published.fetch_add (1, std::memory_order_release);
    }

    void set_next (const std::shared_ptr<T>& object)
    {
        RealTimePtr<T>::set_next (object);
        _published.fetch_add (1, std::memory_order_release);
    }

    /** Audio side: adopts the latest published object if one came since the last adoption and
        the lock is free right now, then returns the current object. */
    T* AT_adopt() noexcept
    {
        const auto published = _published.load (std::memory_order_acquire);
        if (published != _adopted && this->_lock.tryEnter())
        {
            if (this->_next != this->_current)
                this->_current = this->_next; // the pool still holds the object dropped here
            this->_lock.exit();
            _adopted = published;
        }
        return this->_current.get();
    }

    /** The publication count at the audio side's last adoption: it moves exactly when an
        adoption replaces the current object, so a caller that kept it knows whether a pointer
        it took since is still the current one. Audio thread. */
    std::uint64_t AT_adoption() const noexcept { return _adopted; }

    /** RealTimePtr::AT_get with the cheap check first. */
    std::shared_ptr<T> AT_get() noexcept
    {
        AT_adopt();
        return this->_current;
    }

private:
    std::atomic<std::uint64_t> _published { 0 };
    /** The count at the audio side's last adoption. Audio thread. */
    std::uint64_t _adopted = 0;
};

} // namespace tlvn
