/*
 * Counts heap allocations and frees per thread. When TLVN_COUNT_ALLOCATIONS is set, the C
 * allocation functions and the global new and delete operators are replaced by versions that raise
 * a thread's counters and forward to glibc. An AllocationCounter remembers the counters at its
 * construction and reports the growth since then. Without the macro nothing raises them and the
 * results stay zero.
 */
#include "support/allocation_counter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Plain data in the executable's static TLS: touching it never allocates, so it is safe from
// inside malloc itself.
thread_local int64_t t_allocations = 0;
thread_local int64_t t_frees = 0;
} // namespace

namespace tlvn::test
{

// Takes a snapshot and resets nothing, so several counters can overlap. Read it on the thread that
// made it, because another thread has its own totals.
AllocationCounter::AllocationCounter()
    : _start_allocations (t_allocations)
    , _start_frees (t_frees)
{
}

int64_t AllocationCounter::allocations() const
{
    return t_allocations - _start_allocations;
}

// A block counts on the thread that releases it, whichever thread allocated it.
int64_t AllocationCounter::frees() const
{
    return t_frees - _start_frees;
}

// Ask this before trusting a count of zero, which is also what a build without counting reports.
bool AllocationCounter::is_active()
{
#if TLVN_COUNT_ALLOCATIONS
    return true;
#else
    return false;
#endif
}

} // namespace tlvn::test

#if TLVN_COUNT_ALLOCATIONS

// glibc's allocator under its own names, so the replacements below can forward to it.
extern "C"
{
// Declared by hand to reach the allocator directly. Calling plain malloc from the replacement
// would call itself without end.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Counts the request before it is made, so one that fails is counted too.
void* counted_malloc (size_t size)
{
    ++t_allocations;
    return __libc_malloc (size);
}

void* counted_aligned (size_t alignment, size_t size)
{
    ++t_allocations;
    return __libc_memalign (alignment, size);
}

void counted_free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr)
        ++t_frees;
    __libc_free (p);
}

// A new of zero bytes must still give a non-null pointer, so one byte is requested instead.
void* new_or_throw (size_t size)
{
    if (void* p = counted_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* aligned_new_or_throw (size_t size, std::align_val_t alignment)
{
    if (void* p = counted_aligned (size_t (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
void* malloc (size_t size) { return counted_malloc (size); }
void free (void* p) { counted_free (p); }

void* calloc (size_t count, size_t size)
{
    ++t_allocations;
    // Count and size are passed on separately, which leaves the check for an overflowing product
    // to glibc.
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    // A block handed back counts as freed, even when it grows in place: it takes the same lock.
    ++t_allocations;
    // With a null pointer realloc acts as malloc: one allocation and no free. With a live block it
    // adds one to both.
    if (p != nullptr)
        ++t_frees;
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size) { return counted_aligned (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { return counted_aligned (alignment, size); }

int posix_memalign (void** out, size_t alignment, size_t size)
{
    // The alignment must be a power of two and at least a pointer's size: 16 & 15 is 0 and passes,
    // 24 & 23 is 16 and is refused. Errors are returned as codes, and out is left untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = counted_aligned (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}
}

// These go straight to the glibc names and not through the malloc above, so one new counts once.
// The nothrow forms return null on failure instead of throwing.
void* operator new (size_t size) { return new_or_throw (size); }
void* operator new[] (size_t size) { return new_or_throw (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { return counted_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { return counted_malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a) { return aligned_new_or_throw (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return aligned_new_or_throw (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return counted_aligned (size_t (a), size == 0 ? 1 : size); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return counted_aligned (size_t (a), size == 0 ? 1 : size); }

// All forms can share counted_free, because __libc_free takes plain and aligned blocks alike and
// needs neither size nor alignment.
void operator delete (void* p) noexcept { counted_free (p); }
void operator delete[] (void* p) noexcept { counted_free (p); }
void operator delete (void* p, size_t) noexcept { counted_free (p); }
void operator delete[] (void* p, size_t) noexcept { counted_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { counted_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { counted_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { counted_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { counted_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { counted_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { counted_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { counted_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { counted_free (p); }

#endif
