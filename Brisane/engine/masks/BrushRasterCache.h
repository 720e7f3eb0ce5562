#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "Brisane/model/MaskBrushStroke.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

// What a brush raster was painted from: the component's strokes (all six fields of each) and
// the raster size.
struct BrushRasterKey {
    std::shared_ptr<const std::vector<MaskBrushStroke>> strokes;
    int width = 0;
    int height = 0;

    bool matches(const std::vector<MaskBrushStroke>& otherStrokes, int otherWidth, int otherHeight) const
    {
        return width == otherWidth && height == otherHeight && *strokes == otherStrokes;
    }
};

struct BrushRasterCacheEntry {
    BrushRasterKey key;
    Image image;  // the raster: 8-bit grey, width × height, row 0 at the top
    std::uint64_t lastUse = 0;
};

// The engine's last raster of every brush component, by component id. Each touch (an exact
// hit, a store, a retain) takes the next value of a use counter; the cache keeps `capacity()`
// entries (at least 8, more when more brush components are in use) and evicts the least
// recently used beyond that, never the entry just stored. Thread-safe: every read and write of
// the cache's fields holds its own lock; rasters are painted and read back outside it.
class BrushRasterCache {
public:
    static constexpr std::size_t minimumCapacity = 8;

    BrushRasterCache() = default;
    BrushRasterCache(const BrushRasterCache&) = delete;
    BrushRasterCache& operator=(const BrushRasterCache&) = delete;

    // The component's raster when it was painted from exactly these strokes at this size, marked
    // as just used; the null image otherwise (a cached entry with another key stays as it is).
    Image cachedBrushRaster(const Uuid& componentId, const std::vector<MaskBrushStroke>& strokes, int width, int height);

    // When the component's cached raster has this size and was painted from fewer strokes that
    // equal the first strokes of `strokes`: its bytes copied into `raster` (width × height
    // bytes, packed, row 0 at the top) and the number of strokes already painted. None when
    // there is no such raster or its bytes cannot be read. Does not count as a use.
    std::optional<std::size_t> cachedBrushRasterPrefix(const Uuid& componentId, const std::vector<MaskBrushStroke>& strokes,
                                                       int width, int height, std::span<std::uint8_t> raster);

    // Inserts or replaces the component's raster, then evicts beyond the capacity (never this one).
    void storeBrushRaster(const Image& image, const Uuid& componentId, const std::vector<MaskBrushStroke>& strokes,
                          int width, int height);

    // The brush components in use: an empty set changes nothing; otherwise the capacity becomes
    // max(8, number of ids), the cached ones among them are marked as just used, and the cache
    // evicts beyond the capacity.
    void retainBrushRasters(const std::set<Uuid>& componentIds);

    // For inspection.
    std::size_t capacity() const;
    std::uint64_t clock() const;
    std::size_t entryCount() const;
    bool contains(const Uuid& componentId) const;

private:
    // Removes least recently used entries (other than `protectedId`) while there are more than
    // the capacity. The lock is held by the caller.
    void evictBrushRasters(const std::optional<Uuid>& protectedId);

    mutable std::mutex lock_;
    std::unordered_map<Uuid, BrushRasterCacheEntry> entries_;
    std::size_t capacity_ = minimumCapacity;
    std::uint64_t clock_ = 0;
};

}  // namespace brisane
