#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/dehaze/DehazeEvidence.h"
#include "Brisane/engine/dehaze/DehazeMaskBitmapIdentity.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

// What a dehaze's airlight evidence was measured on. Equality and hash use the witnesses'
// identities, the recipe's own equality and hash, the analysis, the scope, the detail scale
// (−0.0 and 0.0 alike) and the version; `liveMatches` also asks that every bitmap named is still alive and
// the same, so evidence is never handed out for a bitmap that replaced a freed one.
struct DehazeEvidenceCacheKey {
    ImageWitness sourceIdentity;
    NegativeConversionRecipe upstreamRecipe;  // the edit that shapes the measured image
    // The analysis the base inversion read: a new analysis of the frame (another film base, say)
    // under an unchanged recipe changes every pixel the evidence is measured on.
    std::optional<NegativeAutoAnalysis> analysis;
    std::vector<DehazeMaskBitmapIdentity> componentMasks;  // by the components' upper-case UUID text
    int scopeIndex = -1;  // −1: the frame's own dehaze; j: mask layer j's
    double detailScale = 1;
    std::string algorithmVersion = "dehaze-v2";

    bool liveMatches(const DehazeEvidenceCacheKey& other) const;

    friend bool operator==(const DehazeEvidenceCacheKey&, const DehazeEvidenceCacheKey&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::DehazeEvidenceCacheKey> {
    std::size_t operator()(const brisane::DehazeEvidenceCacheKey& key) const noexcept;
};

namespace brisane {

// The engine's dehaze evidence: at most 64 entries, first in first out (a hit does not refresh an
// entry). A lookup hits only while the key it was stored under live-matches; a store under a key
// whose entry still live-matches keeps the first evidence in its place, and one whose entry
// does not replaces it and moves the key to the end. Every lookup and store holds the cache's
// own lock, which is never held while evidence is measured.
class DehazeEvidenceCache {
public:
    static constexpr std::size_t capacity = 64;

    DehazeEvidenceCache() = default;
    DehazeEvidenceCache(const DehazeEvidenceCache&) = delete;
    DehazeEvidenceCache& operator=(const DehazeEvidenceCache&) = delete;

    std::optional<DehazeEvidence> cached(const DehazeEvidenceCacheKey& key) const;
    void store(const DehazeEvidenceCacheKey& key, const DehazeEvidence& evidence);

    // For inspection: the stored keys, oldest first.
    std::vector<DehazeEvidenceCacheKey> keys() const;
    std::size_t entryCount() const;

private:
    struct Entry {
        DehazeEvidenceCacheKey key;  // as stored (its witnesses are the ones that must stay alive)
        DehazeEvidence evidence;
    };
    mutable std::mutex lock_;
    std::unordered_map<DehazeEvidenceCacheKey, Entry> entries_;
    std::vector<DehazeEvidenceCacheKey> order_;
};

// The key of the frame's own dehaze (scope −1): the recipe with what lies downstream of the
// measurement or does not change the measured image set to neutral (the framing, the dehaze
// amount and version, colour grading, the unsharp amount, mask layers and groups); every other
// field, unknown members included, kept; and the analysis the source was converted under.
DehazeEvidenceCacheKey frameDehazeEvidenceKey(const NegativeConversionRecipe& recipe, const ImageWitness& source,
                                              const std::vector<DehazeMaskBitmapIdentity>& componentMasks,
                                              double detailScale,
                                              const std::optional<NegativeAutoAnalysis>& analysis = std::nullopt);

// The key of the image the frame's colour stages start from (its steps up to the midpoint): the
// frame's dehaze key (frameDehazeEvidenceKey) with the values of the colour stages (exposure,
// vibrance, contrast, saturation, temperature and tint, the channel balance, the tone curve) and
// the presence amounts neutral as well, all of which act after that image.
DehazeEvidenceCacheKey frameColourStartKey(const DehazeEvidenceCacheKey& frameKey);

// The key of mask layer `layerIndex`'s own dehaze (scope j): the recipe with its framing neutral,
// its layers cut to the first j + 1, in layer j the dehaze and the grade values neutral (they act
// after the measurement), and no mask groups. The frame's own dehaze, grading and unsharp amount
// stay: they shape the image the layer measures, and so does the analysis the source was
// converted under. The index must name a layer of the recipe.
DehazeEvidenceCacheKey layerDehazeEvidenceKey(const NegativeConversionRecipe& recipe, int layerIndex,
                                              const ImageWitness& source,
                                              const std::vector<DehazeMaskBitmapIdentity>& componentMasks,
                                              double detailScale,
                                              const std::optional<NegativeAutoAnalysis>& analysis = std::nullopt);

}  // namespace brisane
