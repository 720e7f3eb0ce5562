/*
 * Trims a byte range to the whole huge pages inside it and gives madvise just those.
 */
#include "Brisane/platform/HugePageAdvice.h"

#include <cstdint>

#include <sys/mman.h>

#include "Brisane/platform/LargeMat.h"

namespace brisane {

void adviseHugePages(void* data, std::size_t bytes)
{
    constexpr auto hugePage = std::uintptr_t(hugePageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + hugePage - 1) / hugePage * hugePage;
    const std::uintptr_t end = (begin + bytes) / hugePage * hugePage;
    // A range holding no whole huge page leaves end at or below first.
    if (data && end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace brisane
