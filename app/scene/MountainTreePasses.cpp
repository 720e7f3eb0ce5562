/*
 * Turns full-frame mountain pixels into tree where crop evidence, colour or surroundings support
 * it. The growth, extension and profile passes first check that their arrays cover the grid, then
 * gather connected pixels, weigh each group against the seeds and convert its mountain pixels
 * together or not at all. The island pass needs no seeds and looks only at what encloses a small
 * patch. Each pass takes the current classes by value and returns them, unchanged when the sizes
 * do not fit, so passes can be chained. The forest mask is separate: it judges the frame as a
 * whole.
 */
#include "app/scene/MountainTreePasses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/scene/ComponentGrowth.h"
#include "app/scene/PixelNeighbourhoods.h"
#include "app/scene/RefinementStatistics.h"

namespace quessel::RVSceneFamilyRefinement {

namespace {

constexpr SceneClassID mountain = sceneClass::mountain;
constexpr SceneClassID tree = sceneClass::tree;

// The pixel count of the features' grid, or 0 when it has none or cannot be counted.
std::int64_t gridPixels(const RVSceneImageFeatures& f)
{
    // The division tests for overflow before the product is formed; height is already known to be
    // at least 1 at that point.
    if (f.width < 1 || f.height < 1 || f.width > std::numeric_limits<std::int64_t>::max() / f.height)
        return 0;
    return f.width * f.height;
}

template <typename... Arrays>
bool allHold(std::size_t n, const Arrays&... arrays)
{
    // An empty grid fails too, so the 0 that gridPixels returns for an unusable size refuses the
    // work instead of matching empty arrays.
    return n > 0 && ((arrays.size() == n) && ...);
}

bool passFits(const RVSceneImageFeatures& f, std::span<const SceneClassID> full, const std::vector<SceneClassID>& current,
              std::span<const RVSceneRawCropEvidence> evidence, const std::vector<bool>& seeds)
{
    // The seeded passes index all these arrays without further checks, so this test has to come
    // before any of their loops.
    const auto n = std::size_t(gridPixels(f));
    return allHold(n, full, current, evidence, seeds, f.luma, f.logLuma, f.chromaR, f.chromaG, f.chromaB, f.saturation,
                   f.gradientMagnitude, f.localTexture);
}

// The colour terms of one pixel, single precision.
struct Colour {
    float r, g, b, logLuma, saturation, gradient, texture;

    // Positive only where green beats both other channels. Chroma of 0.3, 0.4, 0.3 gives a green
    // excess of 0.1 and a greenness of 0.2.
    float greenExcess() const { return g - std::max(r, b); }
    float blueExcess() const { return b - std::max(r, g); }
    float greenness() const { return 2 * g - r - b; }
};

Colour colourAt(const RVSceneImageFeatures& f, std::int64_t p)
{
    const auto i = std::size_t(p);
    return {f.chromaR[i], f.chromaG[i], f.chromaB[i], f.logLuma[i], f.saturation[i], f.gradientMagnitude[i],
            f.localTexture[i]};
}

// ---- Pass 1 ----

constexpr double growthCostLimit = 0.22;
constexpr std::int64_t growthMinimumSeeds = 8;    // more than 7
// Caps how far a few seeds can carry a component: 8 seeds support at most 40 pixels, and with 41
// the component is left alone.
constexpr std::int64_t growthPixelsPerSeed = 5;

// Flat, textureless sky-blue or grey mountain: the crops' trees do not grow over it.
bool isFlat(const Colour& c)
{
    // A green excess of 0.012 or more rules out both branches, since blue cannot then be the
    // largest channel. Clearly green pixels are therefore not flat, however smooth they are.
    return c.gradient < 0.016f
           && ((c.blueExcess() >= 0.055f && c.texture < 0.02f) || (c.greenExcess() < 0.012f && c.texture < 0.018f));
}

// ---- Pass 2 ----

constexpr std::int64_t extensionMinimumSeeds = 32;
constexpr std::int64_t extensionMinimumOthers = 32;
// With the minimum of 32 seeds, a region must have between 64 and 1,024 pixels to be converted.
constexpr std::int64_t extensionPixelsPerSeed = 32;

bool isVegetationTextured(const Colour& c)
{
    // Green must stand clear of blue, but red may exceed green slightly, which lets olive tones
    // in: chroma of 0.36, 0.35, 0.29 meets both colour tests.
    return c.g - c.b >= 0.04f && c.r - c.g <= 0.012f && c.saturation >= 0.1f && c.texture >= 0.025f
           && c.gradient >= 0.02f;
}

// ---- Pass 3 ----

constexpr std::int64_t manySeeds = 32;
constexpr double profileJoinCost = 0.18;
constexpr std::int64_t strongRegionMinimum = 512;
constexpr std::int64_t strongRegionPercent = 55;
constexpr double strongRegionTexture = 0.065;
// Multiplies the larger of the seed count and the largest strong region: 40 seeds and a strong
// region of 600 pixels allow 4,800 conversions in that component.
constexpr std::int64_t budgetPerPixel = 8;
constexpr std::int64_t convertedMinimum = 8;   // more than 7
constexpr std::int64_t convertedStrongPercent = 15;
constexpr std::int64_t profileTestMinimum = 128;  // more than 127
constexpr double profileLogLumaReach = 0.65;

// What the seeds of one mountain component look like, and how far a region may stray from it.
struct SeedProfile {
    std::int64_t seeds = 0;
    double minimumGreenBlue = 0, maximumRedGreen = 0, minimumTexture = 0, minimumSaturation = 0, minimumGradient = 0,
           logLuma = 0;
};

// Means of a list of pixels, in double precision, divided by `divisor`.
struct ColourMeans {
    double greenBlue = 0, redGreen = 0, texture = 0, saturation = 0, gradient = 0, logLuma = 0;
};

template <typename Pixels>
ColourMeans colourMeans(const Pixels& pixels, const RVSceneImageFeatures& f, double divisor)
{
    // The divisor comes from the caller so that an empty list can be averaged with a divisor of 1,
    // giving zeros instead of a division by zero.
    ColourMeans m;
    for (std::int64_t p : pixels) {
        const Colour c = colourAt(f, p);
        m.greenBlue += double(c.g) - double(c.b);
        m.redGreen += double(c.r) - double(c.g);
        m.texture += c.texture;
        m.saturation += c.saturation;
        m.gradient += c.gradient;
        m.logLuma += c.logLuma;
    }
    for (double* v : {&m.greenBlue, &m.redGreen, &m.texture, &m.saturation, &m.gradient, &m.logLuma})
        *v /= divisor;
    return m;
}

SeedProfile seedProfile(const std::vector<std::int64_t>& seedPixels, const RVSceneImageFeatures& f)
{
    const auto k = std::int64_t(seedPixels.size());
    const ColourMeans m = colourMeans(seedPixels, f, double(std::max<std::int64_t>(k, 1)));
    SeedProfile profile;
    profile.seeds = k;
    // The allowance is 60 percent of the mean but at least 0.05. A mean of 0.1 gives a minimum of
    // 0.04; a mean of 0.05 gives 0, because the fixed allowance is the larger.
    profile.minimumGreenBlue = m.greenBlue - std::max(0.6 * std::fabs(m.greenBlue), 0.05);
    profile.maximumRedGreen = m.redGreen + 0.02;
    profile.minimumTexture = 0.45 * m.texture;
    profile.minimumSaturation = 0.45 * m.saturation;
    profile.minimumGradient = 0.45 * m.gradient;
    profile.logLuma = m.logLuma;
    return profile;
}

using ProfileFlags = TreeProfileFlags;

// The flags of one mountain pixel of a component against its seed count (see the header).
ProfileFlags classifyColour(const Colour& c, std::int64_t seeds)
{
    // Works as a chain of refusals: returning an empty result also drops a textured flag set
    // earlier, so the textured pixels are a subset of the candidates. Among candidates, kind
    // separates the greenish pixels from the olive ones that are not greenish, which are admitted
    // only when there are many seeds.
    const bool greenish = c.greenness() >= 0.02f && c.g - c.r >= 0.01f;
    const bool olive = c.g - c.b >= 0.03f && c.r - c.g <= 0.03f;
    const bool many = seeds >= manySeeds;
    // No pale pixel becomes a candidate: each path below refuses it. The logLuma bound corresponds
    // to a luma of about 0.67.
    const bool pale = c.logLuma > -0.4f && c.saturation < 0.22f;
    ProfileFlags flags;
    bool firm = false;
    bool vivid = false;  // step d: olive pixels among many seeds, and non-greenish ones
    if (!greenish) {
        if (!(many && olive))
            return {};
        vivid = true;
    } else {
        flags.textured = c.saturation >= 0.08f && c.texture >= 0.025f && c.gradient >= 0.02f;
        if (seeds == 0 && c.saturation < 0.07f)
            return {};
        // The saturation floor is 0.08 when the component has seeds and 0.07 when it has none. A
        // greenish, textured pixel at 0.075 can thus be a candidate without seeds, though it does
        // not count as textured.
        flags.kind = (seeds > 0 && c.saturation < 0.08f) ? false : (c.texture >= 0.025f && c.gradient >= 0.02f);
        if (many && olive) {
            vivid = true;
        } else {
            if (!flags.kind || pale)
                return {};
            firm = many;
        }
    }
    if (vivid) {
        if (c.saturation >= 0.1f && c.texture >= 0.025f) {
            if (pale)
                return {};
            if (flags.kind) {
                flags.textured = flags.textured || c.gradient >= 0.02f;
            } else {
                // Only olive pixels that are not greenish get past this test. A greenish pixel
                // with this saturation and texture lacks kind precisely because its gradient is
                // below 0.02.
                if (!(c.gradient >= 0.02f))
                    return {};
                flags.textured = true;
            }
        } else if (!flags.kind || pale) {
            return {};
        }
        firm = true;
    }
    flags.candidate = true;
    // There are two ways to be strong. The first asks for clear green and is open at any seed
    // count; the second accepts olive tones but needs firm, which is set only from 32 seeds on.
    flags.strong = (c.greenness() >= 0.03f && c.g - c.r >= 0.015f && c.saturation >= 0.12f && c.texture >= 0.035f
                    && c.gradient >= 0.025f)
                   || (firm && c.g - c.b >= 0.055f && c.r - c.g <= 0.02f && c.saturation >= 0.14f
                       && c.texture >= 0.035f && c.gradient >= 0.025f);
    return flags;
}

// The profile test of a large region among many seeds.
bool matchesProfile(const ColourMeans& m, const SeedProfile& profile)
{
    // The fixed floors keep weak seeds from lowering the bar: a mean seed texture of 0.04 gives a
    // minimum of 0.018, so 0.025 applies. For red over green the fixed value works the other way
    // and keeps very green seeds from demanding too much.
    return m.greenBlue >= profile.minimumGreenBlue && m.redGreen <= std::max(profile.maximumRedGreen, 0.01)
           && m.saturation >= std::max(profile.minimumSaturation, 0.1)
           && m.texture >= std::max(profile.minimumTexture, 0.025)
           && m.gradient >= std::max(profile.minimumGradient, 0.02)
           && std::fabs(m.logLuma - profile.logLuma) <= profileLogLumaReach;
}

// ---- Pass 4 ----

constexpr std::int64_t islandMaximum = 16;

// ---- Forest restoration ----

bool isTreeOrClass16(SceneClassID id) { return id == tree || id == sceneClass::class16; }

}  // namespace

TreeProfileFlags classifyForTreeProfile(const RVSceneImageFeatures& features, std::int64_t pixel, std::int64_t seeds)
{
    return classifyColour(colourAt(features, pixel), seeds);
}

std::vector<bool> treeOverMountainSeeds(std::span<const SceneClassID> full, std::span<const SceneClassID> current,
                                        std::span<const RVSceneRawCropEvidence> evidence)
{
    std::vector<bool> seeds(full.size(), false);
    // Inputs of unequal length give a mask without any seeds that still has the length of the
    // full-frame map.
    if (current.size() != full.size() || evidence.size() != full.size())
        return seeds;
    for (std::size_t i = 0; i < full.size(); ++i)
        seeds[i] = isTreeOverMountain(std::int64_t(i), full, current, evidence);
    return seeds;
}

// Cost of stepping between two pixels, the same in both directions. The weights add up to 1 and
// each term is capped, so no single difference exceeds its weight; chroma reaches its cap at a
// distance of one third. A larger gradient of 0.1, a logLuma difference of 0.2 and a chroma
// distance of 0.05 cost 0.045 + 0.05 + 0.045 = 0.14, below both joining limits used here.
double colourCost(std::int64_t a, std::int64_t b, const RVSceneImageFeatures& f)
{
    const auto i = std::size_t(a), j = std::size_t(b);
    const double gradient = std::max(double(f.gradientMagnitude[i]), double(f.gradientMagnitude[j]));
    const double logLuma = std::fabs(double(f.logLuma[i]) - double(f.logLuma[j]));
    const double dr = double(f.chromaR[i]) - f.chromaR[j], dg = double(f.chromaG[i]) - f.chromaG[j],
                 db = double(f.chromaB[i]) - f.chromaB[j];
    const double distance = std::sqrt(dr * dr + dg * dg + db * db);
    return 0.45 * std::min(gradient, 1.0) + 0.25 * std::min(logLuma, 1.0) + 0.3 * std::min(3 * distance, 1.0);
}

std::vector<SceneClassID> growTreesIntoMountain(const RVSceneImageFeatures& f, std::span<const SceneClassID> full,
                                                std::vector<SceneClassID> current,
                                                std::span<const RVSceneRawCropEvidence> evidence,
                                                const std::vector<bool>& seeds)
{
    if (!passFits(f, full, current, evidence, seeds))
        return current;
    const std::size_t n = full.size();
    // Eligibility is settled before anything is converted, so converting one component does not
    // change which pixels another may take in.
    std::vector<bool> eligible(n, false);
    bool anySeed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool treeOrVoted = current[i] == tree || (current[i] == mountain && evidence[i].treeVotes >= 1);
        eligible[i] = full[i] == mountain && treeOrVoted && !isFlat(colourAt(f, std::int64_t(i)));
        // A seed on a flat pixel is not eligible and so does not count towards starting the pass.
        anySeed = anySeed || (eligible[i] && seeds[i]);
    }
    if (!anySeed)
        return current;
    std::vector<bool> visited(n, false);
    std::vector<std::int64_t> component;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        if (visited[std::size_t(p)] || !eligible[std::size_t(p)])
            continue;
        // The cost is measured from step to step, not against the first pixel, so colour may drift
        // gradually across a component. The size test below limits how far that can go.
        growComponent(p, visited, f.width, f.height, component, [&](std::int64_t from, std::int64_t to) {
            return eligible[std::size_t(to)] && colourCost(from, to, f) < growthCostLimit;
        });
        const auto seedCount = std::count_if(component.begin(), component.end(), [&](std::int64_t q) { return bool(seeds[std::size_t(q)]); });
        if (seedCount < growthMinimumSeeds || std::int64_t(component.size()) > growthPixelsPerSeed * seedCount)
            continue;
        // Pixels that are already tree count towards the component's size but need no change.
        for (std::int64_t q : component)
            if (current[std::size_t(q)] == mountain)
                current[std::size_t(q)] = tree;
    }
    return current;
}

std::vector<SceneClassID> extendTreesOverVegetatedMountain(const RVSceneImageFeatures& f,
                                                           std::span<const SceneClassID> full,
                                                           std::vector<SceneClassID> current,
                                                           std::span<const RVSceneRawCropEvidence> evidence,
                                                           const std::vector<bool>& seeds)
{
    if (!passFits(f, full, current, evidence, seeds))
        return current;
    const std::size_t n = full.size();
    // Candidates lie inside full-frame mountain, so regions over them never leave a mountain
    // component: they are grown over the whole frame at once.
    std::vector<bool> candidate(n, false);
    // Seeds are candidates whatever their texture; other pixels must look like vegetation. Pixels
    // that now hold a class other than tree or mountain are left out and so break up regions.
    for (std::size_t i = 0; i < n; ++i)
        candidate[i] = full[i] == mountain && (current[i] == tree || current[i] == mountain)
                       && (seeds[i] || isVegetationTextured(colourAt(f, std::int64_t(i))));
    std::vector<bool> visited(n, false);
    std::vector<std::int64_t> region;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        if (visited[std::size_t(p)] || !candidate[std::size_t(p)])
            continue;
        growComponent(p, visited, f.width, f.height, region,
                      [&](std::int64_t, std::int64_t to) { return bool(candidate[std::size_t(to)]); });
        const auto seedCount = std::count_if(region.begin(), region.end(), [&](std::int64_t q) { return bool(seeds[std::size_t(q)]); });
        const auto others = std::int64_t(region.size()) - seedCount;
        // A region of 60 pixels with 32 seeds has only 28 others and is skipped, as is one of
        // 1,100 pixels, which exceeds 32 × 32 = 1,024.
        if (seedCount < extensionMinimumSeeds || others < extensionMinimumOthers
            || std::int64_t(region.size()) > extensionPixelsPerSeed * seedCount)
            continue;
        for (std::int64_t q : region)
            if (current[std::size_t(q)] == mountain)
                current[std::size_t(q)] = tree;
    }
    return current;
}

std::vector<SceneClassID> matchTreeProfileInMountain(const RVSceneImageFeatures& f, std::span<const SceneClassID> full,
                                                     std::vector<SceneClassID> current,
                                                     std::span<const RVSceneRawCropEvidence> evidence,
                                                     const std::vector<bool>& seeds)
{
    if (!passFits(f, full, current, evidence, seeds))
        return current;
    const std::size_t n = full.size();
    // Two visited maps are needed because regions are grown inside a component whose pixels are
    // all marked in the first map already.
    std::vector<bool> visited(n, false), regionVisited(n, false);
    std::vector<ProfileFlags> flags(n);
    std::vector<std::int64_t> component, region, seedPixels;
    for (std::int64_t start = 0; start < std::int64_t(n); ++start) {
        if (visited[std::size_t(start)] || full[std::size_t(start)] != mountain)
            continue;
        growComponent(start, visited, f.width, f.height, component,
                      [&](std::int64_t, std::int64_t to) { return full[std::size_t(to)] == mountain; });
        seedPixels.clear();
        for (std::int64_t q : component)
            if (seeds[std::size_t(q)])
                seedPixels.push_back(q);
        // Without seeds the means are zeros. That does no harm, because the profile is decisive
        // only from 32 seeds on.
        const SeedProfile profile = seedProfile(seedPixels, f);
        // Pixels that are no longer mountain get empty flags, so they belong to no region and
        // regions do not run through them. Seeds among them still shape the profile and its seed
        // count.
        for (std::int64_t q : component)
            flags[std::size_t(q)] = current[std::size_t(q)] == mountain ? classifyColour(colourAt(f, q), profile.seeds)
                                                                          : ProfileFlags{};
        const auto joins = [&](std::int64_t from, std::int64_t to) {
            const ProfileFlags& a = flags[std::size_t(from)];
            const ProfileFlags& b = flags[std::size_t(to)];
            // Pixels of the same kind join whatever the cost; only a step between greenish and
            // olive pixels has to be cheap.
            return b.kind == a.kind || colourCost(from, to, f) < profileJoinCost;
        };
        const auto strongCount = [&](const std::vector<std::int64_t>& pixels) {
            return std::int64_t(std::count_if(pixels.begin(), pixels.end(), [&](std::int64_t q) { return flags[std::size_t(q)].strong; }));
        };

        // Strong regions over the textured pixels.
        std::int64_t largestStrongRegion = 0;
        for (std::int64_t q : component) {
            if (regionVisited[std::size_t(q)] || !flags[std::size_t(q)].textured)
                continue;
            growComponent(q, regionVisited, f.width, f.height, region, [&](std::int64_t from, std::int64_t to) {
                return flags[std::size_t(to)].textured && joins(from, to);
            });
            const auto size = std::int64_t(region.size());
            const ColourMeans means = colourMeans(region, f, double(size));
            // At the minimum size of 512 pixels, 282 must be strong, as 55 percent is 281.6. The
            // products stay in integers to avoid rounding.
            if (size >= strongRegionMinimum && strongCount(region) * 100 >= size * strongRegionPercent
                && means.texture >= strongRegionTexture)
                largestStrongRegion = std::max(largestStrongRegion, size);
        }
        // Resets only this component's entries, so the work follows the component's size and not
        // the whole frame's.
        const auto forgetComponent = [&] {
            for (std::int64_t q : component) {
                regionVisited[std::size_t(q)] = false;
                flags[std::size_t(q)] = {};
            }
        };
        // The second round of growth uses the same map. Without this reset the textured pixels,
        // which are candidates too, would be skipped as already visited.
        for (std::int64_t q : component)
            regionVisited[std::size_t(q)] = false;
        // At least one strong region is the condition for any conversion in the component, however
        // many seeds it has.
        if (largestStrongRegion == 0) {
            forgetComponent();
            continue;
        }

        // Conversion of candidate regions, within the budget.
        std::int64_t budget = budgetPerPixel * std::max(profile.seeds, largestStrongRegion);
        // Regions draw on the budget in the order in which the component lists their pixels. One
        // that is too large is passed over without ending the loop, so a later, smaller region may
        // still fit.
        for (std::int64_t q : component) {
            if (regionVisited[std::size_t(q)] || !flags[std::size_t(q)].candidate)
                continue;
            growComponent(q, regionVisited, f.width, f.height, region, [&](std::int64_t from, std::int64_t to) {
                return flags[std::size_t(to)].candidate && joins(from, to);
            });
            const auto size = std::int64_t(region.size());
            const std::int64_t strong = strongCount(region);
            // At least two strong pixels are needed at any size; a region of 100 pixels needs 15.
            if (size < convertedMinimum || strong <= 1 || strong * 100 < size * convertedStrongPercent || size > budget)
                continue;
            const bool allKind = std::all_of(region.begin(), region.end(), [&](std::int64_t r) { return flags[std::size_t(r)].kind; });
            const bool profiled = size >= profileTestMinimum && matchesProfile(colourMeans(region, f, double(size)), profile);
            // With few seeds the counts above are enough. From 32 seeds on, a region holding any
            // olive pixel that is not greenish must also have 128 pixels or more and match the
            // seeds' profile.
            if (!(profile.seeds < manySeeds || allKind || profiled))
                continue;
            for (std::int64_t r : region)
                if (full[std::size_t(r)] == mountain && current[std::size_t(r)] == mountain)
                    current[std::size_t(r)] = tree;
            // The whole region is charged, so the component's conversions together never exceed
            // its starting budget.
            budget -= size;
        }
        forgetComponent();
    }
    return current;
}

std::vector<SceneClassID> absorbEnclosedMountainIslands(std::span<const SceneClassID> full,
                                                        std::vector<SceneClassID> current, std::int64_t width,
                                                        std::int64_t height, const FamilyTable& table)
{
    // Tested by division because the product itself could overflow; the array sizes are compared
    // only after that.
    if (width < 1 || height < 1 || width > std::numeric_limits<std::int64_t>::max() / height)
        return current;
    const auto n = std::size_t(width * height);
    if (full.size() != n || current.size() != n)
        return current;
    const auto isIslandPixel = [&](std::int64_t p) {
        return full[std::size_t(p)] == mountain && current[std::size_t(p)] == mountain;
    };
    std::vector<bool> visited(n, false), inIsland(n, false);
    std::vector<std::int64_t> island;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        if (visited[std::size_t(p)] || !isIslandPixel(p))
            continue;
        island.assign(1, p);
        visited[std::size_t(p)] = true;
        // The list doubles as the queue. Indexing it keeps the loop valid while push_back extends,
        // and may reallocate, it.
        for (std::size_t head = 0; head < island.size(); ++head)
            for (std::int64_t q : eightNeighbours(island[head], width, height))
                if (!visited[std::size_t(q)] && isIslandPixel(q)) {
                    visited[std::size_t(q)] = true;
                    island.push_back(q);
                }
        // Larger patches are still walked to the end first, so that all their pixels are marked
        // visited and not gathered again.
        if (std::int64_t(island.size()) > islandMaximum)
            continue;
        for (std::int64_t q : island)
            inIsland[std::size_t(q)] = true;
        bool enclosed = true;
        for (std::int64_t q : island) {
            const std::int64_t row = q / width, column = q % width;
            // An island touching the frame's edge is not enclosed, since what lies beyond it is
            // unknown.
            if (row == 0 || row + 1 == height || column == 0 || column + 1 == width) {
                enclosed = false;
                break;
            }
            // Diagonal neighbours count as well, so a single one outside the vegetation family is
            // enough to keep the island.
            for (std::int64_t r : eightNeighbours(q, width, height))
                if (!inIsland[std::size_t(r)] && familyOf(current[std::size_t(r)], table) != RVSceneFamily::vegetation)
                    enclosed = false;
        }
        // The marks are cleared before the verdict is acted on, so rejected islands leave none
        // behind for the next one.
        for (std::int64_t q : island)
            inIsland[std::size_t(q)] = false;
        if (!enclosed)
            continue;
        for (std::int64_t q : island)
            current[std::size_t(q)] = tree;
    }
    return current;
}

std::vector<bool> forestRestorationMask(const RVSceneImageFeatures& f, std::span<const SceneClassID> full,
                                        std::span<const RVSceneRawCropEvidence> evidence)
{
    const auto n = std::size_t(gridPixels(f));
    std::vector<bool> mask(n, false);
    if (!allHold(n, full, evidence, f.chromaR, f.chromaG, f.chromaB, f.saturation, f.gradientMagnitude,
                 f.localTexture))
        return mask;
    std::int64_t trees = 0, voted = 0, stronglyVoted = 0, green = 0, smooth = 0, calm = 0;
    double texture = 0, gradient = 0, greenExcess = 0, saturation = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Colour c = colourAt(f, std::int64_t(i));
        // The comparisons add 0 or 1, so these are pixel counts; the doubles collect sums for the
        // means.
        trees += isTreeOrClass16(full[i]);
        voted += evidence[i].class16Votes >= 1;
        stronglyVoted += evidence[i].class16Votes >= 2;
        green += c.greenExcess() >= 0.024f;
        smooth += c.texture <= 0.045f;
        calm += c.gradient <= 0.065f;
        texture += c.texture;
        gradient += c.gradient;
        greenExcess += c.greenExcess();
        saturation += c.saturation;
    }
    const auto count = std::int64_t(n);
    const double pixels = double(n);
    // Shares are compared by cross-multiplying integers, which avoids rounding. In a frame of
    // 10,000 pixels this asks for 9,900 tree or class 16 pixels, 8,000 with a class 16 vote, 2,500
    // with two, 7,500 green ones, and 9,000 each of smooth and calm ones.
    const bool allFoliage = trees * 100 >= 99 * count && voted * 5 >= 4 * count && stronglyVoted * 4 >= count
                            && green * 4 >= 3 * count && texture / pixels <= 0.025 && gradient / pixels <= 0.035
                            && greenExcess / pixels >= 0.035 && saturation / pixels >= 0.25 && smooth * 10 >= 9 * count
                            && calm * 10 >= 9 * count;
    // It is all or nothing: one failed condition leaves the mask empty of marks. When all hold,
    // the few pixels of other classes still stay unmarked.
    if (allFoliage)
        for (std::size_t i = 0; i < n; ++i)
            mask[i] = isTreeOrClass16(full[i]);
    return mask;
}

}  // namespace quessel::RVSceneFamilyRefinement
