#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace brisane {

// Asks that the 2 MB-aligned stretches of [data, data + bytes) be backed by huge pages when they
// are first written. Lists of some megabytes (an analysis's 1024-pixel raster is 5.6 MB) come
// fresh from the system on every use, and first writing memory in 4 KB pages costs some 20 µs a
// page on the machines measured: more than the work done in it. Advice only: without it the
// pages are small, and memory already written keeps its pages.
void adviseHugePages(void* data, std::size_t bytes);

// `values` given room for `count` values (not written) on huge pages where they can be.
template <typename T>
void reserveOnHugePages(std::vector<T>& values, std::size_t count)
{
    values.reserve(count);
    adviseHugePages(values.data(), values.capacity() * sizeof(T));
}

// Room for `count` values that are left unwritten (a list's resize writes every one of them
// on one processor first), on huge pages where they can be: for a producer that writes every
// value before anything reads it, and so touches the fresh pages on the processors.
template <typename T>
std::unique_ptr<T[]> unwrittenOnHugePages(std::size_t count)
{
    std::unique_ptr<T[]> values = std::make_unique_for_overwrite<T[]>(count);
    adviseHugePages(values.get(), count * sizeof(T));
    return values;
}

}  // namespace brisane
