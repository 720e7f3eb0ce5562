/*
 * Spreads the sky outward from a core of pixels already taken as sky. Two mean colours are fitted
 * to the core, and pixels outside it become candidates by their class, colour, brightness, crop
 * votes and distance from the core. A flood fill then keeps the candidates that smooth steps
 * connect to the core, so being a candidate is not enough. The class map is written only after the
 * fill, so every test sees it as it came in.
 */
#include "app/scene/SkyExpansion.h"

#include <algorithm>
#include <cmath>

#include "Brisane/model/MaskKind.h"
#include "app/scene/ChessboardDistance.h"
#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSemanticMask.h"

namespace quessel::RVSkyMask {

namespace {

Chroma chromaOf(std::int64_t pixel, const RVSceneImageFeatures& f)
{
    const auto at = std::size_t(pixel);
    return {f.chromaR[at], f.chromaG[at], f.chromaB[at]};
}

float distance(const Chroma& a, const Chroma& b)
{
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

// Sums for a mean colour. A mean with nothing added would be 0 / 0, so at least one `add` must
// come first.
struct ChromaSums {
    float r = 0, g = 0, b = 0;
    std::int64_t count = 0;
    void add(const Chroma& c) { r += c.r, g += c.g, b += c.b, ++count; }
    Chroma mean() const
    {
        const auto n = float(count);
        return {r / n, g / n, b / n};
    }
};

float blueness(std::int64_t pixel, const RVSceneImageFeatures& f)
{
    return f.chromaB[std::size_t(pixel)] - f.chromaR[std::size_t(pixel)];
}

bool isBright(std::int64_t pixel, const RVSceneImageFeatures& f)
{
    return f.luma[std::size_t(pixel)] > 0.82f && f.saturation[std::size_t(pixel)] < 0.12f;
}

bool hasWaterVotes(const RVSceneRawCropEvidence& e) { return e.seaVotes || e.riverVotes || e.otherWaterVotes; }

// A pixel past the end of the map counts as not on water, so an empty subtype map turns this test
// off.
bool isOnWaterSurface(std::span<const SceneClassID> subtypes, std::int64_t pixel)
{
    return std::size_t(pixel) < subtypes.size() && subtypes[std::size_t(pixel)] != noSceneClass;
}

}  // namespace

// Two-means clustering of the core's chroma, started from its least blue and its bluest pixels and
// run for exactly four rounds.
std::pair<Chroma, Chroma> twoColourModel(const RVSceneImageFeatures& features, std::span<const std::int64_t> core)
{
    const auto k = std::int64_t(core.size());
    if (k == 0)
        return {};
    std::vector<std::int64_t> sorted(core.begin(), core.end());
    // A stable sort keeps the core's order among equally blue pixels, so ties do not make the
    // starting colours depend on the sort used.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::int64_t a, std::int64_t b) {
        return blueness(a, features) < blueness(b, features);
    });
    // A tenth of the core, but at least one pixel: 57 pixels give 5 at each end, 9 give 1. With a
    // single pixel both groups hold that one.
    const std::int64_t c = k >= 10 ? k / 10 : 1;
    ChromaSums least, most;
    for (std::int64_t i = 0; i < std::min(c, k); ++i)
        least.add(chromaOf(sorted[std::size_t(i)], features));
    for (std::int64_t i = std::max<std::int64_t>(0, k - c); i < k; ++i)
        most.add(chromaOf(sorted[std::size_t(i)], features));
    Chroma a = least.mean(), b = most.mean();
    for (int round = 0; round < 4; ++round) {
        ChromaSums toA, toB;
        for (std::int64_t pixel : core) {
            const Chroma chroma = chromaOf(pixel, features);
            (distance(chroma, a) <= distance(chroma, b) ? toA : toB).add(chroma);
        }
        // An empty group keeps its previous mean. In a core of one colour all distances tie and go
        // to `a`, so `b` receives nothing.
        if (toA.count > 0)
            a = toA.mean();
        if (toB.count > 0)
            b = toB.mean();
    }
    return {a, b};
}

// For each column, the largest y of a mask pixel in it or in a column within reach, and -1 where
// there is none. A mask of the wrong size gives -1 throughout.
std::vector<std::int64_t> columnBottomProfile(std::span<const std::uint8_t> mask, std::int64_t width,
                                              std::int64_t height)
{
    if (width < 1 || height < 1 || std::int64_t(mask.size()) != width * height)
        return std::vector<std::int64_t>(std::size_t(std::max<std::int64_t>(width, 0)), -1);
    std::vector<std::int64_t> lowest(std::size_t(width), -1);
    // Rows run from top to bottom, so the last write to a column is its lowest mask pixel.
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            if (mask[std::size_t(y * width + x)])
                lowest[std::size_t(x)] = y;
    // Reach is 4 columns up to a width of 128 and a 32nd of the width beyond: 768 gives 24. This
    // carries the line across narrow gaps in the mask.
    const std::int64_t reach = width <= 128 ? 4 : width / 32;
    std::vector<std::int64_t> bottom(std::size_t(width), -1);
    for (std::int64_t x = 0; x < width; ++x)
        for (std::int64_t other = std::max<std::int64_t>(0, x - reach); other <= std::min(width - 1, x + reach); ++other)
            bottom[std::size_t(x)] = std::max(bottom[std::size_t(x)], lowest[std::size_t(other)]);
    return bottom;
}

// The maximum over a square window, taken along rows and then down columns: with radius 3 that
// reads 14 values per pixel instead of 49. The window is cut off at the borders, and as each
// maximum starts at 0, negative values come out as 0.
std::vector<float> localMaximum(std::span<const float> values, std::int64_t width, std::int64_t height,
                                std::int64_t radius)
{
    if (width < 1 || height < 1 || std::int64_t(values.size()) != width * height)
        return {};
    std::vector<float> alongRows(values.size(), 0.0f), result(values.size(), 0.0f);
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            float m = 0;
            for (std::int64_t o = std::max<std::int64_t>(0, x - radius); o <= std::min(width - 1, x + radius); ++o)
                m = std::max(m, values[std::size_t(y * width + o)]);
            alongRows[std::size_t(y * width + x)] = m;
        }
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            float m = 0;
            for (std::int64_t o = std::max<std::int64_t>(0, y - radius); o <= std::min(height - 1, y + radius); ++o)
                m = std::max(m, alongRows[std::size_t(o * width + x)]);
            result[std::size_t(y * width + x)] = m;
        }
    return result;
}

float modelDistance(std::int64_t pixel, const RVSceneImageFeatures& features, const std::pair<Chroma, Chroma>& model)
{
    const Chroma chroma = chromaOf(pixel, features);
    return std::min(distance(chroma, model.first), distance(chroma, model.second));
}

float blueScore(std::int64_t pixel, const RVSceneImageFeatures& features, float modelDistance)
{
    const auto at = std::size_t(pixel);
    // The negated form also sends a NaN chroma to 0.
    if (!(features.chromaB[at] - features.chromaR[at] >= 0.1f && features.chromaB[at] - features.chromaG[at] >= 0.04f))
        return 0;
    // The score is 1 up to a distance of 0.04 and falls evenly to 0 at 0.12. A distance of 0.10
    // gives about 0.25, the least that `expandSky` accepts as blue.
    return std::clamp((0.12f - modelDistance) / 0.08f, 0.0f, 1.0f);
}

float relativeBrightnessScore(std::int64_t pixel, std::span<const float> localMaximum,
                              const RVSceneImageFeatures& features)
{
    const float reference = localMaximum[std::size_t(pixel)];
    // A nearly black neighbourhood gives no usable reference, and the division below needs one
    // above zero.
    if (reference <= 0.0001f)
        return 0;
    // At 72% of the local maximum the score is 0, from 92% on it is 1; 76% gives about 0.2, the
    // limit in `expandSky`.
    return std::clamp((features.luma[std::size_t(pixel)] / reference - 0.72f) / 0.2f, 0.0f, 1.0f);
}

// Breadth-first fill over the four direct neighbours. A pixel is marked in `grown` when it is
// queued, so it enters the queue at most once. Masks of the wrong size give the core back
// unchanged.
std::vector<std::uint8_t> growIntoCandidates(const RVSceneImageFeatures& features, std::span<const std::uint8_t> core,
                                             std::span<const std::uint8_t> candidates, std::int64_t width,
                                             std::int64_t height)
{
    std::vector<std::uint8_t> grown(core.begin(), core.end());
    if (width < 1 || height < 1 || std::int64_t(core.size()) != width * height || candidates.size() != core.size())
        return grown;
    std::vector<std::int64_t> queue;
    for (std::int64_t i = 0; i < width * height; ++i)
        if (core[std::size_t(i)])
            queue.push_back(i);
    const auto stepPasses = [&](std::int64_t p, std::int64_t q) {
        const auto a = std::size_t(p), b = std::size_t(q);
        const float g = std::max(features.gradientMagnitude[a], features.gradientMagnitude[b]);
        const float s = std::fabs(features.chromaR[a] - features.chromaR[b])
                        + std::fabs(features.chromaG[a] - features.chromaG[b])
                        + std::fabs(features.chromaB[a] - features.chromaB[b]);
        // Both values must keep their wide limit and at least one its narrow limit. Gradient 0.30
        // passes with a colour step of 0.05 but not with 0.10; gradient 0.10 passes even with
        // 0.20.
        return g <= 0.32f && s <= 0.24f && (g <= 0.16f || s <= 0.055f);
    };
    // Walked by index because the loop body appends to the queue, which can move its storage.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::int64_t p = queue[head], x = p % width, y = p / width;
        // -1 marks a neighbour outside the image. Without the column tests, a step left from x = 0
        // would land at the end of the row above.
        const std::int64_t neighbours[4] = {y > 0 ? p - width : -1, y + 1 < height ? p + width : -1,
                                            x > 0 ? p - 1 : -1, x + 1 < width ? p + 1 : -1};
        for (std::int64_t q : neighbours) {
            if (q < 0 || grown[std::size_t(q)] || !candidates[std::size_t(q)] || !stepPasses(p, q))
                continue;
            grown[std::size_t(q)] = 1;
            queue.push_back(q);
        }
    }
    return grown;
}

std::unordered_set<SceneClassID> vegetationClassIDs()
{
    std::unordered_set<SceneClassID> ids;
    for (const RVSemanticMask::SceneClass& sceneClass : RVSemanticMask::sceneClasses(brisane::MaskKind::vegetation))
        ids.insert(sceneClass.classIDs.begin(), sceneClass.classIDs.end());
    return ids;
}

// Returns how many pixels the fill added. The class map, `fullSky`, `core` and `rejected` must
// hold width × height entries, as they are indexed directly; the evidence and the water subtypes
// may be missing.
std::int64_t expandSky(const ExpansionInput& input, std::vector<SceneClassID>& classIDs)
{
    const RVSceneImageFeatures& f = input.features;
    const std::int64_t width = f.width, height = f.height, count = width * height;
    const auto model = twoColourModel(f, input.coreList);

    // The sky's bottom line: where the full frame agrees with the core, else the core alone.
    std::vector<std::uint8_t> agree(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < agree.size(); ++i)
        agree[i] = input.fullSky[i] && input.core[i];
    const std::vector<std::int64_t> agreedBottom = columnBottomProfile(agree, width, height);
    const std::vector<std::int64_t> coreBottom = columnBottomProfile(input.core, width, height);
    // Two percent of the height, rounded: 512 rows give 10.
    const std::int64_t margin = std::llround(double(height) * 0.02);

    // A diagonal step counts as one, so the limits of 6 and 80 below describe squares around core
    // pixels, not circles.
    const std::vector<std::int32_t> toCore = chessboardDistanceMap(input.core, width, height);
    const std::vector<float> reference = localMaximum(f.luma, width, height, 3);
    const bool hasEvidence = std::int64_t(input.evidence.size()) == count;
    const auto vegetation = vegetationClassIDs();

    std::vector<std::uint8_t> candidates(std::size_t(count), 0);
    for (std::int64_t p = 0; p < count; ++p) {
        const auto at = std::size_t(p);
        // A rejected pixel also stops the fill, which enters candidates only.
        if (input.core[at] || input.rejected[at])
            continue;
        const SceneClassID id = classIDs[at];
        const std::int64_t x = p % width, y = p / width;
        const float m = modelDistance(p, f, model);
        const float blue = blueScore(p, f, m);
        const bool bright = isBright(p, f);
        const float rel = relativeBrightnessScore(p, reference, f);
        const std::int32_t d = toCore[at];
        bool candidate = false;
        if (RVSceneFamilyRefinement::isUnassignedClass(id)) {
            // The fallback is chosen per column. If the core has no pixel near the column either,
            // the line is -1 and the pixel is refused.
            const std::int64_t bottom =
                agreedBottom[std::size_t(x)] >= 0 ? agreedBottom[std::size_t(x)] : coreBottom[std::size_t(x)];
            // Above the line and its margin, a blue pixel may be up to 80 from the core. A weaker
            // match in colour or brightness counts only within 6.
            if (bottom >= 0 && y <= bottom + margin && d <= 80)
                candidate = blue >= 0.25f || (d <= 6 && (m < 0.14f || bright) && rel >= 0.2f);
        } else if (hasEvidence && vegetation.contains(id) && !hasWaterVotes(input.evidence[at])
                   && !isOnWaterSurface(input.waterSurfaceSubtypes, p)) {
            // Two sky votes from the crops suffice at any distance and in any colour. With fewer,
            // the pixel needs the right look within 80 of the core, but no bottom line applies to
            // vegetation.
            if (input.evidence[at].skyVotes >= 2)
                candidate = true;
            else if (d <= 80)
                candidate = blue >= 0.25f || (m < 0.14f && rel >= 0.2f) || bright;
        }
        candidates[at] = candidate;
    }

    const std::vector<std::uint8_t> grown = growIntoCandidates(f, input.core, candidates, width, height);
    std::int64_t expanded = 0;
    // Core pixels are skipped: their class stays as it came in, and they do not count as
    // expansion.
    for (std::int64_t p = 0; p < count; ++p)
        if (grown[std::size_t(p)] && !input.core[std::size_t(p)]) {
            classIDs[std::size_t(p)] = sceneClass::sky;
            ++expanded;
        }
    return expanded;
}

}  // namespace quessel::RVSkyMask
