#pragma once

#include <array>
#include <atomic>

namespace tlvn
{

/** Hands the newest version of a value from one writing thread (the audio thread) to one
    reading thread (the message thread), wait-free on both sides: the writer fills its own slot
    and swaps it with the shared middle one; the reader swaps the middle one for its own slot
    when it holds something newer. Neither ever sees a slot the other is using, so `T` may be
    any size and is copied by nobody but its owner.

    The writer side belongs to one thread and the reader side to one thread (several readers on
    the message thread count as one). */
template <typename T>
class TripleBuffer
{
public:
    /** Writer: the slot to fill; it holds whatever was written to it two publications ago. */
    T& back() noexcept { return _slots[(size_t) _back]; }

    /** Writer: the filled slot becomes the newest value. */
    void publish() noexcept { _back = _middle.exchange (_back | fresh, std::memory_order_acq_rel) & index_mask; }

    /** Reader: takes the newest published value if one came since the last call; true when it
        did. */
    bool update() noexcept
    {
        if ((_middle.load (std::memory_order_relaxed) & fresh) == 0)
            return false;
        _front = _middle.exchange (_front, std::memory_order_acq_rel) & index_mask;
        return true;
    }

    /** Reader: the value taken by the last `update` (a default `T` before anything came). */
    const T& front() const noexcept { return _slots[(size_t) _front]; }

private:
    static constexpr int fresh = 4;
    static constexpr int index_mask = 3;

    std::array<T, 3> _slots {};
    int _back = 0;
    std::atomic<int> _middle { 1 };
    int _front = 2;
};

} // namespace tlvn
