#include "app/scene/CropVoteResolution.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "app/scene/VoteRegionChecks.h"

namespace quessel {

std::int64_t centreSampleIndex(std::int64_t i, std::int64_t n, std::int64_t m)
{
    if (n < 1 || m < 1)
        return 0;
    const std::int64_t clamped = std::clamp<std::int64_t>(i, 0, n - 1);
    return std::min(m - 1, (2 * clamped + 1) * m / (2 * n));
}

}  // namespace quessel

namespace quessel::RVSceneAnalysis {

using RVSceneFamilyRefinement::FamilyTable;
using RVSceneFamilyRefinement::familyOf;

std::int64_t speckLimit(std::int64_t pixelCount)
{
    return pixelCount < 200'000 ? 4 : pixelCount / 50'000;
}

bool isLargeRegionOverrideFamily(RVSceneFamily family)
{
    return std::find(largeRegionOverrideFamilies.begin(), largeRegionOverrideFamilies.end(), family)
           != largeRegionOverrideFamilies.end();
}

bool isOverrideProtectedClass(SceneClassID id)
{
    return std::find(overrideProtectedClassIDs.begin(), overrideProtectedClassIDs.end(), id)
           != overrideProtectedClassIDs.end();
}

namespace {

std::uint8_t capped(std::int64_t count) { return std::uint8_t(std::clamp<std::int64_t>(count, 0, 255)); }

bool hasUsableGrid(const CropPrediction& crop)
{
    return crop.grid && crop.grid->width >= 1 && crop.grid->height >= 1
           && std::int64_t(crop.grid->classIDs.size()) == crop.grid->width * crop.grid->height;
}

// The cell of a crop's grid under source point (sx, sy), by its centre.
SceneClassID cropClassAt(const CropPrediction& crop, std::int64_t sx, std::int64_t sy)
{
    const PixelRect& r = crop.sourceRect;
    const ClassGrid& grid = *crop.grid;
    const auto cell = [](std::int64_t s, std::int64_t origin, std::int64_t length, std::int64_t cells) {
        const std::int64_t inside = std::min(std::max<std::int64_t>(s - origin, 0), length - 1);
        return std::min(cells - 1, (2 * inside + 1) * cells / (2 * length));
    };
    return grid.classIDs[std::size_t(cell(sy, r.y, r.height, grid.height) * grid.width
                                     + cell(sx, r.x, r.width, grid.width))];
}

struct ClassVotes {
    SceneClassID id;
    std::int64_t votes;
};

// The crop evidence at one grid pixel. Scratch of one entry a crop, made once for a band of rows
// and reused for every pixel of it.
class PixelEvidence {
public:
    explicit PixelEvidence(std::size_t cropCount)
    {
        geometries_.reserve(cropCount);
        tally_.reserve(cropCount);
    }

    // Goes through the crops in layout order at source point (sx, sy). Crops without a grid
    // still cover the point unless `onlyCropsWithGrid`.
    void gather(std::span<const CropPrediction> crops, std::int64_t sx, std::int64_t sy, bool onlyCropsWithGrid)
    {
        geometries_.clear();
        tally_.clear();
        for (const CropPrediction& crop : crops) {
            const bool hasGrid = hasUsableGrid(crop);
            if (!crop.sourceRect.contains(sx, sy) || (onlyCropsWithGrid && !hasGrid))
                continue;
            Geometry& geometry = geometryOf(crop.sourceRect);
            if (!hasGrid)
                continue;
            const SceneClassID id = cropClassAt(crop, sx, sy);
            if (!geometry.recorded) {
                geometry.recorded = true;
                geometry.classID = id;
            } else if (geometry.classID != id) {
                geometry.conflicting = true;
            }
        }
        for (const Geometry& geometry : geometries_)
            if (geometry.recorded && !geometry.conflicting)
                addVote(geometry.classID);
    }

    std::int64_t covering() const { return std::int64_t(geometries_.size()); }
    // Classes in the order of their first vote, with the number of geometries voting for each.
    const std::vector<ClassVotes>& tally() const { return tally_; }
    std::int64_t votesFor(SceneClassID id) const
    {
        for (const ClassVotes& entry : tally_)
            if (entry.id == id)
                return entry.votes;
        return 0;
    }

private:
    struct Geometry {
        PixelRect rect;
        SceneClassID classID = noSceneClass;
        bool recorded = false;
        bool conflicting = false;
    };

    Geometry& geometryOf(const PixelRect& rect)
    {
        for (Geometry& geometry : geometries_)
            if (geometry.rect == rect)
                return geometry;
        geometries_.push_back({rect});
        return geometries_.back();
    }

    void addVote(SceneClassID id)
    {
        for (ClassVotes& entry : tally_)
            if (entry.id == id) {
                ++entry.votes;
                return;
            }
        tally_.push_back({id, 1});
    }

    std::vector<Geometry> geometries_;
    std::vector<ClassVotes> tally_;
};

// Family vote totals F(f) of a tally.
std::array<std::int64_t, 6> familyTotals(const std::vector<ClassVotes>& tally, const FamilyTable& table)
{
    std::array<std::int64_t, 6> totals{};
    for (const ClassVotes& entry : tally)
        totals[rawValue(familyOf(entry.id, table))] += entry.votes;
    return totals;
}

template <typename Body>
void forEachRowBand(std::int64_t height, Body body)
{
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, height, 8), body);
}

// The grid's source point of every column and every row.
struct SourceSampling {
    std::vector<std::int64_t> x, y;
    SourceSampling(std::int64_t width, std::int64_t height, std::int64_t sourceWidth, std::int64_t sourceHeight)
    {
        for (std::int64_t column = 0; column < width; ++column)
            x.push_back(centreSampleIndex(column, width, sourceWidth));
        for (std::int64_t row = 0; row < height; ++row)
            y.push_back(centreSampleIndex(row, height, sourceHeight));
    }
};

}  // namespace

CropFamilyVotes cropFamilyVotes(std::span<const CropPrediction> crops, std::int64_t width, std::int64_t height,
                                std::int64_t sourceWidth, std::int64_t sourceHeight, const FamilyTable& table)
{
    if (width < 1 || height < 1)
        return {};
    const auto n = std::size_t(width * height);
    CropFamilyVotes votes{std::vector<std::uint8_t>(6 * n, 0), std::vector<std::uint8_t>(n, 0)};
    const SourceSampling sampling(width, height, sourceWidth, sourceHeight);
    forEachRowBand(height, [&](const tbb::blocked_range<std::int64_t>& rows) {
        PixelEvidence evidence(crops.size());
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
            for (std::int64_t column = 0; column < width; ++column) {
                const auto p = std::size_t(row * width + column);
                evidence.gather(crops, sampling.x[std::size_t(column)], sampling.y[std::size_t(row)], true);
                std::int64_t valid = 0;
                for (const ClassVotes& entry : evidence.tally())
                    valid += entry.votes;
                votes.validGeometryCounts[p] = capped(valid);
                const std::array<std::int64_t, 6> totals = familyTotals(evidence.tally(), table);
                for (std::size_t f = 0; f < 6; ++f)
                    votes.familyCounts[6 * p + f] = capped(totals[f]);
            }
        }
    });
    return votes;
}

namespace {

// What the vote does at one pixel.
struct VoteOutcome {
    enum class Assignment { none, withClassVotes, withFamilyVotes };
    Assignment assignment = Assignment::none;
    SceneClassID classID = noSceneClass;  // the class assigned (may be the full-frame class itself)
};

// Everything the decision reads at one pixel whose family vote passed.
struct VoteSituation {
    const std::vector<ClassVotes>& tally;
    std::int64_t covering;
    RVSceneFamily winner;                 // w
    std::int64_t winnerVotes;             // V
    std::int64_t runnerUpVotes;           // R
    std::int64_t topCandidateVotes;       // T
    SceneClassID topClass;                // a candidate with T votes…
    bool topIsSole;                       // …and whether it is the only one (C has one class)
    SceneClassID fullClass;               // c0
    RVSceneFamily fullFamily;             // f0
    std::int64_t objectSize;              // S
    std::int64_t pixelCount;              // n
};

bool isTallied(const std::vector<ClassVotes>& tally, SceneClassID id)
{
    return std::any_of(tally.begin(), tally.end(), [&](const ClassVotes& entry) { return entry.id == id; });
}

// The decision when the winning family is `other`: crops may name an object only where the full
// frame has none, or where a named family's pixel is clearly an object to the crops; an object the
// full frame already saw keeps its class and gets the vote numbers.
VoteOutcome decideForOther(const VoteSituation& s, const FamilyTable& table)
{
    using Assignment = VoteOutcome::Assignment;
    const bool clearMajority = s.topCandidateVotes > 1 && 2 * s.topCandidateVotes > s.covering;
    const bool soleObject = s.topIsSole && RVSceneFamilyRefinement::isObjectClass(s.topClass, table);
    if (s.fullFamily == RVSceneFamily::other) {
        if (RVSceneFamilyRefinement::isUnassignedClass(s.fullClass) && clearMajority && soleObject)
            return {Assignment::withClassVotes, s.topClass};
        if (clearMajority)
            return {Assignment::withClassVotes, s.fullClass};
        return {};
    }
    if (clearMajority && s.winnerVotes < 2 * s.topCandidateVotes && soleObject)
        return {Assignment::withClassVotes, s.topClass};
    return {};
}

// The decision when a named family wins: its pixels keep their class; another family's pixel takes
// the one top class of the winner; a full-frame object takes it only when it is a speck the crops
// unanimously see otherwise, or a region of half the frame that land, vegetation or buildings win.
VoteOutcome decideForNamedFamily(const VoteSituation& s, const FamilyTable& table)
{
    using Assignment = VoteOutcome::Assignment;
    if (s.fullFamily == s.winner)
        return {Assignment::withFamilyVotes, s.fullClass};
    if (!(s.topCandidateVotes > 1 && s.winnerVotes < 2 * s.topCandidateVotes && s.topIsSole))
        return {};
    const SceneClassID k = s.topClass;
    if (s.fullFamily == RVSceneFamily::other && RVSceneFamilyRefinement::isObjectClass(s.fullClass, table)) {
        const bool largeRegion = s.objectSize >= s.pixelCount / 2 && isLargeRegionOverrideFamily(s.winner)
                                 && !isOverrideProtectedClass(s.fullClass) && !isTallied(s.tally, s.fullClass);
        if (largeRegion)
            return {Assignment::withFamilyVotes, k};
        if (s.winnerVotes == 2 || s.objectSize > speckLimit(s.pixelCount) || s.runnerUpVotes != 0)
            return {};
        return {Assignment::withFamilyVotes, k};
    }
    return {Assignment::withFamilyVotes, k};
}

// The per-pixel arrays the vote writes.
struct VoteArrays {
    std::vector<SceneClassID>& resolved;
    std::vector<char>& overrode;  // bytes, so that rows written in parallel never share a word
    Resolution& out;
};

void voteAtPixel(std::size_t p, const PixelEvidence& evidence, const std::vector<SceneClassID>& full,
                 const std::vector<std::int64_t>& objectSizes, std::int64_t pixelCount, const FamilyTable& table,
                 VoteArrays& arrays)
{
    const std::vector<ClassVotes>& tally = evidence.tally();
    const std::int64_t covering = evidence.covering();
    std::int64_t valid = 0;
    for (const ClassVotes& entry : tally)
        valid += entry.votes;
    arrays.out.rawCropEvidence[p] = {capped(covering),
                                     capped(valid),
                                     capped(evidence.votesFor(sceneClass::sea)),
                                     capped(evidence.votesFor(sceneClass::river)),
                                     capped(evidence.votesFor(sceneClass::otherWater)),
                                     capped(evidence.votesFor(sceneClass::class16)),
                                     capped(evidence.votesFor(sceneClass::tree)),
                                     capped(evidence.votesFor(sceneClass::sky))};
    if (covering < 2 || tally.empty())
        return;

    const std::array<std::int64_t, 6> totals = familyTotals(tally, table);
    std::size_t winner = 0;
    for (std::size_t f = 1; f < 6; ++f)
        if (totals[f] > totals[winner])  // equal counts: the lower raw value stays
            winner = f;
    const std::int64_t V = totals[winner];
    if (V < 2 || 2 * V <= covering)
        return;
    std::int64_t R = 0;
    for (std::size_t f = 0; f < 6; ++f)
        if (f != winner)
            R = std::max(R, totals[f]);
    const RVSceneFamily w = allSceneFamilies[winner];
    arrays.out.winningFamilies[p] = w;
    arrays.out.familyWinningVotes[p] = capped(V);
    arrays.out.familyVoteMargins[p] = capped(V - R);

    std::int64_t T = 0, topCount = 0;
    SceneClassID top = noSceneClass;
    for (const ClassVotes& entry : tally) {
        if (familyOf(entry.id, table) != w)
            continue;
        if (entry.votes > T) {
            T = entry.votes;
            top = entry.id;
            topCount = 1;
        } else if (entry.votes == T) {
            ++topCount;
        }
    }
    if (T == 0)
        return;  // no candidate of the winning family

    const SceneClassID c0 = full[p];
    const VoteSituation situation{tally, covering, w, V, R, T, top, topCount == 1,
                                  c0, familyOf(c0, table), objectSizes[p], pixelCount};
    const VoteOutcome outcome = w == RVSceneFamily::other ? decideForOther(situation, table) : decideForNamedFamily(situation, table);
    if (outcome.assignment == VoteOutcome::Assignment::none)
        return;
    if (outcome.assignment == VoteOutcome::Assignment::withClassVotes) {
        std::int64_t others = 0;
        for (const ClassVotes& entry : tally)
            if (entry.id != outcome.classID)
                others = std::max(others, entry.votes);
        arrays.out.winningVotes[p] = capped(T);
        arrays.out.voteMargins[p] = capped(T - others);
    } else {
        arrays.out.winningVotes[p] = capped(V);
        arrays.out.voteMargins[p] = capped(V - R);
    }
    if (outcome.classID != c0) {
        arrays.resolved[p] = outcome.classID;
        arrays.overrode[p] = 1;
    }
}

std::vector<SceneClassID> fullFrameMap(const std::optional<ClassGrid>& grid, std::int64_t width, std::int64_t height)
{
    std::vector<SceneClassID> map(std::size_t(width * height), noSceneClass);
    if (!grid || grid->width < 1 || grid->height < 1
        || std::int64_t(grid->classIDs.size()) != grid->width * grid->height)
        return map;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::int64_t gy = centreSampleIndex(row, height, grid->height);
        for (std::int64_t column = 0; column < width; ++column)
            map[std::size_t(row * width + column)] =
                grid->classIDs[std::size_t(gy * grid->width + centreSampleIndex(column, width, grid->width))];
    }
    return map;
}

}  // namespace

Resolution resolveVotes(const std::optional<ClassGrid>& fullGrid, std::span<const CropPrediction> crops,
                        std::int64_t width, std::int64_t height, std::int64_t sourceWidth, std::int64_t sourceHeight,
                        const std::optional<FamilyTable>& givenTable)
{
    if (width < 1 || height < 1 || sourceWidth < 1 || sourceHeight < 1)
        return {};
    const FamilyTable table = givenTable ? *givenTable : RVSceneFamilyRefinement::classFamilyTable();
    const std::int64_t n = width * height;

    Resolution out;
    out.fullClassIDs = fullFrameMap(fullGrid, width, height);
    const CropFamilyVotes familyVotes = cropFamilyVotes(crops, width, height, sourceWidth, sourceHeight, table);
    vetoUnconfirmedFullFrameRegions(out.fullClassIDs, familyVotes.familyCounts, familyVotes.validGeometryCounts, width,
                                    height, table);
    std::vector<SceneClassID> resolved = out.fullClassIDs;
    std::vector<char> overrode(std::size_t(n), 0);
    out.winningVotes.assign(std::size_t(n), 0);
    out.voteMargins.assign(std::size_t(n), 0);
    out.winningFamilies.assign(std::size_t(n), std::nullopt);
    out.familyWinningVotes.assign(std::size_t(n), 0);
    out.familyVoteMargins.assign(std::size_t(n), 0);
    out.rawCropEvidence.assign(std::size_t(n), RVSceneRawCropEvidence{});
    const std::vector<std::int64_t> objectSizes = objectComponentSizes(out.fullClassIDs, width, height, table);

    // Each pixel writes only its own entries, so rows are voted in parallel.
    const SourceSampling sampling(width, height, sourceWidth, sourceHeight);
    VoteArrays arrays{resolved, overrode, out};
    forEachRowBand(height, [&](const tbb::blocked_range<std::int64_t>& rows) {
        PixelEvidence evidence(crops.size());
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row)
            for (std::int64_t column = 0; column < width; ++column) {
                evidence.gather(crops, sampling.x[std::size_t(column)], sampling.y[std::size_t(row)], false);
                voteAtPixel(std::size_t(row * width + column), evidence, out.fullClassIDs, objectSizes, n, table,
                            arrays);
            }
    });

    out.cropOverrode.assign(overrode.begin(), overrode.end());
    out.resolvedClassIDs = cleanUpResolvedRegions(resolved, out.fullClassIDs, out.cropOverrode, out.winningVotes,
                                                  out.voteMargins, width, height, table);
    // An override stays only where the clean-up left a class other than the full frame's.
    for (std::size_t p = 0; p < std::size_t(n); ++p)
        out.cropOverrode[p] = out.cropOverrode[p] && out.resolvedClassIDs[p] != noSceneClass
                              && out.resolvedClassIDs[p] != out.fullClassIDs[p];
    return out;
}

}  // namespace quessel::RVSceneAnalysis
