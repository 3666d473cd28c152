#pragma once

#include <cstddef>

namespace tlvn
{

/** Zeroed memory that becomes resident only where it is brought in: a large buffer that is
    written from its start on (a recording) costs the process nothing beyond what was reached.
    `populate` brings a range in off the audio thread, without writing to it, so the audio
    thread's first write there does not fault; where the system cannot do that, every page is
    brought in (written) at construction. Move-only; frees its memory when destroyed. */
class ZeroPages
{
public:
    ZeroPages() = default;

    /** `bytes` of zeroed memory (none for 0 or when the system has none), of which only the
        first page is resident (it tells whether the system brings pages in on demand). Off the
        audio thread. */
    explicit ZeroPages (std::size_t bytes);

    ZeroPages (ZeroPages&& other) noexcept;
    ZeroPages& operator= (ZeroPages&& other) noexcept;
    ZeroPages (const ZeroPages&) = delete;
    ZeroPages& operator= (const ZeroPages&) = delete;
    ~ZeroPages();

    void* data() const noexcept { return _data; }
    std::size_t size() const noexcept { return _size; }

    /** Off the audio thread: the bytes [from, to) (clamped to the size) are resident when this
        returns; their contents stay as they are, so another thread may write there meanwhile.
        Memory brought in whole at construction has nothing left to do. */
    void populate (std::size_t from, std::size_t to) noexcept;

    /** Whether pages are brought in as `populate` asks (false: all of them were at construction). */
    bool brought_in_on_demand() const noexcept { return _on_demand; }

private:
    void release() noexcept;

    void* _data = nullptr;
    std::size_t _size = 0;
    std::size_t _mapped = 0; // the size rounded up to whole pages; 0 when the heap gave the memory
    bool _on_demand = false;
};

} // namespace tlvn
