// Whatever the predictions, the resolution the crop vote produces passes the refinement's
// consistency checks: random synthetic full-frame and crop grids go through resolveVotes, and
// every result must pass the three evidence checks and the refinement's input validity.

#include <gtest/gtest.h>

#include <iostream>
#include <random>

#include "app/scene/CropLayout.h"
#include "app/scene/CropVoteResolution.h"
#include "app/scene/EvidenceChecks.h"
#include "app/scene/ObjectComponents.h"
#include "app/scene/RefinementInputValidity.h"

namespace quessel {
namespace {

using namespace RVSceneAnalysis;
using namespace RVSceneFamilyRefinement;

// Ids of every kind: objects (1 and 9 protected, 16 counted apart), unlabelled (0, 12), sky, land,
// water, vegetation and buildings, and the mountain and tree of the reconciliation passes.
const std::vector<SceneClassID> palette = {1, 9, 16, 5, 44, 0, 12, 187, 154, 192, 194, 155, 148, 178,
                                           184, 193, 197, 191};

struct RandomScene {
    std::mt19937 random;

    explicit RandomScene(std::uint32_t seed) : random(seed) {}

    std::int64_t between(std::int64_t low, std::int64_t high)
    {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }

    // A grid of blocks: few classes, so regions of several pixels form. Sometimes one class covers
    // most of the grid (the large-region rule), sometimes every cell is random (specks).
    ClassGrid grid(std::int64_t width, std::int64_t height, const std::vector<SceneClassID>& classes)
    {
        ClassGrid made{std::vector<SceneClassID>(std::size_t(width * height)), width, height};
        const SceneClassID dominant = classes[std::size_t(between(0, std::int64_t(classes.size()) - 1))];
        const double dominance = chance(0.3) ? 0.8 : 0.0;
        for (SceneClassID& id : made.classIDs)
            id = chance(dominance) ? dominant : classes[std::size_t(between(0, std::int64_t(classes.size()) - 1))];
        return made;
    }

    std::vector<SceneClassID> someClasses()
    {
        std::vector<SceneClassID> chosen;
        const std::int64_t count = between(1, 5);
        for (std::int64_t k = 0; k < count; ++k)
            chosen.push_back(palette[std::size_t(between(0, std::int64_t(palette.size()) - 1))]);
        return chosen;
    }

    // Crops of the layout, each with a small grid, none or a failed status; sometimes a second
    // crop with the same rectangle (which may disagree with the first).
    std::vector<CropPrediction> crops(std::int64_t sourceWidth, std::int64_t sourceHeight,
                                      const std::vector<SceneClassID>& classes)
    {
        std::vector<CropPrediction> made;
        for (const CropPlacement& placement : cropLayout(sourceWidth, sourceHeight)) {
            CropPrediction crop{placement.row, placement.column, placement.rect, std::nullopt,
                                CropPrediction::Status::inferenceFailed};
            if (!chance(0.15)) {
                crop.grid = grid(between(1, 4), between(1, 4), classes);
                crop.status = CropPrediction::Status::available;
            }
            made.push_back(crop);
            if (chance(0.1)) {
                CropPrediction twin = crop;
                twin.grid = grid(between(1, 3), between(1, 3), classes);
                twin.status = CropPrediction::Status::available;
                made.push_back(twin);
            }
        }
        return made;
    }
};

struct Failure {
    std::string rule;
    std::uint32_t seed;
};

std::string firstBrokenRule(const Resolution& r, std::int64_t width, std::int64_t height)
{
    const auto table = classFamilyTable();
    const std::int64_t n = width * height;
    const PixelRange all{0, n};
    if (!familyVotesAreConsistent(all, r, table))
        return "family votes";
    if (!rawCropEvidenceIsConsistent(all, r, table))
        return "raw crop evidence";
    const auto sizes = RVSceneFamilyRefinement::objectComponentSizes(r.fullClassIDs, width, height, table);
    for (std::int64_t i = 0; i < n; ++i)
        if (!cropOverrideIsAdmissible(i, r, table, true, sizes, n))
            return "admissibility at " + std::to_string(i);
    if (!inputIsValid(RVSceneImageFeatures::defaultRecord(width, height), r))
        return "input validity";
    return {};
}

// How often the random scenes reach the cases that matter, so that the property is not vacuous.
struct Coverage {
    std::int64_t overrides = 0, intoSky = 0, intoWater = 0, intoObject = 0, objectIntoGround = 0, largeRegion = 0,
                 conflicts = 0;

    void count(const Resolution& r, std::int64_t width, std::int64_t height)
    {
        const auto table = classFamilyTable();
        const auto sizes = RVSceneFamilyRefinement::objectComponentSizes(r.fullClassIDs, width, height, table);
        for (std::size_t i = 0; i < r.cropOverrode.size(); ++i) {
            conflicts += r.rawCropEvidence[i].validGeometryVotes < r.rawCropEvidence[i].coveringGeometryVotes;
            if (!r.cropOverrode[i])
                continue;
            ++overrides;
            const RVSceneFamily resolved = familyOf(r.resolvedClassIDs[i], table);
            intoSky += resolved == RVSceneFamily::sky;
            intoWater += resolved == RVSceneFamily::water;
            intoObject += resolved == RVSceneFamily::other;
            if (isObjectClass(r.fullClassIDs[i], table) && resolved != RVSceneFamily::other) {
                ++objectIntoGround;
                largeRegion += sizes[i] >= width * height / 2;
            }
        }
    }
};

TEST(VoteResolutionProperty, EveryResolutionPassesTheRefinementChecks)
{
    std::vector<Failure> failures;
    Coverage coverage;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        RandomScene scene(seed);
        const std::int64_t width = scene.between(2, 24), height = scene.between(2, 24);
        const std::int64_t sourceWidth = scene.chance(0.5) ? width : scene.between(1, 60);
        const std::int64_t sourceHeight = scene.chance(0.5) ? height : scene.between(1, 60);
        const std::vector<SceneClassID> classes = scene.someClasses();
        const ClassGrid full = scene.grid(scene.between(1, 8), scene.between(1, 8), scene.someClasses());
        const std::vector<CropPrediction> crops = scene.crops(sourceWidth, sourceHeight, classes);
        const Resolution r = resolveVotes(full, crops, width, height, sourceWidth, sourceHeight);
        const std::string broken = firstBrokenRule(r, width, height);
        if (!broken.empty())
            failures.push_back({broken, seed});
        coverage.count(r, width, height);
    }
    EXPECT_GT(coverage.overrides, 1000);
    EXPECT_GT(coverage.intoSky, 0);
    EXPECT_GT(coverage.intoWater, 0);
    EXPECT_GT(coverage.intoObject, 0);
    EXPECT_GT(coverage.objectIntoGround, 0);
    EXPECT_GT(coverage.largeRegion, 0);
    EXPECT_GT(coverage.conflicts, 0);
    std::cout << "overrides " << coverage.overrides << ", into sky " << coverage.intoSky << ", into water "
              << coverage.intoWater << ", into objects " << coverage.intoObject << ", objects into ground "
              << coverage.objectIntoGround << ", by the large-region rule " << coverage.largeRegion
              << ", pixels with a conflicting geometry " << coverage.conflicts << "\n";
    for (const Failure& failure : failures)
        ADD_FAILURE() << "seed " << failure.seed << ": " << failure.rule;
}

}  // namespace
}  // namespace quessel
