/*
 * Flags pavement pixels for clearing when they form a flat grey band at the bottom of the frame
 * that runs along one large class-1 region. After checking the input, the pass first numbers the
 * large class-1 regions, then splits pavement components into groups and tests their shape, votes
 * and saturation before their contact with those regions. The region map is the state the two
 * stages share, so the numbering has to come first. Thresholds are mostly written as integer
 * products, which avoids the truncation a division would bring.
 */
#include "app/scene/PavementBandClearing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "app/scene/ComponentGrowth.h"
#include "app/scene/FeatureChecks.h"
#include "app/scene/ObjectComponents.h"
#include "app/scene/RefinementStatistics.h"

namespace quessel::RVSceneFamilyRefinement {

namespace {

constexpr SceneClassID classOne = 1;
constexpr SceneClassID pavement = 191;

int waterVotes(const RVSceneRawCropEvidence& e) { return int(e.seaVotes) + e.riverVotes + e.otherWaterVotes; }

// With 9 covering and 6 valid votes, 3 water, 1 class-16 and 2 tree votes pass (6 in total); one
// more tree vote makes 7 and fails.
bool evidenceIsConsistent(const RVSceneRawCropEvidence& e)
{
    return e.coveringGeometryVotes <= 9 && e.validGeometryVotes <= e.coveringGeometryVotes
           && waterVotes(e) + e.class16Votes + e.treeVotes <= e.validGeometryVotes;
}

// Starts inverted, so the first include sets both ends of each axis. Spans count both ends: rows 3
// to 5 make 3. They mean nothing before a pixel has been included.
struct Extent {
    std::int64_t minRow = std::numeric_limits<std::int64_t>::max(), maxRow = -1;
    std::int64_t minColumn = std::numeric_limits<std::int64_t>::max(), maxColumn = -1;
    void include(std::int64_t row, std::int64_t column)
    {
        minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
        minColumn = std::min(minColumn, column), maxColumn = std::max(maxColumn, column);
    }
    std::int64_t rows() const { return maxRow - minRow + 1; }
    std::int64_t columns() const { return maxColumn - minColumn + 1; }
};

// What one large class-1 region sees of a band along their common edge.
struct Contact {
    // Counts pixel pairs, not pixels: a band pixel with two neighbours in the region adds 2. The
    // sets hold the band's own columns and rows, and the distances are sums until divided by this
    // count.
    std::int64_t count = 0;
    std::set<std::int64_t> columns, rows;
    double chromaDistance = 0, logLumaDistance = 0;
};

// Keeps a reference and spans to the caller's data, which must outlive it. Methods index without
// size checks, so the arrays have to be validated before construction, and
// findLargeClassOneRegions has to run before clearBands.
class PavementPass {
public:
    PavementPass(const RVSceneImageFeatures& features, std::span<const SceneClassID> full,
                 std::span<const SceneClassID> resolved, std::span<const RVSceneRawCropEvidence> evidence)
        : features_(features), full_(full), resolved_(resolved), evidence_(evidence), width_(features.width),
          height_(features.height), count_(features.width * features.height)
    {
    }

    // Numbers the large class-1 regions; false when there is none.
    bool findLargeClassOneRegions()
    {
        region_.assign(std::size_t(count_), -1);
        // The two cases meet at 12,800 pixels, where one percent is 128. A 1920 × 1080 frame asks
        // for 20,736.
        const std::int64_t minimumSize = count_ < 12'800 ? 128 : count_ / 100;
        std::vector<bool> visited(std::size_t(count_), false);
        std::vector<std::int64_t> component;
        std::int64_t next = 0;
        for (std::int64_t p = 0; p < count_; ++p) {
            if (visited[std::size_t(p)] || !isBoth(p, classOne))
                continue;
            growComponent(p, visited, width_, height_, component,
                          [&](std::int64_t, std::int64_t to) { return isBoth(to, classOne); });
            const Extent extent = extentOf(component);
            // Size alone is not enough: the region must also span a quarter of the height or of
            // the width. Regions that fail keep -1 and are ignored as contacts.
            if (std::int64_t(component.size()) >= minimumSize
                && (extent.rows() * 4 >= height_ || extent.columns() * 4 >= width_)) {
                for (std::int64_t i : component)
                    region_[std::size_t(i)] = next;
                // Numbers run from 0 without gaps, because they later index the contacts vector
                // directly.
                ++next;
            }
        }
        regionCount_ = next;
        return next > 0;
    }

    void clearBands(std::vector<bool>& clear) const
    {
        std::vector<bool> visited(std::size_t(count_), false);
        std::vector<bool> mask(std::size_t(count_), false);
        std::vector<std::int64_t> component;
        for (std::int64_t p = 0; p < count_; ++p) {
            if (visited[std::size_t(p)] || !isBoth(p, pavement))
                continue;
            growComponent(p, visited, width_, height_, component,
                          [&](std::int64_t, std::int64_t to) { return isBoth(to, pavement); });
            // The mask holds one component at a time and is wiped pixel by pixel afterwards, so
            // the next component starts from a blank mask without clearing the full grid.
            for (std::int64_t i : component)
                mask[std::size_t(i)] = true;
            const auto groups = splitIntoCoreGroups(component, mask, features_, width_, height_);
            for (std::int64_t i : component)
                mask[std::size_t(i)] = false;
            // Groups are judged separately, so one part of a pavement component can be cleared
            // while the rest stays. The cheaper neighbour-free test runs first.
            for (const std::vector<std::int64_t>& group : groups)
                if (isBand(group) && touchesOneRegionAlongIt(group))
                    for (std::int64_t i : group)
                        clear[std::size_t(i)] = true;
        }
    }

private:
    bool isBoth(std::int64_t p, SceneClassID id) const
    {
        return full_[std::size_t(p)] == id && resolved_[std::size_t(p)] == id;
    }

    Extent extentOf(std::span<const std::int64_t> pixels) const
    {
        Extent extent;
        for (std::int64_t i : pixels)
            extent.include(i / width_, i % width_);
        return extent;
    }

    // The limits join up: 10,240 / 20 = 512 and 128,000 / 1,000 = 128. A 1920 × 1080 frame accepts
    // 2,073 to 103,680 pixels.
    bool sizeFits(std::int64_t size) const
    {
        if (count_ < 10'240)
            return size >= 128 && size <= 512;
        if (count_ < 128'000)
            return size >= 128 && size <= count_ / 20;
        return size >= count_ / 1'000 && size <= count_ / 20;
    }

    // A wide, flat group along the bottom edge of the bottom quarter, continuous along the last
    // row, that the crops call water once nearly everywhere but twice almost nowhere, and grey.
    bool isBand(const std::vector<std::int64_t>& group) const
    {
        const Extent extent = extentOf(group);
        const auto size = std::int64_t(group.size());
        // In a frame 100 rows high the group must reach row 99 and may not start above row 75.
        if (extent.maxRow != height_ - 1 || !sizeFits(size) || extent.minRow * 4 < 3 * height_)
            return false;
        if (extent.columns() * 4 < width_ || extent.columns() < 4 * extent.rows())
            return false;
        std::set<std::int64_t> lastRow;
        std::int64_t oneVote = 0, twoVotes = 0;
        float saturation = 0;
        for (std::int64_t i : group) {
            if (i / width_ == height_ - 1)
                lastRow.insert(i % width_);
            const int votes = waterVotes(evidence_[std::size_t(i)]);
            oneVote += votes >= 1;
            twoVotes += votes >= 2;
            saturation += features_.saturation[std::size_t(i)];
        }
        // A band 40 columns wide needs 20 pixels in the last row and an unbroken run of 20 among
        // them.
        if (2 * std::int64_t(lastRow.size()) < extent.columns() || 2 * longestConsecutiveRun(lastRow) < extent.columns())
            return false;
        // For 200 pixels, at least 180 need one water vote or more, and at most 10 may have two or
        // more.
        if (oneVote * 10 < size * 9 || size < 20 * twoVotes)
            return false;
        // The size cannot be zero here, since sizeFits demands at least 128 pixels.
        return saturation / float(size) <= 0.15f;
    }

    bool touchesOneRegionAlongIt(const std::vector<std::int64_t>& band) const
    {
        std::vector<Contact> contacts(static_cast<std::size_t>(regionCount_));
        for (std::int64_t p : band)
            for (std::int64_t q : fourNeighbours(p, width_, height_)) {
                // Neighbours inside the band or in a small class-1 region carry -1 and are
                // skipped, so they do not weigh on the nine-tenths share below.
                const std::int64_t k = region_[std::size_t(q)];
                if (k < 0)
                    continue;
                Contact& c = contacts[std::size_t(k)];
                ++c.count;
                c.columns.insert(p % width_);
                c.rows.insert(p / width_);
                const auto a = std::size_t(p), b = std::size_t(q);
                const float dr = features_.chromaR[a] - features_.chromaR[b];
                const float dg = features_.chromaG[a] - features_.chromaG[b];
                const float db = features_.chromaB[a] - features_.chromaB[b];
                c.chromaDistance += std::sqrt(dr * dr + dg * dg + db * db);
                c.logLumaDistance += std::fabs(features_.logLuma[a] - features_.logLuma[b]);
            }
        std::int64_t total = 0;
        std::size_t best = 0;
        for (std::size_t k = 0; k < contacts.size(); ++k) {
            total += contacts[k].count;
            if (contacts[k].count > contacts[best].count)
                best = k;
        }
        // Also covers the case of no regions, before contacts[best] is read.
        if (total == 0)
            return false;
        const Contact& c = contacts[best];
        const Extent extent = extentOf(band);
        const auto size = std::int64_t(band.size());
        // Below 1,024 pixels the floor is 32 contacts, which equals 1,024 / 32, so the demand does
        // not jump at the switch.
        const bool enoughContacts = size < 1'024 ? c.count > 31 : c.count >= size / 32;
        // One region must supply nine tenths of the contacts and reach three quarters of the
        // band's columns and rows. A region resting on a straight top edge supplies a single row,
        // which is enough only for a band one row high; thicker bands need a stepped or side
        // contact too. The colour limits apply to the mean over contact pairs, so a few sharp
        // pairs can be outweighed.
        return c.count * 10 >= total * 9 && enoughContacts
               && std::int64_t(c.columns.size()) * 4 >= 3 * extent.columns()
               && std::int64_t(c.rows.size()) * 4 >= 3 * extent.rows()
               && c.chromaDistance / double(c.count) <= 0.02 && c.logLumaDistance / double(c.count) <= 0.06;
    }

    const RVSceneImageFeatures& features_;
    std::span<const SceneClassID> full_, resolved_;
    std::span<const RVSceneRawCropEvidence> evidence_;
    std::int64_t width_, height_, count_;
    std::vector<std::int64_t> region_;
    std::int64_t regionCount_ = 0;
};

}  // namespace

std::vector<bool> clearPavementBandsBesideClassOne(const RVSceneImageFeatures& features,
                                                   std::span<const SceneClassID> fullClassIDs,
                                                   std::span<const SceneClassID> resolvedClassIDs,
                                                   std::span<const RVSceneRawCropEvidence> rawCropEvidence)
{
    std::int64_t count = 0;
    // The product is checked before anything is allocated; PavementPass multiplies the same sides
    // again without a check and relies on this one.
    if (features.width < 1 || features.height < 1 || __builtin_mul_overflow(features.width, features.height, &count))
        return {};
    std::vector<bool> clear(std::size_t(count), false);
    const auto fills = [&](std::size_t size) { return std::int64_t(size) == count; };
    if (!fills(fullClassIDs.size()) || !fills(resolvedClassIDs.size()) || !fills(rawCropEvidence.size())
        || !featuresAreValid(features, count)
        || !std::all_of(rawCropEvidence.begin(), rawCropEvidence.end(), evidenceIsConsistent))
        return clear;
    PavementPass pass(features, fullClassIDs, resolvedClassIDs, rawCropEvidence);
    if (!pass.findLargeClassOneRegions())
        return clear;
    pass.clearBands(clear);
    return clear;
}

}  // namespace quessel::RVSceneFamilyRefinement
