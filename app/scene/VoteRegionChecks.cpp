/*
 * Checks the class map region by region, before, during and after the crops vote on it. Each pass
 * walks the grid once in index order with its own VoteRegionGrowth, gathers a region around each
 * unvisited starting pixel and decides on that region as a whole. The veto and the size
 * measurement stand alone. The clean-up runs two phases over one shared CleanUpMaps: the first
 * drops fragments from the working full-frame map and its family codes, and the second reads both
 * to judge crop overrides and to restore pixels, so the phases cannot be swapped.
 */
#include "app/scene/VoteRegionChecks.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "app/scene/VoteRegionGrowth.h"

namespace quessel::RVSceneAnalysis {

using RVSceneFamilyRefinement::FamilyTable;
using RVSceneFamilyRefinement::familyOf;

namespace {

// The family of every pixel's class as its raw value, or `noFamilyCode` for an id outside 0…200,
// worked out once so that region growth compares bytes.
constexpr std::uint8_t noFamilyCode = 6;

// The class id indexes the table only once isModelClassID has accepted it, so the -1 of an erased
// pixel never becomes a table index.
std::vector<std::uint8_t> familyCodes(std::span<const SceneClassID> classIDs, const FamilyTable& table)
{
    std::vector<std::uint8_t> codes(classIDs.size());
    for (std::size_t i = 0; i < classIDs.size(); ++i)
        codes[i] = isModelClassID(classIDs[i]) ? rawValue(table[std::size_t(classIDs[i])]) : noFamilyCode;
    return codes;
}

// The family a code stands for: ids outside 0…200 are `other`.
RVSceneFamily familyOfCode(std::uint8_t code)
{
    return code == noFamilyCode ? RVSceneFamily::other : static_cast<RVSceneFamily>(code);
}

// Sky and `other` are left out: this set is what crop sky may not cut holes into.
bool isNamedGroundFamily(RVSceneFamily family)
{
    return family == RVSceneFamily::land || family == RVSceneFamily::water || family == RVSceneFamily::vegetation
           || family == RVSceneFamily::builtEnvironment;
}

}  // namespace

RegionLimits RegionLimits::forGrid(std::int64_t width, std::int64_t height)
{
    // Each size limit meets its fixed floor without a jump: 270,000 / 45,000 is 6, and 240,000 /
    // 30,000 is 8. A 1920 × 1080 grid has n = 2,073,600 and s = 1080, which gives 46 for built or
    // vegetation, 51 for land or water, 69 for sky, a region unit and edge span limit of 5, an
    // object limit of 25 and a sky override limit of 100.
    const std::int64_t n = width * height, s = std::min(width, height);
    RegionLimits limits{};
    limits.builtOrVegetation = n < 270'000 ? 6 : n / 45'000;
    limits.landOrWater = n < 240'000 ? 6 : n / 40'000;
    limits.sky = n < 240'000 ? 8 : n / 30'000;
    limits.regionUnit = s < 192 ? 1 : s / 192;
    limits.edgeSpanLimit = s < 384 ? 2 : s / 192;
    limits.objectRegionLimit = std::max<std::int64_t>(limits.regionUnit * limits.regionUnit, 4);
    limits.skyRegionLimit = std::max<std::int64_t>(4 * limits.regionUnit * limits.regionUnit, 16);
    return limits;
}

std::int64_t RegionLimits::familyLimit(RVSceneFamily family) const
{
    switch (family) {
    case RVSceneFamily::builtEnvironment:
    case RVSceneFamily::vegetation: return builtOrVegetation;
    case RVSceneFamily::land:
    case RVSceneFamily::water: return landOrWater;
    case RVSceneFamily::sky: return sky;
    case RVSceneFamily::other: return 0;
    }
    // Reached only by a value that is none of the enumerators. Like `other` it gets limit 0, below
    // which no region size can fall.
    return 0;
}

std::int64_t vetoUnconfirmedFullFrameRegions(std::vector<SceneClassID>& full, std::span<const std::uint8_t> familyCounts,
                                             std::span<const std::uint8_t> validCounts, std::int64_t width,
                                             std::int64_t height, const FamilyTable& table)
{
    // Tested before the product is formed, because two negative sides would multiply to a
    // plausible positive count.
    if (width <= 0 || height <= 0)
        return 0;
    const auto n = std::size_t(width * height);
    if (full.size() != n || validCounts.size() != n || familyCounts.size() != 6 * n)
        return 0;
    // The six counts of a pixel lie side by side, so pixel 10 and a family of raw value 2 read
    // entry 62.
    const auto votesFor = [&](std::int64_t p, RVSceneFamily g) {
        return familyCounts[std::size_t(p) * 6 + rawValue(g)];
    };
    // The codes are a snapshot taken before any erasure. Regions are grown on them, so setting
    // pixels of `full` to noSceneClass does not change how later regions form.
    const std::vector<std::uint8_t> codes = familyCodes(full, table);
    VoteRegionGrowth growth(width, height);
    std::int64_t erased = 0;
    for (std::int64_t p = 0; p < std::int64_t(n); ++p) {
        if (growth.isVisited(p))
            continue;
        const std::uint8_t code = codes[std::size_t(p)];
        const RVSceneFamily f = familyOfCode(code);
        if (code == noFamilyCode || f == RVSceneFamily::other || f == RVSceneFamily::sky || f == RVSceneFamily::water) {
            growth.markVisited(p);
            continue;
        }
        // The list belongs to `growth` and is overwritten by the next grow call, so everything
        // needed from it is done within this iteration.
        const std::vector<std::int64_t>& region = growth.grow(p, [&](std::int64_t q) { return codes[std::size_t(q)] == code; });
        std::int64_t multi = 0, own = 0, contrary = 0;
        for (std::int64_t q : region) {
            multi += validCounts[std::size_t(q)] > 1;
            own += votesFor(q, f) > 1;
            // Counted per family and not per pixel: a pixel with two votes each for two other
            // named families adds 2, so `contrary` can exceed the region's size.
            for (RVSceneFamily g : allSceneFamilies)
                contrary += g != RVSceneFamily::other && g != f && votesFor(q, g) > 1;
        }
        // A region of 11 pixels is erased when at least 5 of them have more than one valid count,
        // at most 3 have more than one vote for its own family (3 < 3.3) and the contrary count
        // reaches 4 (4 ≥ 3.3). For a single pixel the first bound is 0 and always holds, so the
        // two vote shares alone decide.
        const auto count = std::int64_t(region.size());
        // N / 2 divides whole numbers (truncating); the 0.3 N shares are real.
        if (multi >= count / 2 && double(own) < 0.3 * double(count) && double(contrary) >= 0.3 * double(count)) {
            for (std::int64_t q : region)
                full[std::size_t(q)] = noSceneClass;
            erased += count;
        }
    }
    return erased;
}

std::vector<std::int64_t> objectComponentSizes(std::span<const SceneClassID> full, std::int64_t width,
                                               std::int64_t height, const FamilyTable& table)
{
    // An empty result marks unusable input, whereas a map without any object pixel gives a
    // full-length vector of zeros.
    if (width <= 0 || height <= 0 || full.size() != std::size_t(width * height))
        return {};
    std::vector<std::int64_t> sizes(full.size(), 0);
    VoteRegionGrowth growth(width, height);
    for (std::int64_t p = 0; p < std::int64_t(full.size()); ++p) {
        if (growth.isVisited(p))
            continue;
        const SceneClassID c = full[std::size_t(p)];
        if (!isModelClassID(c) || RVSceneFamilyRefinement::isUnassignedClass(c) || familyOf(c, table) != RVSceneFamily::other) {
            growth.markVisited(p);
            continue;
        }
        // Growth compares the class itself and not the family, so two touching objects of
        // different classes are measured apart: 3 pixels of one beside 5 of another get sizes 3
        // and 5.
        const std::vector<std::int64_t>& region = growth.grow(p, [&](std::int64_t q) { return full[std::size_t(q)] == c; });
        for (std::int64_t q : region)
            sizes[std::size_t(q)] = std::int64_t(region.size());
    }
    return sizes;
}

namespace {

// The largest span a region covers along the frame's edges: columns on the top row, columns on
// the bottom row, rows on the left and right columns together.
std::int64_t edgeSpan(const std::vector<std::int64_t>& region, std::int64_t width, std::int64_t height)
{
    // The inverted start values mean "nothing added yet", which span() turns into 0. The span runs
    // from the lowest to the highest position with gaps included: columns 3 and 9 of the top row
    // give 7. The left and right columns share one extent, so row 2 on the left and row 8 on the
    // right also give 7. A corner pixel counts for its row and for the sides.
    struct Extent {
        std::int64_t lowest = INT64_MAX, highest = INT64_MIN;
        void add(std::int64_t v)
        {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        std::int64_t span() const { return highest < lowest ? 0 : highest - lowest + 1; }
    } top, bottom, sides;
    for (std::int64_t p : region) {
        const std::int64_t row = p / width, column = p % width;
        if (row == 0)
            top.add(column);
        if (row == height - 1)
            bottom.add(column);
        if (column == 0 || column == width - 1)
            sides.add(row);
    }
    return std::max({top.span(), bottom.span(), sides.span()});
}

// The state both clean-up phases work on. The three vectors are owned copies, while the override
// flags, votes and margins only refer to the caller's arrays, which must outlive this object.
// `full` and `fullFamilies` describe the same pixels and have to be changed together, because the
// second phase restores classes from one and counts sky contacts in the other.
struct CleanUpMaps {
    std::vector<SceneClassID> resolved;      // R, being cleaned
    std::vector<SceneClassID> full;          // F′, the working copy of the full-frame map
    std::vector<std::uint8_t> fullFamilies;  // the family codes of F′
    const std::vector<bool>& cropOverrode;
    std::span<const std::uint8_t> winningVotes;
    std::span<const std::uint8_t> voteMargins;
};

// Phase 1: full-frame fragments no crop vote confirms are dropped from F′ and, where the crops did
// not override them, from R.
void dropUnconfirmedFragments(CleanUpMaps& m, std::int64_t width, std::int64_t height, const RegionLimits& limits,
                              const FamilyTable& table)
{
    const auto n = std::int64_t(m.full.size());
    VoteRegionGrowth growth(width, height);
    for (std::int64_t p = 0; p < n; ++p) {
        if (growth.isVisited(p))
            continue;
        const std::uint8_t code = m.fullFamilies[std::size_t(p)];
        const RVSceneFamily f = familyOfCode(code);
        if (code == noFamilyCode || f == RVSceneFamily::other) {
            growth.markVisited(p);
            continue;
        }
        // Codes are overwritten while the scan goes on, but only for pixels of a finished region.
        // Those are already visited, so later growth is not affected.
        const std::vector<std::int64_t>& region =
            growth.grow(p, [&](std::int64_t q) { return m.fullFamilies[std::size_t(q)] == code; });
        // One pixel is enough to keep the whole region: its resolved class must still be of the
        // region's family, with at least two winning votes and a margin other than zero.
        const bool confirmed = std::any_of(region.begin(), region.end(), [&](std::int64_t q) {
            const auto i = std::size_t(q);
            return familyOf(m.resolved[i], table) == f && m.winningVotes[i] >= 2 && m.voteMargins[i] != 0;
        });
        if (confirmed)
            continue;
        const auto size = std::int64_t(region.size());
        const std::int64_t span = edgeSpan(region, width, height);
        const std::int64_t limit = limits.familyLimit(f);
        // A region that barely touches the frame edge has to be twice as large to stay. On a 960 ×
        // 540 grid the land limit is 12 and the edge span limit 2, so an unconfirmed fragment of
        // 20 land pixels is dropped when it touches the edge at one position (20 < 24), but stays
        // when it spans two or does not touch the edge at all.
        if (size < limit || (span >= 1 && span < limits.edgeSpanLimit && size < 2 * limit)) {
            for (std::int64_t q : region) {
                const auto i = std::size_t(q);
                m.full[i] = noSceneClass;
                m.fullFamilies[i] = noFamilyCode;
                // Only the full-frame answer is withdrawn. A pixel the crops overrode, or one
                // resolved to another family, keeps its class.
                if (!m.cropOverrode[i] && familyOf(m.resolved[i], table) == f)
                    m.resolved[i] = noSceneClass;
            }
        }
    }
}

// Phase 2: a pixel inside solid full-frame ground (land, water, vegetation or buildings): off the
// border, and all four neighbours of its own ground family. Asked only of the pixels of crop sky
// that stays, so it is worked out per pixel rather than for the whole frame.
bool isInteriorPixel(std::int64_t p, const std::vector<SceneClassID>& full, std::int64_t width, std::int64_t height,
                     const FamilyTable& table)
{
    const std::int64_t row = p / width, column = p % width;
    // Leaving out the border keeps all four neighbour indices inside the grid and stops p - 1 and
    // p + 1 from wrapping into the adjoining row.
    if (width <= 2 || height <= 2 || row < 1 || row > height - 2 || column < 1 || column > width - 2)
        return false;
    const auto groundFamily = [&](std::int64_t q) -> std::optional<RVSceneFamily> {
        const SceneClassID c = full[std::size_t(q)];
        const RVSceneFamily f = familyOf(c, table);
        if (!isModelClassID(c) || !isNamedGroundFamily(f))
            return std::nullopt;
        return f;
    };
    const std::optional<RVSceneFamily> f = groundFamily(p);
    // The leading test of `f` matters: without it, five pixels that are all without a ground
    // family would compare equal as empty optionals and pass as interior.
    return f && groundFamily(p - width) == f && groundFamily(p + width) == f && groundFamily(p - 1) == f
           && groundFamily(p + 1) == f;
}

// Phase 3: crop overrides into sky or an object class that are too weak, too small or (for sky)
// too far from the top of the frame without full-frame sky beside them are taken back.
void takeBackWeakOverrides(CleanUpMaps& m, std::int64_t width, std::int64_t height, const RegionLimits& limits,
                           const FamilyTable& table)
{
    const auto n = std::int64_t(m.full.size());
    VoteRegionGrowth growth(width, height);
    for (std::int64_t p = 0; p < n; ++p) {
        // Pixels the crops did not override need no visited mark, since the growth test below
        // refuses them anyway.
        if (!m.cropOverrode[std::size_t(p)] || growth.isVisited(p))
            continue;
        const SceneClassID c = m.resolved[std::size_t(p)];
        const RVSceneFamily f = familyOf(c, table);
        if (f != RVSceneFamily::sky && f != RVSceneFamily::other) {
            growth.markVisited(p);
            continue;
        }
        // Sky grows across all classes of the sky family, while an object region holds one class
        // only, so neighbouring objects are judged separately.
        const std::vector<std::int64_t>& region = growth.grow(p, [&](std::int64_t q) {
            const auto i = std::size_t(q);
            if (!m.cropOverrode[i])
                return false;
            return f == RVSceneFamily::sky ? familyOf(m.resolved[i], table) == RVSceneFamily::sky : m.resolved[i] == c;
        });
        const auto k = std::int64_t(region.size());
        std::int64_t votes = 0, margins = 0, contacts = 0;
        bool strong = true, touchesTop = false;
        for (std::int64_t q : region) {
            const auto i = std::size_t(q);
            votes += m.winningVotes[i];
            margins += m.voteMargins[i];
            // A single pixel with fewer than two winning votes or a zero margin makes the whole
            // region weak. Conversely, a strong region already has means of at least 2 votes and
            // margin 1.
            strong = strong && m.winningVotes[i] >= 2 && m.voteMargins[i] != 0;
            touchesTop = touchesTop || q < width;
            // Counts contacts, not distinct pixels: one full-frame sky pixel beside two region
            // pixels adds 2, and neighbours inside the region count as well when the full-frame
            // map has sky there. The sum decides only about sky regions.
            forEachVoteNeighbour(q, width, height, [&](std::int64_t r) {
                contacts += familyOfCode(m.fullFamilies[std::size_t(r)]) == f;
            });
        }
        // Whole-number means: against whole-number bounds they decide as the real means would.
        const std::int64_t meanVotes = votes / std::max<std::int64_t>(k, 1);
        const std::int64_t meanMargin = margins / std::max<std::int64_t>(k, 1);
        const std::int64_t limit = f == RVSceneFamily::other ? limits.objectRegionLimit : limits.skyRegionLimit;
        // Lets a sky region below the size limit through when it has enough full-frame sky around
        // it. With a limit of 16, regions of 4 to 8 pixels need 2 contacts, 9 pixels need 3 and 15
        // need 5. Regions of 3 pixels or fewer never pass.
        const bool contactTest = 3 < k && k < limit && contacts >= (k < 6 ? 2 : k / 3);
        bool stays;
        if (f == RVSceneFamily::other) {
            // A region below the object limit needs a mean of 3 votes instead of 2: with a limit
            // of 4, three pixels stay only when their votes add up to at least 9.
            stays = RVSceneFamilyRefinement::isObjectClass(c, table) && strong && meanVotes >= 2 && meanMargin >= 1
                    && (k >= limits.objectRegionLimit || meanVotes >= 3);
        } else {
            // Replaces contact with the top row for a big, well supported region, 32 pixels or
            // more when the sky limit is 16. Being large already implies the size limit, so the
            // contact test can only help regions that touch row 0.
            const bool large = k >= 2 * limits.skyRegionLimit && meanMargin >= 2 && meanVotes >= 3;
            stays = strong && meanVotes >= 2 && meanMargin >= 1 && (touchesTop || large)
                    && (k >= limits.skyRegionLimit || contactTest);
        }
        // Pixels fall back to the full-frame map as the first phase left it, so one whose fragment
        // was dropped there becomes noSceneClass. The interior test is made pixel by pixel, so a
        // sky region that stays can still lose part of its area.
        for (std::int64_t q : region) {
            const auto i = std::size_t(q);
            // Crop sky that stays never cuts holes into the inside of solid full-frame ground.
            if (!stays || (f == RVSceneFamily::sky && isInteriorPixel(q, m.full, width, height, table)))
                m.resolved[i] = m.full[i];
        }
    }
}

}  // namespace

std::vector<SceneClassID> cleanUpResolvedRegions(std::vector<SceneClassID> resolved, std::span<const SceneClassID> full,
                                                 const std::vector<bool>& cropOverrode,
                                                 std::span<const std::uint8_t> winningVotes,
                                                 std::span<const std::uint8_t> voteMargins, std::int64_t width,
                                                 std::int64_t height, const FamilyTable& table)
{
    if (width < 1 || height < 1)
        return resolved;
    const auto n = std::size_t(width * height);
    if (resolved.size() != n || full.size() != n || cropOverrode.size() != n || winningVotes.size() != n
        || voteMargins.size() != n)
        return resolved;
    // `resolved` is moved only after every size has been checked, so the early returns above still
    // hand it back whole.
    CleanUpMaps maps{std::move(resolved), {full.begin(), full.end()}, familyCodes(full, table), cropOverrode,
                     winningVotes, voteMargins};
    const RegionLimits limits = RegionLimits::forGrid(width, height);
    dropUnconfirmedFragments(maps, width, height, limits, table);
    takeBackWeakOverrides(maps, width, height, limits, table);
    // A member of a local object is not moved implicitly on return, so without std::move the map
    // would be copied.
    return std::move(maps.resolved);
}

}  // namespace quessel::RVSceneAnalysis
