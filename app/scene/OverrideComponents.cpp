/*
 * Groups candidate pixels into connected same-family components, averages their image and vote
 * data, and puts the full-frame classes back where acceptsComponent turns a component down.
 * judgeOverrideComponents drives the work: it scans the grid and takes an unvisited candidate
 * through growth, measurement and verdict before moving on. The class map is read and rewritten
 * during that scan, so the order of steps matters, while the candidate mask stays as given and the
 * visited mask keeps a grown pixel from seeding again. Growth and boundary measurement share
 * continuesComponent, so both draw a component's edge by the same rule.
 */
#include "app/scene/OverrideComponents.h"

#include <algorithm>
#include <map>

#include "app/scene/ComponentGrowth.h"
#include "app/scene/FeatureChecks.h"
#include "app/scene/OverrideComponentAcceptance.h"

namespace quessel::RVSceneFamilyRefinement {

namespace {

// False for n = 0 too, so callers can map a degenerate grid to zero pixels and let this one test
// turn it away.
template <typename... Arrays>
bool holdsPixels(std::size_t n, const Arrays&... arrays)
{
    return n > 0 && ((arrays.size() == n) && ...);
}

// Whether neighbour q continues the component of `family` from its pixel p.
bool continuesComponent(std::int64_t p, std::int64_t q, RVSceneFamily family, const std::vector<bool>& candidate,
                        std::span<const SceneClassID> classIDs, const RVSceneImageFeatures& features,
                        const FamilyTable& table)
{
    // p matters for water alone: closeness is judged from pixel to neighbour, not against the
    // seed, so colours may drift across a large water component.
    return candidate[std::size_t(q)] && familyOf(classIDs[std::size_t(q)], table) == family
           && (family != RVSceneFamily::water || pixelsAreClose(p, q, features));
}

// The class most pixels hold, and its share; none when the most is tied.
void measureDominantClass(ComponentEvidence& e, std::span<const SceneClassID> classIDs)
{
    // Needs e.indices and e.count filled in beforehand. Counts of 4, 4 and 5 raise holders to 2,
    // then the 5 resets it to 1 and its class wins.
    std::map<SceneClassID, std::int64_t> counts;
    for (std::int64_t p : e.indices)
        ++counts[classIDs[std::size_t(p)]];
    std::int64_t most = 0, holders = 0;
    SceneClassID dominant = noSceneClass;
    for (const auto& [id, count] : counts) {
        if (count > most) {
            most = count;
            dominant = id;
            holders = 1;
        } else if (count == most) {
            ++holders;
        }
    }
    if (holders == 1)
        e.dominantClassID = dominant;
    // A tie still reports its share: counts of 3 and 3 give 0.5 with no dominant class set. An
    // empty component gives 0 / 1 = 0.
    e.dominantClassFraction = double(most) / double(std::max<std::int64_t>(e.count, 1));
}

}  // namespace

std::vector<std::int64_t> growOverrideComponent(std::int64_t seed, RVSceneFamily family,
                                                const std::vector<bool>& candidate,
                                                std::span<const SceneClassID> classIDs,
                                                const RVSceneImageFeatures& features, const FamilyTable& table,
                                                std::vector<bool>& visited)
{
    std::vector<std::int64_t> component;
    const std::int64_t n = features.width >= 1 && features.height >= 1 ? features.width * features.height : 0;
    if (seed < 0 || seed >= n || !holdsPixels(std::size_t(n), candidate, classIDs, visited, features.gradientMagnitude,
                                               features.chromaR, features.chromaG, features.chromaB, features.logLuma))
        return component;
    // The predicate reads the classes as they stand now, including those put back by earlier
    // rejections.
    growComponent(seed, visited, features.width, features.height, component, [&](std::int64_t from, std::int64_t to) {
        return continuesComponent(from, to, family, candidate, classIDs, features, table);
    });
    return component;
}

ComponentEvidence measureComponent(RVSceneFamily family, std::span<const std::int64_t> indices,
                                   const RVSceneImageFeatures& f, std::span<const SceneClassID> classIDs,
                                   const std::vector<bool>& candidate, std::span<const std::uint8_t> fullFamilies,
                                   const std::vector<bool>& agreement, const FamilyTable& table,
                                   std::span<const std::uint8_t> winningVotes,
                                   std::span<const std::uint8_t> voteMargins)
{
    const std::int64_t width = f.width, height = f.height;
    ComponentEvidence e;
    e.family = family;
    const std::int64_t n = width >= 1 && height >= 1 ? width * height : 0;
    const bool fits = holdsPixels(std::size_t(n), classIDs, candidate, fullFamilies, agreement, winningVotes,
                                  voteMargins, f.luma, f.logLuma, f.chromaR, f.chromaG, f.chromaB, f.saturation,
                                  f.gradientMagnitude, f.localTexture)
                      && std::all_of(indices.begin(), indices.end(), [&](std::int64_t p) { return p >= 0 && p < n; });
    // Unfit input becomes an empty list, so the loop below reads no array and the sums stay zero.
    if (!fits)
        indices = {};
    e.indices.assign(indices.begin(), indices.end());
    e.count = std::int64_t(indices.size());
    // Both minima start one past the last row or column so that the first pixel lowers them; an
    // empty list leaves them there.
    e.minimumRow = height;
    e.minimumColumn = width;
    double rows = 0, built = 0, luma = 0, saturation = 0, chromaR = 0, chromaG = 0, chromaB = 0, chromaSquares = 0,
           logLuma = 0, logLumaSquares = 0, gradient = 0, texture = 0, boundaryGradient = 0, strong = 0, votes = 0,
           margins = 0;
    std::int64_t boundaryPairs = 0;
    for (std::int64_t p : indices) {
        const auto i = std::size_t(p);
        const std::int64_t row = p / width, column = p % width;
        e.minimumRow = std::min(e.minimumRow, row);
        e.maximumRow = std::max(e.maximumRow, row);
        e.minimumColumn = std::min(e.minimumColumn, column);
        e.maximumColumn = std::max(e.maximumColumn, column);
        rows += double(row);
        e.touchesTop = e.touchesTop || row == 0;
        e.touchesBottom = e.touchesBottom || row == height - 1;
        e.touchesSide = e.touchesSide || column == 0 || column == width - 1;
        built += RVSceneFamily(fullFamilies[i]) == RVSceneFamily::builtEnvironment;
        luma += double(f.luma[i]);
        saturation += double(f.saturation[i]);
        const double r = f.chromaR[i], g = f.chromaG[i], b = f.chromaB[i], l = f.logLuma[i];
        chromaR += r;
        chromaG += g;
        chromaB += b;
        chromaSquares += r * r + g * g + b * b;
        logLuma += l;
        logLumaSquares += l * l;
        gradient += double(f.gradientMagnitude[i]);
        texture += double(f.localTexture[i]);
        // The comparison adds 1 or 0: two winning votes with a margin of 1 count as strong, two
        // with a margin of 0 do not.
        strong += winningVotes[i] > 1 && voteMargins[i] >= 1;
        votes += double(winningVotes[i]);
        margins += double(voteMargins[i]);
        for (std::int64_t q : fourNeighbours(p, width, height)) {
            const auto j = std::size_t(q);
            // The neighbour's agreement and full-frame family are tested, not those of p, so a
            // one-pixel component touches the core only through a pixel beside it.
            e.touchesTrustedCore = e.touchesTrustedCore || (agreement[j] && RVSceneFamily(fullFamilies[j]) == family);
            // A component pixel with three foreign neighbours adds three pairs, while the grid's
            // border adds none. Taking the larger gradient of the two pixels catches an edge
            // whichever side of the boundary it falls on.
            if (!continuesComponent(p, q, family, candidate, classIDs, f, table)) {
                boundaryGradient += double(std::max(f.gradientMagnitude[i], f.gradientMagnitude[j]));
                ++boundaryPairs;
            }
        }
    }
    // At least 1, so an empty component yields zero means instead of 0 / 0.
    const double count = double(std::max<std::int64_t>(e.count, 1));
    e.centroidRow = rows / count;
    e.sourceBuiltFraction = built / count;
    e.meanLuma = luma / count;
    e.meanSaturation = saturation / count;
    e.meanChromaR = chromaR / count;
    e.meanChromaG = chromaG / count;
    e.meanChromaB = chromaB / count;
    // Mean of squares minus square of the mean, summed over the three chroma channels. Two pixels
    // with chromaR 0.2 and 0.4 and no other chroma give 0.10 - 0.09 = 0.01. Rounding can push a
    // uniform patch slightly below zero, hence the floor.
    e.chromaVariance = std::max(0.0, chromaSquares / count
                                         - (e.meanChromaR * e.meanChromaR + e.meanChromaG * e.meanChromaG
                                            + e.meanChromaB * e.meanChromaB));
    const double meanLogLuma = logLuma / count;
    e.logLumaVariance = std::max(0.0, logLumaSquares / count - meanLogLuma * meanLogLuma);
    e.meanGradient = gradient / count;
    e.meanTexture = texture / count;
    // A component that fills the whole grid has no boundary pairs and reports 0.
    e.meanBoundaryGradient = boundaryPairs > 0 ? boundaryGradient / double(boundaryPairs) : 0.0;
    e.strongConsensusFraction = strong / count;
    e.meanWinningVotes = votes / count;
    e.meanVoteMargin = margins / count;
    measureDominantClass(e, classIDs);
    return e;
}

std::int64_t judgeOverrideComponents(std::vector<SceneClassID>& classIDs, std::span<const SceneClassID> full,
                                     const std::vector<bool>& candidate, const std::vector<bool>& agreement,
                                     const RVSceneImageFeatures& features, std::span<const std::uint8_t> winningVotes,
                                     std::span<const std::uint8_t> voteMargins, const FamilyTable& table)
{
    const std::int64_t width = features.width, height = features.height;
    if (width < 1 || height < 1)
        return 0;
    const auto n = std::size_t(width * height);
    if (classIDs.size() != n || full.size() != n || candidate.size() != n || agreement.size() != n
        || winningVotes.size() != n || voteMargins.size() != n || !featuresAreValid(features, std::int64_t(n)))
        return 0;
    // Computed once for the whole scan, because the full-frame map does not change while classIDs
    // does.
    const std::vector<std::uint8_t> fullFamilies = familyMap(full, table);
    std::vector<bool> visited(n, false);
    std::int64_t rejected = 0;
    for (std::int64_t k = 0; k < std::int64_t(n); ++k) {
        if (!candidate[std::size_t(k)] || visited[std::size_t(k)])
            continue;
        // An unvisited pixel still holds the class it came in with, since rejection rewrites only
        // pixels that growth has already marked.
        const RVSceneFamily family = familyOf(classIDs[std::size_t(k)], table);
        const std::vector<std::int64_t> indices =
            growOverrideComponent(k, family, candidate, classIDs, features, table, visited);
        if (indices.empty())
            continue;
        // Measured before any write-back, so the dominant class and boundary describe the classes
        // under judgement.
        const ComponentEvidence evidence = measureComponent(family, indices, features, classIDs, candidate,
                                                            fullFamilies, agreement, table, winningVotes, voteMargins);
        if (acceptsComponent(evidence, width, height))
            continue;
        ++rejected;
        // The candidate flags stay set here, so a later component that borders these pixels
        // compares its family with their restored class when its boundary is measured.
        for (std::int64_t p : indices)
            classIDs[std::size_t(p)] = full[std::size_t(p)];
    }
    return rejected;
}

}  // namespace quessel::RVSceneFamilyRefinement
