/*
 * Turns a luminance or colour range component into a mask image in two steps. A plan function per
 * lattice kind first checks the range data and decides between no mask, a white mask and a
 * lattice; for a lattice it packs the parameters into key words and captures the same parameters
 * in a membership function. The plan is then rendered through the memo, which calls that function
 * only on a miss. Key and function therefore have to describe the same range, or a hit would
 * return the lattice of another one.
 */
#include "Brisane/engine/masks/RangeCubes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/masks/RangeLattice.h"
#include "Brisane/engine/masks/RangeMaskBuilders.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"

namespace brisane {

namespace {

using Membership = RangeCubeKey::Membership;

// Keys compare bits, not numbers: a NaN parameter still equals itself and finds its lattice again,
// while 0.0 and -0.0 count as different keys.
std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

double linearLuminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

bool isFinite(double value) { return std::isfinite(value); }

// What a range definition asks for: nothing usable, everything, or a lattice.
struct RangePlan {
    enum class Outcome { none, everything, lattice };
    Outcome outcome = Outcome::none;
    RangeCubeKey key;
    RangeMembership membership;

    // The defaults already say none, so an empty plan is enough; key and membership carry meaning
    // for the lattice outcome alone.
    static RangePlan none() { return {}; }
    static RangePlan everything() { return {Outcome::everything, {}, {}}; }
};

RangePlan latticePlan(Membership kind, std::vector<std::uint64_t> words, RangeMembership membership)
{
    // The layout follows from the kind alone. The encoded pair, 49 and true, has to match the
    // constants in rangeMaskCubeImage, which rebuilds the key from kind and words; otherwise
    // rangeCubeKey would report a key the memo never holds.
    const bool encoded = kind == Membership::luminanceV3 || kind == Membership::colorV2;
    return {RangePlan::Outcome::lattice, RangeCubeKey{kind, encoded, encoded ? 49 : 33, std::move(words)},
            std::move(membership)};
}

// The words shared by the second and third luminance versions: the contributions' bounds, then
// the expansions (none counting as 0) and the feathers.
std::vector<std::uint64_t> contributionLuminanceWords(const MaskComponent& c)
{
    std::vector<std::uint64_t> words;
    // Dereferenced without a check, so callers test hasUsableLuminanceContribution first. Two
    // contributions give 1 + 2 · 2 + 4 = 9 words.
    const auto& contributions = *c.luminanceRangeContributions;
    words.push_back(contributions.size());
    for (const MaskLuminanceRangeContribution& contribution : contributions) {
        words.push_back(bitsOf(contribution.baseLower));
        words.push_back(bitsOf(contribution.baseUpper));
    }
    words.push_back(bitsOf(c.luminanceRangeLowExpansion.value_or(0)));
    words.push_back(bitsOf(c.luminanceRangeHighExpansion.value_or(0)));
    words.push_back(bitsOf(c.rangeLowFeather));
    words.push_back(bitsOf(c.rangeHighFeather));
    return words;
}

bool hasUsableLuminanceContribution(const MaskComponent& c)
{
    // One contribution with both bounds finite is enough: (NaN, 0.5) beside (0.2, 0.6) passes. The
    // others are not filtered out; they still go into the words and to the membership function.
    return c.luminanceRangeContributions
        && std::any_of(c.luminanceRangeContributions->begin(), c.luminanceRangeContributions->end(),
                       [](const MaskLuminanceRangeContribution& contribution) {
                           return isFinite(contribution.baseLower) && isFinite(contribution.baseUpper);
                       });
}

RangePlan luminanceV1Plan(const MaskComponent& c)
{
    const double lower = c.rangeLower, upper = c.rangeUpper, lowFeather = c.rangeLowFeather,
                 highFeather = c.rangeHighFeather;
    if (!isFinite(lower) || !isFinite(upper) || !isFinite(lowFeather) || !isFinite(highFeather))
        return RangePlan::none();
    // The canonical bounds serve only the select-everything test. Key and membership use the
    // bounds as stored, so two spellings of one canonical range get separate lattices.
    const auto bounds = MaskRangeSemantics::canonicalLuminanceBounds(lower, upper);
    if (lowFeather == 0 && highFeather == 0 && bounds.lower == 0 && bounds.upper == 1)
        return RangePlan::everything();
    return latticePlan(Membership::luminanceV1,
                       {bitsOf(lower), bitsOf(upper), bitsOf(lowFeather), bitsOf(highFeather)},
                       [=](double r, double g, double b) {
                           return MaskRangeSemantics::luminanceMembership(linearLuminance(r, g, b), lower, upper,
                                                                          lowFeather, highFeather);
                       });
}

RangePlan luminanceUnionPlan(const MaskComponent& c, Membership kind)
{
    if (!hasUsableLuminanceContribution(c))
        return RangePlan::none();
    // Copied out of the component because the membership may outlive it, as when rangeMembership
    // returns it. The shared pointer keeps copies of the function from copying the list.
    auto contributions = std::make_shared<const std::vector<MaskLuminanceRangeContribution>>(*c.luminanceRangeContributions);
    // An absent expansion becomes 0 here exactly as in the key words, so an absent and a stored 0
    // share one lattice correctly.
    const double lowExpansion = c.luminanceRangeLowExpansion.value_or(0);
    const double highExpansion = c.luminanceRangeHighExpansion.value_or(0);
    const double lowFeather = c.rangeLowFeather, highFeather = c.rangeHighFeather;
    // Both versions produce identical words for the same component; the kind in the key is what
    // keeps their lattices apart.
    if (kind == Membership::luminanceV2)
        return latticePlan(kind, contributionLuminanceWords(c), [=](double r, double g, double b) {
            return MaskRangeSemanticsV2::luminanceMembership(linearLuminance(r, g, b), *contributions, lowExpansion,
                                                             highExpansion, lowFeather, highFeather);
        });
    return latticePlan(kind, contributionLuminanceWords(c), [=](double r, double g, double b) {
        const double lightness = MaskRangeSemanticsV3::normalizedLightness(linearLuminance(r, g, b));
        return MaskRangeSemanticsV3::luminanceMembership(lightness, *contributions, lowExpansion, highExpansion,
                                                         lowFeather, highFeather);
    });
}

// The first-version samples that take part: the finite ones among the first eight.
std::vector<MaskColorSample> usedColorSamples(const MaskComponent& c)
{
    std::vector<MaskColorSample> used;
    // The limit applies before the filter, so a dropped sample is not replaced by a later one: ten
    // samples with the third not finite leave seven, and the ninth and tenth stay out.
    const std::size_t considered = std::min(c.colorSamples.size(), std::size_t(MaskRangeSemantics::maximumColorSamples));
    std::copy_if(c.colorSamples.begin(), c.colorSamples.begin() + std::ptrdiff_t(considered), std::back_inserter(used),
                 [](const MaskColorSample& sample) { return sample.isFinite(); });
    return used;
}

RangePlan colorV1Plan(const MaskComponent& c)
{
    auto samples = std::make_shared<const std::vector<MaskColorSample>>(usedColorSamples(c));
    // Tested before the tolerance, so a component without a usable sample gives no mask even when
    // its tolerance would select everything.
    if (samples->empty())
        return RangePlan::none();
    if (isFinite(c.colorTolerance) && c.colorTolerance >= MaskRangeSemantics::maximumColorTolerance)
        return RangePlan::everything();
    // Only the samples that take part enter the key, so editing an ignored one keeps the lattice.
    // Three samples give 1 + 3 · 3 + 2 = 12 words.
    std::vector<std::uint64_t> words{samples->size()};
    for (const MaskColorSample& sample : *samples) {
        words.push_back(bitsOf(sample.lightness));
        words.push_back(bitsOf(sample.a));
        words.push_back(bitsOf(sample.b));
    }
    words.push_back(bitsOf(c.colorTolerance));
    words.push_back(bitsOf(c.colorFeather));
    // The whole component is copied, but colorRangeMembership reads just its tolerance and
    // feather, both in the words above. Any further field it comes to read has to join the words
    // as well, or changing that field would return a stale lattice.
    auto component = std::make_shared<const MaskComponent>(c);
    return latticePlan(Membership::colorV1, std::move(words), [samples, component](double r, double g, double b) {
        return colorRangeMembership(*samples, *component, r, g, b);
    });
}

RangePlan colorV2Plan(const MaskComponent& c)
{
    // The finite radius and the finite representative must belong to the same contribution; one of
    // each in two different contributions does not count.
    const bool usable = c.colorRangeContributions
        && std::any_of(c.colorRangeContributions->begin(), c.colorRangeContributions->end(),
                       [](const MaskColorRangeContribution& contribution) {
                           return isFinite(contribution.baseRadius)
                               && std::any_of(contribution.representatives.begin(), contribution.representatives.end(),
                                              [](const MaskColorSample& s) { return s.isFinite(); });
                       });
    if (!usable)
        return RangePlan::none();
    auto contributions = std::make_shared<const std::vector<MaskColorRangeContribution>>(*c.colorRangeContributions);
    const double expansion = c.colorRangeExpansion.value_or(0);
    const double feather = c.colorFeather;
    // Both list levels carry their count, so representatives cannot be mistaken for the start of
    // another contribution. One contribution with two representatives gives 1 + (2 + 2 · 3) + 2 =
    // 11 words.
    std::vector<std::uint64_t> words{contributions->size()};
    for (const MaskColorRangeContribution& contribution : *contributions) {
        words.push_back(bitsOf(contribution.baseRadius));
        words.push_back(contribution.representatives.size());
        for (const MaskColorSample& representative : contribution.representatives) {
            words.push_back(bitsOf(representative.lightness));
            words.push_back(bitsOf(representative.a));
            words.push_back(bitsOf(representative.b));
        }
    }
    words.push_back(bitsOf(expansion));
    words.push_back(bitsOf(feather));
    return latticePlan(Membership::colorV2, std::move(words), [=](double r, double g, double b) {
        const auto [lightness, a, bStar] = labFromLinearRGB(r, g, b);
        return MaskRangeSemanticsV2::colorMembership(lightness, a, bStar, *contributions, expansion, feather);
    });
}

RangePlan rangePlan(const MaskComponent& c, Membership membership)
{
    switch (membership) {
    case Membership::luminanceV1: return luminanceV1Plan(c);
    case Membership::luminanceV2:
    case Membership::luminanceV3: return luminanceUnionPlan(c, membership);
    case Membership::colorV1: return colorV1Plan(c);
    case Membership::colorV2: return colorV2Plan(c);
    }
    // Reached only by a value outside the enumerators, which is treated like unusable range data.
    return RangePlan::none();
}

bool isLuminanceMembership(Membership membership)
{
    // The two entry points split the kinds by this test and its negation, so a kind added to the
    // enum counts as a colour kind until it is listed here.
    return membership == Membership::luminanceV1 || membership == Membership::luminanceV2
        || membership == Membership::luminanceV3;
}

RenderImage rangeMaskOfPlan(const RangePlan& plan, const RenderImage& source, const PixelRect& rect,
                            RangeCubeMemo& memo)
{
    switch (plan.outcome) {
    case RangePlan::Outcome::none: return {};
    case RangePlan::Outcome::everything: return constantColor(Rgba{1, 1, 1, 1}, rect);
    case RangePlan::Outcome::lattice: break;
    }
    // Encoded lattices go through rangeMaskCubeImage, which sets dimension and encoding itself;
    // linear ones use the plan's key directly, hence the fixed false below. On a miss the
    // membership runs once per lattice point, 33³ = 35,937 times for a linear lattice.
    if (plan.key.encodedLattice)
        return rangeMaskCubeImage(source, plan.key.membership, plan.key.words, plan.membership, memo, rect);
    const RangeLattice lattice = memoizedRangeLattice(memo, plan.key, plan.membership);
    return applyRangeLattice(source, lattice, plan.key.dimension, false, rect);
}

}  // namespace

std::optional<RangeCubeKey::Membership> rangeCubeMembership(const MaskComponent& component)
{
    const std::optional<std::string>& version = component.rangeSemanticsVersion;
    // A missing version counts as the first. An unknown id leaves all three flags false and falls
    // through to none.
    const bool first = !version || *version == MaskRangeSemantics::version;
    const bool second = version && *version == MaskRangeSemanticsV2::version;
    const bool third = version && *version == MaskRangeSemanticsV3::version;
    if (component.kind == MaskKind::luminanceRange) {
        if (third)
            return Membership::luminanceV3;
        if (second)
            return Membership::luminanceV2;
        if (first)
            return Membership::luminanceV1;
    } else if (component.kind == MaskKind::colorRange) {
        // The third version is not tested for colour ranges, so its id ends at none instead of
        // falling back to an older kind.
        if (second)
            return Membership::colorV2;
        if (first)
            return Membership::colorV1;
    }
    return std::nullopt;
}

RenderImage luminanceRangeCube(const MaskComponent& component, RangeCubeKey::Membership membership,
                               const RenderImage& source, const PixelRect& rect, RangeCubeMemo& memo)
{
    if (!isLuminanceMembership(membership))
        return {};
    return rangeMaskOfPlan(rangePlan(component, membership), source, rect, memo);
}

RenderImage colorRangeCube(const MaskComponent& component, RangeCubeKey::Membership membership,
                           const RenderImage& source, const PixelRect& rect, RangeCubeMemo& memo)
{
    if (isLuminanceMembership(membership))
        return {};
    return rangeMaskOfPlan(rangePlan(component, membership), source, rect, memo);
}

std::optional<RangeCubeKey> rangeCubeKey(const MaskComponent& component, RangeCubeKey::Membership membership)
{
    RangePlan plan = rangePlan(component, membership);
    // Both other outcomes end here, so an empty result does not tell an unusable range from one
    // that selects everything.
    if (plan.outcome != RangePlan::Outcome::lattice)
        return std::nullopt;
    // A member of a local is not moved implicitly; without std::move the word list would be
    // copied.
    return std::move(plan.key);
}

std::optional<RangeMembership> rangeMembership(const MaskComponent& component, RangeCubeKey::Membership membership)
{
    RangePlan plan = rangePlan(component, membership);
    if (plan.outcome != RangePlan::Outcome::lattice)
        return std::nullopt;
    // The function owns copies of its parameters, so it stays valid after the component is gone.
    return std::move(plan.membership);
}

}  // namespace brisane
