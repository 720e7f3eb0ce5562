/*
 * Checks how a range mask gets from its component to pixels. A component's kind and version select
 * a membership function, its settings give a key, and the function is sampled into an RGBA lattice
 * that is kept in a memo under that key and then looked up like a colour cube. The tests take
 * these stages one by one, first the membership values, then the lattice layout and lookup and the
 * memo's eviction, and then run them together through the cube functions and a whole engine. Small
 * helpers build the components, and a row of five known pixels serves as the source for most
 * masks. The memo is the shared state: its entry count shows whether a lattice was built, reused
 * or skipped.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/filters/ColorCube.h"
#include "Brisane/engine/filters/SRGBToneCurves.h"
#include "Brisane/engine/masks/RangeCubes.h"
#include "Brisane/engine/masks/RangeLattice.h"
#include "Brisane/engine/masks/RangeMaskBuilders.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "tests/engine/EngineTestImages.h"
#include "tests/engine/MaskTestSupport.h"

namespace brisane {
namespace {

using Membership = RangeCubeKey::Membership;
// Stands for unusable input throughout. As an expected value in the first test it means something
// else, namely that the row is compared with another setting.
constexpr double cubeNaN = std::numeric_limits<double>::quiet_NaN();

// Converts with the same labFromLinearRGB that the lattice test's membership uses, so a sample
// made from a pixel's own linear colour lies at distance 0 from that pixel. A NaN channel gives
// the tests their non-finite sample.
MaskColorSample labSample(double r, double g, double b)
{
    const auto lab = labFromLinearRGB(r, g, b);
    MaskColorSample sample;
    sample.lightness = lab[0];
    sample.a = lab[1];
    sample.b = lab[2];
    return sample;
}

// Sets no semantics version, which is what makes the component a first-version colour range;
// tolerance and feather are stored as given, so NaN and oversized values reach the code under
// test.
MaskComponent colorRange(std::vector<MaskColorSample> samples, double tolerance, double feather)
{
    MaskComponent c(MaskKind::colorRange);
    c.colorSamples = std::move(samples);
    c.colorTolerance = tolerance;
    c.colorFeather = feather;
    return c;
}

// The first-version form again: one pair of bounds and no version string. Bounds are not ordered
// or checked here, so reversed and NaN bounds pass through.
MaskComponent luminanceRange(double lower, double upper, double lowFeather = 0, double highFeather = 0)
{
    MaskComponent c(MaskKind::luminanceRange);
    c.rangeLower = lower;
    c.rangeUpper = upper;
    c.rangeLowFeather = lowFeather;
    c.rangeHighFeather = highFeather;
    return c;
}

// The newer form, in which several bounds make one mask. The version string decides whether they
// are read by the second or the third semantics, and an expansion left out stays unset, which is
// not the same input as an explicit 0.
MaskComponent luminanceUnion(std::string_view version, std::vector<std::pair<double, double>> bounds,
                             std::optional<double> lowExpansion = std::nullopt,
                             std::optional<double> highExpansion = std::nullopt)
{
    MaskComponent c(MaskKind::luminanceRange);
    c.rangeSemanticsVersion = std::string(version);
    std::vector<MaskLuminanceRangeContribution> contributions;
    for (auto [lower, upper] : bounds) {
        MaskLuminanceRangeContribution contribution;
        contribution.baseLower = lower;
        contribution.baseUpper = upper;
        contributions.push_back(contribution);
    }
    c.luminanceRangeContributions = contributions;
    c.luminanceRangeLowExpansion = lowExpansion;
    c.luminanceRangeHighExpansion = highExpansion;
    return c;
}

// Each contribution pairs one radius with its own representative colours, while expansion and
// feather apply to the component as a whole. The version is fixed to the second one because colour
// ranges have no membership under the third.
MaskComponent colorUnion(std::vector<std::pair<double, std::vector<MaskColorSample>>> contributions,
                         std::optional<double> expansion = std::nullopt, double feather = 0)
{
    MaskComponent c(MaskKind::colorRange);
    c.rangeSemanticsVersion = std::string(MaskRangeSemanticsV2::version);
    std::vector<MaskColorRangeContribution> list;
    for (auto& [radius, representatives] : contributions) {
        MaskColorRangeContribution contribution;
        contribution.baseRadius = radius;
        contribution.representatives = representatives;
        list.push_back(contribution);
    }
    c.colorRangeContributions = list;
    c.colorRangeExpansion = expansion;
    c.colorFeather = feather;
    return c;
}

// Four greys on the lattice of a 33-point cube (k / 32) and one saturated red.
RenderImage rangeSourceImage()
{
    // Because 0.25 and 0.5 are lattice points 8 and 16 of 32, a lookup there needs no blend of
    // neighbouring points, and hard-edged ranges can be expected to give nearly exact zeros and
    // ones.
    return test::imageOf(5, 1,
                         {{0, 0, 0, 1}, {0.25f, 0.25f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {0.75f, 0.0f, 0.0f, 1}});
}

const PixelRect sourceRect{0, 0, 5, 1};

// Follows the same steps for both kinds: find the membership, then build or reuse the lattice
// through the caller's memo. The caller owns the memo so that it can count the entries afterwards.
// A component without a membership gives a null image, the same result as a range that selects
// nothing usable.
RenderImage rangeMaskOf(const MaskComponent& c, RangeCubeMemo& memo)
{
    const auto membership = rangeCubeMembership(c);
    if (!membership)
        return {};
    if (c.kind == MaskKind::luminanceRange)
        return luminanceRangeCube(c, *membership, rangeSourceImage(), sourceRect, memo);
    return colorRangeCube(c, *membership, rangeSourceImage(), sourceRect, memo);
}

// Calls the membership function directly, without a lattice, so the values are free of sampling
// and interpolation and can be checked to 1e-9. The pixel is the linear grey 0.2 in each row.
TEST(ColorRangeMembership, firstVersionRules)
{
    const MaskColorSample grey = labSample(0.2, 0.2, 0.2);
    const MaskColorSample red = labSample(0.6, 0.05, 0.05);
    const double distance = 10;  // a sample 10 units of ΔE from the pixel (on the L* axis)
    MaskColorSample nearby = labSample(0.2, 0.2, 0.2);
    // Moving only the lightness makes the distance exactly the 10 units added. The hard edges then
    // sit at 9.5 (outside, 0) and 10.5 (inside, 1), and a feather of 20 from tolerance 0 puts the
    // sample halfway along the fade, at 0.5.
    nearby.lightness += distance;
    struct Row {
        const char* name;
        std::vector<MaskColorSample> samples;
        double tolerance;
        double feather;
        double expected;  // NaN: compare with `sameAs`
        std::optional<std::pair<double, double>> sameAs;  // (tolerance, feather) giving the same value
    };
    const std::vector<MaskColorSample> eightFar(8, red);
    // The ninth sample is the pixel's own colour and would give 1 if it counted; the eight before
    // it are too far away at tolerance 5, so 0 shows that the list is cut after eight.
    std::vector<MaskColorSample> ninthExact = eightFar;
    ninthExact.push_back(grey);
    const Row rows[] = {
        {"the pixel's own colour at tolerance 0", {grey}, 0, 0, 1, {}},
        {"tolerance 300 selects any colour", {red}, 300, 0, 1, {}},
        {"hard edge outside the tolerance", {nearby}, distance - 0.5, 0, 0, {}},
        {"hard edge inside the tolerance", {nearby}, distance + 0.5, 0, 1, {}},
        {"feather fades beyond the tolerance", {nearby}, 0, 2 * distance, 0.5, {}},
        {"tolerance NaN counts as 0", {nearby}, cubeNaN, 2 * distance, cubeNaN, std::pair{0.0, 2 * distance}},
        {"feather 250 acts as 100", {nearby}, 0, 250, cubeNaN, std::pair{0.0, 100.0}},
        {"a ninth sample never counts", ninthExact, 5, 0, 0, {}},
        {"no finite sample", {labSample(cubeNaN, 0, 0)}, 300, 0, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MaskComponent c = colorRange(row.samples, row.tolerance, row.feather);
        const double value = colorRangeMembership(row.samples, c, 0.2, 0.2, 0.2);
        // The two settings must agree to the last bit. The value must also lie strictly between 0
        // and 1, since two results stuck at the same end would be equal without showing anything
        // about the feather.
        if (row.sameAs) {
            const MaskComponent other = colorRange(row.samples, row.sameAs->first, row.sameAs->second);
            EXPECT_EQ(value, colorRangeMembership(row.samples, other, 0.2, 0.2, 0.2));
            EXPECT_GT(value, 0);
            EXPECT_LT(value, 1);
        } else {
            EXPECT_NEAR(value, row.expected, 1e-9);
        }
    }
    // A non-finite pixel is refused before the tolerance matters: 300 selects any finite colour,
    // yet the result here is 0.
    EXPECT_EQ(colorRangeMembership({grey}, colorRange({grey}, 300, 0), cubeNaN, 0.2, 0.2), 0);
}

// Fixes the memory layout that the lookup relies on: four floats per point, red fastest, then
// green, then blue, with the membership repeated in the three colour channels and alpha at 1.
TEST(RangeLattice, sizesLayoutAndClamping)
{
    struct Row {
        const char* name;
        int dimension;
        bool encoded;
        std::size_t bytes;
    };
    // The sizes are n³ points of four 4-byte floats: 33³ = 35,937 points times 16 bytes is
    // 574,992, and 49³ = 117,649 points times 16 is 1,882,384.
    const Row rows[] = {{"linear", 33, false, 574'992}, {"encoded", 49, true, 1'882'384}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The membership is the red coordinate itself: red varies fastest.
        const RangeLattice lattice = buildRangeLattice(row.dimension, row.encoded, [](double r, double, double) { return r; });
        // Has to stop the test on failure, because the raw pointer reads below trust this size.
        ASSERT_EQ(lattice->size() * sizeof(float), row.bytes);
        const std::size_t n = std::size_t(row.dimension);
        // Both dimensions are odd, so the middle index falls exactly on 0.5: 16 / 32 for 33 points
        // and 24 / 48 for 49.
        const std::size_t middle = n / 2;  // k / (n − 1) = 0.5
        const float* second = lattice->data() + 4 * middle;
        // In an encoded lattice the grid is even in sRGB-encoded values, but the membership
        // function still receives linear ones. The coordinate 0.5 is therefore decoded first, to
        // about 0.214, while a linear lattice passes 0.5 on as it is.
        const float expected = row.encoded ? float(std::pow((0.5 + 0.055) / 1.055, 2.4)) : 0.5f;
        EXPECT_FLOAT_EQ(second[0], expected);
        EXPECT_EQ(second[0], second[1]);
        EXPECT_EQ(second[0], second[2]);
        EXPECT_EQ(second[3], 1.0f);
        // The same red index further along green and blue holds the same value.
        EXPECT_EQ(lattice->data()[4 * ((n - 1) * n * n + (n - 1) * n + middle)], second[0]);
    }
    struct Clamp {
        double membership;
        float stored;
    };
    // Memberships are cut to 0 to 1 as they are stored, and NaN becomes 0. That matters because a
    // NaN at one point would spread to each colour interpolated from it.
    for (Clamp c : {Clamp{-0.5, 0}, Clamp{0, 0}, Clamp{cubeNaN, 0}, Clamp{0.25, 0.25f}, Clamp{7, 1}}) {
        const RangeLattice lattice = buildRangeLattice(33, false, [c](double, double, double) { return c.membership; });
        EXPECT_EQ((*lattice)[0], c.stored) << c.membership;
        // The last float is the alpha of the last point, so the one before it is that point's blue
        // channel; together with index 0 this covers both ends of the lattice.
        EXPECT_EQ((*lattice)[lattice->size() - 2], c.stored) << c.membership;
    }
}

TEST(RangeLattice, sameBytesWhateverTheNumberOfThreads)
{
    // Radius 6 with expansion 2 and feather 3 gives a soft edge, so the lattice holds fractional
    // values as well as zeros and ones.
    const MaskComponent component = colorUnion({{6, {labSample(0.3, 0.1, 0.05)}}}, 2.0, 3);
    const auto key = rangeCubeKey(component, Membership::colorV2);
    ASSERT_TRUE(key);
    // The lambda only reads what it captures, which is what allows several threads to call it at
    // once. It captures the component by reference, so the component must outlive the builds. The
    // literals 2.0 and 3 repeat the component's expansion and feather and have to change with
    // them.
    RangeMembership membership = [&](double r, double g, double b) {
        const auto lab = labFromLinearRGB(r, g, b);
        return MaskRangeSemanticsV2::colorMembership(lab[0], lab[1], lab[2], *component.colorRangeContributions, 2.0, 3);
    };
    const RangeLattice parallel = buildRangeLattice(49, true, membership);
    // An arena with a concurrency of 1 keeps the second build on one thread. Comparing the vectors
    // float by float then shows that splitting the work does not change the result, so a cached
    // lattice does not depend on how it was built.
    tbb::task_arena single(1);
    const RangeLattice serial = single.execute([&] { return buildRangeLattice(49, true, membership); });
    EXPECT_EQ(*parallel, *serial);
}

// The mask a lattice gives is the lattice's colour cube, bit for bit: inside the cube, on its
// faces, outside it, for NaN and for partial coverage, in the four-pixel lanes and the single
// pixels at a row's end (a width of 7).
TEST(RangeLattice, maskIsTheLatticeColourCube)
{
    const int dimension = 17;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Rgba> pixels = {
        {0.1f, 0.5f, 0.9f, 1},   {0.33f, 0.21f, 0.78f, 1}, {0, 0, 0, 1},         {1, 1, 1, 1},
        {0.7f, 0.02f, 0.4f, 1},  {0.25f, 0.5f, 0.75f, 1},  {0.91f, 0.13f, 0.6f, 1},
        {-0.2f, 0.4f, 1.7f, 1},  {nan, 0.3f, 0.3f, 1},     {0.2f, 0.1f, 0.15f, 0.5f}, {0, 0, 0, 0},
        {0.4f, 0.45f, 0.5f, 1},  {0.05f, 0.95f, 0.5f, 0.25f}, {0.6f, 0.6f, 0.6f, 1},
    };
    const RenderImage image = test::imageOf(7, 2, pixels);
    // Covers columns 1 to 5 of the seven. Both results are later rendered over the full width, so
    // columns 0 and 6 also check that nothing is drawn outside the rectangle.
    const PixelRect rect{1, 0, 5, 2};
    // A membership with different values at every lattice point.
    const RangeLattice lattice = buildRangeLattice(dimension, false, [](double r, double g, double b) {
        // Sine times cosine stays within -1 and 1, so the values stay within 0.05 and 0.95 and the
        // clamp on storing leaves them alone. Swapped axes or a wrong neighbour would show as a
        // different value.
        return 0.5 + 0.45 * std::sin(7 * r + 3 * g) * std::cos(5 * b - 2 * g);
    });
    // The same lattice serves both passes. The flag given to applyRangeLattice only changes how a
    // pixel finds its place: when set, the pixel is encoded to sRGB before the lookup, which the
    // reference does as a separate step.
    for (bool encoded : {false, true}) {
        SCOPED_TRACE(encoded ? "encoded" : "linear");
        const RenderImage lookedUp = encoded ? linearToSRGBToneCurve(image) : image;
        const RenderImage cube =
            colorCube(lookedUp, ColorCube{dimension, lattice, NamedColorSpace::linearSRGB}).cropped(rect);
        const PixelRect all{0, 0, 7, 2};
        EXPECT_TRUE(test::sameBits(render(applyRangeLattice(image, lattice, dimension, encoded, rect), all),
                                   render(cube, all)));
    }
}

// Follows the memo's use counter through misses, hits, stores and replacements. The counter orders
// the entries by last use, and that order decides which one leaves when a thirteenth arrives.
TEST(RangeCubeMemo, keepsTwelveLeastRecentlyUsedOut)
{
    // Only the key's word differs between entries; membership, encoding and dimension stay equal,
    // so the word alone must be enough to tell keys apart.
    auto keyOf = [](std::uint64_t word) { return RangeCubeKey{Membership::colorV1, false, 33, {word}}; };
    auto lattice = std::make_shared<const std::vector<float>>(4, 1.0f);

    RangeCubeMemo memo;
    EXPECT_EQ(memo.entryCount(), 0u);
    EXPECT_EQ(memo.clock(), 0u);
    EXPECT_FALSE(memo.cachedCube(keyOf(1)));
    EXPECT_EQ(memo.clock(), 0u);  // a miss is not a use
    for (std::uint64_t i = 1; i <= 12; ++i)
        memo.storeCube(lattice, keyOf(i));
    EXPECT_EQ(memo.entryCount(), 12u);
    EXPECT_EQ(memo.cachedCube(keyOf(1)), lattice);  // 1 is now the most recent
    // Twelve stores and one hit make 13: storing and finding both advance the counter. Entry 1 now
    // carries the newest stamp and entry 2 the oldest.
    EXPECT_EQ(memo.clock(), 13u);

    memo.storeCube(lattice, keyOf(13));
    EXPECT_EQ(memo.entryCount(), 12u);
    EXPECT_TRUE(memo.contains(keyOf(1)));   // looked up since its store
    EXPECT_FALSE(memo.contains(keyOf(2)));  // the least recently used of the others
    EXPECT_TRUE(memo.contains(keyOf(13)));  // never the one just stored

    // The memo is full here, so a replacement counted as an addition would push out entry 3, the
    // oldest one left after entry 2 went.
    memo.storeCube(lattice, keyOf(13));  // replacing an entry evicts nothing
    EXPECT_EQ(memo.entryCount(), 12u);
    EXPECT_TRUE(memo.contains(keyOf(3)));

    // Pins the number behind the last membership. The raw values need to stay put if they are ever
    // stored or compared as numbers, and one past the end yields no value.
    EXPECT_EQ(RangeCubeKey::membershipFromRawValue(4), Membership::colorV2);
    EXPECT_FALSE(RangeCubeKey::membershipFromRawValue(5));
}

// A missing version means the first semantics. An unknown version gives no membership rather than
// falling back to an older one, and a version known for luminance can still be unknown for colour.
TEST(RangeCubes, membershipByKindAndVersion)
{
    struct Row {
        const char* name;
        MaskKind kind;
        std::optional<std::string_view> version;
        std::optional<Membership> expected;
    };
    const Row rows[] = {
        {"luminance without version", MaskKind::luminanceRange, std::nullopt, Membership::luminanceV1},
        {"luminance v1", MaskKind::luminanceRange, MaskRangeSemantics::version, Membership::luminanceV1},
        {"luminance v2", MaskKind::luminanceRange, MaskRangeSemanticsV2::version, Membership::luminanceV2},
        {"luminance v3", MaskKind::luminanceRange, MaskRangeSemanticsV3::version, Membership::luminanceV3},
        {"luminance of a newer version", MaskKind::luminanceRange, "range-mask-v9", std::nullopt},
        {"colour without version", MaskKind::colorRange, std::nullopt, Membership::colorV1},
        {"colour v2", MaskKind::colorRange, MaskRangeSemanticsV2::version, Membership::colorV2},
        {"colour under the third version", MaskKind::colorRange, MaskRangeSemanticsV3::version, std::nullopt},
        {"not a range", MaskKind::brush, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MaskComponent c(row.kind);
        if (row.version)
            c.rangeSemanticsVersion = std::string(*row.version);
        EXPECT_EQ(rangeCubeMembership(c), row.expected);
    }
}

TEST(RangeCubes, masksSelectTheColoursOfTheirRange)
{
    // Pixels: black, grey 0.25, grey 0.5, white, red 0.75.
    struct Row {
        const char* name;
        MaskComponent component;
        std::vector<float> expected;
    };
    const Row rows[] = {
        {"first-version luminance", luminanceRange(0.4, 0.6), {0, 0, 1, 0, 0}},
        {"second-version union", luminanceUnion(MaskRangeSemanticsV2::version, {{0.2, 0.3}, {0.9, 1.0}}), {0, 1, 0, 1, 0}},
        {"third version in lightness", luminanceUnion(MaskRangeSemanticsV3::version, {{0.95, 1.0}}), {0, 0, 0, 1, 0}},
        {"first-version colour", colorRange({labSample(0.75, 0, 0)}, 5, 0), {0, 0, 0, 0, 1}},
        {"second-version colour", colorUnion({{5, {labSample(0.5, 0.5, 0.5)}}}), {0, 0, 1, 0, 0}},
        {"everything", luminanceRange(0, 1), {1, 1, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new memo for each row, so that a mask cannot come from a lattice built for an earlier
        // one.
        RangeCubeMemo memo;
        const RenderImage mask = rangeMaskOf(row.component, memo);
        ASSERT_FALSE(mask.isNull());
        EXPECT_EQ(mask.extent(), sourceRect);
        const std::vector<float> values = test::maskValues(mask, sourceRect);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], row.expected[i], 0.02) << i;
    }
}

// Two components may share a lattice only if their keys are equal, and equal keys must mean equal
// masks. The reverse does not hold: the row with 0 and -0 has equal masks under different keys,
// which costs a second entry but gives no wrong pixels.
TEST(RangeCubes, latticesFollowTheDefinitionNotTheComponent)
{
    std::vector<MaskColorSample> eight(8, labSample(0.75, 0, 0));
    std::vector<MaskColorSample> nine = eight;
    nine.push_back(labSample(0.5, 0.5, 0.5));
    std::vector<MaskColorSample> withNaN = eight;
    withNaN.insert(withNaN.begin() + 3, labSample(cubeNaN, 0, 0));
    // Inserting made nine samples, so the last is dropped to get back to eight: seven finite reds
    // and one NaN. Once the NaN is left out, the definition is that of the list of seven.
    withNaN.pop_back();  // still eight in front, one of them not finite
    std::vector<MaskColorSample> seven(7, labSample(0.75, 0, 0));

    struct Row {
        const char* name;
        MaskComponent first;
        MaskComponent second;
        bool sameKey;
        bool sameMask;
    };
    const Row rows[] = {
        {"a ninth colour sample", colorRange(eight, 5, 2), colorRange(nine, 5, 2), true, true},
        {"a non-finite sample is left out", colorRange(seven, 5, 2), colorRange(withNaN, 5, 2), true, true},
        {"expansions none and 0", luminanceUnion(MaskRangeSemanticsV2::version, {{0.2, 0.4}}),
         luminanceUnion(MaskRangeSemanticsV2::version, {{0.2, 0.4}}, 0.0, 0.0), true, true},
        {"feathers 0 and -0", luminanceRange(0.2, 0.4, 0.0, 0.0), luminanceRange(0.2, 0.4, -0.0, -0.0), false, true},
        {"another tolerance", colorRange(eight, 5, 2), colorRange(eight, 200, 2), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both memberships are dereferenced without a check, so a row added here needs a range
        // kind with a known version.
        const auto m1 = rangeCubeMembership(row.first), m2 = rangeCubeMembership(row.second);
        const auto k1 = rangeCubeKey(row.first, *m1), k2 = rangeCubeKey(row.second, *m2);
        ASSERT_TRUE(k1 && k2);
        EXPECT_EQ(*k1 == *k2, row.sameKey);
        // Shared by both components on purpose of the count below: with equal keys the second mask
        // is read from the first one's lattice, and with different keys a second lattice is built.
        RangeCubeMemo memo;
        const auto v1 = test::maskValues(rangeMaskOf(row.first, memo), sourceRect);
        const auto v2 = test::maskValues(rangeMaskOf(row.second, memo), sourceRect);
        EXPECT_EQ(v1 == v2, row.sameMask);
        EXPECT_EQ(memo.entryCount(), row.sameKey ? 1u : 2u);
    }
}

// Sorts ranges into three outcomes before any lattice is needed: nothing usable gives a null
// image, a range that covers all colours gives a mask of ones, and the rest build one lattice. The
// first two must leave the memo empty.
TEST(RangeCubes, shortcutsAndUnusableRanges)
{
    const MaskColorSample red = labSample(0.75, 0, 0);
    struct Row {
        const char* name;
        MaskComponent component;
        enum { none, everything, lattice } outcome;
    };
    // One radius is NaN and the other infinite, each with a valid colour, so it is the radii alone
    // that make the contributions unusable.
    std::vector<MaskColorRangeContribution> nonFinite(2);
    nonFinite[0].baseRadius = cubeNaN;
    nonFinite[0].representatives = {red};
    nonFinite[1].baseRadius = std::numeric_limits<double>::infinity();
    nonFinite[1].representatives = {red};
    MaskComponent radiiNotFinite = colorUnion({});
    radiiNotFinite.colorRangeContributions = nonFinite;
    MaskComponent noContributions(MaskKind::luminanceRange);
    noContributions.rangeSemanticsVersion = std::string(MaskRangeSemanticsV2::version);

    // The rows sit on both sides of each limit. Tolerance 300 takes the shortcut but 299.99 does
    // not, and a high feather of 0.05 is enough to lose it for the full 0 to 1 range. Reversed
    // bounds count as the same interval.
    const Row rows[] = {
        {"luminance 0 to 1 without feathers", luminanceRange(0, 1), Row::everything},
        {"reversed bounds 1 to 0", luminanceRange(1, 0), Row::everything},
        {"with a high feather", luminanceRange(0, 1, 0, 0.05), Row::lattice},
        {"a non-finite bound", luminanceRange(cubeNaN, 1), Row::none},
        {"tolerance 300", colorRange({red}, 300, 0), Row::everything},
        {"tolerance 299.99", colorRange({red}, 299.99, 0), Row::lattice},
        {"no finite sample", colorRange({labSample(cubeNaN, 0, 0)}, 10, 0), Row::none},
        {"colour contributions without finite radius", radiiNotFinite, Row::none},
        {"luminance union without contributions", noContributions, Row::none},
        {"luminance union of non-finite bounds", luminanceUnion(MaskRangeSemanticsV2::version, {{cubeNaN, 0.5}}), Row::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RangeCubeMemo memo;
        const RenderImage mask = rangeMaskOf(row.component, memo);
        EXPECT_EQ(mask.isNull(), row.outcome == Row::none);
        EXPECT_EQ(memo.entryCount(), row.outcome == Row::lattice ? 1u : 0u);
        if (row.outcome == Row::everything) {
            EXPECT_EQ(test::maskValues(mask, sourceRect), std::vector<float>(5, 1.0f));
        }
    }
}

// Runs through the engine's own memo. The second component has another id and is applied to an
// image of another size, yet its key is the same, because neither the id nor the picture is part
// of the definition.
TEST(RangeCubes, oneEngineSharesLatticesAcrossLayersAndFrames)
{
    CoreImageConversionEngine engine(true);
    EXPECT_EQ(engine.rangeCubeMemo().entryCount(), 0u);
    const MaskComponent inFirstLayer = colorRange({labSample(0.75, 0, 0)}, 5, 2);
    MaskComponent inOtherFrame = inFirstLayer;
    inOtherFrame.id = Uuid::random();
    const RenderImage otherFrame = test::imageOf(2, 2, std::vector<Rgba>(4, Rgba{0.75f, 0, 0, 1}));

    const RenderImage a = engine.componentMask(inFirstLayer, {}, rangeSourceImage(), {}, sourceRect);
    // Keeps the pointer from the first mask. Finding the same pointer after the second mask shows
    // that the lattice was reused, not rebuilt with equal contents, which the entry count alone
    // could not tell.
    const RangeLattice shared = engine.rangeCubeMemo().cachedCube(*rangeCubeKey(inFirstLayer, Membership::colorV1));
    const RenderImage b = engine.componentMask(inOtherFrame, {}, otherFrame, {}, PixelRect{0, 0, 2, 2});
    EXPECT_EQ(engine.rangeCubeMemo().entryCount(), 1u);
    EXPECT_EQ(engine.rangeCubeMemo().cachedCube(*rangeCubeKey(inOtherFrame, Membership::colorV1)), shared);
    EXPECT_NEAR(test::maskAt(a, sourceRect, 4, 0), 1, 1e-6);
    EXPECT_NEAR(test::maskAt(b, PixelRect{0, 0, 2, 2}, 1, 1), 1, 1e-6);
}

// The memo's rule seen from the engine: asking for a mask again counts as a use. The lower bounds
// run from 0.10 to 0.22 in steps of 0.01, which gives 13 different keys.
TEST(RangeCubes, thirteenDefinitionsEvictTheLeastRecentlyUsed)
{
    CoreImageConversionEngine engine(true);
    std::vector<MaskComponent> ranges;
    for (int i = 0; i < 13; ++i)
        ranges.push_back(luminanceRange(0.1 + 0.01 * i, 0.9));
    for (int i = 0; i < 12; ++i)
        engine.componentMask(ranges[std::size_t(i)], {}, rangeSourceImage(), {}, sourceRect);
    engine.componentMask(ranges[0], {}, rangeSourceImage(), {}, sourceRect);  // a hit: now the newest
    engine.componentMask(ranges[12], {}, rangeSourceImage(), {}, sourceRect);
    // After the hit on range 0, range 1 is the one unused for longest, so it makes room for range
    // 12 and the count stays at twelve.
    RangeCubeMemo& memo = engine.rangeCubeMemo();
    EXPECT_EQ(memo.entryCount(), 12u);
    EXPECT_TRUE(memo.contains(*rangeCubeKey(ranges[0], Membership::luminanceV1)));
    EXPECT_FALSE(memo.contains(*rangeCubeKey(ranges[1], Membership::luminanceV1)));
    EXPECT_TRUE(memo.contains(*rangeCubeKey(ranges[12], Membership::luminanceV1)));
}

}  // namespace
}  // namespace brisane
