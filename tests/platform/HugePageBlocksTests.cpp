#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <numeric>
#include <vector>

#include <sys/mman.h>

#include "Brisane/platform/HugePageBlocks.h"

namespace brisane {
namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

bool isMapped(const void* address)
{
    // msync fails with ENOMEM for an address that no mapping covers.
    void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) / 4096 * 4096);
    return ::msync(page, 4096, MS_ASYNC) == 0 || errno != ENOMEM;
}

// A vector of some megabytes gets a huge-page-aligned block of its own that goes back to the
// system with the vector; a small one comes from the heap. Values survive copies and growth.
TEST(HugePageBlocks, AVectorFromOneHugePageOnHasABlockOfItsOwnGivenBackWithIt)
{
    struct Case {
        const char* name;
        std::size_t count;
        bool ownBlock;
    };
    const Case cases[] = {
        {"a few kilobytes", 1000, false},
        {"just under a huge page", hugePage / 2 - 1, false},
        {"one huge page", hugePage / 2, true},
        {"an analysis raster", std::size_t(1024) * 683 * 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t* data = nullptr;
        {
            std::vector<std::uint16_t, HugePageAllocator<std::uint16_t>> values(c.count);
            std::iota(values.begin(), values.end(), std::uint16_t(7));
            data = values.data();
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % hugePage == 0, c.ownBlock);
            const auto copy = values;
            EXPECT_EQ(copy, values);
            EXPECT_NE(copy.data(), values.data());
            values.push_back(1);
            EXPECT_EQ(values[c.count - 1], std::uint16_t(7 + (c.count - 1)));
            EXPECT_EQ(values.back(), 1);
        }
        if (c.ownBlock) {
            EXPECT_FALSE(isMapped(data));
        }
    }
}

}  // namespace
}  // namespace brisane
