/*
 * Decides which pixels of a class map end as sky, working on byte masks and one working copy of
 * the map. refine checks the input, lets the crop votes shrink the core, takes back vegetation and
 * hands the result to expandSky; the counts are gathered last. The masks `core` and `rejected` and
 * the working map change in step, since later stages read all three. Regions come from a shared
 * flood, collect, so that size and vote shares can be judged for whole components. The list of
 * core pixels is derived from the mask and must be rebuilt when the mask changes.
 */
#include "app/scene/SkyOwnership.h"

#include <algorithm>
#include <cmath>

#include "app/scene/SkyExpansion.h"
#include "app/scene/UniformTopSky.h"

namespace quessel::RVSkyMask {

namespace {

// Breadth-first 4-connected component of the pixels `member` accepts, from `seed`; marks them
// visited.
template <typename Member>
void collect(std::int64_t seed, std::vector<std::uint8_t>& visited, std::int64_t width, std::int64_t height,
             std::vector<std::int64_t>& component, Member member)
{
    // The seed itself is not tested with `member`, so callers check it first. Assigning drops the
    // previous component, which lets one vector serve a whole scan.
    component.assign(1, seed);
    visited[std::size_t(seed)] = 1;
    // `component` is queue and result at once. It grows inside the loop, hence the index and the
    // repeated size test: a reallocation would invalidate iterators.
    for (std::size_t head = 0; head < component.size(); ++head) {
        const std::int64_t p = component[head], x = p % width, y = p / width;
        // The tests on x keep a step from wrapping into another row: at width 10, p = 20 has x =
        // 0, and p - 1 = 19 would be the far end of the row above.
        const std::int64_t neighbours[4] = {y > 0 ? p - width : -1, y + 1 < height ? p + width : -1,
                                            x > 0 ? p - 1 : -1, x + 1 < width ? p + 1 : -1};
        for (std::int64_t q : neighbours)
            if (q >= 0 && !visited[std::size_t(q)] && member(q)) {
                // Marked when queued, not when taken out, so a pixel reachable from two neighbours
                // enters the component once and its size stays exact.
                visited[std::size_t(q)] = 1;
                component.push_back(q);
            }
    }
}

// Scans upwards, which gives the ascending order that ExpansionInput asks of `coreList`.
std::vector<std::int64_t> listOf(const std::vector<std::uint8_t>& mask)
{
    std::vector<std::int64_t> list;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            list.push_back(std::int64_t(i));
    return list;
}

bool hasWaterVotes(const RVSceneRawCropEvidence& e) { return e.seaVotes || e.riverVotes || e.otherWaterVotes; }

bool inUnit(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

// Pixels of the core whose crops never called them sky although more than two valid views saw them.
std::int64_t rejectVotelessCorePixels(std::vector<std::uint8_t>& core, std::vector<SceneClassID>& classIDs,
                                      std::vector<std::uint8_t>& rejected,
                                      std::span<const RVSceneRawCropEvidence> evidence)
{
    std::int64_t removed = 0;
    // Works a pixel at a time whatever the component size, so it also clears voteless pixels in
    // components that were too small, or had too many votes elsewhere, for rejectUnconfirmedCores.
    for (std::size_t i = 0; i < core.size(); ++i)
        if (core[i] && evidence[i].skyVotes == 0 && evidence[i].validGeometryVotes > 2) {
            core[i] = 0;
            rejected[i] = 1;
            classIDs[i] = noSceneClass;
            ++removed;
        }
    return removed;
}

// The read-only context of one refine call. It holds a reference and spans into the caller's data
// and must not outlive them. diagnose copes with empty `evidence`; restoreVegetation indexes it
// without a test and may run only when it is present.
struct Run {
    const RVSceneImageFeatures& features;
    std::int64_t width, height, count;
    std::span<const RVSceneRawCropEvidence> evidence;  // empty when absent
    std::span<const SceneClassID> waterSurfaceSubtypes;

    bool isOnWaterSurface(std::int64_t p) const
    {
        return std::size_t(p) < waterSurfaceSubtypes.size() && waterSurfaceSubtypes[std::size_t(p)] != noSceneClass;
    }

    // Vegetation the full frame called sky, in components the crops and colours confirm, joins the
    // core. Returns whether anything joined.
    bool restoreVegetation(std::vector<std::uint8_t>& core, const std::vector<std::uint8_t>& fullSky,
                           const std::vector<std::uint8_t>& rejected, std::vector<SceneClassID>& classIDs) const
    {
        const auto vegetation = vegetationClassIDs();
        const std::int64_t minimumSize = minimumRegionSize(count);
        // `rejected` keeps a verdict of the crops from being undone here. The same test bounds the
        // flood, so pixels with a water vote or on the water surface not only stay out but can
        // also split a region into parts that are judged separately.
        const auto candidate = [&](std::int64_t p) {
            const auto at = std::size_t(p);
            return fullSky[at] && !core[at] && !rejected[at] && vegetation.contains(classIDs[at])
                   && !hasWaterVotes(evidence[at]) && !isOnWaterSurface(p);
        };
        std::vector<std::uint8_t> visited(std::size_t(count), 0);
        std::vector<std::int64_t> component;
        bool restored = false;
        for (std::int64_t p = 0; p < count; ++p) {
            if (visited[std::size_t(p)] || !candidate(p))
                continue;
            collect(p, visited, width, height, component, candidate);
            const auto size = std::int64_t(component.size());
            std::int64_t voted = 0, coloured = 0;
            for (std::int64_t i : component) {
                voted += evidence[std::size_t(i)].skyVotes >= 1;
                coloured += isSkyColoured(i, features);
            }
            // A region of 200 pixels, if that meets the minimum size, needs 10 pixels with a sky
            // vote and 120 of sky colour. Once it passes, all its pixels join, including those
            // without a vote or the colour.
            if (size >= minimumSize && double(voted) / double(size) >= 0.05 && 5 * coloured >= 3 * size) {
                for (std::int64_t i : component) {
                    core[std::size_t(i)] = 1;
                    classIDs[std::size_t(i)] = sceneClass::sky;
                }
                restored = true;
            }
        }
        return restored;
    }

    // `coreList` and `core` must describe the same pixels: the list supplies the seeds, the mask
    // bounds the flood. refine passes them as they stand after rejection and restoration;
    // expandSky writes to neither, so the core counts leave out the pixels it added.
    Diagnostics diagnose(const std::vector<std::int64_t>& coreList, const std::vector<std::uint8_t>& core,
                         const std::vector<SceneClassID>& fullClassIDs, const std::vector<bool>& cropOverrode) const
    {
        Diagnostics d;
        const bool hasEvidence = !evidence.empty();
        const bool hasOverrides = std::int64_t(cropOverrode.size()) == count;
        d.semanticCorePixels = std::int64_t(coreList.size());
        d.fullPassSkyPixels = std::count(fullClassIDs.begin(), fullClassIDs.end(), sceneClass::sky);
        for (std::int64_t p : coreList) {
            const auto at = std::size_t(p);
            d.coreFullAgreePixels += fullClassIDs[at] == sceneClass::sky;
            // The flag is tested before the lookup, so a `cropOverrode` of another length counts
            // as zero and is never indexed.
            d.cropCreatedCorePixels += hasOverrides && cropOverrode[at];
            d.oneViewCorePixels += hasEvidence && evidence[at].skyVotes >= 1;
            d.twoViewCorePixels += hasEvidence && evidence[at].skyVotes >= 2;
        }
        std::vector<std::uint8_t> visited(std::size_t(count), 0);
        std::vector<std::int64_t> component;
        for (std::int64_t p : coreList) {
            if (visited[std::size_t(p)])
                continue;
            collect(p, visited, width, height, component, [&](std::int64_t q) { return core[std::size_t(q)] != 0; });
            // On equal sizes the earlier component stays, the one whose first pixel comes first in
            // the list.
            if (std::int64_t(component.size()) <= d.largestCorePixels)
                continue;
            d.largestCorePixels = std::int64_t(component.size());
            // The vote counts belong to the largest component so far; without this reset they
            // would still include those of the one just replaced.
            d.largestCoreOneViewPixels = d.largestCoreTwoViewPixels = 0;
            if (hasEvidence)
                for (std::int64_t i : component) {
                    d.largestCoreOneViewPixels += evidence[std::size_t(i)].skyVotes >= 1;
                    d.largestCoreTwoViewPixels += evidence[std::size_t(i)].skyVotes >= 2;
                }
        }
        if (hasEvidence)
            for (std::int64_t p = 0; p < count; ++p)
                d.nonCoreTwoViewPixels += !core[std::size_t(p)] && evidence[std::size_t(p)].skyVotes >= 2;
        return d;
    }
};

}  // namespace

bool featuresAreValid(const RVSceneImageFeatures& f, std::int64_t pixelCount)
{
    const auto n = std::size_t(std::max<std::int64_t>(pixelCount, 0));
    if (pixelCount < 0)
        return false;
    for (const auto* plane : {&f.luma, &f.logLuma, &f.chromaR, &f.chromaG, &f.chromaB, &f.saturation,
                              &f.gradientMagnitude, &f.localTexture})
        if (plane->size() != n)
            return false;
    // These values may lie outside 0…1, so they need only be finite; the other planes go through
    // inUnit, which refuses NaN and infinity as well.
    if (!std::all_of(f.logLuma.begin(), f.logLuma.end(), [](float v) { return std::isfinite(v); }))
        return false;
    for (const auto* plane : {&f.luma, &f.chromaR, &f.chromaG, &f.chromaB, &f.saturation, &f.gradientMagnitude,
                              &f.localTexture})
        if (!std::all_of(plane->begin(), plane->end(), inUnit))
            return false;
    return true;
}

bool isSkyColoured(std::int64_t pixel, const RVSceneImageFeatures& f)
{
    const auto at = std::size_t(pixel);
    if (f.chromaB[at] - f.chromaR[at] >= 0.06f && f.chromaB[at] >= f.chromaG[at])
        return true;
    return f.luma[at] > 0.82f && f.saturation[at] < 0.12f;
}

std::int64_t minimumRegionSize(std::int64_t pixelCount)
{
    // The floor of 64 decides for small grids: 256 × 256 gives 65,536 × 0.0005, rounded to 33, so
    // 64 is used, while 512 × 512 gives 131.
    return std::max<std::int64_t>(64, std::llround(double(pixelCount) * 0.0005));
}

std::int64_t rejectUnconfirmedCores(std::vector<std::uint8_t>& core, std::vector<SceneClassID>& classIDs,
                                    std::vector<std::uint8_t>& rejected,
                                    std::span<const RVSceneRawCropEvidence> evidence, std::int64_t width,
                                    std::int64_t height, std::int64_t minimumSize)
{
    const std::int64_t count = width * height;
    // Lengths are compared before anything is indexed; on a mismatch nothing is changed and 0 is
    // returned.
    if (width < 1 || height < 1 || std::int64_t(core.size()) != count || std::int64_t(classIDs.size()) != count
        || std::int64_t(rejected.size()) != count || std::int64_t(evidence.size()) != count)
        return 0;
    std::vector<std::uint8_t> visited(std::size_t(count), 0);
    std::vector<std::int64_t> component;
    std::int64_t removed = 0;
    for (std::int64_t p = 0; p < count; ++p) {
        if (visited[std::size_t(p)] || !core[std::size_t(p)])
            continue;
        collect(p, visited, width, height, component, [&](std::int64_t q) { return core[std::size_t(q)] != 0; });
        const auto s = std::int64_t(component.size());
        std::int64_t covered = 0, oneView = 0, twoView = 0;
        for (std::int64_t i : component) {
            const RVSceneRawCropEvidence& e = evidence[std::size_t(i)];
            covered += e.validGeometryVotes > 1;
            oneView += e.skyVotes >= 1;
            twoView += e.skyVotes >= 2;
        }
        // With s = 200 a component goes when at least 100 pixels had two valid views, at most 9
        // have a sky vote and at most 3 have two. The coverage condition matters because a lack of
        // votes says little where few crops looked. All conditions must hold, so one failing keeps
        // the component whole.
        if (s >= minimumSize && 2 * covered >= s && double(oneView) / double(s) < 0.05
            && double(twoView) / double(s) < 0.02) {
            for (std::int64_t i : component) {
                core[std::size_t(i)] = 0;
                rejected[std::size_t(i)] = 1;
                classIDs[std::size_t(i)] = noSceneClass;
            }
            removed += s;
        }
    }
    return removed;
}

Output refine(const RVSceneImageFeatures& features, const std::vector<SceneClassID>& fullClassIDs,
              const std::vector<SceneClassID>& classIDs, bool fullFrameAvailable,
              const std::vector<RVSceneRawCropEvidence>& rawCropEvidence, const std::vector<bool>& cropOverrode,
              const std::vector<SceneClassID>& waterSurfaceSubtypes)
{
    const std::int64_t width = features.width, height = features.height;
    std::int64_t count = 0;
    // The overflow test comes before `count` sizes any vector or is compared with a map, so the
    // later index arithmetic stays within the grid.
    if (width < 1 || height < 1 || __builtin_mul_overflow(width, height, &count) || !featuresAreValid(features, count)
        || std::int64_t(fullClassIDs.size()) != count || std::int64_t(classIDs.size()) != count)
        return {classIDs, {}};

    std::vector<SceneClassID> working = classIDs;
    if (!fullFrameAvailable) {
        const std::vector<std::uint8_t> sky = uniformTopSky(features);
        // Sky from the image is laid over the ownership map: other classes are overwritten where
        // it is set, and sky already in the map stays. The valid features ensure one mask entry a
        // pixel.
        for (std::size_t i = 0; i < sky.size(); ++i)
            if (sky[i])
                working[i] = sceneClass::sky;
        return {std::move(working), {}};
    }

    const auto n = static_cast<std::size_t>(count);
    std::vector<std::uint8_t> core(n), fullSky(n), rejected(n, 0);
    for (std::size_t i = 0; i < core.size(); ++i) {
        // The core comes from the ownership map, `fullSky` from the full-frame prediction. Pixels
        // where the second says sky and the first does not are what restoreVegetation looks at.
        core[i] = classIDs[i] == sceneClass::sky;
        fullSky[i] = fullClassIDs[i] == sceneClass::sky;
    }
    std::vector<std::int64_t> coreList = listOf(core);
    // Without a core there is nothing to check or to grow from, so the map goes back unchanged.
    if (coreList.empty())
        return {classIDs, {}};

    const bool hasEvidence = std::int64_t(rawCropEvidence.size()) == count;
    const Run run{features, width, height, count,
                  hasEvidence ? std::span<const RVSceneRawCropEvidence>(rawCropEvidence) : std::span<const RVSceneRawCropEvidence>(),
                  waterSurfaceSubtypes};
    std::int64_t rejectedPixels = 0;
    if (hasEvidence) {
        // Whole components are judged before single pixels. The other way round, removing voteless
        // pixels would shrink or split components and raise their share of votes, so some would
        // escape this check.
        rejectedPixels = rejectUnconfirmedCores(core, working, rejected, rawCropEvidence, width, height,
                                                minimumRegionSize(count));
        rejectedPixels += rejectVotelessCorePixels(core, working, rejected, rawCropEvidence);
        if (rejectedPixels > 0) {
            coreList = listOf(core);
            // Once the whole core is rejected, neither restoration nor expansion runs. The
            // returned map keeps the removals, and the diagnostics still report how many there
            // were.
            if (coreList.empty()) {
                Diagnostics d = run.diagnose(coreList, core, fullClassIDs, cropOverrode);
                d.rejectedCorePixels = rejectedPixels;
                return {std::move(working), d};
            }
        }
        if (run.restoreVegetation(core, fullSky, rejected, working))
            coreList = listOf(core);
    }

    // Built after the last rebuild of `coreList`, since it holds spans over the list and the
    // masks; replacing one of those vectors afterwards would leave a span on old storage.
    const ExpansionInput expansion{features, core, rejected, fullSky, run.evidence, waterSurfaceSubtypes, coreList};
    const std::int64_t expanded = expandSky(expansion, working);
    Diagnostics d = run.diagnose(coreList, core, fullClassIDs, cropOverrode);
    d.rejectedCorePixels = rejectedPixels;
    d.expandedPixels = expanded;
    return {std::move(working), d};
}

}  // namespace quessel::RVSkyMask
