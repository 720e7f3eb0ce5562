/*
 * Enlarges a two-valued label grid to image size, letting pixel colours decide near label borders.
 * Constructing Upsampling marks the band of cells around borders and precomputes which cell each
 * pixel row and column falls in. gatherSamples then averages the colours of each label per tile,
 * and decide uses those means for every pixel, so it may run only after gatherSamples has returned
 * true. While deciding, it collects the bounding box of pixels cut out as dark, and a last pass
 * over that box restores the thick components. Work is split over threads by tile rows or pixel
 * rows, so no two tasks write the same element.
 */
#include "app/scene/ColorGuidedUpsampling.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <limits>

#include "app/scene/ChessboardDistance.h"

namespace quessel {

namespace {

// Even, so the sampling step of 2 starts on an even row in every tile. A full tile has 32 × 32 =
// 1024 sample positions, of which at least tileSampleFloor must belong to a label for the tile to
// get its own mean.
constexpr std::int64_t tileSide = 64;
constexpr std::int64_t tileSampleFloor = 24;
// Squared distances: 1.2² — a band pixel changes side only when more than 1.2 times closer.
constexpr double switchRatio = 1.44;
constexpr std::uint8_t inside = 255;

// Indices into the per-label arrays, not label bytes: a byte of 0 means background, yet background
// has index 1.
enum Label { labelled = 0, background = 1 };

struct ColourSums {
    double r = 0, g = 0, b = 0;
    std::int64_t count = 0;

    void add(const std::uint8_t* pixel)
    {
        r += pixel[0], g += pixel[1], b += pixel[2];
        ++count;
    }
    void add(const ColourSums& other)
    {
        r += other.r, g += other.g, b += other.b;
        count += other.count;
    }
};

struct Colour {
    double r = 0, g = 0, b = 0;

    // Divides by the count unchecked, so the sums must hold at least one sample. gatherSamples
    // ensures this by testing the global counts first and the tile counts against the floor.
    static Colour meanOf(const ColourSums& sums)
    {
        const auto n = double(sums.count);
        return {sums.r / n, sums.g / n, sums.b / n};
    }
    double squaredDistance(const std::uint8_t* pixel) const
    {
        const double dr = pixel[0] - r, dg = pixel[1] - g, db = pixel[2] - b;
        return dr * dr + dg * dg + db * db;
    }
    double brightness() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

double brightnessOf(const std::uint8_t* pixel) { return 0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]; }

class Upsampling {
public:
    Upsampling(std::span<const std::uint8_t> labels, std::int64_t w, std::int64_t h, std::span<const std::uint8_t> rgba,
               std::int64_t W, std::int64_t H)
        : labels_(labels), rgba_(rgba), w_(w), h_(h), W_(W), H_(H), tilesX_((W + tileSide - 1) / tileSide),
          tilesY_((H + tileSide - 1) / tileSide)
    {
        markBand();
        cellRow_.resize(std::size_t(H));
        // Each pixel centre is mapped to the cell containing it, in whole numbers. With h = 2 and
        // H = 5, rows 0 and 1 give cell row 0 (2 × 3 / 10 = 0) and rows 2 to 4 give cell row 1 (2
        // × 5 / 10 = 1).
        for (std::int64_t y = 0; y < H; ++y)
            cellRow_[std::size_t(y)] = std::min(h * (2 * y + 1) / (2 * H), h - 1);
        cellColumn_.resize(std::size_t(W));
        for (std::int64_t x = 0; x < W; ++x)
            cellColumn_[std::size_t(x)] = std::min(w * (2 * x + 1) / (2 * W), w - 1);
    }

    // False when one label has no sample at all.
    bool gatherSamples()
    {
        const auto tiles = std::size_t(tilesX_ * tilesY_);
        std::array<std::vector<ColourSums>, 2> sums{std::vector<ColourSums>(tiles), std::vector<ColourSums>(tiles)};
        // Each band of tile rows writes only its own tiles.
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, tilesY_), [&](const tbb::blocked_range<std::int64_t>& range) {
            for (std::int64_t ty = range.begin(); ty < range.end(); ++ty)
                for (std::int64_t y = ty * tileSide; y < std::min(H_, (ty + 1) * tileSide); y += 2)
                    for (std::int64_t x = 0; x < W_; x += 2) {
                        const std::int64_t cell = cellOf(x, y);
                        // Band cells may straddle the true edge, so their colours would mix both
                        // labels into the means.
                        if (band_[std::size_t(cell)])
                            continue;
                        const int label = labels_[std::size_t(cell)] ? labelled : background;
                        sums[label][std::size_t(tileOf(x, y))].add(pixel(x, y));
                    }
        });
        // Whole-number sums: exact in doubles, whatever the order.
        std::array<ColourSums, 2> global{};
        for (int label : {labelled, background})
            for (const ColourSums& tile : sums[label])
                global[label].add(tile);
        // Happens also when both labels occur in the grid but one lies wholly within the band, for
        // instance a single labelled cell. Without this return the fallback mean would divide by
        // zero.
        if (global[labelled].count == 0 || global[background].count == 0)
            return false;
        for (int label : {labelled, background}) {
            const Colour fallback = Colour::meanOf(global[label]);
            means_[label].resize(tiles);
            // Tiles with too few samples take the image-wide mean, so every tile has a usable
            // colour for both labels, even one that lies entirely on one side.
            for (std::size_t t = 0; t < tiles; ++t)
                means_[label][t] = sums[label][t].count >= tileSampleFloor ? Colour::meanOf(sums[label][t]) : fallback;
        }
        return true;
    }

    std::vector<std::uint8_t> decide()
    {
        std::vector<std::uint8_t> out(std::size_t(W_ * H_));
        // Each task fills its own rows of the output and returns the extent of its dark pixels;
        // the second lambda joins the extents, so no lock is needed.
        dark_ = tbb::parallel_reduce(
            tbb::blocked_range<std::int64_t>(0, H_), DarkExtent{},
            [&](const tbb::blocked_range<std::int64_t>& rows, DarkExtent extent) {
                for (std::int64_t y = rows.begin(); y < rows.end(); ++y)
                    for (std::int64_t x = 0; x < W_; ++x) {
                        const std::uint8_t value = decidePixel(x, y);
                        out[std::size_t(y * W_ + x)] = value;
                        // Zero alone is not enough: background cells and band pixels can be 0 as
                        // well, and those must never be restored as dark components.
                        if (value == 0 && isDarkCandidate(x, y))
                            extent.include(x, y);
                    }
                return extent;
            },
            [](DarkExtent a, const DarkExtent& b) {
                a.merge(b);
                return a;
            });
        if (!dark_.empty())
            keepThickDarkComponents(out);
        return out;
    }

private:
    // The bounding box of the pixels cut out as dark.
    struct DarkExtent {
        // The empty state has minima above and maxima below every coordinate, so the first include
        // sets all four sides.
        std::int64_t minX = std::numeric_limits<std::int64_t>::max(), minY = minX;
        std::int64_t maxX = -1, maxY = -1;
        bool empty() const { return maxX < 0; }
        void include(std::int64_t x, std::int64_t y)
        {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        void merge(const DarkExtent& other)
        {
            // Including the corners of an empty extent would push the huge starting minima into
            // the maxima.
            if (other.empty())
                return;
            include(other.minX, other.minY);
            include(other.maxX, other.maxY);
        }
    };

    std::int64_t cellOf(std::int64_t x, std::int64_t y) const
    {
        return cellRow_[std::size_t(y)] * w_ + cellColumn_[std::size_t(x)];
    }
    std::int64_t tileOf(std::int64_t x, std::int64_t y) const { return (y / tileSide) * tilesX_ + x / tileSide; }
    const std::uint8_t* pixel(std::int64_t x, std::int64_t y) const { return rgba_.data() + 4 * (y * W_ + x); }

    void markBand()
    {
        // Reduces labels to set or not set, so that neighbouring bytes 1 and 255 do not count as a
        // border.
        const auto at = [&](std::int64_t x, std::int64_t y) { return labels_[std::size_t(y * w_ + x)] != 0; };
        band_.assign(std::size_t(w_ * h_), 0);
        for (std::int64_t y = 0; y < h_; ++y)
            for (std::int64_t x = 0; x < w_; ++x) {
                const bool label = at(x, y);
                // Neighbours beyond the grid are ignored, so the grid's rim is no border by
                // itself. Both sides of a border qualify: in the row 0 0 0 1 1 1 cells 2 and 3 are
                // edges, and their 3 × 3 surroundings make cells 1 to 4 the band.
                const bool edge = (y > 0 && at(x, y - 1) != label) || (y + 1 < h_ && at(x, y + 1) != label)
                                  || (x > 0 && at(x - 1, y) != label) || (x + 1 < w_ && at(x + 1, y) != label);
                if (!edge)
                    continue;
                for (std::int64_t by = std::max<std::int64_t>(0, y - 1); by <= std::min(h_ - 1, y + 1); ++by)
                    for (std::int64_t bx = std::max<std::int64_t>(0, x - 1); bx <= std::min(w_ - 1, x + 1); ++bx)
                        band_[std::size_t(by * w_ + bx)] = 1;
            }
    }

    std::uint8_t decidePixel(std::int64_t x, std::int64_t y) const
    {
        const std::int64_t cell = cellOf(x, y);
        const bool isLabelled = labels_[std::size_t(cell)] != 0;
        const auto tile = std::size_t(tileOf(x, y));
        const std::uint8_t* p = pixel(x, y);
        if (band_[std::size_t(cell)]) {
            const double toLabelled = means_[labelled][tile].squaredDistance(p);
            const double toBackground = means_[background][tile].squaredDistance(p);
            // The cell's own label is favoured on both sides. With squared distances 140 to its
            // own mean and 100 to the other, a pixel keeps its label, as 140 is below 1.44 × 100;
            // with 150 and 100 it switches. A tie at the limit keeps the label too.
            if (isLabelled)
                return toLabelled <= switchRatio * toBackground ? inside : 0;
            return toBackground > switchRatio * toLabelled ? inside : 0;
        }
        if (!isLabelled)
            return 0;
        const double mean = means_[labelled][tile].brightness(), own = brightnessOf(p);
        // Both limits must hold. For a mean of 200 the ratio decides (below 144, where the
        // difference alone would allow 152); for a mean of 100 the difference does (below 52
        // instead of 72). With a mean of 48 or less nothing counts as dark.
        const bool dark = own < 0.72 * mean && mean - own > 48;
        return dark ? 0 : inside;
    }

    // A 0 outside the band on a labelled cell: a pixel cut out as dark.
    bool isDarkCandidate(std::int64_t x, std::int64_t y) const
    {
        const std::int64_t cell = cellOf(x, y);
        return !band_[std::size_t(cell)] && labels_[std::size_t(cell)] != 0;
    }

    // Dark components that reach deeper than s pixels from their edge (s about one cell, at least
    // 3, else 2) are labelled again. The distances are worked out over the dark pixels' bounding
    // box grown by one pixel: the nearest pixel that is not dark is never farther than that ring.
    void keepThickDarkComponents(std::vector<std::uint8_t>& out) const
    {
        // The cell size in pixels, rounded up, on the coarser axis: W = 1000 and w = 300 give 4.
        std::int64_t s = std::max((W_ + w_ - 1) / w_, (H_ + h_ - 1) / h_);
        if (s < 3)
            s = 2;
        // The added ring is clipped at the image border, which therefore does not count as an
        // edge: a dark strip along it is measured from its inner side only.
        const std::int64_t x0 = std::max<std::int64_t>(0, dark_.minX - 1), x1 = std::min(W_ - 1, dark_.maxX + 1);
        const std::int64_t y0 = std::max<std::int64_t>(0, dark_.minY - 1), y1 = std::min(H_ - 1, dark_.maxY + 1);
        const std::int64_t bw = x1 - x0 + 1, bh = y1 - y0 + 1;
        std::vector<std::uint8_t> flagged(std::size_t(bw * bh)), notFlagged(std::size_t(bw * bh));
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x) {
                const bool dark = out[std::size_t(y * W_ + x)] == 0 && isDarkCandidate(x, y);
                flagged[std::size_t((y - y0) * bw + (x - x0))] = dark;
                notFlagged[std::size_t((y - y0) * bw + (x - x0))] = !dark;
            }
        // Distance to the nearest pixel that is not dark, so a component's outermost pixels have
        // depth 1. With s = 4, a long bar 8 pixels wide reaches depth 4 and stays cut out, while
        // one 9 wide reaches 5 and is restored.
        const std::vector<std::int32_t> depth = chessboardDistanceMap(notFlagged, bw, bh);

        std::vector<std::int64_t> component;
        for (std::int64_t start = 0; start < bw * bh; ++start) {
            // 0 is not dark, 1 is dark and waiting, 2 is already in a component.
            if (flagged[std::size_t(start)] != 1)
                continue;
            component.assign(1, start);
            flagged[std::size_t(start)] = 2;  // visited
            bool thick = false;
            for (std::size_t head = 0; head < component.size(); ++head) {
                const std::int64_t i = component[head], x = i % bw, y = i / bw;
                // The walk goes on once the component is known to be thick, because all of its
                // pixels have to be collected for restoring.
                thick = thick || depth[std::size_t(i)] > s;
                // -1 stands for a neighbour outside the box. The column tests keep i - 1 and i + 1
                // from wrapping into the adjacent row.
                const std::int64_t neighbours[4] = {x > 0 ? i - 1 : -1, x + 1 < bw ? i + 1 : -1,
                                                    y > 0 ? i - bw : -1, y + 1 < bh ? i + bw : -1};
                for (std::int64_t next : neighbours)
                    if (next >= 0 && flagged[std::size_t(next)] == 1) {
                        flagged[std::size_t(next)] = 2;
                        component.push_back(next);
                    }
            }
            if (thick)
                for (std::int64_t i : component)
                    out[std::size_t((y0 + i / bw) * W_ + x0 + i % bw)] = inside;
        }
    }

    // Views of the caller's arrays, which must outlive this object.
    std::span<const std::uint8_t> labels_, rgba_;
    std::int64_t w_, h_, W_, H_, tilesX_, tilesY_;
    std::vector<std::uint8_t> band_;
    std::vector<std::int64_t> cellRow_, cellColumn_;
    std::array<std::vector<Colour>, 2> means_;
    DarkExtent dark_;
};

// Multiplies with overflow checks, so that huge sides cannot wrap round to a matching length. The
// caller rejects sides below 1 beforehand.
bool fitsGrid(std::size_t size, std::int64_t width, std::int64_t height, std::int64_t channels)
{
    std::int64_t count = 0;
    return !__builtin_mul_overflow(width, height, &count) && !__builtin_mul_overflow(count, channels, &count)
           && std::int64_t(size) == count;
}

}  // namespace

std::vector<std::uint8_t> upsampleLabelMapColorGuided(std::span<const std::uint8_t> labels, std::int64_t w,
                                                      std::int64_t h, std::span<const std::uint8_t> rgba,
                                                      std::int64_t W, std::int64_t H)
{
    const auto unchanged = [&] { return std::vector<std::uint8_t>(labels.begin(), labels.end()); };
    if (w < 1 || h < 1 || W < 1 || H < 1 || !fitsGrid(labels.size(), w, h, 1) || !fitsGrid(rgba.size(), W, H, 4))
        return unchanged();
    Upsampling upsampling(labels, w, h, rgba, W, H);
    if (!upsampling.gatherSamples())
        return unchanged();
    return upsampling.decide();
}

}  // namespace quessel
