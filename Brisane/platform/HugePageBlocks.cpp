/*
 * Maps and releases anonymous blocks whose start and length are whole huge pages. Mapping and
 * unmapping round the size with the same function, so a caller must pass back the byte count it
 * asked for.
 */
#include "Brisane/platform/HugePageBlocks.h"

#include <cstdint>

#include <sys/mman.h>

#include "Brisane/platform/LargeMat.h"

namespace brisane {

std::size_t roundedToHugePages(std::size_t bytes)
{
    return (bytes + hugePageSize - 1) / hugePageSize * hugePageSize;
}

void* mapHugePageBlock(std::size_t bytes)
{
    const std::size_t rounded = roundedToHugePages(bytes);
    // One extra huge page guarantees an aligned start: 3 MB asks for 6 MB, and a mapping starting
    // 1 MB past a boundary loses 1 MB at each end.
    void* mapping = ::mmap(nullptr, rounded + hugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    // The aligned part is kept; what lies before and after it is given back.
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (start + hugePageSize - 1) / hugePageSize * hugePageSize;
    if (aligned > start)
        ::munmap(mapping, aligned - start);
    const std::uintptr_t end = start + rounded + hugePageSize;
    if (end > aligned + rounded)
        ::munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, rounded, MADV_HUGEPAGE);  // advice only: without it the pages are small
    return block;
}

void unmapHugePageBlock(void* block, std::size_t bytes) noexcept
{
    if (block)
        ::munmap(block, roundedToHugePages(bytes));
}

}  // namespace brisane
