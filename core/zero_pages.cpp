#include "core/zero_pages.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace tlvn
{

namespace zero_pages_detail
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
std::size_t page_size() noexcept
{
    const long size = ::sysconf (_SC_PAGESIZE);
    return size > 0 ? (std::size_t) size : 4096;
}
#endif
} // namespace
} // namespace zero_pages_detail

ZeroPages::ZeroPages (std::size_t bytes)
{
    if (bytes == 0)
        return;

#if JUCE_LINUX || JUCE_BSD
    const std::size_t page = zero_pages_detail::page_size();
    const std::size_t mapped = (bytes + page - 1) / page * page;
    void* p = ::mmap (nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED)
    {
        _data = p;
        _size = bytes;
        _mapped = mapped;
 #if defined(MADV_NOHUGEPAGE)
        // Huge pages would bring in 2 MiB at a time where a page was asked for.
        ::madvise (p, mapped, MADV_NOHUGEPAGE);
 #endif
 #if defined(MADV_POPULATE_WRITE)
        // The first page tells whether the system brings pages in without writing them.
        _on_demand = ::madvise (p, page, MADV_POPULATE_WRITE) == 0;
 #endif
        if (! _on_demand)
            std::memset (p, 0, mapped);
        return;
    }
#endif

    // No mapping of its own: zeroed heap memory, every page written now.
    if (void* p = std::calloc (bytes, 1))
    {
        std::memset (p, 0, bytes);
        _data = p;
        _size = bytes;
    }
}

ZeroPages::ZeroPages (ZeroPages&& other) noexcept
    : _data (std::exchange (other._data, nullptr))
    , _size (std::exchange (other._size, 0))
    , _mapped (std::exchange (other._mapped, 0))
    , _on_demand (std::exchange (other._on_demand, false))
{
}

ZeroPages& ZeroPages::operator= (ZeroPages&& other) noexcept
{
    if (this != &other)
    {
        release();
        _data = std::exchange (other._data, nullptr);
        _size = std::exchange (other._size, 0);
        _mapped = std::exchange (other._mapped, 0);
        _on_demand = std::exchange (other._on_demand, false);
    }
    return *this;
}

ZeroPages::~ZeroPages() { release(); }

void ZeroPages::release() noexcept
{
    if (_data == nullptr)
        return;
#if JUCE_LINUX || JUCE_BSD
    if (_mapped > 0)
        ::munmap (_data, _mapped);
    else
        std::free (_data);
#else
    std::free (_data);
#endif
    _data = nullptr;
    _size = 0;
    _mapped = 0;
    _on_demand = false;
}

void ZeroPages::populate (std::size_t from, std::size_t to) noexcept
{
#if (JUCE_LINUX || JUCE_BSD) && defined(MADV_POPULATE_WRITE)
    to = std::min (to, _size);
    if (! _on_demand || from >= to)
        return;
    const std::size_t page = zero_pages_detail::page_size();
    const std::size_t first = from / page * page;
    const std::size_t last = std::min ((to + page - 1) / page * page, _mapped);
    auto* base = static_cast<char*> (_data);
    if (::madvise (base + first, last - first, MADV_POPULATE_WRITE) != 0)
    {
        // Refused now though it worked before (out of memory): the pages come in as they are
        // written. Nothing here may write to them, since another thread may be recording.
    }
#else
    juce::ignoreUnused (from, to);
#endif
}

} // namespace tlvn
