/*
 * Tints shadows, midtones, highlights and the whole tonal range by hue and amount, applied to
 * images through a sampled colour cube. The wheels are first reduced to colour offsets and tonal
 * ramps, which are then evaluated at every grid point of the cube. Finished cubes sit in a small
 * store shared by all threads under a mutex, so repeated gradings skip the sampling. The direct
 * colour function uses the same formula without the cube.
 */
#include "Brisane/engine/stages/ColorGrading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/stages/StageFormulas.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

namespace {

constexpr int cubeDimension = 33;
constexpr double tintAuthority = 0.35;
constexpr double protectionEdge = 0.08;

double smoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Subtracting the mean makes the three offsets sum to 0, so a tint shifts colour without adding
// overall level. Hue 0 with amount 100 gives 0.35 × (2/3, −1/3, −1/3), about (0.233, −0.117,
// −0.117). A hue that is not finite comes back as white, whose offsets are all 0.
std::array<double, 3> tintOf(double hue, double amount)
{
    if (!std::isfinite(amount))
        return {0, 0, 0};
    const std::array<double, 3> q = gradeHueColor(hue);
    const double mean = (q[0] + q[1] + q[2]) / 3;
    const double k = amount / 100 * tintAuthority;
    return {k * (q[0] - mean), k * (q[1] - mean), k * (q[2] - mean)};
}

// The wheels turned into the numbers every cube entry uses.
struct PreparedGrading {
    std::array<double, 3> shadows, midtones, highlights, global;
    double shadowCentre, highlightCentre, halfWidth;

    explicit PreparedGrading(const ColorGradingWheels& w)
        : shadows(tintOf(w.shadowsHue, w.shadowsAmount)), midtones(tintOf(w.midtonesHue, w.midtonesAmount)),
          highlights(tintOf(w.highlightsHue, w.highlightsAmount)), global(tintOf(w.globalHue, w.globalAmount))
    {
        const double balance = std::isnan(w.balance) ? 0.0 : w.balance;
        const double blending = std::isnan(w.blending) ? 50.0 : w.blending;
        // Positive balance lowers both centres, so more tones count as highlights: balance 100
        // moves them from 0.35 and 0.65 to 0.15 and 0.45.
        const double shift = balance / -100 * 0.2;
        shadowCentre = 0.35 + shift;
        highlightCentre = 0.65 + shift;
        // Blending 50 gives 0.23 and 100 gives 0.38. The floor of 0.08 keeps the ramps' divisor 2
        // * w above 0.
        halfWidth = blending <= 0 ? 0.08 : std::min(blending, 100.0) / 100 * 0.3 + 0.08;
    }

    std::array<double, 3> graded(double r, double g, double b) const
    {
        const double y = stageformula::luma(r, g, b);
        const double w = halfWidth;
        const double v = 1 - smoothstep((y - (shadowCentre - w)) / (2 * w));
        const double h = smoothstep((y - (highlightCentre - w)) / (2 * w));
        // Both ramps are equally wide and the highlight one starts 0.3 later, so v + h exceeds 1
        // only by rounding, which the max absorbs. With balance 0 and blending 50, luma 0.5 gives
        // v and h about 0.08 each and m about 0.84.
        const double m = std::max(1 - v - h, 0.0);
        // Fades the tint out at both ends so that black and white keep their colour: 0 at luma 0
        // and 1, half at 0.04, full from 0.08 to 0.92.
        const double protection =
            smoothstep(y / protectionEdge) * (1 - smoothstep((y - (1 - protectionEdge)) / protectionEdge));
        const double c[3] = {r, g, b};
        std::array<double, 3> out{};
        for (std::size_t i = 0; i < 3; ++i)
            out[i] = stageformula::clamp01(
                c[i] + protection * (shadows[i] * v + midtones[i] * m + highlights[i] * h + global[i]));
        return out;
    }
};

}  // namespace

ColorGradingWheels ColorGradingWheels::of(const NegativeConversionRecipe& r)
{
    // Values are matched by position, so this order must follow the fields of ColorGradingWheels;
    // the overload for layers relies on the same order.
    return {r.gradeShadowsHue,   r.gradeShadowsAmount,    r.gradeMidtonesHue, r.gradeMidtonesAmount,
            r.gradeHighlightsHue, r.gradeHighlightsAmount, r.gradeGlobalHue,  r.gradeGlobalAmount,
            r.gradeBlending,      r.gradeBalance};
}

ColorGradingWheels ColorGradingWheels::of(const MaskLayer& l)
{
    return {l.gradeShadowsHue,   l.gradeShadowsAmount,    l.gradeMidtonesHue, l.gradeMidtonesAmount,
            l.gradeHighlightsHue, l.gradeHighlightsAmount, l.gradeGlobalHue,  l.gradeGlobalAmount,
            l.gradeBlending,      l.gradeBalance};
}

std::array<double, 3> gradeHueColor(double hue)
{
    if (!std::isfinite(hue))
        return {1, 1, 1};
    // The inner fmod keeps the sign of a negative hue, hence the added turn and second fmod. Hue
    // −30 becomes 330, so h = 5.5, x = 0.5 and the colour is (1, 0, 0.5).
    const double h = std::fmod(std::fmod(hue, 360) + 360, 360) / 60;
    const double x = 1 - std::fabs(std::fmod(h, 2) - 1);
    switch (int(h)) {
    case 0: return {1, x, 0};
    case 1: return {x, 1, 0};
    case 2: return {0, 1, x};
    case 3: return {0, x, 1};
    case 4: return {x, 0, 1};
    default: return {1, 0, x};
    }
}

std::array<double, 3> colorGradedColor(double r, double g, double b, const ColorGradingWheels& wheels)
{
    return PreparedGrading(wheels).graded(r, g, b);
}

std::shared_ptr<const std::vector<float>> gradingCubeEntries(const ColorGradingWheels& wheels)
{
    // The cubes of the last few gradings (the frame's and its layers'), the least recently used
    // dropped first: a render after a change elsewhere in the recipe (an exposure drag) finds
    // its gradings' cubes again instead of sampling them anew. Wheels are matched by their bits,
    // so only values that sample the same cube find it.
    struct Kept {
        ColorGradingWheels wheels;
        std::shared_ptr<const std::vector<float>> entries;
        std::uint64_t lastUse = 0;
    };
    constexpr std::size_t capacity = 8;
    static std::mutex lock;
    static std::vector<Kept> kept;
    static std::uint64_t clock = 0;
    static_assert(sizeof(ColorGradingWheels) == 10 * sizeof(double), "the wheels are compared as bits");
    // Comparing bits lets wheels holding a NaN find their cube again, which == would never allow;
    // 0 and −0 differ here and merely cost another sampling.
    auto sameBits = [&wheels](const Kept& k) { return std::memcmp(&k.wheels, &wheels, sizeof wheels) == 0; };
    {
        const std::lock_guard guard(lock);
        const auto found = std::find_if(kept.begin(), kept.end(), sameBits);
        if (found != kept.end()) {
            found->lastUse = ++clock;
            return found->entries;
        }
    }
    // Sampling runs without the lock, so a slow cube does not hold up threads looking for others.
    // Grid index 16 of 0 to 32 stands for the value 0.5.
    const PreparedGrading grading(wheels);
    const int n = cubeDimension;
    auto entries = sampledCubeEntries(n, [&](int ri, int gi, int bi) {
        return grading.graded(double(ri) / (n - 1), double(gi) / (n - 1), double(bi) / (n - 1));
    });
    const std::lock_guard guard(lock);
    // Another thread may have stored the same wheels meanwhile, so the search is repeated to avoid
    // a duplicate; this caller still returns its own entries.
    if (std::find_if(kept.begin(), kept.end(), sameBits) == kept.end()) {
        // Dropping a cube releases only the store's reference; images still holding the shared
        // pointer keep their entries.
        if (kept.size() >= capacity)
            kept.erase(std::min_element(kept.begin(), kept.end(),
                                        [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; }));
        kept.push_back(Kept{wheels, entries, ++clock});
    }
    return entries;
}

RenderImage applyColorGrading(const RenderImage& image, const ColorGradingWheels& wheels)
{
    if (wheels.isNeutral())
        return image;
    return colorCube(image, ColorCube{cubeDimension, gradingCubeEntries(wheels), NamedColorSpace::sRGB});
}

RenderImage applyColorGrading(const RenderImage& image, const NegativeConversionRecipe& recipe)
{
    return applyColorGrading(image, ColorGradingWheels::of(recipe));
}

RenderImage applyLayerColorGrading(const RenderImage& image, const MaskLayer& layer)
{
    return applyColorGrading(image, ColorGradingWheels::of(layer));
}

}  // namespace brisane
