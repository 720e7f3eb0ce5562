/*
 * Decides which crop overrides of the full-frame class map are taken back at once and which go on
 * as candidates. screenCropOverrides derives family maps, has three builders turn connected
 * components into per-pixel masks, then settles the pixels one by one from those masks. The
 * builders share a pattern: scan in raster order, grow a component, measure it, and mark pixels if
 * it passes. The masks must be finished before the first revert, because they describe the map as
 * it came in and the final loop changes that map in place.
 */
#include "app/scene/CropOverrideScreening.h"

#include <algorithm>

#include "app/scene/ComponentGrowth.h"
#include "app/scene/FeatureChecks.h"

namespace quessel::RVSceneFamilyRefinement {

using RVSceneAnalysis::Resolution;

namespace {

std::int64_t pixelCountOf(const RVSceneImageFeatures& features)
{
    return features.width >= 1 && features.height >= 1 ? features.width * features.height : 0;
}

// Compares lengths only, so vectors, bit vectors and spans can be mixed in one call. The indexing
// that follows is unchecked and relies on it.
template <typename... Arrays>
bool allHold(std::size_t n, const Arrays&... arrays)
{
    return ((arrays.size() == n) && ...);
}

// The inverted start values let the first add set both ends. The length counts both ends, so rows
// 4 to 9 give 6, and an extent without values gives 0.
struct Extent {
    std::int64_t lowest = INT64_MAX, highest = INT64_MIN;
    void add(std::int64_t v)
    {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    std::int64_t length() const { return highest < lowest ? 0 : highest - lowest + 1; }
};

// The feature means of a list of pixels, summed in double precision.
struct TextureMeans {
    double gradient = 0, texture = 0;
};

TextureMeans textureMeans(const std::vector<std::int64_t>& pixels, const RVSceneImageFeatures& f)
{
    double gradient = 0, texture = 0;
    for (std::int64_t p : pixels) {
        gradient += double(f.gradientMagnitude[std::size_t(p)]);
        texture += double(f.localTexture[std::size_t(p)]);
    }
    // Dividing by at least 1 gives an empty list means of 0 instead of NaN.
    const double count = double(std::max<std::size_t>(pixels.size(), 1));
    return {gradient / count, texture / count};
}

// Sky and other are left out, so no trusted region grows from them.
bool isGroundFamily(std::uint8_t family)
{
    const auto f = RVSceneFamily(family);
    return f == RVSceneFamily::land || f == RVSceneFamily::water || f == RVSceneFamily::vegetation
           || f == RVSceneFamily::builtEnvironment;
}

// All four neighbours lie in the grid and satisfy `inside`.
template <typename Inside>
bool isInteriorOf(std::int64_t p, std::int64_t width, std::int64_t height, Inside inside)
{
    // The edge test must come before the neighbour reads: with width 10, pixel 20 is in column 0
    // and p - 1 is pixel 19, the far end of the row above.
    const std::int64_t row = p / width, column = p % width;
    if (row == 0 || row + 1 >= height || column == 0 || column + 1 >= width)
        return false;
    return inside(p - 1) && inside(p + 1) && inside(p - width) && inside(p + width);
}

// Water-other crop votes strong enough for a streak at one pixel of class 178.
bool isStrongOtherWater(std::size_t i, std::span<const std::uint8_t> winningVotes,
                        std::span<const std::uint8_t> voteMargins, std::span<const RVSceneRawCropEvidence> raw)
{
    const RVSceneRawCropEvidence& e = raw[i];
    const std::int64_t water = std::int64_t(e.seaVotes) + e.riverVotes + e.otherWaterVotes;
    // The doubled comparisons are strict majorities without division: water-other must hold more
    // than half of the water votes, and water more than half of the covering geometries. With 3
    // water-other, 1 sea and 1 river vote, 5 < 6 holds, and so does 9 < 10 for 9 geometries; 10
    // geometries fail.
    return winningVotes[i] > 2 && voteMargins[i] >= 1 && e.otherWaterVotes > 2 && water < 2 * std::int64_t(e.otherWaterVotes)
           && std::int64_t(e.coveringGeometryVotes) < 2 * water;
}

// A pixel that looks like clear sky: bluish, smooth and flat.
bool isSkyLike(std::size_t i, const RVSceneImageFeatures& f)
{
    const float blueExcess = f.chromaB[i] - std::max(f.chromaR[i], f.chromaG[i]);
    return blueExcess >= 0.055f && f.localTexture[i] < 0.02f && f.gradientMagnitude[i] < 0.016f;
}

}  // namespace

std::vector<bool> verticalWaterStreaks(const RVSceneImageFeatures& features, std::span<const SceneClassID> full,
                                       std::span<const SceneClassID> current, const std::vector<bool>& cropOverrode,
                                       std::span<const std::uint8_t> winningVotes,
                                       std::span<const std::uint8_t> voteMargins,
                                       std::span<const RVSceneRawCropEvidence> raw, const FamilyTable& table)
{
    const std::size_t n = full.size();
    std::vector<bool> streak(n, false);
    if (!allHold(n, current, cropOverrode, winningVotes, voteMargins, raw) || pixelCountOf(features) != std::int64_t(n)
        || !featuresAreValid(features, std::int64_t(n)))
        return streak;
    const std::int64_t width = features.width, height = features.height;
    const auto isSeed = [&](std::int64_t p) {
        const auto i = std::size_t(p);
        return full[i] == sceneClass::building && cropOverrode[i] && isModelClassID(current[i])
               && familyOf(current[i], table) == RVSceneFamily::water;
    };
    std::vector<bool> visited(n, false);
    // Reused for one component after another and not cleared here, so the loop relies on
    // growComponent to start it afresh.
    std::vector<std::int64_t> component;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        if (visited[std::size_t(p)] || !isSeed(p))
            continue;
        // Any water class joins the component, not just water-other, so other water pixels count
        // in its size and extent and can sink the nine-in-ten shares below.
        growComponent(p, visited, width, height, component, [&](std::int64_t from, std::int64_t to) {
            return isSeed(to) && pixelsAreClose(from, to, features);
        });
        const auto k = std::int64_t(component.size());
        Extent rows, columns;
        std::int64_t otherWater = 0, strong = 0;
        for (std::int64_t q : component) {
            rows.add(q / width);
            columns.add(q % width);
            if (current[std::size_t(q)] == sceneClass::otherWater) {
                ++otherWater;
                strong += isStrongOtherWater(std::size_t(q), winningVotes, voteMargins, raw);
            }
        }
        const TextureMeans means = textureMeans(component, features);
        // Integer forms of the ratios: 3 columns give 9 / 2 = 4, so at least 5 rows are needed; a
        // component of 10 needs 9 strong pixels, while one of 3 needs all 3.
        const bool isStreak = k >= 3 && (columns.length() * 3) / 2 < rows.length() && otherWater * 10 >= k * 9
                              && strong * 10 >= k * 9 && (means.gradient >= 0.035 || means.texture >= 0.04);
        if (!isStreak)
            continue;
        for (std::int64_t q : component)
            if (current[std::size_t(q)] == sceneClass::otherWater)
                streak[std::size_t(q)] = true;
    }
    return streak;
}

TrustedFamilyMasks trustedFamilyComponents(const RVSceneImageFeatures& features,
                                           std::span<const std::uint8_t> fullFamilies,
                                           std::span<const std::uint8_t> resolvedFamilies,
                                           std::span<const std::uint8_t> winningVotes,
                                           std::span<const std::uint8_t> voteMargins,
                                           std::span<const std::optional<RVSceneFamily>> winningFamilies)
{
    const auto n = std::size_t(pixelCountOf(features));
    // Sized from fullFamilies rather than n, so rejected input still gets masks as long as the
    // caller's map.
    TrustedFamilyMasks masks{std::vector<bool>(fullFamilies.size(), false), std::vector<bool>(fullFamilies.size(), false)};
    const bool familiesPresent = winningFamilies.size() == n;
    if (n == 0 || !allHold(n, fullFamilies, resolvedFamilies, winningVotes, voteMargins)
        || (!familiesPresent && !winningFamilies.empty()))
        return masks;
    const std::int64_t width = features.width, height = features.height;
    const std::int64_t s = std::min(width, height);
    // The limits join without a jump: s = 192 gives 3 and 24, as just below it, and s = 320 gives
    // an extent of 5. At s = 1024 they are 4, 128 and 16.
    const std::int64_t minimumSize = s < 192 ? 3 : std::max<std::int64_t>(s, 768) / 256;
    const std::int64_t largeSize = s < 192 ? 24 : s / 8;
    const std::int64_t extentSize = s < 320 ? 5 : s / 64;

    std::vector<bool> visited(n, false), inComponent(n, false);
    std::vector<std::int64_t> component;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        const std::uint8_t family = fullFamilies[std::size_t(p)];
        if (visited[std::size_t(p)] || !isGroundFamily(family))
            continue;
        growComponent(p, visited, width, height, component,
                      [&](std::int64_t, std::int64_t to) { return fullFamilies[std::size_t(to)] == family; });
        const auto k = std::int64_t(component.size());
        Extent rows, columns;
        std::int64_t agreeing = 0;
        for (std::int64_t q : component) {
            const auto i = std::size_t(q);
            rows.add(q / width);
            columns.add(q % width);
            // familiesPresent must stand before the read of winningFamilies, since that span may
            // be empty. A pixel without a winning family holds an empty optional, which equals no
            // family.
            agreeing += winningVotes[i] > 1 && voteMargins[i] >= 1 && resolvedFamilies[i] == family && familiesPresent
                        && winningFamilies[i] == RVSceneFamily(family);
        }
        // On a 100 × 100 map, 24 pixels are trusted on size alone, whatever the crops say; 10
        // pixels need 5 agreeing ones and a span of 5 rows or columns.
        const bool trusted = k >= largeSize
                             || (k >= minimumSize && double(agreeing) / double(std::max<std::int64_t>(k, 1)) >= 0.5
                                 && std::max(rows.length(), columns.length()) >= extentSize);
        if (!trusted)
            continue;
        // The whole component is marked before the interior test, which looks at neighbours on all
        // four sides.
        for (std::int64_t q : component)
            inComponent[std::size_t(q)] = true;
        for (std::int64_t q : component) {
            const auto i = std::size_t(q);
            masks.agreement[i] = resolvedFamilies[i] == family;
            masks.interior[i] = isInteriorOf(q, width, height, [&](std::int64_t r) { return inComponent[std::size_t(r)]; });
        }
        // Clearing through the component list costs its size, not the map's. Marks left behind
        // would let a neighbouring region of another family count as inside.
        for (std::int64_t q : component)
            inComponent[std::size_t(q)] = false;
    }
    return masks;
}

std::vector<bool> texturedObjectComponents(const RVSceneImageFeatures& features, std::span<const SceneClassID> full,
                                           std::span<const std::uint8_t> fullFamilies)
{
    const auto n = std::size_t(pixelCountOf(features));
    std::vector<bool> textured(full.size(), false);
    if (n == 0 || !allHold(n, full, fullFamilies, features.gradientMagnitude, features.localTexture))
        return textured;
    const std::int64_t width = features.width, height = features.height;
    const std::int64_t s = std::min(width, height);
    const bool small = std::int64_t(n) < 200'000;
    // Same formula as speckLimit in CropVoteResolution.cpp. A 300 × 300 map gives the limits 4, 24
    // and 6; a 1000 × 1000 map gives 20, 31 and 7, so there a component needs at least 21 pixels.
    const std::int64_t objectMinimum = small ? 4 : std::int64_t(n) / 50'000;
    const std::int64_t thinSize = small ? (s < 768 ? 24 : s / 32) : std::max<std::int64_t>(s, 768) / 32;
    const std::int64_t smallestComponent = s < 768 ? 6 : s / 128;

    std::vector<bool> visited(n, false), inComponent(n, false);
    std::vector<std::int64_t> component;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        const SceneClassID c = full[std::size_t(p)];
        if (visited[std::size_t(p)] || RVSceneFamily(fullFamilies[std::size_t(p)]) != RVSceneFamily::other
            || isUnassignedClass(c))
            continue;
        // Grows on the exact class, so touching objects of different classes are judged apart.
        growComponent(p, visited, width, height, component,
                      [&](std::int64_t, std::int64_t to) { return full[std::size_t(to)] == c; });
        const auto k = std::int64_t(component.size());
        const TextureMeans means = textureMeans(component, features);
        // The negated "or" also rejects a component when both means are NaN.
        if (k < smallestComponent || k <= objectMinimum || !(means.gradient >= 0.014 || means.texture >= 0.018))
            continue;
        for (std::int64_t q : component)
            inComponent[std::size_t(q)] = true;
        const auto inside = [&](std::int64_t r) { return inComponent[std::size_t(r)]; };
        bool anyInterior = false;
        for (std::int64_t q : component)
            if (isInteriorOf(q, width, height, inside)) {
                textured[std::size_t(q)] = true;
                anyInterior = true;
            }
        // A line one pixel wide has no interior. Its inner pixels have two neighbours in it and
        // its ends one, so a straight line of 30 pixels gets 28 marked.
        if (!anyInterior && k >= thinSize) {
            for (std::int64_t q : component) {
                int neighboursInside = 0;
                for (std::int64_t r : fourNeighbours(q, width, height))
                    neighboursInside += inside(r);
                textured[std::size_t(q)] = neighboursInside >= 2;
            }
        }
        for (std::int64_t q : component)
            inComponent[std::size_t(q)] = false;
    }
    return textured;
}

namespace {

// A crop tree on a full-frame mountain that the tree votes back unanimously, and that does not
// look like sky.
bool keepsTree(std::size_t i, const Resolution& r, SceneClassID current, bool evidencePresent,
               const RVSceneImageFeatures& f)
{
    // evidencePresent goes first: without it the family and raw arrays may be too short to index
    // at i.
    if (!evidencePresent || r.fullClassIDs[i] != sceneClass::mountain || current != sceneClass::tree
        || r.resolvedClassIDs[i] != sceneClass::tree || r.winningFamilies[i] != RVSceneFamily::vegetation)
        return false;
    const std::int64_t wv = r.winningVotes[i], vm = r.voteMargins[i];
    const RVSceneRawCropEvidence& e = r.rawCropEvidence[i];
    // The equalities hold for a pixel as voteAtPixel leaves it when a named family wins. The
    // halves are strict majorities: 3 winning votes pass with 2 tree votes (3 < 4) and 5 covering
    // geometries (5 < 6), but not with 6.
    return wv >= 2 && vm >= 1 && r.familyWinningVotes[i] == wv && r.familyVoteMargins[i] == vm && e.treeVotes >= 2
           && wv < 2 * std::int64_t(e.treeVotes) && e.coveringGeometryVotes >= 2
           && std::int64_t(e.coveringGeometryVotes) < 2 * wv && !isSkyLike(i, f);
}

}  // namespace

ScreeningOutcome screenCropOverrides(const RVSceneImageFeatures& features, const Resolution& r,
                                     std::vector<SceneClassID> classIDs, const FamilyTable& table)
{
    const auto n = std::size_t(pixelCountOf(features));
    ScreeningOutcome outcome;
    if (n == 0 || !allHold(n, classIDs, r.fullClassIDs, r.resolvedClassIDs, r.cropOverrode, r.winningVotes, r.voteMargins)
        || !featuresAreValid(features, std::int64_t(n))) {
        // Both masks take their length from the map before it is moved out below.
        outcome.candidate.assign(classIDs.size(), false);
        outcome.agreement.assign(classIDs.size(), false);
        outcome.classIDs = std::move(classIDs);
        return outcome;
    }
    // Missing family arrays or raw evidence do not stop the screening. Without families no pixel
    // agrees and no tree is kept; without raw evidence there are no streaks and no kept trees.
    const bool familiesPresent = allHold(n, r.winningFamilies, r.familyWinningVotes, r.familyVoteMargins);
    const bool rawPresent = r.rawCropEvidence.size() == n;
    const std::vector<std::uint8_t> fullFamilies = familyMap(r.fullClassIDs, table);
    // Taken from the incoming map, not from r.resolvedClassIDs, so changes made to it since the
    // vote count in the agreement.
    const std::vector<std::uint8_t> resolvedFamilies = familyMap(classIDs, table);
    const std::vector<bool> streak =
        rawPresent ? verticalWaterStreaks(features, r.fullClassIDs, classIDs, r.cropOverrode, r.winningVotes,
                                          r.voteMargins, r.rawCropEvidence, table)
                   : std::vector<bool>(n, false);
    TrustedFamilyMasks trusted =
        trustedFamilyComponents(features, fullFamilies, resolvedFamilies, r.winningVotes, r.voteMargins,
                                familiesPresent ? std::span<const std::optional<RVSceneFamily>>(r.winningFamilies)
                                                : std::span<const std::optional<RVSceneFamily>>());
    const std::vector<bool> texturedObject = texturedObjectComponents(features, r.fullClassIDs, fullFamilies);

    outcome.candidate.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (!r.cropOverrode[i])
            continue;
        const SceneClassID c = classIDs[i];
        const RVSceneFamily family = familyOf(c, table);
        // Overrides to other or sky, or within the full-frame family, keep their class and do not
        // become candidates.
        if (family == RVSceneFamily::other || family == RVSceneFamily::sky || rawValue(family) == fullFamilies[i])
            continue;
        const bool keepTree = keepsTree(i, r, c, rawPresent && familiesPresent, features);
        // The tree and streak exemptions lift only this rule; the textured-object rule still
        // applies to such a pixel.
        const bool insideTrustedRegion = trusted.interior[i] && !keepTree && !streak[i];
        const SceneClassID full = r.fullClassIDs[i];
        const bool overTexturedObject = RVSceneFamily(fullFamilies[i]) == RVSceneFamily::other
                                        && !isUnassignedClass(full) && texturedObject[i];
        if (insideTrustedRegion || overTexturedObject) {
            classIDs[i] = full;
            ++outcome.revertedPixels;
        } else {
            outcome.candidate[i] = true;
        }
    }
    outcome.classIDs = std::move(classIDs);
    // Built before the reverts: a pixel reverted inside a trusted region still reads false here,
    // although its class is the full frame's again.
    outcome.agreement = std::move(trusted.agreement);
    return outcome;
}

}  // namespace quessel::RVSceneFamilyRefinement
