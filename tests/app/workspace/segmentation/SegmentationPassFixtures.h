/*
 * Builds the tiny inputs that the segmentation tests feed to a pass and reads back the masks it
 * returns. Nearly everything rests on one geometry: an image of 4 × 1 pixels, where a column is a
 * quarter of the width. Detected instances and replay keys take their anchors from the same
 * function, so a key made for column 1 describes exactly the instance an analysis reports in
 * column 1. Scene analyses are built as shared immutable results, which lets tests check by
 * pointer that a pass handed back the same one.
 */
#pragma once

// Small masks, instance analyses, replay keys and scene analyses for the segmentation pass's
// tests, and a pass over a FakeSegmentation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/model/SemanticMaskReplayKey.h"
#include "Brisane/model/SemanticMaskSemantics.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/workspace/segmentation/SceneAnalysisProducer.h"
#include "app/workspace/segmentation/SegmentationPass.h"
#include "support/workspace/FakeSegmentation.h"

namespace quessel::test {

using Bytes = std::vector<std::uint8_t>;

inline brisane::Image maskOf(int width, int height, const Bytes& bytes)
{
    return brisane::SegmentationService::grayMaskImage(bytes, width, height);
}

inline brisane::Image filledMask(int width, int height, std::uint8_t value)
{
    return maskOf(width, height, Bytes(static_cast<std::size_t>(width * height), value));
}

// Copies `width()` bytes from each row, so any padding between rows stays out and the result
// compares directly with a literal.
inline Bytes bytesOf(const brisane::Image& image)
{
    Bytes bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.insert(bytes.end(), image.row(y), image.row(y) + image.width());
    return bytes;
}

// An image without pixels also counts as all zero, so a test that cares about the size has to
// check it separately.
inline bool isAllZero(const brisane::Image& image)
{
    for (std::uint8_t byte : bytesOf(image))
        if (byte != 0)
            return false;
    return true;
}

// One instance per mask, its anchor told apart by its left edge.
inline brisane::SemanticInstanceAnchor anchorAt(double left)
{
    // Coordinates are fractions of the image. For column 1, `left` is 0.25: the bounds run from
    // 0.25 to 0.5 over the full height, the centroid is (0.375, 0.5) and the area is one quarter.
    brisane::SemanticInstanceAnchor anchor;
    anchor.bounds.x = left;
    anchor.bounds.width = 0.25;
    anchor.bounds.height = 1;
    anchor.centroid = {left + 0.125, 0.5};
    anchor.areaFraction = 0.25;
    return anchor;
}

// Instances of a 4 × 1 image: instance i covers column `columns[i]`; the combined mask is their
// union.
inline SemanticInstanceAnalysis analysisOfColumns(const std::vector<int>& columns)
{
    SemanticInstanceAnalysis analysis;
    Bytes all(4, 0);
    // Columns must lie in 0 to 3, as they index the four bytes directly. {0, 2} gives the masks
    // 255 0 0 0 and 0 0 255 0 and the union 255 0 255 0. An instance is numbered by its place in
    // the list, not by its column, and an empty list gives no instances and an all-zero union.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Bytes one(4, 0);
        one[static_cast<std::size_t>(columns[i])] = 255;
        all[static_cast<std::size_t>(columns[i])] = 255;
        analysis.instances.push_back({static_cast<std::int64_t>(i), maskOf(4, 1, one), anchorAt(columns[i] * 0.25)});
    }
    analysis.allInstancesMask = maskOf(4, 1, all);
    return analysis;
}

// A key for the people in the given columns, in the current person version; with `regions` it asks
// for parts of them.
inline brisane::SemanticMaskReplayKey peopleKey(std::vector<int> columns, std::vector<brisane::PersonRegion> regions = {},
                                                std::optional<std::string> modelVersion =
                                                    std::string(brisane::PersonRegionSemantics::modelVersion))
{
    brisane::SemanticMaskReplayKey key;
    key.kind = brisane::MaskKind::person;
    key.version = std::string(brisane::SemanticMaskSemantics::personVersion);
    for (int column : columns)
        key.anchors.push_back(anchorAt(column * 0.25));
    key.personRegions = std::move(regions);
    // The model version goes only with regions. A key for whole people leaves it unset, whatever
    // was passed.
    if (!key.personRegions.empty())
        key.personModelVersion = std::move(modelVersion);
    return key;
}

inline brisane::SemanticMaskReplayKey objectKey(int column)
{
    brisane::SemanticMaskReplayKey key;
    key.kind = brisane::MaskKind::object;
    key.version = std::string(brisane::SemanticMaskSemantics::objectVersion);
    key.anchors = {anchorAt(column * 0.25)};
    key.objectGuidance = brisane::ObjectMaskGuidance{};
    // The guidance point is the middle of the column, the same spot as the anchor's centroid:
    // (0.375, 0.5) for column 1.
    key.objectGuidance->points = {{column * 0.25 + 0.125, 0.5}};
    return key;
}

// Works on its own copy of the key; `std::nullopt` gives a key without a version.
inline brisane::SemanticMaskReplayKey withVersion(brisane::SemanticMaskReplayKey key, std::optional<std::string> version)
{
    key.version = std::move(version);
    return key;
}

// `n` must be a single digit: eleven zeros and one digit fill the twelve places of the last group.
inline brisane::Uuid componentNumber(int n)
{
    return *brisane::Uuid::fromString("00000000-0000-0000-0000-" + std::string(11, '0') + std::to_string(n));
}

// A scene analysis of a `width` × `height` grid whose cells hold the given resolved classes (and
// water-surface subtypes, -1 for none).
inline SharedSceneAnalysisResult sceneOf(std::int64_t width, std::int64_t height, std::vector<SceneClassID> classes,
                                   RVSceneModelStatus status = RVSceneModelStatus::available(),
                                   std::vector<SceneClassID> waterSubtypes = {})
{
    RVSceneAnalysis::Result result;
    result.width = width;
    result.height = height;
    result.resolvedClassIDs = std::move(classes);
    // Reads the size of `resolvedClassIDs`, so it has to come after the classes are moved in. Two
    // cells without given subtypes get {-1, -1}.
    result.waterSurfaceSubtypes =
        waterSubtypes.empty() ? std::vector<SceneClassID>(result.resolvedClassIDs.size(), -1) : std::move(waterSubtypes);
    result.modelStatus = std::move(status);
    return std::make_shared<const RVSceneAnalysis::Result>(std::move(result));
}

// A producer that is already there and counts how often it was waited for.
class CountingProducer final : public SceneAnalysisProducer {
public:
    explicit CountingProducer(SharedSceneAnalysisResult result) : result_(std::move(result)) {}
    SharedSceneAnalysisResult wait() override
    {
        // Counts each call, including repeated ones, so a test can tell that a pass did not ask at
        // all.
        ++waits;
        return result_;
    }
    int waits = 0;

private:
    SharedSceneAnalysisResult result_;
};

}  // namespace quessel::test
