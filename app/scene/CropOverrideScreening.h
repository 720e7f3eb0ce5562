#pragma once

// Crop-override screening: before overrides are judged as components, each overridden pixel is
// screened on its own. An override inside a large, self-consistent full-frame region of another
// family goes back to the full-frame class (unless it is a crop tree on a full-frame mountain the
// tree votes back, or part of a tall water streak inside a building); so does an override of a
// textured full-frame object. Every other override that changed the pixel's family becomes a
// candidate for the component stage (OverrideComponents.h).
//
// The three masks are built first, over the maps as they stand, and then each overridden pixel
// is decided. Components grow breadth first from their first pixel in raster order, neighbours
// left, right, up, down (fourNeighbours). s = min(width, height), n = width × height; family maps
// hold raw family values (familyMap).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/Resolution.h"

namespace quessel::RVSceneFamilyRefinement {

// Water-other (178) pixels of tall, textured streaks of crop water inside full-frame building that
// the crops strongly call water-other: seeds are overridden pixels of full class 197 whose current
// class is water, grown over close neighbours (pixelsAreClose); a component of k ≥ 3 pixels is a
// streak when its rows span more than one and a half times its columns, nine in ten of its pixels
// are 178 and strongly voted so, and its mean gradient is at least 0.035 or its mean texture 0.04.
// n entries of false when an array does not hold n entries or the features are not valid.
std::vector<bool> verticalWaterStreaks(const RVSceneImageFeatures& features, std::span<const SceneClassID> fullClassIDs,
                                       std::span<const SceneClassID> classIDs, const std::vector<bool>& cropOverrode,
                                       std::span<const std::uint8_t> winningVotes,
                                       std::span<const std::uint8_t> voteMargins,
                                       std::span<const RVSceneRawCropEvidence> rawCropEvidence,
                                       const FamilyTable& table);

struct TrustedFamilyMasks {
    std::vector<bool> interior;   // pixels with all four neighbours in the grid and in a trusted component
    std::vector<bool> agreement;  // pixels of trusted components whose resolved family is the component's
};

// Components of one full-frame family (land, water, vegetation or buildings) that are large, or
// of a fair size and extent with at least half their pixels agreeing: at least 2 winning votes,
// a margin of 1, the resolved family and the winning family equal to the component's. Without
// family arrays (`winningFamilies` empty) no pixel agrees. Both masks are n entries of false when
// an array does not hold n entries.
TrustedFamilyMasks trustedFamilyComponents(const RVSceneImageFeatures& features,
                                           std::span<const std::uint8_t> fullFamilies,
                                           std::span<const std::uint8_t> resolvedFamilies,
                                           std::span<const std::uint8_t> winningVotes,
                                           std::span<const std::uint8_t> voteMargins,
                                           std::span<const std::optional<RVSceneFamily>> winningFamilies);

// Textured full-frame objects: components of one labelled object class of a fair size (above the
// speck size) whose mean gradient is at least 0.014 or mean texture 0.018; their interior pixels
// are marked, or, for a thin component without interior but of the thin size, every pixel with two
// of its neighbours in it. n entries of false when an array does not hold n entries.
std::vector<bool> texturedObjectComponents(const RVSceneImageFeatures& features,
                                           std::span<const SceneClassID> fullClassIDs,
                                           std::span<const std::uint8_t> fullFamilies);

struct ScreeningOutcome {
    std::vector<SceneClassID> classIDs;  // the current map with the screened overrides reverted
    std::vector<bool> candidate;         // overrides left for the component stage
    std::vector<bool> agreement;         // the agreement mask of the trusted components
    std::int64_t revertedPixels = 0;     // overrides taken back to the full-frame class
};

// Screens every overridden pixel of `classIDs` (the current map: the resolved map with protected
// built structure set to 197). `resolution` holds the full map, the input resolved map and the
// votes. When an array does not hold n entries the map comes back unchanged, with no candidates.
ScreeningOutcome screenCropOverrides(const RVSceneImageFeatures& features, const RVSceneAnalysis::Resolution& resolution,
                                     std::vector<SceneClassID> classIDs, const FamilyTable& table);

}  // namespace quessel::RVSceneFamilyRefinement
