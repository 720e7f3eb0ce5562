// Whether a mask edit can change the image, the range-mask helpers and the measuring messages.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/analysis/RangeMaskSampleError.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskCompound.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/workspace/masks/MaskEditChecks.h"

namespace quessel {
namespace {

using brisane::MaskKind;
using brisane::NegativeConversionRecipe;

// The free functions checked here take recipes, components and errors as plain values, so no
// workspace model is needed. They decide whether a change between two recipes can be left
// unrendered, tell whether a range component has contributions, find the rectangle a contribution
// was measured from, set a component up for its first contribution, and turn measuring errors into
// messages. The two version strings are used both as input to the semantics check and as the
// expected result of setting a component up.
constexpr const char* v2 = "range-mask-contribution-union-linear-srgb-lab-d65-v2";
constexpr const char* v3 = "range-mask-contribution-union-lstar-d65-v3";

// The exposure is the only adjustment set, so 0 gives a layer that cannot change the image and any
// other value one that can.
brisane::MaskLayer brushLayer(const char* name, double exposure)
{
    brisane::MaskLayer layer(name);
    layer.exposure = exposure;
    layer.components.emplace_back(MaskKind::brush);
    return layer;
}

// Adds a stroke to the layer's first component. The index must be valid and the layer must have a
// component, which brushLayer sees to.
void paint(NegativeConversionRecipe& recipe, std::size_t layer)
{
    brisane::MaskBrushStroke stroke;
    stroke.points = {{0.2, 0.3}, {0.4, 0.5}};
    recipe.maskLayers[layer].components.front().brushStrokes.push_back(stroke);
}

TEST(MaskEditChecks, OnlyEditsOfLayersWithoutAdjustmentsLeaveTheImage)
{
    NegativeConversionRecipe before;
    // The adjusted layer sits between the two plain ones, so that swapping the plain layers moves
    // them across a layer that does affect the image.
    before.maskLayers = {brushLayer("Plain", 0), brushLayer("Brighter", 0.7), brushLayer("Also plain", 0)};

    struct Case {
        const char* name;
        std::function<void(NegativeConversionRecipe&)> edit;
        // True means that the recipes differ, but only in ways that do not reach the image.
        // Identical recipes are therefore expected to give false, as there is no mask edit to
        // recognise.
        bool unchanged;
    };
    // The answer turns to false as soon as something beyond a plain layer changes: a global slider
    // moved along with a stroke, an adjustment appearing or going away, a new order, or two layers
    // sharing an id.
    const Case cases[] = {
        {"a stroke into a layer without adjustments", [](auto& r) { paint(r, 0); }, true},
        {"a stroke into a layer with an adjustment", [](auto& r) { paint(r, 1); }, false},
        {"a stroke and a global slider", [](auto& r) { paint(r, 0); r.exposure = 0.3; }, false},
        {"identical recipes", [](auto&) {}, false},
        {"an added layer without adjustments", [](auto& r) { r.maskLayers.push_back(brushLayer("New", 0)); }, true},
        {"an added layer with an adjustment", [](auto& r) { r.maskLayers.push_back(brushLayer("New", 0.1)); }, false},
        {"a removed layer with an adjustment", [](auto& r) { r.maskLayers.erase(r.maskLayers.begin() + 1); }, false},
        {"a removed layer without", [](auto& r) { r.maskLayers.erase(r.maskLayers.begin()); }, true},
        {"an adjustment given to a plain layer", [](auto& r) { r.maskLayers[0].exposure = 0.2; }, false},
        {"plain layers swapped around another", [](auto& r) { std::swap(r.maskLayers[0], r.maskLayers[2]); }, false},
        {"two layers of one id", [](auto& r) { paint(r, 0); r.maskLayers[2].id = r.maskLayers[0].id; }, false},
        {"a group added", [](auto& r) {
             brisane::MaskCompound group;
             // The group joins only the two plain layers, so adding it cannot alter the image.
             group.memberLayerIDs = {r.maskLayers[0].id, r.maskLayers[2].id};
             r.maskCompounds.push_back(group);
         }, true},
    };
    for (const auto& test : cases) {
        // Each edit works on its own copy, which keeps the layer ids of the original recipe.
        NegativeConversionRecipe after = before;
        test.edit(after);
        EXPECT_EQ(maskEditLeavesImageUnchanged(before, after), test.unchanged) << test.name;
    }
}

// A missing version, an empty one and an unknown one are treated alike: none of them counts as
// contribution semantics.
TEST(MaskEditChecks, ContributionSemanticsAreTheSecondAndThirdVersions)
{
    EXPECT_TRUE(usesContributionRangeSemantics(std::string(v2)));
    EXPECT_TRUE(usesContributionRangeSemantics(std::string(v3)));
    EXPECT_FALSE(usesContributionRangeSemantics(std::nullopt));
    EXPECT_FALSE(usesContributionRangeSemantics(std::string("range-mask-v1")));
    EXPECT_FALSE(usesContributionRangeSemantics(std::string("")));
}

TEST(MaskEditChecks, RangeContributionsAndTheirRectangles)
{
    const brisane::MaskRangeSourceRectangle box{0.1, 0.2, 0.3, 0.4};
    brisane::MaskLuminanceRangeContribution boxed;
    boxed.sourceGeometry = box;
    brisane::MaskLuminanceRangeContribution clicked;
    clicked.sourceGeometry = brisane::MaskRangeSourcePoint{0.5, 0.5};
    // Has no source geometry at all, as opposed to the clicked one, whose geometry is a point.
    // Neither of them has a rectangle to return.
    brisane::MaskLuminanceRangeContribution upgraded;

    brisane::MaskComponent luminance(MaskKind::luminanceRange);
    EXPECT_TRUE(rangeContributionsAreEmpty(luminance));
    // A list that is present but has no entries counts as empty, just like a list that was never
    // set.
    luminance.luminanceRangeContributions.emplace();
    EXPECT_TRUE(rangeContributionsAreEmpty(luminance));
    luminance.luminanceRangeContributions = std::vector{boxed, clicked, upgraded};
    EXPECT_FALSE(rangeContributionsAreEmpty(luminance));

    EXPECT_EQ(rangeContributionRectangle(boxed.id, luminance), box);
    EXPECT_EQ(rangeContributionRectangle(clicked.id, luminance), std::nullopt);
    EXPECT_EQ(rangeContributionRectangle(upgraded.id, luminance), std::nullopt);
    // An id that is not in the list gives no rectangle, the same answer as for a contribution
    // without one.
    EXPECT_EQ(rangeContributionRectangle(brisane::Uuid::random(), luminance), std::nullopt);

    // The list of the other kind is never read.
    brisane::MaskComponent colour(MaskKind::colorRange);
    colour.luminanceRangeContributions = luminance.luminanceRangeContributions;
    EXPECT_TRUE(rangeContributionsAreEmpty(colour));
    EXPECT_EQ(rangeContributionRectangle(boxed.id, colour), std::nullopt);

    brisane::MaskComponent brush(MaskKind::brush);
    brush.luminanceRangeContributions = luminance.luminanceRangeContributions;
    // For a brush component holding such a list, the emptiness check says false while the lookup
    // finds no rectangle. A caller must not take "not empty" to mean that there is a contribution
    // to read.
    EXPECT_FALSE(rangeContributionsAreEmpty(brush));
    EXPECT_EQ(rangeContributionRectangle(boxed.id, brush), std::nullopt);
}

TEST(MaskEditChecks, FirstContributionSetsTheComponentUp)
{
    brisane::MaskComponent luminance(MaskKind::luminanceRange);
    // Values of the other kind are filled in beforehand, to show that setting up a luminance range
    // clears the colour list and the colour expansion.
    luminance.colorRangeContributions = std::vector{brisane::MaskColorRangeContribution{}};
    luminance.colorRangeExpansion = 0.4;
    luminance.colorFeather = 7;
    const brisane::MaskLuminanceRangeContribution tone;
    applyFirstRangeContribution(tone, luminance);
    // The two kinds get different versions: a luminance range is marked with the third, a colour
    // range with the second.
    EXPECT_EQ(luminance.rangeSemanticsVersion, v3);
    EXPECT_EQ(luminance.luminanceRangeContributions, std::vector{tone});
    EXPECT_FALSE(luminance.colorRangeContributions);
    EXPECT_EQ(luminance.luminanceRangeLowExpansion, 0.0);
    EXPECT_EQ(luminance.luminanceRangeHighExpansion, 0.0);
    EXPECT_FALSE(luminance.colorRangeExpansion);
    // The luminance setup resets both range feathers to 0.05 but leaves the colour feather at the
    // 7 given above. The colour setup does the reverse: it keeps the range feather of 0.3 and sets
    // the colour feather to 2.
    EXPECT_EQ(luminance.rangeLowFeather, 0.05);
    EXPECT_EQ(luminance.rangeHighFeather, 0.05);
    EXPECT_EQ(luminance.colorFeather, 7);

    brisane::MaskComponent colour(MaskKind::colorRange);
    colour.luminanceRangeContributions = std::vector{tone};
    colour.luminanceRangeLowExpansion = 0.1;
    colour.rangeLowFeather = 0.3;
    const brisane::MaskColorRangeContribution hue;
    applyFirstRangeContribution(hue, colour);
    EXPECT_EQ(colour.rangeSemanticsVersion, v2);
    EXPECT_EQ(colour.colorRangeContributions, std::vector{hue});
    EXPECT_FALSE(colour.luminanceRangeContributions);
    // The expansion fields of the other kind must end up unset, not 0; the component's own
    // expansion is set to 0.
    EXPECT_FALSE(colour.luminanceRangeLowExpansion);
    EXPECT_FALSE(colour.luminanceRangeHighExpansion);
    EXPECT_EQ(colour.colorRangeExpansion, 0.0);
    EXPECT_EQ(colour.rangeLowFeather, 0.3);
    EXPECT_EQ(colour.colorFeather, 2);
}

TEST(MaskEditChecks, MeasuringMessages)
{
    using Sample = brisane::RangeMaskSampleError;
    using Engine = brisane::EngineError;
    struct Case {
        // A function rather than a ready string, so that a row can pass its error with its own
        // type and have the matching overload or conversion chosen there.
        std::function<std::string()> message;
        std::string expected;
    };
    // Only known cases get a wording of their own. A failed render and a plain std::runtime_error
    // fall back to what() of the error itself.
    const Case cases[] = {
        {[] { return rangeMeasureMessage(Sample(Sample::Case::insufficientSupport)); },
         "Nothing measurable. Try a bigger box or more detail."},
        {[] { return rangeMeasureMessage(Sample(Sample::Case::clipped)); },
         "That box is clipped. Try one with more detail."},
        {[] { return rangeMeasureMessage(Sample(Sample::Case::tooDark)); }, "That box is too dark to measure."},
        {[] { return rangeMeasureMessage(Sample(Sample::Case::nonFinite)); }, "That box could not be measured."},
        {[] { return rangeMeasureMessage(Engine(Engine::Case::filmTypeAnalysisRequired)); },
         "Film type is uncertain. Set Film type to Black & White or Color Negative in the CONVERSION section."},
        {[] { return rangeMeasureMessage(Engine(Engine::Case::renderFailed)); },
         Engine(Engine::Case::renderFailed).what()},
        {[] { return rangeMeasureMessage(std::runtime_error("The disk is full.")); }, "The disk is full."},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.message(), test.expected);
}

}  // namespace
}  // namespace quessel
