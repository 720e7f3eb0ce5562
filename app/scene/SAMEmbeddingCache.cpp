/*
 * Keeps embeddings in a vector whose order is their recency: hits and stores go to the back,
 * evictions leave from the front.
 */
#include "app/scene/SAMEmbeddingCache.h"

#include <algorithm>

namespace quessel::RVSAMDelineation {

std::optional<Embedding> EmbeddingCache::cached(const RVSceneAnalysisKey& key)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (found == entries_.end())
        return std::nullopt;
    // Moved out before the erase, which invalidates the iterator.
    auto entry = std::move(*found);
    entries_.erase(found);
    entries_.push_back(std::move(entry));
    return entries_.back().second;
}

void EmbeddingCache::store(const RVSceneAnalysisKey& key, Embedding embedding)
{
    // Removing the old entry first keeps keys unique, so replacing one in a full cache evicts no
    // other scene.
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    entries_.emplace_back(key, std::move(embedding));
    if (entries_.size() > capacity)
        entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(capacity));
}

std::vector<RVSceneAnalysisKey> EmbeddingCache::keys() const
{
    std::vector<RVSceneAnalysisKey> keys;
    for (const auto& entry : entries_)
        keys.push_back(entry.first);
    return keys;
}

}  // namespace quessel::RVSAMDelineation
