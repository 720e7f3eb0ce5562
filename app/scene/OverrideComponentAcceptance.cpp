/*
 * Decides whether a connected component of override pixels is believable for its family, from
 * averaged colour, texture, shape, position and vote figures. acceptsComponent is the entry: it
 * applies a size floor, derives shared flags such as large and structured, and hands them to the
 * rule for the family. The rules are ordered chains of early returns, so a later test may rely on
 * what earlier ones excluded. Nothing is stored, and the evidence is only read.
 */
#include "app/scene/OverrideComponentAcceptance.h"

#include <algorithm>

namespace quessel::RVSceneFamilyRefinement {

namespace {

// Scales with the shorter side s: 1080 gives 1080 / 64 = 16 pixels, and the fixed 10 meets the
// division at s = 640.
std::int64_t largeCountFor(std::int64_t s) { return s < 640 ? 10 : s / 64; }
// For s = 1080 this is 1080 / 256 = 4 pixels; the fixed 3 meets the division at s = 768.
std::int64_t minimumCountFor(std::int64_t s) { return s < 768 ? 3 : s / 256; }

// Share of the bounding box the component covers: 30 pixels in 6 rows by 10 columns give 0.5. The
// floor of 1 avoids dividing by zero when an extent is zero.
double fillOf(const ComponentEvidence& e)
{
    return double(e.count) / double(std::max<std::int64_t>(1, e.rowExtent() * e.columnExtent()));
}

// Positive only when blue beats both other channels: means of 0.30, 0.31 and 0.39 give 0.08.
double blueExcess(const ComponentEvidence& e) { return e.meanChromaB - std::max(e.meanChromaR, e.meanChromaG); }
double greenExcess(const ComponentEvidence& e) { return e.meanChromaG - std::max(e.meanChromaR, e.meanChromaB); }

bool hasStrongVote(const ComponentEvidence& e)
{
    return e.strongConsensusFraction >= 0.9 && e.meanWinningVotes >= 3 && e.meanVoteMargin >= 1.5;
}

bool acceptsLandComponent(const ComponentEvidence& e, bool lowChromaVariance, bool lowLumaVariance, bool structured,
                          bool large, std::int64_t height)
{
    // A smooth blue patch high in the frame is sky the crops took for land.
    if (blueExcess(e) >= 0.055 && e.meanTexture < 0.022 && e.meanGradient < 0.018
        && e.centroidRow < 0.45 * double(height) && !structured)
        return false;
    const bool grounded = e.centroidRow >= 0.24 * double(height) || e.touchesBottom || e.touchesSide;
    const bool rough = e.meanTexture >= 0.022;
    const bool evidence = rough || e.meanGradient >= 0.018 || structured
                          || (lowChromaVariance && lowLumaVariance && e.columnExtent() >= e.rowExtent());
    // At least 8 columns and twice as wide as high: 3 rows need 8 columns, 5 rows need 10.
    const bool band = structured && e.columnExtent() >= std::max<std::int64_t>(8, 2 * e.rowExtent()) && lowChromaVariance;
    const bool core = e.touchesTrustedCore;
    // A band is settled here whatever its size, so a thin strip is not lost for being small.
    if (band)
        return lowLumaVariance || core || grounded || rough;
    // Without a trusted core next to it, a component needs position, evidence, and either size or
    // structure together.
    if (!core)
        return grounded && evidence && (large || structured);
    if (!evidence)
        return false;
    if (structured || lowChromaVariance)
        return true;
    // Neither structured nor lowChromaVariance holds here, so the evidence can only have been
    // roughness. A small component then needs even brightness; a large one may rely on its
    // position instead.
    return large ? (grounded || lowLumaVariance) : lowLumaVariance;
}

bool acceptsBuiltComponent(const ComponentEvidence& e, bool lowChromaVariance, bool lowLumaVariance, bool structured,
                           bool large, std::int64_t height)
{
    // Unlike the land rule, this one refuses a smooth blue patch at any height in the frame.
    if (blueExcess(e) >= 0.055 && e.meanTexture < 0.018 && e.meanGradient < 0.016 && !structured)
        return false;
    const bool textured = e.meanGradient >= 0.023 || e.meanTexture >= 0.032 || e.meanBoundaryGradient >= 0.02;
    const bool lowWide = e.centroidRow >= 0.42 * double(height) && e.columnExtent() >= e.rowExtent()
                         && e.meanSaturation <= 0.25 && lowChromaVariance;
    const bool core = e.touchesTrustedCore;
    // With a core and even brightness the answer is final: a small component must be textured,
    // while a large one may also pass on shape or on a gradient of 0.014 with even colour.
    if (core && lowLumaVariance)
        return textured || (large && (lowWide || (lowChromaVariance && e.meanGradient >= 0.014)));
    // Lets a large, low, dull and even surface through without any texture, even with no core
    // beside it.
    if (lowWide && !core && large && lowLumaVariance)
        return true;
    // A textured gradient or boundary already implies structured, so this refuses only small
    // components whose texture figure alone made them textured.
    return textured && (large || structured);
}

}  // namespace

bool acceptsComponent(const ComponentEvidence& e, std::int64_t width, std::int64_t height)
{
    const std::int64_t s = std::min(width, height);
    // Comes before the switch, so the floor also binds sky and other, which face no further test.
    if (e.count < minimumCountFor(s))
        return false;
    const std::int64_t largeCount = largeCountFor(s);
    const bool large = e.count >= largeCount;
    const bool structured = e.meanBoundaryGradient >= 0.014 || e.meanGradient >= 0.018;
    const bool lowChromaVariance = e.chromaVariance <= 0.01;
    const bool lowLumaVariance = e.logLumaVariance <= 0.18;
    switch (e.family) {
    case RVSceneFamily::other:
    case RVSceneFamily::sky: return true;
    case RVSceneFamily::water:
        return acceptsWaterComponent(e, lowChromaVariance, lowLumaVariance, structured, largeCount, width, height);
    case RVSceneFamily::vegetation: return acceptsVegetationComponent(e, lowChromaVariance, structured, largeCount);
    case RVSceneFamily::land:
        return acceptsLandComponent(e, lowChromaVariance, lowLumaVariance, structured, large, height);
    case RVSceneFamily::builtEnvironment:
        return acceptsBuiltComponent(e, lowChromaVariance, lowLumaVariance, structured, large, height);
    }
    return false;
}

bool acceptsWaterComponent(const ComponentEvidence& e, bool lowChromaVariance, bool lowLumaVariance, bool structured,
                           std::int64_t largeCount, std::int64_t width, std::int64_t height)
{
    const double h = double(height);
    const std::int64_t rows = e.rowExtent(), columns = e.columnExtent();
    const double fill = fillOf(e);
    const bool core = e.touchesTrustedCore;
    const double spread = std::max({e.meanChromaR, e.meanChromaG, e.meanChromaB})
                          - std::min({e.meanChromaR, e.meanChromaG, e.meanChromaB});
    const bool sideOrLow = e.centroidRow >= 0.28 * h || e.touchesBottom || e.touchesSide;
    const bool bright = e.meanLuma >= 0.68 && e.meanSaturation <= 0.12;
    const bool rough = e.meanTexture >= 0.04 || e.meanGradient >= 0.035;
    const bool voted = hasStrongVote(e) && rough && structured;
    // Integer division: 5 columns give 7, so 7 rows count as tall and 8 as taller. A single column
    // gives 1, which is why tall has a floor of 2 rows.
    const std::int64_t halfAgainWidth = (3 * columns) / 2;
    const bool tall = rows >= std::max<std::int64_t>(2, halfAgainWidth);
    const bool taller = rows > halfAgainWidth;
    const bool tallVoted = tall && voted;
    // Strong votes on a rough, structured component still need a shape or position sign: tall,
    // loosely filled, or touching the bottom. The result overrides several doubts below.
    const bool confirmed = voted && (tall || fill < 0.58 || e.touchesBottom);
    const bool narrow = columns < width / 3;
    const bool hiddenInterior =
        e.centroidRow < 0.62 * h && taller && !e.touchesBottom && !e.touchesSide && e.meanTexture < 0.03;
    const bool brightNarrow = bright && rough && narrow && !e.touchesBottom;
    const bool neutral = spread <= 0.045 && e.meanSaturation <= 0.09;
    bool suspicious;
    // The first two cases cannot overlap, since hiddenInterior needs more rows than columns. A
    // hidden interior is doubted when its gradient is weak, a neutral, well-filled block whenever
    // it is narrow, and the rest only when bright, rough and narrow.
    if (hiddenInterior)
        suspicious = e.meanGradient < 0.026 || (brightNarrow && fill >= 0.45);
    else if (neutral && rows <= columns && fill >= 0.55 && structured)
        suspicious = narrow;
    else
        suspicious = brightNarrow && fill >= 0.45;
    const bool builtTall = taller && e.sourceBuiltFraction >= 0.75 && !core;
    const bool confirmedOtherWater = e.dominantClassID == sceneClass::otherWater && e.dominantClassFraction >= 0.9;

    // A tall shape over mostly built source pixels passes this point only if at least 0.9 of it is
    // otherWater and the tall shape is strongly voted.
    if (builtTall && !(confirmedOtherWater && tallVoted))
        return false;
    if (suspicious && !confirmed)
        return false;
    // Mixed colour is settled here, so the tests below can assume low chroma variance.
    if (!lowChromaVariance)
        return tallVoted || (sideOrLow && confirmed);
    if (!(core || sideOrLow || tallVoted))
        return false;
    const bool calm = lowLumaVariance || e.meanTexture <= 0.075;
    const bool wide = rows <= columns;
    const bool lenient = wide || e.touchesBottom || e.touchesSide || structured;
    // A large component with uneven brightness and strong texture must be at least as wide as
    // high, unless confirmed; a calm one has several other ways in.
    if (e.count >= largeCount)
        return confirmed || (calm ? lenient : wide);
    // Small components also face a texture ceiling of 0.1, and an unconfirmed one-column sliver is
    // refused.
    return confirmed || ((columns >= 2 || tallVoted) && e.meanTexture <= 0.1 && (calm || wide));
}

bool acceptsVegetationComponent(const ComponentEvidence& e, bool lowChromaVariance, bool structured,
                                std::int64_t largeCount)
{
    const bool large = e.count >= largeCount;
    const bool green = greenExcess(e) >= 0.024;
    const bool textured = e.meanTexture >= 0.025 || e.meanGradient >= 0.02;
    // Despite its name this needs a loose outline: 45 pixels in a 6 × 10 box fill 0.75 and fail,
    // 40 fill 0.67 and pass that part.
    const bool veryTexturedCompact = e.meanTexture >= 0.04 && e.meanGradient >= 0.028 && fillOf(e) <= 0.72;
    const bool strongVote = hasStrongVote(e);
    // Green settles the answer: size or even colour is enough, and texture matters only to a
    // small, mixed component.
    if (green)
        return large || lowChromaVariance || (structured && textured && (strongVote || veryTexturedCompact));
    if (!textured)
        return false;
    // Without green, texture is required first; a large component then needs one more sign, and a
    // small one mostly needs strong votes.
    if (large)
        return structured || e.meanSaturation >= 0.05 || veryTexturedCompact
               || (e.touchesTrustedCore && lowChromaVariance);
    return (structured && (strongVote || veryTexturedCompact)) || (strongVote && e.touchesTrustedCore && lowChromaVariance);
}

}  // namespace quessel::RVSceneFamilyRefinement
