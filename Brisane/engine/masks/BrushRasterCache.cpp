/*
 * Keeps one painted raster per brush component and hands it back only when strokes and size fit. A
 * caller asks first for an exact match, then for a raster painted from the leading strokes of the
 * same list, which it can continue. Stores and retains end in an eviction that goes by a use
 * counter; the counter, the capacity and the map share one lock.
 */
#include "Brisane/engine/masks/BrushRasterCache.h"

#include <algorithm>

#include "Brisane/engine/EngineReadBack.h"

namespace brisane {

Image BrushRasterCache::cachedBrushRaster(const Uuid& componentId, const std::vector<MaskBrushStroke>& strokes,
                                          int width, int height)
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(componentId);
    if (found == entries_.end() || !found->second.key.matches(strokes, width, height))
        return {};
    found->second.lastUse = ++clock_;
    return found->second.image;
}

std::optional<std::size_t> BrushRasterCache::cachedBrushRasterPrefix(const Uuid& componentId,
                                                                     const std::vector<MaskBrushStroke>& strokes,
                                                                     int width, int height,
                                                                     std::span<std::uint8_t> raster)
{
    // Taken out under the lock so that comparing strokes and reading back pixels run without it.
    // The shared pointer keeps the strokes alive if another thread replaces or evicts the entry
    // meanwhile.
    BrushRasterCacheEntry entry;
    {
        std::lock_guard guard(lock_);
        auto found = entries_.find(componentId);
        if (found == entries_.end())
            return std::nullopt;
        entry = found->second;  // the strokes are shared, not copied
    }
    const std::vector<MaskBrushStroke>& painted = *entry.key.strokes;
    // The count is compared before std::equal, which would otherwise read past the end of
    // `strokes`. With 3 strokes cached and 5 asked for, the first 3 must be equal and the result
    // is 3.
    if (entry.key.width != width || entry.key.height != height || painted.size() >= strokes.size()
        || !std::equal(painted.begin(), painted.end(), strokes.begin()))
        return std::nullopt;
    if (!copyGrayImageBytes(entry.image, width, height, raster))
        return std::nullopt;
    return painted.size();
}

void BrushRasterCache::storeBrushRaster(const Image& image, const Uuid& componentId,
                                        const std::vector<MaskBrushStroke>& strokes, int width, int height)
{
    // The stroke list is copied before the lock is taken, so a long list does not hold up other
    // threads.
    BrushRasterKey key{std::make_shared<const std::vector<MaskBrushStroke>>(strokes), width, height};
    std::lock_guard guard(lock_);
    entries_[componentId] = BrushRasterCacheEntry{std::move(key), image, ++clock_};
    evictBrushRasters(componentId);
}

void BrushRasterCache::retainBrushRasters(const std::set<Uuid>& componentIds)
{
    // Without this return an empty set would bring the capacity back to 8 and evict down to it.
    if (componentIds.empty())
        return;
    std::lock_guard guard(lock_);
    capacity_ = std::max(minimumCapacity, componentIds.size());
    // These ids end up newer than all other entries, and the capacity is at least their number, so
    // the eviction below removes none of them.
    for (const Uuid& id : componentIds) {
        auto found = entries_.find(id);
        if (found != entries_.end())
            found->second.lastUse = ++clock_;
    }
    evictBrushRasters(std::nullopt);
}

void BrushRasterCache::evictBrushRasters(const std::optional<Uuid>& protectedId)
{
    // Each pass scans the whole map for the smallest lastUse. An empty `protectedId` differs from
    // every id, so then no entry is exempt.
    while (entries_.size() > capacity_) {
        auto oldest = entries_.end();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry)
            if (entry->first != protectedId
                && (oldest == entries_.end() || entry->second.lastUse < oldest->second.lastUse))
                oldest = entry;
        if (oldest == entries_.end())
            return;
        entries_.erase(oldest);
    }
}

std::size_t BrushRasterCache::capacity() const
{
    std::lock_guard guard(lock_);
    return capacity_;
}

std::uint64_t BrushRasterCache::clock() const
{
    std::lock_guard guard(lock_);
    return clock_;
}

std::size_t BrushRasterCache::entryCount() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

bool BrushRasterCache::contains(const Uuid& componentId) const
{
    std::lock_guard guard(lock_);
    return entries_.count(componentId) != 0;
}

}  // namespace brisane
