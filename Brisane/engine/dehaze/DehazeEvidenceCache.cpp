/*
 * Keeps measured airlight evidence in a bounded, mutex-guarded store and builds the keys it is
 * filed under. A key holds the source, the masks, the analysis, the detail scale and a recipe with
 * selected settings reset, so edits to those settings lead to the same entry. Lookup takes two
 * steps: an equal key is found by hash, then liveMatches must also accept the image identities.
 * The map holds the evidence and a parallel list holds the same keys in order of insertion, which
 * decides what is dropped first.
 */
#include "Brisane/engine/dehaze/DehazeEvidenceCache.h"

#include <algorithm>

#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

// Compares only image identities and mask ids; the recipe, the scale and the rest are left to key
// equality, so call it on keys already found equal.
bool DehazeEvidenceCacheKey::liveMatches(const DehazeEvidenceCacheKey& other) const
{
    if (!sourceIdentity.vouchesForSameImage(other.sourceIdentity) || componentMasks.size() != other.componentMasks.size())
        return false;
    // Masks are paired by position, so the same masks in another order do not match;
    // sortedMaskBitmapIdentities gives the fixed order this relies on. The size check above keeps
    // the index in range.
    for (std::size_t i = 0; i < componentMasks.size(); ++i)
        if (componentMasks[i].componentID != other.componentMasks[i].componentID
            || !componentMasks[i].imageIdentity.vouchesForSameImage(other.componentMasks[i].imageIdentity))
            return false;
    return true;
}

// Returns a copy, which stays valid after the lock is released and the entry is evicted. A hit
// does not move the key in order_, so frequent use does not protect an entry from eviction.
std::optional<DehazeEvidence> DehazeEvidenceCache::cached(const DehazeEvidenceCacheKey& key) const
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(key);
    if (found == entries_.end() || !found->second.key.liveMatches(key))
        return std::nullopt;
    return found->second.evidence;
}

// The first evidence stored for a live key wins: storing again changes neither the value nor its
// age. An equal key that fails liveMatches is replaced and counts as the newest.
void DehazeEvidenceCache::store(const DehazeEvidenceCacheKey& key, const DehazeEvidence& evidence)
{
    std::lock_guard guard(lock_);
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        if (found->second.key.liveMatches(key))
            return;
        entries_.erase(found);
        // The old key has to leave the list too, or it would stand there twice and its older copy
        // would later evict the fresh entry.
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    }
    entries_.emplace(key, Entry{key, evidence});
    order_.push_back(key);
    while (order_.size() > capacity) {
        // The map entry goes first because the lookup reads the key from the front of the list.
        entries_.erase(order_.front());
        order_.erase(order_.begin());
    }
}

std::vector<DehazeEvidenceCacheKey> DehazeEvidenceCache::keys() const
{
    std::lock_guard guard(lock_);
    return order_;
}

std::size_t DehazeEvidenceCache::entryCount() const
{
    std::lock_guard guard(lock_);
    return entries_.size();
}

// Orders the masks by the text of their ids, building each text once rather than in every
// comparison.
std::vector<DehazeMaskBitmapIdentity> sortedMaskBitmapIdentities(const std::map<Uuid, Image>& componentMasks)
{
    std::vector<std::pair<std::string, DehazeMaskBitmapIdentity>> named;
    for (const auto& [id, bitmap] : componentMasks)
        named.push_back({id.toString(), DehazeMaskBitmapIdentity{id, bitmap.witness()}});
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DehazeMaskBitmapIdentity> sorted;
    for (auto& [text, identity] : named)
        sorted.push_back(std::move(identity));
    return sorted;
}

namespace {

// The evidence is measured before the frame is turned, mirrored, cropped or straightened.
NegativeConversionRecipe withoutGeometry(const NegativeConversionRecipe& recipe)
{
    NegativeConversionRecipe upstream = recipe;
    upstream.rotationDegrees = 0;
    upstream.mirrored = false;
    upstream.cropRect.reset();
    upstream.straightenDegrees = 0;
    return upstream;
}

}  // namespace

// Settings reset here do not affect the key: recipes differing only in a dehaze of 20 or 60 give
// the same one. Each needs one fixed value, whatever it is. Settings left alone, such as exposure,
// still separate keys.
DehazeEvidenceCacheKey frameDehazeEvidenceKey(const NegativeConversionRecipe& recipe, const ImageWitness& source,
                                              const std::vector<DehazeMaskBitmapIdentity>& componentMasks,
                                              double detailScale, const std::optional<NegativeAutoAnalysis>& analysis)
{
    NegativeConversionRecipe upstream = withoutGeometry(recipe);
    upstream.dehaze = 0;
    upstream.dehazeAlgorithmVersion = std::string(DehazeSemantics::version);
    upstream.gradeShadowsHue = 0;
    upstream.gradeShadowsAmount = 0;
    upstream.gradeMidtonesHue = 0;
    upstream.gradeMidtonesAmount = 0;
    upstream.gradeHighlightsHue = 0;
    upstream.gradeHighlightsAmount = 0;
    upstream.gradeGlobalHue = 0;
    upstream.gradeGlobalAmount = 0;
    upstream.gradeBlending = 50;
    upstream.gradeBalance = 0;
    upstream.unsharpAmount = 0;
    upstream.maskLayers.clear();
    upstream.maskCompounds.clear();
    // Scope -1 stands for the whole frame and cannot collide with a layer's index, which starts at
    // 0.
    return {source, std::move(upstream), analysis, componentMasks, -1, detailScale,
            std::string(DehazeSemantics::version)};
}

// Goes one step further than the frame key: the colour and tone settings take a default recipe's
// values, so frames differing only in those share this key. Source, masks, analysis and scale are
// carried over unchanged.
DehazeEvidenceCacheKey frameColourStartKey(const DehazeEvidenceCacheKey& frameKey)
{
    DehazeEvidenceCacheKey key = frameKey;
    const NegativeConversionRecipe neutral;
    NegativeConversionRecipe& r = key.upstreamRecipe;
    r.exposure = neutral.exposure;
    r.vibrance = neutral.vibrance;
    r.contrast = neutral.contrast;
    r.saturation = neutral.saturation;
    r.temperature = neutral.temperature;
    r.tint = neutral.tint;
    r.redBalance = neutral.redBalance;
    r.greenBalance = neutral.greenBalance;
    r.blueBalance = neutral.blueBalance;
    r.toneCurve = neutral.toneCurve;
    r.texture = neutral.texture;
    r.clarity = neutral.clarity;
    return key;
}

// Needs layerIndex to be a valid index into the recipe's layers: -1 would leave no last layer to
// edit, and too large an index would append default layers. The frame's own dehaze, grading and
// sharpening stay in the key, unlike in frameDehazeEvidenceKey.
DehazeEvidenceCacheKey layerDehazeEvidenceKey(const NegativeConversionRecipe& recipe, int layerIndex,
                                              const ImageWitness& source,
                                              const std::vector<DehazeMaskBitmapIdentity>& componentMasks,
                                              double detailScale, const std::optional<NegativeAutoAnalysis>& analysis)
{
    NegativeConversionRecipe upstream = withoutGeometry(recipe);
    // Keeps the layers up to and including this one, so editing a later layer leaves the key
    // alone; with index 1 of four layers, 0 and 1 remain.
    upstream.maskLayers.resize(std::size_t(layerIndex) + 1);
    MaskLayer& layer = upstream.maskLayers.back();
    // Only the target layer's dehaze and grading are reset; its other settings and everything in
    // the layers before it still count.
    layer.dehaze = 0;
    layer.gradeShadowsHue = 0;
    layer.gradeShadowsAmount = 0;
    layer.gradeMidtonesHue = 0;
    layer.gradeMidtonesAmount = 0;
    layer.gradeHighlightsHue = 0;
    layer.gradeHighlightsAmount = 0;
    layer.gradeGlobalHue = 0;
    layer.gradeGlobalAmount = 0;
    layer.gradeBlending = 50;
    layer.gradeBalance = 0;
    upstream.maskCompounds.clear();
    return {source, std::move(upstream), analysis, componentMasks, layerIndex, detailScale,
            std::string(DehazeSemantics::version)};
}

}  // namespace brisane

// Covers the fields that the key builders fill in; a field added to the key's equality may be left
// out here, but one that equality ignores must not be mixed in, or equal keys could miss each
// other.
std::size_t std::hash<brisane::DehazeEvidenceCacheKey>::operator()(const brisane::DehazeEvidenceCacheKey& key) const noexcept
{
    std::size_t seed = std::hash<brisane::ImageWitness>{}(key.sourceIdentity);
    brisane::hashMix(seed, std::hash<brisane::NegativeConversionRecipe>{}(key.upstreamRecipe));
    brisane::hashMix(seed, std::hash<std::optional<brisane::NegativeAutoAnalysis>>{}(key.analysis));
    brisane::hashMix(seed, key.componentMasks.size());
    for (const auto& mask : key.componentMasks) {
        brisane::hashMix(seed, std::hash<brisane::Uuid>{}(mask.componentID));
        brisane::hashMix(seed, std::hash<brisane::ImageWitness>{}(mask.imageIdentity));
    }
    brisane::hashMix(seed, std::hash<int>{}(key.scopeIndex));
    brisane::hashMix(seed, brisane::hashDouble(key.detailScale));
    brisane::hashMix(seed, std::hash<std::string>{}(key.algorithmVersion));
    return seed;
}

// Mixes the same eight fields that the defaulted equality compares.
std::size_t std::hash<brisane::DehazeEvidence>::operator()(const brisane::DehazeEvidence& e) const noexcept
{
    return brisane::hashValues(e.algorithmVersion, e.redAirlight, e.greenAirlight, e.blueAirlight, e.analysisWidth,
                               e.analysisHeight, e.robustSampleCount, e.fingerprint);
}
