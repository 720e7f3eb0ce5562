#pragma once

// The scene-wide facts a family's composition consults to keep out of its neighbours' ground (the
// composed water and sky of the whole scene, and which ground family SAM confirmed nearest to each
// grid cell), and the small caches that keep them per scene key so the ground families of one scene
// compute them once.
//
// Each cache is first in, first out: it holds the two newest scene keys, a lookup that hits does not
// reorder it, and a value of "nothing" is kept like any other. A new source generation or analysis
// version is a new key and so a fresh computation; nothing else invalidates an entry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/scene/RVSceneAnalysisKey.h"
#include "app/scene/SAMDelineationRecords.h"

namespace quessel::RVSAMDelineation {

// A proxy mask (0 or 255 per proxy pixel, row-major) or nothing.
using OptionalProxyMask = std::optional<std::vector<std::uint8_t>>;

// For every cell of the result's grid (row-major) the ground family (land, vegetation or buildings)
// whose SAM-confirmed seed cells lie nearest; nothing where no ground family was confirmed.
struct SceneArbitration {
    std::int64_t gridWidth = 0;
    std::int64_t gridHeight = 0;
    std::vector<std::optional<Family>> winners;

    friend bool operator==(const SceneArbitration&, const SceneArbitration&) = default;
};

template <typename Value>
class SceneReferenceCache {
public:
    static constexpr std::size_t capacity = 2;

    // The value of the oldest entry whose key equals `key` in all four fields; the order is kept.
    const Value* cached(const RVSceneAnalysisKey& key) const
    {
        for (const auto& [entryKey, value] : entries_)
            if (entryKey == key)
                return &value;
        return nullptr;
    }

    // Appends (key, value) as the newest entry and keeps only the two newest.
    void store(const RVSceneAnalysisKey& key, Value value)
    {
        entries_.emplace_back(key, std::move(value));
        if (entries_.size() > capacity)
            entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(capacity));
    }

    // The cached value, or the value `compute` gives, stored before it is returned.
    template <typename Compute>
    Value valueFor(const RVSceneAnalysisKey& key, Compute&& compute)
    {
        if (const Value* hit = cached(key))
            return *hit;
        Value value = compute();
        store(key, value);
        return value;
    }

    // The keys, oldest first.
    std::vector<RVSceneAnalysisKey> keys() const
    {
        std::vector<RVSceneAnalysisKey> result;
        for (const auto& entry : entries_)
            result.push_back(entry.first);
        return result;
    }

private:
    std::vector<std::pair<RVSceneAnalysisKey, Value>> entries_;  // oldest first
};

// The three caches of one delineation context.
struct SceneReferenceCaches {
    SceneReferenceCache<OptionalProxyMask> waterReference;
    SceneReferenceCache<OptionalProxyMask> skyReference;
    SceneReferenceCache<SceneArbitration> arbitration;
};

}  // namespace quessel::RVSAMDelineation
