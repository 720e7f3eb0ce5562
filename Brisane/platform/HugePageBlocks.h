#pragma once

// Blocks of memory of their own for buffers of some megabytes that each frame makes and frees
// again (an analysis raster, a model's tiles in flight). From the heap, such a buffer stays in
// the arena of the thread that asked for it once freed (glibc maps only blocks above a threshold
// that grows to 32 MB, and gives an arena's free top back only above twice that); the library's
// loops run on changing worker threads, so that over a batch every worker's arena kept a copy:
// the resident memory grew frame after frame. A block of its own goes back to the system when
// freed, and is asked to be backed by huge pages, so that writing it faults in few pages.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace brisane {

// `bytes` rounded up to whole huge pages: what a block of that size takes.
std::size_t roundedToHugePages(std::size_t bytes);

// A mapping of `bytes` (rounded up to whole huge pages) aligned to a huge page, with the advice
// to back it by huge pages; null when the system has no memory for it.
void* mapHugePageBlock(std::size_t bytes);
// Gives back a block that mapHugePageBlock(`bytes`) returned.
void unmapHugePageBlock(void* block, std::size_t bytes) noexcept;

// A standard allocator that gives every allocation from one huge page on a block of its own, and
// smaller ones from the heap; values made without arguments are left unwritten.
template <typename T>
class HugePageAllocator {
public:
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < fromBytes)
            return static_cast<T*>(::operator new(bytes));
        void* block = mapHugePageBlock(bytes);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* values, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < fromBytes)
            ::operator delete(values);
        else
            unmapHugePageBlock(values, bytes);
    }

    // A value made without arguments is left unwritten, as `new T` leaves it: a vector sized at
    // once (a raster of some megabytes) is written by whoever sized it, in bands on the
    // processors, instead of being zeroed first on one processor.
    template <typename U>
    void construct(U* value) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(value)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* value, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(value)) U(std::forward<Arguments>(arguments)...);
    }

    friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) { return true; }

private:
    static constexpr std::size_t fromBytes = std::size_t(2) << 20;  // one huge page
};

}  // namespace brisane
