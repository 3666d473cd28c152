#include "core/zero_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tlvn
{
namespace zero_pages_test
{

std::size_t page() { return (std::size_t) ::sysconf (_SC_PAGESIZE); }

/** Which of the memory's pages are resident. */
std::vector<bool> resident (const ZeroPages& z)
{
    const std::size_t pages = (z.size() + page() - 1) / page();
    std::vector<unsigned char> flags (pages);
    EXPECT_EQ (::mincore (z.data(), z.size(), flags.data()), 0);
    std::vector<bool> in;
    for (const auto f : flags)
        in.push_back ((f & 1) != 0);
    return in;
}

TEST (ZeroPages, ItIsZeroAndOnlyWhatIsBroughtInIsResidentWithItsContentsKept)
{
    const std::size_t p = page();
    ZeroPages z (10 * p + 3);
    ASSERT_NE (z.data(), nullptr);
    ASSERT_EQ (z.size(), 10 * p + 3);
    if (! z.brought_in_on_demand())
        GTEST_SKIP() << "this system brings every page in at once";

    // The first page tells at construction whether the system can bring pages in on demand.
    const auto before = resident (z);
    EXPECT_EQ (std::count (before.begin(), before.end(), true), 1);
    EXPECT_TRUE (before[0]);
    auto* bytes = static_cast<unsigned char*> (z.data());
    bytes[2 * p + 5] = 7; // written before it is brought in

    // Ranges that start and end inside pages bring in every page they touch, and no other.
    z.populate (p + 1, 3 * p - 1);
    z.populate (9 * p + 2, 20 * p); // clamped to the size
    const auto in = resident (z);
    const std::vector<bool> expected { true, true, true, false, false, false, false, false, false, true, true };
    EXPECT_EQ (in, expected);
    EXPECT_EQ (bytes[2 * p + 5], 7);
    for (std::size_t i = 0; i < z.size(); ++i)
        ASSERT_EQ (bytes[i], i == 2 * p + 5 ? 7 : 0) << i;

    // Moved, the memory goes with it and is freed once.
    ZeroPages moved (std::move (z));
    EXPECT_EQ (z.data(), nullptr);
    EXPECT_EQ (z.size(), 0u);
    EXPECT_EQ (static_cast<unsigned char*> (moved.data())[2 * p + 5], 7);
}

TEST (ZeroPages, NoBytesGiveNoMemory)
{
    ZeroPages none (0);
    EXPECT_EQ (none.data(), nullptr);
    EXPECT_EQ (none.size(), 0u);
    none.populate (0, 100);
}

} // namespace zero_pages_test
} // namespace tlvn
