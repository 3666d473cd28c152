#pragma once

#include <cstdint>

namespace tlvn::test
{

/** Counts the heap allocations and frees the calling thread makes while this object lives:
    every operator new and every malloc, calloc, realloc and aligned allocation, since JUCE's
    own containers allocate through malloc, and every operator delete, free and realloc of a
    block. A free on the audio thread is as harmful as an allocation: it may take the heap's
    lock and usually ends a destructor chain. Freeing a null pointer does not count. Other
    threads do not count.

    The test executable replaces the global allocation functions to make this work; where that
    is switched off (sanitizer builds) `is_active()` is false and the count stays 0. */
class AllocationCounter
{
public:
    AllocationCounter();

    int64_t allocations() const;
    int64_t frees() const;

    static bool is_active();

private:
    int64_t _start_allocations;
    int64_t _start_frees;
};

} // namespace tlvn::test
