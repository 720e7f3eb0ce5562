/*
 * Looks for a bright, evenly coloured band along the edges of a raster. The edges are cut into
 * short segments, and a segment becomes a tile when it outshines a strip further inward and is
 * even and of one colour. Tiles that resemble a common reference and lie close together on the
 * perimeter form groups, and the largest group is reduced to median values if enough of it
 * remains. The scan and filmBorderReach take their distances from the same geometry, so a change
 * there moves both.
 */
#include "Brisane/analysis/FilmBorderEvidence.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "Brisane/analysis/AnalysisPixels.h"

namespace brisane {

namespace {

enum Side { top = 0, bottom = 1, left = 2, right = 3 };

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // end exclusive

    PixelBox clippedTo(int width, int height) const
    {
        // A box wholly outside the raster collapses to zero width or height, so loops over it do
        // nothing and the 16-pixel minimum then rejects it.
        return {std::clamp(x0, 0, width), std::clamp(y0, 0, height), std::clamp(x1, 0, width),
                std::clamp(y1, 0, height)};
    }
};

// `first` and `last` mark the low and high end of the coordinate, not of the walk: on the bottom
// edge, walked right to left, the segment visited first has `last` set.
struct Segment {
    Side side;
    int begin;  // along the edge
    int end;
    bool first;
    bool last;
    int position;
};

// Median luminance of the valid pixels of a box; nothing with fewer than 16.
std::optional<double> medianLuminance(const AnalysisRaster& raster, const PixelBox& box)
{
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(std::max(box.x1 - box.x0, 0)) *
                   static_cast<std::size_t>(std::max(box.y1 - box.y0, 0)));
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (const std::uint16_t* p = raster.pixel(x, y); isValidPixel(p))
                values.push_back(luminanceOf(linearOfSample(p[0]), linearOfSample(p[1]), linearOfSample(p[2])));
    if (values.size() < 16)
        return std::nullopt;
    return percentile(std::move(values), 0.5);
}

PixelBox tileBox(const Segment& s, int unit, int width, int height)
{
    switch (s.side) {
    case top: return PixelBox{s.begin, 0, s.end, std::min(unit, height)}.clippedTo(width, height);
    case bottom: return PixelBox{s.begin, height - unit, s.end, height}.clippedTo(width, height);
    case left: return PixelBox{0, s.begin, unit, s.end}.clippedTo(width, height);
    case right: return PixelBox{width - unit, s.begin, width, s.end}.clippedTo(width, height);
    }
    return {};
}

// The strip at distance d inward; the corner segments' range is moved by d away from the corner.
PixelBox stripBox(const Segment& s, int unit, int d, int width, int height)
{
    int begin = s.begin;
    int end = s.end;
    // Unshifted, a corner's strip would stay inside the border of the adjoining side at every
    // depth. On a top edge 1200 pixels wide the first segment is 0–50, and at d = 40 its strip
    // runs from 40 to 90.
    if (s.first) {
        begin += d;
        end += d;
    } else if (s.last) {
        begin -= d;
        end -= d;
    }
    switch (s.side) {
    case top: return PixelBox{begin, d, end, d + unit}.clippedTo(width, height);
    case bottom: return PixelBox{begin, height - d - unit, end, height - d}.clippedTo(width, height);
    case left: return PixelBox{d, begin, d + unit, end}.clippedTo(width, height);
    case right: return PixelBox{width - d - unit, begin, width - d, end}.clippedTo(width, height);
    }
    return {};
}

std::optional<QSFilmBorderTile> evaluateBorderTile(const AnalysisRaster& raster, const PixelBox& box,
                                                   const Segment& segment, int perimeterCount, double stripLuminance,
                                                   int depth, double minimumTileLuminance)
{
    std::vector<QSFilmTypePixel> pixels;
    long long invalid = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            if (isValidPixel(raster.pixel(x, y)))
                pixels.push_back(filmTypePixel(raster, x, y));
            else
                ++invalid;
        }
    const double total = static_cast<double>(pixels.size()) + static_cast<double>(invalid);
    // The count is tested first, so an empty box, whose total is 0, never reaches the division.
    // Five invalid pixels in 500 still pass.
    if (pixels.size() < 16 || static_cast<double>(invalid) / total > 0.01)
        return std::nullopt;

    std::vector<double> r, g, b, l, rg, bg;
    for (const QSFilmTypePixel& p : pixels) {
        r.push_back(p.red);
        g.push_back(p.green);
        b.push_back(p.blue);
        l.push_back(p.luminance);
        rg.push_back(p.logRedGreen);
        bg.push_back(p.logBlueGreen);
    }
    const double mr = percentile(r, 0.5);
    const double mg = percentile(g, 0.5);
    const double mb = percentile(b, 0.5);
    const double ml = percentile(l, 0.5);
    // Tested again although the caller has done so, because this median is taken from
    // filmTypePixel's luminance and not from medianLuminance.
    const double contrast = ml / std::max(stripLuminance, 1e-5);
    if (ml < minimumTileLuminance || contrast < 1.08)
        return std::nullopt;

    // Even: each channel's 10–90% spread at most 12% of its median.
    double spread = 0.0;
    // A channel with a median under 0.02 is judged against 0.02, so slight noise in a nearly black
    // channel does not fail the tile.
    for (auto [values, m] : {std::pair{&r, mr}, std::pair{&g, mg}, std::pair{&b, mb}})
        spread = std::max(spread, (percentile(*values, 0.9) - percentile(*values, 0.1)) / std::max(m, 0.02));
    if (spread > 0.12)
        return std::nullopt;

    // One colour: the chroma of nine pixels in ten within 0.06 of the tile's median chroma.
    const double mrg = percentile(rg, 0.5);
    const double mbg = percentile(bg, 0.5);
    std::vector<double> distances;
    // rg[i] and bg[i] must belong to the same pixel, so neither list may be reordered before this
    // loop.
    for (std::size_t i = 0; i < rg.size(); ++i)
        distances.push_back(std::hypot(rg[i] - mrg, bg[i] - mbg));
    if (percentile(std::move(distances), 0.9) > 0.06)
        return std::nullopt;

    QSFilmBorderTile tile;
    tile.side = segment.side;
    tile.perimeterPosition = segment.position;
    tile.perimeterCount = perimeterCount;
    tile.red = mr;
    tile.green = mg;
    tile.blue = mb;
    tile.luminance = ml;
    // These are ratios of the channel medians, which can differ from mrg and mbg, the medians of
    // the per-pixel ratios.
    tile.logRedGreen = logRatio(mr, mg);
    tile.logBlueGreen = logRatio(mb, mg);
    tile.insideContrast = contrast;
    tile.transitionDepth = depth;
    return tile;
}

std::optional<QSFilmBorderTile> scanBorderSegment(const AnalysisRaster& raster, const Segment& segment,
                                                  const FilmBorderGeometry& geometry, double minimumTileLuminance)
{
    const int w = raster.width;
    const int h = raster.height;
    const PixelBox tile = tileBox(segment, geometry.unit, w, h);
    const std::optional<double> tileLuminance = medianLuminance(raster, tile);
    if (!tileLuminance)
        return std::nullopt;
    // Depths run from shallow to deep, and the first strip that is dark enough marks where the
    // border ends. For a tile at 0.50, a strip at 0.48 gives 1.04 and the search goes on, while
    // one at 0.40 gives 1.25 and settles the depth.
    for (int depth : geometry.depths) {
        const int d = depth * geometry.unit;
        const std::optional<double> stripLuminance =
            medianLuminance(raster, stripBox(segment, geometry.unit, d, w, h));
        // A strip with too few valid pixels says nothing about the border's end, so the next depth
        // is tried.
        if (!stripLuminance)
            continue;
        // The tile's own tests are final: when they fail, no deeper strip is tried.
        if (*tileLuminance / std::max(*stripLuminance, 1e-5) >= 1.08)
            return evaluateBorderTile(raster, tile, segment, geometry.perimeterCount, *stripLuminance, d,
                                      minimumTileLuminance);
    }
    return std::nullopt;
}

// Keeps the logarithm in similar() finite for depths of 0 or less. Scanned tiles start at 4
// pixels, two units of at least 2, so the floor matters only for tiles built elsewhere.
int effectiveDepth(int depth)
{
    return depth >= 2 ? depth : 1;
}

bool similar(const QSFilmBorderTile& a, const QSFilmBorderTile& ref)
{
    // The luminance limit of 0.35 stops is a factor of about 1.27. The depth may differ by a
    // factor of two, one step of the doubling depths: a reference at 16 pixels accepts 8 to 32.
    return std::hypot(a.logRedGreen - ref.logRedGreen, a.logBlueGreen - ref.logBlueGreen) <= 0.1 &&
           std::fabs(std::log2(std::max(a.luminance, 1e-6) / std::max(ref.luminance, 1e-6))) <= 0.35 &&
           std::fabs(std::log2(static_cast<double>(effectiveDepth(a.transitionDepth)) /
                               effectiveDepth(ref.transitionDepth))) <= 1.0;
}

bool neighbours(const QSFilmBorderTile& a, const QSFilmBorderTile& b)
{
    // The perimeter is a ring: with 80 positions, 0 and 79 differ by 79 but are 1 apart.
    const int delta = std::abs(a.perimeterPosition - b.perimeterPosition);
    const int distance = std::min(delta, a.perimeterCount - delta);
    // On one side a single missing tile breaks the run; around a corner up to two missing tiles
    // are bridged.
    return distance == 1 || (a.side != b.side && distance < 4);
}

}  // namespace

FilmBorderGeometry filmBorderGeometry(int width, int height)
{
    FilmBorderGeometry geometry;
    const int shorter = std::min(width, height);
    // At 1500 × 1000 the unit is 4 pixels, each vertical side has 16 segments and the perimeter
    // 80. Scaling the side count by the aspect ratio keeps segments about equally long on all
    // sides, until the minimum of 12 applies.
    geometry.unit = std::max(static_cast<int>(std::round(0.004 * shorter)), 2);
    geometry.sideSegmentCount =
        std::max(static_cast<int>(std::round(24.0 * height / static_cast<double>(std::max(width, 1)))), 12);
    geometry.perimeterCount = 48 + 2 * geometry.sideSegmentCount;
    geometry.depths = {2, 4, 8};
    const int reach = static_cast<int>(std::trunc(0.12 * shorter));
    // The last depth may overshoot the reach: at 1500 × 1000 the reach is 120 pixels, 16 units
    // give only 64, so 32 units (128 pixels) are added.
    while (geometry.depths.back() * geometry.unit < reach)
        geometry.depths.push_back(geometry.depths.back() * 2);
    return geometry;
}

int filmBorderReach(int width, int height)
{
    const FilmBorderGeometry geometry = filmBorderGeometry(width, height);
    // The deepest strip is itself one unit thick, hence the + 1: (32 + 1) × 4 = 132 pixels at 1500
    // × 1000.
    return (geometry.depths.back() + 1) * geometry.unit;
}

std::vector<QSFilmBorderTile> scanFilmBorderTiles(const AnalysisRaster& raster, double referenceLuminance)
{
    const int w = raster.width;
    const int h = raster.height;
    const FilmBorderGeometry geometry = filmBorderGeometry(w, h);
    const int c = geometry.sideSegmentCount;
    const double minimumTileLuminance = std::max(0.45 * referenceLuminance, 0.06);

    // The walk goes clockwise around the frame, so tiles come out in perimeter order: top left to
    // right, right top to bottom, bottom right to left, left bottom to top.
    std::vector<Segment> segments;
    // Multiplying before dividing makes each segment begin where the one before it ends, with the
    // rounding spread along the edge: at width 100 they are 4 or 5 pixels long and the last ends
    // at 100.
    for (int k = 0; k < 24; ++k)
        segments.push_back({top, k * w / 24, (k + 1) * w / 24, k == 0, k == 23, k});
    for (int m = 0; m < c; ++m)
        segments.push_back({right, m * h / c, (m + 1) * h / c, m == 0, m == c - 1, 24 + m});
    // The position follows the walk while k follows the coordinate, so k = 23 gets 24 + c and k =
    // 0 gets 47 + c. neighbours() relies on this numbering having no gaps.
    for (int k = 23; k >= 0; --k)
        segments.push_back({bottom, k * w / 24, (k + 1) * w / 24, k == 0, k == 23, 24 + c + (23 - k)});
    for (int m = c - 1; m >= 0; --m)
        segments.push_back({left, m * h / c, (m + 1) * h / c, m == 0, m == c - 1, 48 + c + (c - 1 - m)});

    std::vector<QSFilmBorderTile> tiles;
    for (const Segment& segment : segments)
        if (auto tile = scanBorderSegment(raster, segment, geometry, minimumTileLuminance))
            tiles.push_back(*tile);
    return tiles;
}

std::optional<QSFilmBorderEvidence> filmBorderFromTiles(const std::vector<QSFilmBorderTile>& tiles)
{
    if (tiles.empty())
        return std::nullopt;

    std::vector<QSFilmBorderTile> best;
    // Each tile takes a turn as the reference. Comparing with it and not with the adjacent tile
    // stops a slowly drifting colour from chaining into one group.
    for (const QSFilmBorderTile& reference : tiles) {
        std::vector<QSFilmBorderTile> candidates;
        for (const QSFilmBorderTile& tile : tiles)
            if (similar(tile, reference))
                candidates.push_back(tile);
        // Connected runs around the perimeter, grown depth-first in list order.
        std::vector<bool> visited(candidates.size(), false);
        for (std::size_t start = 0; start < candidates.size(); ++start) {
            if (visited[start])
                continue;
            std::vector<QSFilmBorderTile> group;
            std::vector<std::size_t> stack{start};
            visited[start] = true;
            while (!stack.empty()) {
                std::size_t i = stack.back();
                stack.pop_back();
                group.push_back(candidates[i]);
                // Counting down pushes the lowest index last, so it is popped first. Marking tiles
                // when they are pushed keeps any from entering the stack twice.
                for (std::size_t j = candidates.size(); j-- > 0;)
                    if (!visited[j] && neighbours(candidates[i], candidates[j])) {
                        visited[j] = true;
                        stack.push_back(j);
                    }
            }
            // The strict comparison keeps the earliest of equally large groups, so the result
            // depends on the order of the tiles.
            if (group.size() > best.size())
                best = std::move(group);
        }
    }

    std::map<int, int> perSide;
    for (const QSFilmBorderTile& tile : best)
        ++perSide[tile.side];
    std::vector<QSFilmBorderTile> kept;
    // A lone tile on a side is dropped before the total is tested: seven on top and one on the
    // right leave 7, which is too few.
    for (const QSFilmBorderTile& tile : best)
        if (perSide[tile.side] >= 2)
            kept.push_back(tile);
    int sides = 0;
    for (auto [side, count] : perSide)
        if (count >= 2)
            ++sides;
    if (kept.size() < 8 || sides == 0)
        return std::nullopt;

    std::vector<double> r, g, b, contrast;
    for (const QSFilmBorderTile& tile : kept) {
        r.push_back(tile.red);
        g.push_back(tile.green);
        b.push_back(tile.blue);
        contrast.push_back(tile.insideContrast);
    }
    QSFilmBorderEvidence evidence;
    // Each channel's median is taken separately, so the resulting colour need not be that of any
    // one tile.
    evidence.red = percentile(r, 0.5);
    evidence.green = percentile(g, 0.5);
    evidence.blue = percentile(b, 0.5);
    const double largest = std::max({evidence.red, evidence.green, evidence.blue});
    const double smallest = std::min({evidence.red, evidence.green, evidence.blue});
    evidence.channelRatio = largest / std::max(smallest, 1e-5);
    evidence.tileCount = static_cast<int>(kept.size());
    evidence.sideCount = sides;
    // This is the tenth percentile, not the smallest contrast among the tiles.
    evidence.minimumInsideContrast = percentile(contrast, 0.1);
    return evidence;
}

std::optional<QSFilmBorderEvidence> detectFilmBorder(const AnalysisRaster& raster, double referenceLuminance)
{
    return filmBorderFromTiles(scanFilmBorderTiles(raster, referenceLuminance));
}

}  // namespace brisane
