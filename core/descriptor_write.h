#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace tlvn
{

/** Writes all `size` bytes to the descriptor, going on after interrupted and partial writes;
    false when the descriptor takes no more. Allocates nothing and takes no lock, so a signal
    handler may call it. */
inline bool write_all_to_descriptor (int fd, const char* data, size_t size) noexcept
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;

        data += written;
        size -= size_t (written);
    }
    return true;
}

} // namespace tlvn
