// The mask component parameter setters (and the move of a whole linear gradient): each member's
// field with its clamp or fold, the refusals (no frame, layer or component, a value that is not a
// number, a zero divisor, a frame waiting for a film base), the render decision, the coalescing
// of slider edits, and the sample-list operations with their own undo step.

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/LinearGradientMove.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::Uuid;

// These tests drive the mask parameter setters against a workspace model that holds one frame,
// whose recipe has one layer with one component. Most of them are tables of lambdas: the fixture
// puts the same recipe back for a row, the row's lambda calls one setter with the fixture's ids,
// and the result is read back from the model through component(). Around the calls they compare
// the recipe, the undo stack, the render and overlay tokens and the film-base notice. Time moves
// only through the bench's scheduler, so the coalescing windows need no real waiting.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The ids are drawn once per fixture object and reused by every resetRecipe, so a test can reset
// the recipe in mid-run and go on addressing the same layer, component and first sample.
// GoogleTest builds a new fixture for each test, so no undo steps carry over between tests.
class MaskComponentSettersTest : public ::testing::Test {
protected:
    // The order counts: the frame needs a model, and resetRecipe writes into jobs[0], which exists
    // only once the frame is added. The setters work on the active frame, so it is made active
    // here as well.
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        resetRecipe();
    }

    WorkspaceModel& model() { return bench.model(); }

    // One enabled layer with an exposure change holding one component of each kind edited here.
    void resetRecipe(bool enabled = true, double exposure = 0.5)
    {
        brisane::MaskLayer layer;
        layer.id = layerID;
        layer.enabled = enabled;
        layer.exposure = exposure;
        // One radial component stands in for all kinds: it also carries range bounds and colour
        // samples, and the linear handle setters are tried on it too. The setters under test must
        // therefore accept it whatever its kind.
        MaskComponent component(MaskKind::radialGradient);
        component.id = componentID;
        // The bounds lie inside 0…1 with a gap between them, so that crossing one bound and
        // leaving the range give different results: a lower bound dragged to 0.7 stops at 0.6, and
        // an upper bound dragged to 0.2 stops at 0.3.
        component.rangeLower = 0.3;
        component.rangeUpper = 0.6;
        component.radialAngleDegrees = 0;
        component.centerX = 0.5;
        component.centerY = 0.5;
        // Two samples, of which only the first has a known id: removing that one must leave
        // exactly one behind, which tells a removal from a clear.
        component.colorSamples = {brisane::MaskColorSample{sampleID, 50, 10, 10},
                                  brisane::MaskColorSample{Uuid::random(), 60, 0, 0}};
        layer.components = {component};
        // Writes the recipe directly instead of through a setter. The last test relies on this
        // adding no undo step, since its count stays at 3 across two resets.
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        // Without a last edit date the next slider edit has nothing to join, so it begins an undo
        // step of its own.
        model().setLastRecipeEditDate(std::nullopt);
    }

    // Looks the component up by position at every call, so a check made after a setter sees the
    // model's current recipe and not an earlier one. It needs at least one job, layer and
    // component.
    const MaskComponent& component() { return model().jobs()[0].recipe.maskLayers[0].components[0]; }

    test::ModelTestBench bench;
    Uuid frame;
    Uuid layerID = Uuid::random();
    Uuid componentID = Uuid::random();
    Uuid sampleID = Uuid::random();
};

TEST_F(MaskComponentSettersTest, EachSetterWritesItsFieldAfterItsClampOrFold)
{
    using Call = std::function<bool(WorkspaceModel&, const Uuid&, const Uuid&)>;
    using Check = std::function<double(const MaskComponent&)>;
    // A row runs in the order before, call, field: it prepares the component, calls the setter,
    // then reads one number back to compare with expected.
    struct Case {
        const char* what;
        std::function<void(MaskComponent&)> before;
        Call call;
        // Takes a pointer to a data member as well as a lambda, because std::function calls its
        // target through std::invoke. Optional fields are read with value_or(-1), so a field left
        // unset gives -1 and fails the row.
        Check field;
        // Rows that check several coordinates at once pack them into one sum with weights 1, 10,
        // 100 and 1000. Moving the start handle to (0.1, 0.2) gives 0.1 + 10 × 0.2 + 100 × 0.5 =
        // 52.1, where the last term shows that the end handle kept its default x of 0.5.
        double expected;
    };
    auto none = [](MaskComponent&) {};
    // Captures the angle by value, because the inner lambda runs long after angled() has returned.
    // Angles fold by half turns before the turn is added, and the sum is then clamped: 170 folds
    // to -10 and ends at 0, -530 + 540 gives 10 and ends at 5, while 80 + 30 = 110 is held at 90.
    auto angled = [](double degrees) { return [=](MaskComponent& c) { c.radialAngleDegrees = degrees; }; };
    // Radii are distances from the centre (0.5, 0.5) along the ellipse's own axis, kept within
    // 0.01…1: dragging to x 0.7 gives 0.2. The last argument is the image's width over its height.
    // With the ellipse turned by 90 degrees, the x axis runs down the image, so a drag to y 0.8 is
    // 0.3 of the height, and at aspect 2 that is 0.15 of the width. The y radius is measured in
    // heights, so the same drag on an unturned ellipse gives 0.3.
    const Case cases[] = {
        {"lower dragged past the upper bound stops on it", none,
         [](auto& m, auto& l, auto& c) { return m.setRangeLower(l, c, 0.7); }, &MaskComponent::rangeLower, 0.6},
        {"lower below 0", none, [](auto& m, auto& l, auto& c) { return m.setRangeLower(l, c, -0.5); },
         &MaskComponent::rangeLower, 0},
        {"upper dragged below the lower bound stops on it", none,
         [](auto& m, auto& l, auto& c) { return m.setRangeUpper(l, c, 0.2); }, &MaskComponent::rangeUpper, 0.3},
        {"upper above 1", none, [](auto& m, auto& l, auto& c) { return m.setRangeUpper(l, c, 1.5); },
         &MaskComponent::rangeUpper, 1},
        {"low feather above 1", none, [](auto& m, auto& l, auto& c) { return m.setRangeLowFeather(l, c, 1.5); },
         &MaskComponent::rangeLowFeather, 1},
        {"low feather below 0", none, [](auto& m, auto& l, auto& c) { return m.setRangeLowFeather(l, c, -0.2); },
         &MaskComponent::rangeLowFeather, 0},
        {"high feather within 0…1", none,
         [](auto& m, auto& l, auto& c) { return m.setRangeHighFeather(l, c, 0.4); }, &MaskComponent::rangeHighFeather,
         0.4},
        {"tolerance above 300", none, [](auto& m, auto& l, auto& c) { return m.setColorTolerance(l, c, 450); },
         &MaskComponent::colorTolerance, 300},
        {"colour feather above 100", none, [](auto& m, auto& l, auto& c) { return m.setColorFeather(l, c, 120); },
         &MaskComponent::colorFeather, 100},
        {"colour feather at 0", none, [](auto& m, auto& l, auto& c) { return m.setColorFeather(l, c, -3); },
         &MaskComponent::colorFeather, 0},
        {"a contribution fade divided by its scale", none,
         [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeLowFeather(l, c, 25, 100); },
         &MaskComponent::rangeLowFeather, 0.25},
        {"no clamp on a contribution fade", none,
         [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeLowFeather(l, c, 250, 100); },
         &MaskComponent::rangeLowFeather, 2.5},
        {"the high fade", none,
         [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeHighFeather(l, c, 10, 20); },
         &MaskComponent::rangeHighFeather, 0.5},
        {"dark extend", none, [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeLowExpansion(l, c, 0.3); },
         [](const MaskComponent& c) { return c.luminanceRangeLowExpansion.value_or(-1); }, 0.3},
        {"light extend", none, [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeHighExpansion(l, c, 0.2); },
         [](const MaskComponent& c) { return c.luminanceRangeHighExpansion.value_or(-1); }, 0.2},
        {"widen", none, [](auto& m, auto& l, auto& c) { return m.setColorRangeExpansion(l, c, 7); },
         [](const MaskComponent& c) { return c.colorRangeExpansion.value_or(-1); }, 7},
        {"inverted", none, [](auto& m, auto& l, auto& c) { return m.setMaskComponentInverted(l, c, true); },
         [](const MaskComponent& c) { return c.inverted ? 1.0 : 0.0; }, 1},
        {"radial feather", none, [](auto& m, auto& l, auto& c) { return m.setMaskComponentFeather(l, c, 0.8); },
         &MaskComponent::feather, 0.8},
        {"mode", none,
         [](auto& m, auto& l, auto& c) { return m.setMaskComponentMode(l, c, brisane::MaskCombineMode::subtract); },
         [](const MaskComponent& c) { return c.mode == brisane::MaskCombineMode::subtract ? 1.0 : 0.0; }, 1},
        {"edge", none, [](auto& m, auto& l, auto& c) { return m.setRadialEdgeFeather(l, c, 0.3); },
         &MaskComponent::edgeFeather, 0.3},
        {"start handle moved", none,
         [](auto& m, auto& l, auto& c) { return m.moveLinearGradientHandle(l, c, true, 0.1, 0.2); },
         [](const MaskComponent& c) { return c.startX + 10 * c.startY + 100 * c.endX; }, 0.1 + 2 + 50},
        {"end handle moved", none,
         [](auto& m, auto& l, auto& c) { return m.moveLinearGradientHandle(l, c, false, 0.9, 0.7); },
         [](const MaskComponent& c) { return c.endX + 10 * c.endY + 100 * c.startX; }, 0.9 + 7 + 50},
        {"both handles placed", none,
         [](auto& m, auto& l, auto& c) { return m.placeLinearGradientHandles(l, c, 0.4, 0.6); },
         [](const MaskComponent& c) { return c.startX + 10 * c.startY + 100 * c.endX + 1000 * c.endY; },
         0.4 + 6 + 40 + 600},
        {"the whole gradient moved", none,
         [](auto& m, auto& l, auto& c) { return moveLinearGradient(m, l, c, {0.1, 0.2}, {0.6, 0.7}); },
         [](const MaskComponent& c) { return c.startX + 10 * c.startY + 100 * c.endX + 1000 * c.endY; },
         0.1 + 2 + 60 + 700},
        {"centre", none, [](auto& m, auto& l, auto& c) { return m.setRadialCenter(l, c, 0.3, 0.4); },
         [](const MaskComponent& c) { return c.centerX + 10 * c.centerY; }, 0.3 + 4},
        {"x radius from the drag point", none,
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentX(l, c, 0.7, 0.5, 1); },
         &MaskComponent::radiusX, 0.2},
        {"x radius on the centre is never 0", none,
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentX(l, c, 0.5, 0.5, 1); },
         &MaskComponent::radiusX, 0.01},
        {"x radius far outside", none,
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentX(l, c, 9, 0.5, 1); },
         &MaskComponent::radiusX, 1},
        {"x radius of a quarter-turned ellipse on a wide image", angled(90),
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentX(l, c, 0.5, 0.8, 2); },
         &MaskComponent::radiusX, 0.15},
        {"y radius on a wide image", none,
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentY(l, c, 0.5, 0.8, 2); },
         &MaskComponent::radiusY, 0.3},
        {"y radius on the centre", none,
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentY(l, c, 0.5, 0.5, 2); },
         &MaskComponent::radiusY, 0.01},
        {"rotation: 170 folds to -10, then +10", angled(170),
         [](auto& m, auto& l, auto& c) { return m.rotateRadialComponent(l, c, 10); },
         &MaskComponent::radialAngleDegrees, 0},
        {"rotation kept at 90", angled(80), [](auto& m, auto& l, auto& c) { return m.rotateRadialComponent(l, c, 30); },
         &MaskComponent::radialAngleDegrees, 90},
        {"rotation: -530 folds to 10", angled(-530),
         [](auto& m, auto& l, auto& c) { return m.rotateRadialComponent(l, c, -5); },
         &MaskComponent::radialAngleDegrees, 5},
    };
    for (const Case& c : cases) {
        resetRecipe();
        // Runs after the reset, which would otherwise overwrite the prepared angle.
        model().modifyJobs([&](auto& jobs) { c.before(jobs[0].recipe.maskLayers[0].components[0]); });
        // A clamped value still counts as an accepted edit: the setter returns true even where it
        // stores something other than what it was given.
        EXPECT_TRUE(c.call(model(), layerID, componentID)) << c.what;
        // The tolerance absorbs rounding in double arithmetic: 0.7 - 0.5, for one, is not exactly
        // 0.2.
        EXPECT_NEAR(c.field(component()), c.expected, 1e-12) << c.what;
    }
}

// The writer of the workspace refuses numbers that are not finite: none may reach a recipe.
TEST_F(MaskComponentSettersTest, NothingIsWrittenForAMissingTargetANonFiniteValueOrAZeroDivisor)
{
    using Call = std::function<bool(WorkspaceModel&, const Uuid&, const Uuid&)>;
    // There is no expected value here: every row must return false and leave the model as it was.
    struct Case {
        const char* what;
        Call call;
    };
    // Checking the arguments alone is not enough. In the row with the large quotient both numbers
    // are finite, but 1e308 / 1e-10 overflows a double to infinity, so the result has to be
    // checked as well.
    const Case cases[] = {
        {"a lower bound that is not a number", [](auto& m, auto& l, auto& c) { return m.setRangeLower(l, c, nan); }},
        {"a feather that is not a number", [](auto& m, auto& l, auto& c) { return m.setRangeLowFeather(l, c, nan); }},
        {"an infinite tolerance", [](auto& m, auto& l, auto& c) { return m.setColorTolerance(l, c, inf); }},
        {"an infinite expansion", [](auto& m, auto& l, auto& c) { return m.setColorRangeExpansion(l, c, -inf); }},
        {"a zero divisor", [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeLowFeather(l, c, 25, 0); }},
        {"a divisor that is not a number",
         [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeHighFeather(l, c, 25, nan); }},
        {"a quotient too large", [](auto& m, auto& l, auto& c) { return m.setLuminanceRangeLowFeather(l, c, 1e308, 1e-10); }},
        {"a handle off the map", [](auto& m, auto& l, auto& c) { return m.setLinearGradientEnd(l, c, nan, 0.5); }},
        {"a centre off the map", [](auto& m, auto& l, auto& c) { return m.setRadialCenter(l, c, 0.5, inf); }},
        {"a moved gradient's start off the map",
         [](auto& m, auto& l, auto& c) { return moveLinearGradient(m, l, c, {nan, 0.2}, {0.6, 0.7}); }},
        {"a moved gradient's end off the map",
         [](auto& m, auto& l, auto& c) { return moveLinearGradient(m, l, c, {0.1, 0.2}, {0.6, -inf}); }},
        {"a moved gradient of an unknown component",
         [](auto& m, auto& l, auto&) { return moveLinearGradient(m, l, Uuid::random(), {0.1, 0.2}, {0.6, 0.7}); }},
        {"a zero aspect", [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentX(l, c, 0.7, 0.5, 0); }},
        {"an aspect that is not a number",
         [](auto& m, auto& l, auto& c) { return m.resizeRadialComponentY(l, c, 0.7, 0.5, nan); }},
        {"a turn that is not a number", [](auto& m, auto& l, auto& c) { return m.rotateRadialComponent(l, c, nan); }},
        {"an unknown layer",
         [](auto& m, auto&, auto& c) { return m.setMaskComponentInverted(Uuid::random(), c, true); }},
        {"an unknown component",
         [](auto& m, auto& l, auto&) { return m.setMaskComponentInverted(l, Uuid::random(), true); }},
    };
    for (const Case& c : cases) {
        resetRecipe();
        // A copy, not a reference, so that it still holds the old values after the call.
        const brisane::NegativeConversionRecipe before = model().jobs()[0].recipe;
        const std::size_t steps = model().undoStack().size();
        EXPECT_FALSE(c.call(model(), layerID, componentID)) << c.what;
        // Comparing the whole recipe also catches a write to some other field, or to one
        // coordinate of a pair whose other coordinate was refused.
        EXPECT_EQ(model().jobs()[0].recipe, before) << c.what;
        EXPECT_EQ(model().undoStack().size(), steps) << c.what;
    }
    // Done after the loop, because the rows need an active frame. The ids still match the recipe
    // of the frame, so it is the missing active frame alone that makes the setter refuse.
    model().setActiveJobID(std::nullopt);
    EXPECT_FALSE(model().setMaskComponentInverted(layerID, componentID, true)) << "no active frame";
}

TEST_F(MaskComponentSettersTest, AWaitingFrameRefusesWithItsNotice)
{
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(model().setMaskComponentFeather(layerID, componentID, 0.9));
    // 0.5 is the component's default feather, which resetRecipe leaves alone.
    EXPECT_EQ(component().feather, 0.5);
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
    // A refused edit must not leave a step behind that would undo nothing.
    EXPECT_TRUE(model().undoStack().empty());
}

// The three rows separate what depends on the layer from what does not: the render token changes
// only when the layer can affect the image, while the overlay token and the adjusted mark change
// in every row.
TEST_F(MaskComponentSettersTest, OnlyAnEnabledLayerWithAdjustmentsRenders)
{
    struct Case {
        const char* what;
        bool enabled;
        double exposure;
        bool renders;
    };
    const Case cases[] = {
        {"enabled, with an adjustment", true, 0.5, true},
        {"disabled", false, 0.5, false},
        {"without any adjustment", true, 0, false},
    };
    for (const Case& c : cases) {
        resetRecipe(c.enabled, c.exposure);
        // The tokens are read after the reset and before the setter, so a difference can come only
        // from the edit.
        const std::optional<Uuid> cycle = model().renderCycleToken();
        const int overlayRun = model().maskOverlayRunToken();
        ASSERT_TRUE(model().setRadialEdgeFeather(layerID, componentID, 0.2)) << c.what;
        // Compares two booleans, so it fails both for a missing render and for a needless one.
        EXPECT_EQ(model().renderCycleToken() != cycle, c.renders) << c.what;
        EXPECT_NE(model().maskOverlayRunToken(), overlayRun) << c.what << ": the overlay is refreshed";
        EXPECT_EQ(model().jobs()[0].previewState, brisane::ConversionPreviewState::adjusted()) << c.what;
    }
}

TEST_F(MaskComponentSettersTest, SliderEditsCoalesceAndARangeSliderDragIsOneStep)
{
    model().setMaskComponentFeather(layerID, componentID, 0.1);
    // Moves the bench's clock instead of sleeping. The gap is measured from the edit before: 0.5 s
    // still joins it, while a gap of 1 s starts a new step.
    bench.scheduler.advance(500ms);
    model().setMaskComponentFeather(layerID, componentID, 0.2);
    EXPECT_EQ(model().undoStack().size(), 1u) << "0.5 s apart: one step";
    bench.scheduler.advance(1s);
    model().setMaskComponentFeather(layerID, componentID, 0.3);
    EXPECT_EQ(model().undoStack().size(), 2u) << "1 s apart: two";

    // Stands for a slider held down on this frame. While it is set, the 2 s pauses below do not
    // split the edits, although 1 s was enough to do so above.
    model().setRangeMaskSliderGesture(WorkspaceModel::RangeMaskSliderGestureState{frame, false});
    // All three values lie below the upper bound of 0.6 and differ from the starting 0.3, so each
    // pass really changes the bound.
    for (double lower : {0.1, 0.2, 0.25}) {
        bench.scheduler.advance(2s);
        model().setRangeLower(layerID, componentID, lower);
    }
    EXPECT_EQ(model().undoStack().size(), 3u) << "the whole drag is one step";
}

TEST_F(MaskComponentSettersTest, TheSampleListOfAFirstVersionColourRangeIsEditedAsItsOwnStep)
{
    // A slider edit comes first and the clock is not moved after it, so the removal would be
    // merged into this step if it were treated as another slider edit.
    model().setColorTolerance(layerID, componentID, 20);
    ASSERT_EQ(model().undoStack().size(), 1u);
    model().removeColorSample(layerID, componentID, sampleID);
    EXPECT_EQ(component().colorSamples.size(), 1u);
    EXPECT_EQ(model().undoStack().size(), 2u) << "its own step, right after a slider edit";
    EXPECT_FALSE(model().lastRecipeEditDate()) << "the next slider edit starts another";

    // A removal that finds no sample with this id must not add an undo step. The same goes for
    // clearing an empty list further down.
    model().removeColorSample(layerID, componentID, sampleID);  // gone already
    EXPECT_EQ(model().undoStack().size(), 2u);
    model().clearColorSamples(layerID, componentID);
    EXPECT_TRUE(component().colorSamples.empty());
    EXPECT_EQ(model().undoStack().size(), 3u);
    model().clearColorSamples(layerID, componentID);  // empty already
    EXPECT_EQ(model().undoStack().size(), 3u);

    resetRecipe();
    model().modifyJobs([](auto& jobs) {
        // The version alone decides here: the component keeps its kind and its two samples, but
        // with this version both list operations must leave the samples alone.
        jobs[0].recipe.maskLayers[0].components[0].rangeSemanticsVersion = std::string(brisane::MaskRangeSemanticsV2::version);
    });
    model().clearColorSamples(layerID, componentID);
    model().removeColorSample(layerID, componentID, sampleID);
    EXPECT_EQ(component().colorSamples.size(), 2u) << "a contribution component keeps its list";
    EXPECT_EQ(model().undoStack().size(), 3u);

    // Builds a new component without a version string, so the refusal that follows is due to the
    // waiting frame and not to the version set above.
    resetRecipe();
    model().setFilmBaseApplyPendingIDs({frame});
    model().clearColorSamples(layerID, componentID);
    EXPECT_EQ(component().colorSamples.size(), 2u) << "a waiting frame";
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

}  // namespace
}  // namespace quessel
