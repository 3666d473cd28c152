#pragma once

#include "core/realtime_ptr.h"

namespace tlvn::test
{

/** The writer lock of a real-time pointer, to hold it as a publishing writer would. */
template <typename T>
juce::SpinLock& writer_lock_of (RealTimePtr<T>& ptr)
{
    struct Access : RealTimePtr<T>
    {
        static juce::SpinLock RealTimePtr<T>::*member() { return &Access::_lock; }
    };
    return ptr.*Access::member();
}

} // namespace tlvn::test
