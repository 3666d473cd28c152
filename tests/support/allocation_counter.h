#pragma once

#include <cstdint>

namespace tlvn::test
{

/** Counts the heap allocations the calling thread makes while this object lives: every
    operator new and every malloc, calloc, realloc and aligned allocation, since JUCE's own
    containers allocate through malloc. Other threads do not count.

    The test executable replaces the global allocation functions to make this work; where that
    is switched off (sanitizer builds) `is_active()` is false and the count stays 0. */
class AllocationCounter
{
public:
    AllocationCounter();

    int64_t allocations() const;

    static bool is_active();

private:
    int64_t _start;
};

} // namespace tlvn::test
