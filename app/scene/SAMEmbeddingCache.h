#pragma once

// The image embedding every prompt of one scene is decoded against, and the small cache that lets
// the compositions of several families over the same scene encode the image once. The cache is
// least recently used: a lookup that hits moves the entry to the most recent end (unlike the
// first-in-first-out caches of the scene analysis).

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Brisane/platform/Tensor.h"
#include "app/scene/RVSceneAnalysisKey.h"

namespace quessel::RVSAMDelineation {

// The encoder's three outputs, kept exactly as the model gave them, and the seconds its
// prediction took (a cached embedding keeps the time of its own encoding).
struct Embedding {
    brisane::Tensor imageEmbedding;  // "image_embedding"
    brisane::Tensor featsS0;         // "feats_s0"
    brisane::Tensor featsS1;         // "feats_s1"
    double encoderSeconds = 0;
};

class EmbeddingCache {
public:
    static constexpr std::size_t capacity = 4;

    // The embedding stored under a key equal in all four fields; a hit becomes the most recent.
    std::optional<Embedding> cached(const RVSceneAnalysisKey& key);
    // Replaces any entry of the key, appends it as the most recent and evicts the oldest beyond
    // the capacity.
    void store(const RVSceneAnalysisKey& key, Embedding embedding);

    // The keys, least recently used first.
    std::vector<RVSceneAnalysisKey> keys() const;

private:
    std::vector<std::pair<RVSceneAnalysisKey, Embedding>> entries_;  // least recently used first
};

}  // namespace quessel::RVSAMDelineation
