#include "app/scene/CropVoteResolution.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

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

struct ClassVotes {
    SceneClassID id;
    std::int64_t votes;
};

// Where every crop is sampled on the analysis grid, worked out once a call. Containment is
// separable (a crop covers pixel (x, y) when its column range holds the source column of x and its
// row range the source row of y), and so is the cell of its grid under that point, so both are
// kept per grid column and per grid row: the cell column of every (crop, x) and the cell row of
// every (crop, y), -1 outside the crop. Crops with equal rectangles share one geometry number.
class CropSampling {
public:
    CropSampling(std::span<const CropPrediction> crops, std::int64_t width, std::int64_t height,
                 std::int64_t sourceWidth, std::int64_t sourceHeight)
        : crops_(crops), width_(width), height_(height)
    {
        cellColumns_.resize(crops.size() * std::size_t(width));
        cellRows_.resize(crops.size() * std::size_t(height));
        for (std::size_t c = 0; c < crops.size(); ++c) {
            const CropPrediction& crop = crops[c];
            const PixelRect& r = crop.sourceRect;
            const bool usable = hasUsableGrid(crop);
            usable_.push_back(usable);
            geometry_.push_back(geometryNumber(c));
            for (std::int64_t x = 0; x < width; ++x)
                cellColumns_[c * std::size_t(width) + std::size_t(x)] = cellOf(
                    centreSampleIndex(x, width, sourceWidth), r.x, r.width, usable ? crop.grid->width : 1, r.isEmpty());
            for (std::int64_t y = 0; y < height; ++y)
                cellRows_[c * std::size_t(height) + std::size_t(y)] = cellOf(
                    centreSampleIndex(y, height, sourceHeight), r.y, r.height, usable ? crop.grid->height : 1, r.isEmpty());
        }
    }

    std::size_t cropCount() const { return crops_.size(); }
    std::size_t geometryCount() const { return geometryCount_; }
    std::int32_t geometryOf(std::size_t crop) const { return geometry_[crop]; }
    bool hasGrid(std::size_t crop) const { return usable_[crop] != 0; }
    // A crop covers pixel (x, y) when it covers both its column and its row.
    bool coversColumn(std::size_t crop, std::int64_t x) const { return cellColumn(crop, x) >= 0; }
    bool coversRow(std::size_t crop, std::int64_t y) const { return cellRow(crop, y) >= 0; }
    // The class of the crop's cell at pixel (x, y), which it covers; the crop has a grid.
    SceneClassID classAt(std::size_t crop, std::int64_t x, std::int64_t y) const
    {
        const ClassGrid& grid = *crops_[crop].grid;
        return grid.classIDs[std::size_t(cellRow(crop, y)) * std::size_t(grid.width) + std::size_t(cellColumn(crop, x))];
    }

private:
    // The cell of `cells` under source coordinate s, by its centre; -1 when s lies outside
    // [origin, origin + length).
    static std::int32_t cellOf(std::int64_t s, std::int64_t origin, std::int64_t length, std::int64_t cells, bool empty)
    {
        if (empty || s < origin || s >= origin + length)
            return -1;
        const std::int64_t inside = std::min(std::max<std::int64_t>(s - origin, 0), length - 1);
        return std::int32_t(std::min(cells - 1, (2 * inside + 1) * cells / (2 * length)));
    }

    std::int32_t geometryNumber(std::size_t crop)
    {
        for (std::size_t earlier = 0; earlier < crop; ++earlier)
            if (crops_[earlier].sourceRect == crops_[crop].sourceRect)
                return geometry_[earlier];
        return std::int32_t(geometryCount_++);
    }

    std::int32_t cellColumn(std::size_t crop, std::int64_t x) const
    {
        return cellColumns_[crop * std::size_t(width_) + std::size_t(x)];
    }
    std::int32_t cellRow(std::size_t crop, std::int64_t y) const
    {
        return cellRows_[crop * std::size_t(height_) + std::size_t(y)];
    }

    std::span<const CropPrediction> crops_;
    std::int64_t width_, height_;
    std::vector<std::int32_t> cellColumns_, cellRows_;
    std::vector<char> usable_;
    std::vector<std::int32_t> geometry_;
    std::size_t geometryCount_ = 0;
};

// The crop evidence at the pixels of one grid row after another. Scratch of one entry a crop or
// geometry, made once for a band of rows and reused for every pixel of it (no allocation a pixel).
class PixelEvidence {
public:
    explicit PixelEvidence(const CropSampling& sampling, bool onlyCropsWithGrid)
        : sampling_(sampling), onlyCropsWithGrid_(onlyCropsWithGrid), geometries_(sampling.geometryCount())
    {
        rowCrops_.reserve(sampling.cropCount());
        covering_.reserve(sampling.geometryCount());
        tally_.reserve(sampling.geometryCount());
    }

    // The crops that reach row y, in layout order (crops without a grid left out when asked).
    void startRow(std::int64_t y)
    {
        row_ = y;
        rowCrops_.clear();
        for (std::size_t c = 0; c < sampling_.cropCount(); ++c)
            if (sampling_.coversRow(c, y) && (sampling_.hasGrid(c) || !onlyCropsWithGrid_))
                rowCrops_.push_back(c);
    }

    // Goes through the crops in layout order at pixel (x, row). The first crop of a geometry
    // records its class; a later one of another class makes the geometry conflicting, and it casts
    // no vote. A crop without a grid only covers.
    void gather(std::int64_t x)
    {
        covering_.clear();
        tally_.clear();
        ++stamp_;
        for (std::size_t c : rowCrops_) {
            if (!sampling_.coversColumn(c, x))
                continue;
            Geometry& geometry = geometries_[std::size_t(sampling_.geometryOf(c))];
            if (geometry.stamp != stamp_) {
                geometry = {stamp_};
                covering_.push_back(sampling_.geometryOf(c));
            }
            if (!sampling_.hasGrid(c))
                continue;
            const SceneClassID id = sampling_.classAt(c, x, row_);
            if (!geometry.recorded) {
                geometry.recorded = true;
                geometry.classID = id;
            } else if (geometry.classID != id) {
                geometry.conflicting = true;
            }
        }
        for (std::int32_t g : covering_) {
            const Geometry& geometry = geometries_[std::size_t(g)];
            if (geometry.recorded && !geometry.conflicting)
                addVote(geometry.classID);
        }
    }

    std::int64_t covering() const { return std::int64_t(covering_.size()); }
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
        std::uint64_t stamp = 0;  // the gather that last reset it
        SceneClassID classID = noSceneClass;
        bool recorded = false;
        bool conflicting = false;
    };

    void addVote(SceneClassID id)
    {
        for (ClassVotes& entry : tally_)
            if (entry.id == id) {
                ++entry.votes;
                return;
            }
        tally_.push_back({id, 1});
    }

    const CropSampling& sampling_;
    bool onlyCropsWithGrid_;
    std::int64_t row_ = 0;
    std::uint64_t stamp_ = 0;
    std::vector<std::size_t> rowCrops_;
    std::vector<Geometry> geometries_;   // by geometry number
    std::vector<std::int32_t> covering_; // the covering geometries, in order of their first crop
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

}  // namespace

CropFamilyVotes cropFamilyVotes(std::span<const CropPrediction> crops, std::int64_t width, std::int64_t height,
                                std::int64_t sourceWidth, std::int64_t sourceHeight, const FamilyTable& table)
{
    if (width < 1 || height < 1)
        return {};
    const auto n = std::size_t(width * height);
    CropFamilyVotes votes{std::vector<std::uint8_t>(6 * n, 0), std::vector<std::uint8_t>(n, 0)};
    const CropSampling sampling(crops, width, height, sourceWidth, sourceHeight);
    forEachRowBand(height, [&](const tbb::blocked_range<std::int64_t>& rows) {
        PixelEvidence evidence(sampling, true);
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
            evidence.startRow(row);
            for (std::int64_t column = 0; column < width; ++column) {
                const auto p = std::size_t(row * width + column);
                evidence.gather(column);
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
    std::vector<std::int64_t> gridColumns(static_cast<std::size_t>(width));
    for (std::int64_t column = 0; column < width; ++column)
        gridColumns[std::size_t(column)] = centreSampleIndex(column, width, grid->width);
    forEachRowBand(height, [&](const tbb::blocked_range<std::int64_t>& rows) {
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
            const SceneClassID* gridRow =
                grid->classIDs.data() + centreSampleIndex(row, height, grid->height) * grid->width;
            SceneClassID* out = map.data() + row * width;
            for (std::int64_t column = 0; column < width; ++column)
                out[column] = gridRow[gridColumns[std::size_t(column)]];
        }
    });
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
    std::vector<SceneClassID> resolved;
    std::vector<char> overrode;
    std::vector<std::int64_t> objectSizes;
    // Fresh memory costs a page fault a page, which on some machines costs more than the vote
    // itself: the arrays are made side by side, so their faults are taken in parallel.
    const auto size = std::size_t(n);
    tbb::parallel_invoke([&] { resolved = out.fullClassIDs; }, [&] { overrode.assign(size, 0); },
                         [&] { out.winningVotes.assign(size, 0); }, [&] { out.voteMargins.assign(size, 0); },
                         [&] { out.winningFamilies.assign(size, std::nullopt); },
                         [&] { out.familyWinningVotes.assign(size, 0); },
                         [&] { out.familyVoteMargins.assign(size, 0); },
                         [&] { out.rawCropEvidence.assign(size, RVSceneRawCropEvidence{}); },
                         [&] { objectSizes = objectComponentSizes(out.fullClassIDs, width, height, table); });

    // Each pixel writes only its own entries, so rows are voted in parallel.
    const CropSampling sampling(crops, width, height, sourceWidth, sourceHeight);
    VoteArrays arrays{resolved, overrode, out};
    forEachRowBand(height, [&](const tbb::blocked_range<std::int64_t>& rows) {
        PixelEvidence evidence(sampling, false);
        for (std::int64_t row = rows.begin(); row < rows.end(); ++row) {
            evidence.startRow(row);
            for (std::int64_t column = 0; column < width; ++column) {
                evidence.gather(column);
                voteAtPixel(std::size_t(row * width + column), evidence, out.fullClassIDs, objectSizes, n, table,
                            arrays);
            }
        }
    });

    out.cropOverrode.assign(overrode.begin(), overrode.end());
    out.resolvedClassIDs = cleanUpResolvedRegions(std::move(resolved), out.fullClassIDs, out.cropOverrode, out.winningVotes,
                                                  out.voteMargins, width, height, table);
    // An override stays only where the clean-up left a class other than the full frame's.
    for (std::size_t p = 0; p < std::size_t(n); ++p)
        out.cropOverrode[p] = out.cropOverrode[p] && out.resolvedClassIDs[p] != noSceneClass
                              && out.resolvedClassIDs[p] != out.fullClassIDs[p];
    return out;
}

}  // namespace quessel::RVSceneAnalysis
