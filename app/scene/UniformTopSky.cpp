/*
 * Finds a smooth, evenly coloured sky hanging from the top edge, using image features alone.
 * uniformTopSky drives the steps: edgeStrength makes the edge map the later tests share, the
 * longest smooth stretch of the top rows supplies a mean colour, and seeds of that colour are
 * flooded outwards. fillBelowSky then closes gaps, and keepTopAnchoredComponents drops what does
 * not hang from the top. Filling has to come before that filter, because it can set pixels that
 * touch no sky. An all-zero mask means no sky was found.
 */
#include "app/scene/UniformTopSky.h"

#include <algorithm>
#include <cmath>

#include "app/scene/SkyExpansion.h"

namespace quessel::RVSkyMask {

namespace {

// The limits widen from seeding to filling to growth, for edges and for colour distance alike: a
// region must start on clearly matching pixels but may then spread over somewhat weaker ones.
constexpr float smoothEdge = 0.045f;  // top band and seeds
constexpr float growthEdge = 0.075f;
constexpr float fillEdge = 0.065f;
constexpr float seedDistance = 0.075f, growthDistance = 0.11f, fillDistance = 0.095f;

bool fillsGrid(const RVSceneImageFeatures& f)
{
    if (f.width < 1 || f.height < 1)
        return false;
    const auto n = std::size_t(f.width * f.height);
    for (const auto* plane : {&f.luma, &f.logLuma, &f.chromaR, &f.chromaG, &f.chromaB, &f.saturation,
                              &f.gradientMagnitude, &f.localTexture})
        if (plane->size() != n)
            return false;
    return true;
}

float chromaDistance(const RVSceneImageFeatures& f, std::size_t at, const Chroma& sky)
{
    const float dr = f.chromaR[at] - sky.r, dg = f.chromaG[at] - sky.g, db = f.chromaB[at] - sky.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// The first longest run of consecutive set entries: {start, length}.
std::pair<std::int64_t, std::int64_t> longestRun(const std::vector<bool>& set)
{
    // The loop runs one position past the end so that a run reaching the last entry is closed too.
    // For 1 1 0 1 1 it records {0, 2} at x = 2; at x = 5 the second run is no longer than that, so
    // the first stays. With nothing set the length is 0.
    std::int64_t bestStart = 0, bestLength = 0, start = 0;
    for (std::int64_t x = 0; x <= std::int64_t(set.size()); ++x) {
        if (x < std::int64_t(set.size()) && set[std::size_t(x)])
            continue;
        if (x - start > bestLength)
            bestStart = start, bestLength = x - start;
        start = x + 1;
    }
    return {bestStart, bestLength};
}

}  // namespace

std::vector<float> edgeStrength(const RVSceneImageFeatures& f)
{
    if (!fillsGrid(f))
        return {};
    const std::int64_t W = f.width, H = f.height;
    std::vector<float> edge(std::size_t(W * H));
    const auto chromaStep = [&](std::size_t a, std::size_t b) {
        return std::fabs(f.chromaR[a] - f.chromaR[b]) + std::fabs(f.chromaG[a] - f.chromaG[b])
               + std::fabs(f.chromaB[a] - f.chromaB[b]);
    };
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            // Neighbours are clamped to the grid, so a border pixel is compared with itself on the
            // outer side and its difference spans one step instead of two.
            const auto left = std::size_t(y * W + std::max<std::int64_t>(x - 1, 0));
            const auto right = std::size_t(y * W + std::min(x + 1, W - 1));
            const auto up = std::size_t(std::max<std::int64_t>(y - 1, 0) * W + x);
            const auto down = std::size_t(std::min(y + 1, H - 1) * W + x);
            const float lumaEdge = std::max(std::fabs(f.luma[right] - f.luma[left]), std::fabs(f.luma[down] - f.luma[up]));
            // The three channel differences are summed, then halved before being weighed against
            // luma. A luma step of 0.06 and a chroma sum of 0.10 give max(0.06, 0.05) = 0.06: too
            // strong for a seed, weak enough for filling and growth.
            const float chromaEdge = 0.5f * std::max(chromaStep(right, left), chromaStep(down, up));
            edge[std::size_t(y * W + x)] = std::max(lumaEdge, chromaEdge);
        }
    return edge;
}

void fillBelowSky(std::vector<std::uint8_t>& mask, std::span<const float> edge, const RVSceneImageFeatures& f,
                  const Chroma& sky)
{
    const std::int64_t W = f.width, H = f.height;
    if (!fillsGrid(f) || std::int64_t(mask.size()) != W * H || std::int64_t(edge.size()) != W * H)
        return;
    // The bottom line is taken once, before filling, so pixels set below cannot push it further
    // down. As it also draws on nearby columns, a column without sky of its own can be filled.
    const std::vector<std::int64_t> bottom = columnBottomProfile(mask, W, H);
    // A grid of 300 rows allows 6 rows below the line; low grids still get one. Unset pixels above
    // the line are tested as well, which closes holes inside the sky.
    const std::int64_t margin = std::max<std::int64_t>(1, std::llround(double(H) * 0.02));
    for (std::int64_t y = 0; y < H; ++y)
        for (std::int64_t x = 0; x < W; ++x) {
            const auto at = std::size_t(y * W + x);
            if (!mask[at] && bottom[std::size_t(x)] >= 0 && y <= bottom[std::size_t(x)] + margin
                && edge[at] < fillEdge && chromaDistance(f, at, sky) < fillDistance)
                mask[at] = 1;
        }
}

std::vector<std::uint8_t> keepTopAnchoredComponents(std::span<const std::uint8_t> mask, std::int64_t width,
                                                    std::int64_t height)
{
    std::vector<std::uint8_t> kept(mask.size(), 0);
    if (width < 1 || height < 1 || std::int64_t(mask.size()) != width * height)
        return kept;
    const std::int64_t n = width * height;
    // Both limits join without a jump: width 100 gives 100 / 25 = 4, and 40,000 pixels give 40,000
    // / 5,000 = 8.
    const std::int64_t minimumSpan = width < 100 ? 4 : width / 25;
    const std::int64_t minimumSize = n >= 40'000 ? n / 5'000 : 8;
    std::vector<std::uint8_t> visited(mask.size(), 0);
    std::vector<std::int64_t> component;
    for (std::int64_t start = 0; start < n; ++start) {
        if (!mask[std::size_t(start)] || visited[std::size_t(start)])
            continue;
        component.assign(1, start);
        visited[std::size_t(start)] = 1;
        std::int64_t firstColumn = width, lastColumn = -1;
        for (std::size_t head = 0; head < component.size(); ++head) {
            const std::int64_t p = component[head], x = p % width, y = p / width;
            if (y == 0)
                firstColumn = std::min(firstColumn, x), lastColumn = std::max(lastColumn, x);
            const std::int64_t neighbours[4] = {y > 0 ? p - width : -1, y + 1 < height ? p + width : -1,
                                                x > 0 ? p - 1 : -1, x + 1 < width ? p + 1 : -1};
            for (std::int64_t q : neighbours)
                if (q >= 0 && mask[std::size_t(q)] && !visited[std::size_t(q)]) {
                    visited[std::size_t(q)] = 1;
                    component.push_back(q);
                }
        }
        // The span runs from the first to the last column touched in the top row, gaps included:
        // touching columns 3 and 9 gives 7. A component that never reaches row 0 gets 0 and is
        // dropped whatever its size.
        const std::int64_t span = lastColumn < 0 ? 0 : lastColumn - firstColumn + 1;
        if (span >= minimumSpan && std::int64_t(component.size()) >= minimumSize)
            for (std::int64_t p : component)
                kept[std::size_t(p)] = 1;
    }
    return kept;
}

std::vector<std::uint8_t> uniformTopSky(const RVSceneImageFeatures& f)
{
    if (!fillsGrid(f))
        return std::vector<std::uint8_t>(std::size_t(std::max<std::int64_t>(f.width, 0) * std::max<std::int64_t>(f.height, 0)), 0);
    const std::int64_t W = f.width, H = f.height, n = W * H;
    std::vector<std::uint8_t> none(std::size_t(n), 0);
    const std::vector<float> edge = edgeStrength(f);

    // Smooth columns of the top band, and their longest run.
    const std::int64_t band = H < 60 ? 2 : H / 30;
    const std::int64_t bandRows = std::min(band, H);
    std::vector<bool> smooth(static_cast<std::size_t>(W));
    for (std::int64_t x = 0; x < W; ++x) {
        std::int64_t calm = 0;
        for (std::int64_t y = 0; y < bandRows; ++y)
            calm += edge[std::size_t(y * W + x)] < smoothEdge;
        // Two thirds of the band must be calm: both rows of a band of 2, two of 3, seven of 10.
        smooth[std::size_t(x)] = 3 * calm >= 2 * band;
    }
    const auto [start, length] = longestRun(smooth);
    // The run must hold at least 8 columns on narrow grids and a twelfth of the width from 96
    // columns on, where 96 / 12 is again 8.
    if (W < 96 ? length <= 7 : length < W / 12)
        return none;

    // The sky colour: the smooth band pixels of that run.
    float r = 0, g = 0, b = 0;
    std::int64_t samples = 0;
    for (std::int64_t y = 0; y < bandRows; ++y)
        for (std::int64_t x = start; x < start + length; ++x) {
            const auto at = std::size_t(y * W + x);
            // A column counts as smooth with up to a third of its rows on edges, so those pixels
            // are left out here to keep them from tinting the mean.
            if (edge[at] < smoothEdge) {
                r += f.chromaR[at], g += f.chromaG[at], b += f.chromaB[at];
                ++samples;
            }
        }
    if (samples == 0)
        return none;
    const Chroma sky{r / float(samples), g / float(samples), b / float(samples)};

    // Seeds along the whole band, grown over smooth pixels of the sky colour.
    std::vector<std::uint8_t> mask(std::size_t(n), 0);
    std::vector<std::int64_t> queue;
    // Row-major order makes the first bandRows × W indices exactly the band. Seeds outside the
    // chosen run let sky on both sides of an obstacle be found, provided it has the same colour.
    for (std::int64_t p = 0; p < bandRows * W; ++p)
        if (edge[std::size_t(p)] < smoothEdge && chromaDistance(f, std::size_t(p), sky) < seedDistance) {
            mask[std::size_t(p)] = 1;
            queue.push_back(p);
        }
    // Candidates are compared with the fixed mean colour, not with the pixel they are reached
    // from, so a slow gradient cannot carry the region away step by step.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::int64_t p = queue[head], x = p % W, y = p / W;
        const std::int64_t neighbours[4] = {y > 0 ? p - W : -1, y + 1 < H ? p + W : -1, x > 0 ? p - 1 : -1,
                                            x + 1 < W ? p + 1 : -1};
        for (std::int64_t q : neighbours)
            if (q >= 0 && !mask[std::size_t(q)] && edge[std::size_t(q)] < growthEdge
                && chromaDistance(f, std::size_t(q), sky) < growthDistance) {
                mask[std::size_t(q)] = 1;
                queue.push_back(q);
            }
    }

    fillBelowSky(mask, edge, f, sky);
    mask = keepTopAnchoredComponents(mask, W, H);

    // A colourless region over most of the frame and a quarter of its bottom row: a blank scan.
    const std::int64_t count = std::count(mask.begin(), mask.end(), 1);
    const std::int64_t bottomCount = std::count(mask.end() - W, mask.end(), 1);
    const float spread = std::max({sky.r, sky.g, sky.b}) - std::min({sky.r, sky.g, sky.b});
    // On a 100 × 100 grid this means at least 8,000 pixels set, 25 of them in the last row, with
    // the channels of the mean colour less than 0.055 apart. A strongly blue sky filling the frame
    // fails the last test and is kept.
    if (5 * count >= 4 * n && 4 * bottomCount >= W && spread < 0.055f)
        return none;
    return mask;
}

}  // namespace quessel::RVSkyMask
