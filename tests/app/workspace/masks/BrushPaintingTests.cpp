// The mask brush: its target, Paint and Erase, recording strokes (mapping, radius, clamps, the
// erase rule and its notice, the undo step, the painted-mask recomposition), the bracket keys,
// and turning the brush on.

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealStrokes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/SemanticSessionFixture.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::MaskBrushStroke;
using brisane::MaskCombineMode;
using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Point;
using brisane::Uuid;
using Tool = WorkspaceModel::Tool;
using Target = WorkspaceModel::BrushTarget;

// The exact text the model must post when there is nothing to erase. Two tests below compare with
// it, so a new wording in the model needs the same change here.
const char* const nothingToErase = "Erase is selected. Switch to Paint to paint strokes first.";

// One flat colour in three 8-bit channels. cv::Mat takes rows before columns, hence height first.
// The tests depend on the picture's size, which feeds the display geometry, and not on its colour.
brisane::Image scanImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(90, 100, 110)), brisane::ColorSpace::sRGB());
}

// A one-point stroke in the middle of the image, built by hand rather than painted. It skips the
// limits of paintBrushStroke, so a case can hold a stroke of intensity 0, which painting would not
// record.
MaskBrushStroke strokeOf(bool erase, double intensity = 1)
{
    MaskBrushStroke stroke;
    stroke.points = {{0.5, 0.5}};
    stroke.intensity = intensity;
    stroke.erase = erase;
    return stroke;
}

// Puts the strokes straight into the component, so a test can begin with a painted brush without
// having made an undo step for it.
MaskComponent brushWith(std::vector<MaskBrushStroke> strokes, MaskCombineMode mode = MaskCombineMode::add)
{
    MaskComponent brush(MaskKind::brush);
    brush.brushStrokes = std::move(strokes);
    brush.mode = mode;
    return brush;
}

// Each test gets a fresh bench with one frame, selected and active. The helpers address that frame
// as jobs()[0] and its first mask layer, so a test that adds frames or layers must keep these in
// front.
class BrushPaintingTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // model() hands out the bench's model, so it is made before any line that uses it.
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        // The preview is what gives the frame a display geometry. Without one, paintBrushStroke
        // records nothing, as a case further down shows.
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = scanImage(40, 20); });
    }

    WorkspaceModel& model() { return bench.model(); }
    // The reference points into the recipe. An edit that replaces the layers ends its life, so
    // call this again after each edit instead of keeping the result, and copy an id that must
    // outlast one.
    const MaskLayer& layer() { return model().jobs()[0].recipe.maskLayers[0]; }
    // One layer of the given components, selected, the mask tool active, the brush on `brushAt`.
    void paintInto(std::vector<MaskComponent> components, std::size_t brushAt = 0)
    {
        MaskLayer painted{"Brush"};
        // Gives the layer an adjustment, so that a stroke on it changes the image as well as the
        // overlay. The recomposition test sets it to 0 to take that effect away.
        painted.exposure = 0.5;
        painted.components = std::move(components);
        // Replaces whatever layers an earlier row left and makes no undo step. Tests rely on that
        // when they expect an empty undo stack right after this set-up.
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {painted}; });
        model().setActiveTool(Tool::mask);
        model().setSelectedMaskLayerID(painted.id);
        // brushAt must be an index within the given components. The ids come from the local layer
        // and match the stored ones because the recipe holds a copy of it.
        brushOn(painted.id, painted.components[brushAt].id);
    }
    void brushOn(const Uuid& layerID, const Uuid& componentID)
    {
        // Sets the tool as plain state instead of calling startBrushCanvasTool, which would also
        // end the editing sessions and a pending placement.
        model().setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layerID, componentID});
    }
    const std::vector<MaskBrushStroke>& strokes(std::size_t component = 0)
    {
        // Looks in the layer and not at the active tool, so it still works in cases that have
        // switched the brush off.
        return layer().components[component].brushStrokes;
    }
    void editRecipe(const std::function<void(brisane::NegativeConversionRecipe&)>& edit)
    {
        // Writes to the recipe directly, without an undo step, so a test's step count holds just
        // what the model's own calls add.
        model().modifyJobs([&](auto& jobs) { edit(jobs[0].recipe); });
    }

    // Owns the model and the scheduler. Time passes when a test calls advance, so notices run out
    // without real waiting.
    test::ModelTestBench bench;
    Uuid frame;
};

// --- The target and the paint mode ---

TEST_F(BrushPaintingTest, TheTargetIsTheToolsBrushComponentOfTheSelectedLayer)
{
    // The first layer holds a subtract brush, a component that is no brush and an intersect brush.
    // The second layer supplies a real brush that lies outside the selected layer.
    MaskLayer painted{"Brush"};
    painted.components = {brushWith({}, MaskCombineMode::subtract), MaskComponent(MaskKind::sky),
                          brushWith({}, MaskCombineMode::intersect)};
    MaskLayer other{"Other"};
    other.components = {brushWith({})};
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {painted, other}; });
    const Uuid brushID = painted.components[0].id;
    const Uuid stranger = Uuid::random();
    // The first row meets all the conditions for a target, and the rows expecting none break one
    // of them. For the unknown layer, tool and selection name the same id, so the missing layer is
    // what fails and not a mismatch between the two.
    struct Case {
        const char* what;
        std::optional<EditorMaskCanvasTool> tool;
        std::optional<Uuid> selected;
        bool active;
        std::optional<Target> target;
        // Separate from the target because an intersect brush is a valid target and still has no
        // paint mode.
        std::optional<MaskCombineMode> mode;
    };
    const auto tool = [](Uuid l, std::optional<Uuid> c) {
        return EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, l, c};
    };
    const std::vector<Case> cases = {
        {"the brush on its selected layer", tool(painted.id, brushID), painted.id, true, Target{painted.id, brushID},
         MaskCombineMode::subtract},
        {"intersect is neither paint nor erase", tool(painted.id, painted.components[2].id), painted.id, true,
         Target{painted.id, painted.components[2].id}, std::nullopt},
        {"no canvas tool", std::nullopt, painted.id, true, std::nullopt, std::nullopt},
        {"a tool without a component", tool(painted.id, std::nullopt), painted.id, true, std::nullopt, std::nullopt},
        {"another layer selected", tool(painted.id, brushID), other.id, true, std::nullopt, std::nullopt},
        {"nothing selected", tool(painted.id, brushID), std::nullopt, true, std::nullopt, std::nullopt},
        {"a component that is no brush", tool(painted.id, painted.components[1].id), painted.id, true, std::nullopt,
         std::nullopt},
        {"a component of another layer", tool(painted.id, other.components[0].id), painted.id, true, std::nullopt,
         std::nullopt},
        {"a layer the frame does not have", tool(stranger, brushID), stranger, true, std::nullopt, std::nullopt},
        {"no active frame", tool(painted.id, brushID), painted.id, false, std::nullopt, std::nullopt},
    };
    // All the rows share one model, so each sets the active frame, the tool and the selection anew
    // and inherits nothing from the row before.
    for (const Case& c : cases) {
        model().setActiveJobID(c.active ? std::optional<Uuid>(frame) : std::nullopt);
        model().setActiveMaskCanvasTool(c.tool);
        model().setSelectedMaskLayerID(c.selected);
        EXPECT_EQ(model().activeBrushTarget(), c.target) << c.what;
        EXPECT_EQ(model().brushPaintMode(), c.mode) << c.what;
        // Asks about the first layer. It must be active exactly when the expected target lies in
        // it, so rows without a target expect false.
        EXPECT_EQ(model().isBrushActive(painted.id), c.target && c.target->layerID == painted.id) << c.what;
    }
}

// --- Paint and Erase ---

TEST_F(BrushPaintingTest, SwitchingPaintAndEraseFlipsInPlaceOrStartsANewComponent)
{
    struct Case {
        const char* what;
        std::vector<MaskComponent> components;
        std::size_t brushAt;
        MaskCombineMode requested;
        bool newComponent;
    };
    // A first component flips in place even with strokes, because there each stroke carries its
    // own erase flag. A later component applies its mode to all its strokes, so flipping a painted
    // one would turn old paint into erasing. It gets a new neighbour instead, while an empty one
    // can flip.
    const std::vector<Case> cases = {
        {"the first component with strokes", {brushWith({strokeOf(false)})}, 0, MaskCombineMode::subtract, false},
        {"a later component without strokes", {MaskComponent(MaskKind::sky), brushWith({})}, 1,
         MaskCombineMode::subtract, false},
        {"a later component with strokes", {MaskComponent(MaskKind::sky), brushWith({strokeOf(false)})}, 1,
         MaskCombineMode::subtract, true},
        {"back to paint after it", {MaskComponent(MaskKind::sky), brushWith({strokeOf(false)}, MaskCombineMode::subtract)},
         1, MaskCombineMode::add, true},
    };
    for (const Case& c : cases) {
        std::vector<MaskComponent> components = c.components;
        // A value set by hand, so that the check further down can tell a copied edge feather from
        // a fresh component's own.
        components[c.brushAt].edgeFeather = 0.3;
        components.push_back(MaskComponent(MaskKind::radialGradient));  // stays last
        paintInto(components, c.brushAt);
        // Any value other than 1 would do: it makes a reset to full strength visible, and equally
        // the lack of one.
        model().setMaskBrushIntensity(0.4);
        // Counted after the set-up, since the stack keeps the steps of earlier rows.
        const std::size_t steps = model().undoStack().size();

        model().setBrushPaintMode(c.requested);

        EXPECT_EQ(model().undoStack().size(), steps + 1) << c.what;
        EXPECT_EQ(model().brushPaintMode(), c.requested) << c.what;
        EXPECT_EQ(model().jobs()[0].previewState, brisane::ConversionPreviewState::adjusted()) << c.what;
        if (!c.newComponent) {
            ASSERT_EQ(layer().components.size(), components.size()) << c.what;
            EXPECT_EQ(layer().components[c.brushAt].mode, c.requested) << c.what;
            EXPECT_EQ(model().activeBrushTarget()->componentID, components[c.brushAt].id) << c.what;
            // Flipping in place resets the intensity to 1 for an empty component and leaves 0.4
            // for one that has strokes.
            const bool empty = components[c.brushAt].brushStrokes.empty();
            EXPECT_EQ(model().maskBrushIntensity(), empty ? 1.0 : 0.4) << c.what;
            continue;
        }
        // With the sky, the brush and the gradient there are three components before and four
        // after: the new brush goes in at index 2 and the gradient moves to 3.
        ASSERT_EQ(layer().components.size(), components.size() + 1) << c.what;
        EXPECT_EQ(layer().components[c.brushAt].mode, components[c.brushAt].mode) << c.what << ": the old one stays";
        const MaskComponent& next = layer().components[c.brushAt + 1];
        EXPECT_EQ(next.kind, MaskKind::brush) << c.what;
        EXPECT_EQ(next.mode, c.requested) << c.what;
        EXPECT_EQ(next.edgeFeather, 0.3) << c.what;
        EXPECT_TRUE(next.brushStrokes.empty()) << c.what;
        // The target must move along with the switch. Otherwise the next stroke would land in the
        // old component with the old mode.
        EXPECT_EQ(model().activeBrushTarget(), (Target{layer().id, next.id})) << c.what;
        EXPECT_EQ(model().activeBrushComponentID(), next.id) << c.what;
        EXPECT_EQ(model().maskBrushIntensity(), 1.0) << c.what;
        EXPECT_EQ(layer().components.back().kind, MaskKind::radialGradient) << c.what;
    }
}

TEST_F(BrushPaintingTest, TheSameModeIntersectOrAWaitingFrameChangeNothing)
{
    paintInto({brushWith({strokeOf(false)})});
    // Add is the mode the component already has, and intersect is neither paint nor erase. Both
    // calls must leave the recipe alone and add no undo step.
    model().setBrushPaintMode(MaskCombineMode::add);
    model().setBrushPaintMode(MaskCombineMode::intersect);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(layer().components[0].mode, MaskCombineMode::add);

    // A frame waiting for its film base refuses the switch even though the mode is a valid one,
    // and the notice tells the user why.
    model().setFilmBaseApplyPendingIDs({frame});
    model().setBrushPaintMode(MaskCombineMode::subtract);
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(layer().components[0].mode, MaskCombineMode::add);
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// --- Recording strokes ---

TEST_F(BrushPaintingTest, PointsMapThroughTheDisplayGeometryToTheSource)
{
    struct Row {
        const char* label;
        std::int64_t rotation;
        bool mirrored;
        std::optional<brisane::CGRectCodable> crop;
        double straighten;
    };
    const std::vector<Row> rows{
        {"upright", 0, false, std::nullopt, 0},
        {"quarter turn right", 90, false, std::nullopt, 0},
        {"three quarters, mirrored", 270, true, std::nullopt, 0},
        {"half turn, cropped", 180, false, brisane::CGRectCodable(0.1, 0.2, 0.5, 0.6), 0},
        {"straightened and cropped", 90, false, brisane::CGRectCodable(0.2, 0.1, 0.6, 0.7), 12},
    };
    const std::vector<Point> points{{0.25, 0.75}, {0.6, 0.4}};
    for (const Row& row : rows) {
        paintInto({brushWith({})});
        // paintInto replaces the layers but not the geometry fields, so every row writes all four
        // of them, including the plain values.
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) {
            recipe.rotationDegrees = row.rotation;
            recipe.mirrored = row.mirrored;
            recipe.cropRect = row.crop;
            recipe.straightenDegrees = row.straighten;
        });
        // Read after the recipe edit, so that it describes the turned, mirrored or cropped view in
        // which the stroke is painted. The dereference needs the preview from SetUp.
        const WorkspaceModel::DisplayGeometry geometry = *model().activeDisplayGeometry();
        model().paintBrushStroke(points, 0.02);
        ASSERT_EQ(strokes().size(), 1u) << row.label;
        ASSERT_EQ(strokes()[0].points.size(), points.size()) << row.label;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The check runs backwards: the stored source point goes through the geometry to the
            // displayed crop and must come out where it was painted. This spares the test a second
            // copy of the mapping, and the tolerance absorbs the rounding of the round trip.
            const Point back = *geometry.normalizedCropPoint({strokes()[0].points[i].x, strokes()[0].points[i].y});
            EXPECT_NEAR(back.x, points[i].x, 1e-9) << row.label;
            EXPECT_NEAR(back.y, points[i].y, 1e-9) << row.label;
        }
    }
}

TEST_F(BrushPaintingTest, AStrokeLeavingTheImageKeepsItsPointsOnTheEdge)
{
    paintInto({brushWith({})});
    // Each coordinate is clamped to 0..1 by itself and no point is dropped: (-0.5, 0.5) becomes
    // (0, 0.5), (0.5, 1.7) becomes (0.5, 1) and (2, -3) becomes (1, 0). The frame is upright and
    // uncropped, so displayed and source positions agree.
    model().paintBrushStroke({{-0.5, 0.5}, {0.5, 1.7}, {2, -3}}, 0.02);
    ASSERT_EQ(strokes().size(), 1u);
    const std::vector<brisane::MaskBrushPoint> expected = {{0, 0.5}, {0.5, 1}, {1, 0}};
    EXPECT_EQ(strokes()[0].points, expected);
}

TEST_F(BrushPaintingTest, TheRadiusIsAShareOfTheSourceWidthWithinItsLimits)
{
    struct Case {
        const char* what;
        int previewWidth;
        int previewHeight;
        std::int64_t rotation;
        std::optional<brisane::CGRectCodable> crop;
        double radius;  // of the displayed frame's width
        double stored;  // of the source's width
    };
    // The stored radius is the given share times the displayed width, divided by the source's
    // width. The half-width crop shows 480 of 960 pixels, so 0.1 becomes 0.05. After a quarter
    // turn 640 pixels are shown across, so 0.1 becomes about 0.0667. The result is then held
    // between 0.0005 and 0.5.
    const std::vector<Case> cases = {
        {"24 points on an image shown 960 wide", 960, 640, 0, std::nullopt, 24.0 / 960, 24.0 / 960},
        {"a crop of half the width", 960, 640, 0, brisane::CGRectCodable(0.25, 0, 0.5, 1), 0.1, 0.05},
        {"a quarter turn: the displayed width is the source's height", 960, 640, 90, std::nullopt, 0.1,
         0.1 * 640 / 960},
        {"a huge brush", 960, 640, 0, std::nullopt, 3, 0.5},
        {"a tiny brush", 960, 640, 0, std::nullopt, 1e-6, 0.0005},
    };
    for (const Case& c : cases) {
        // The geometry takes the source's proportions from the preview, so the fixture's 40 by 20
        // picture has to be replaced before painting.
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = scanImage(c.previewWidth, c.previewHeight); });
        paintInto({brushWith({})});
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) {
            recipe.rotationDegrees = c.rotation;
            recipe.cropRect = c.crop;
        });
        model().paintBrushStroke({{0.5, 0.5}}, c.radius);
        ASSERT_EQ(strokes().size(), 1u) << c.what;
        EXPECT_NEAR(strokes()[0].radius, c.stored, 1e-12) << c.what;
    }
}

TEST_F(BrushPaintingTest, FeatherAndIntensityComeFromTheSettingsClamped)
{
    struct Case {
        double feather;
        double intensity;
        double storedFeather;
        double storedIntensity;
    };
    // Feather and intensity are cut to at most 1, and a negative feather becomes 0. An intensity
    // of 0.005 is the edge case: it is stored as it is, while 0.0049 in the next test records
    // nothing.
    const Case cases[] = {{0.5, 1.0, 0.5, 1.0}, {-0.2, 1.5, 0, 1}, {1.4, 0.005, 1, 0.005}};
    for (const Case& c : cases) {
        paintInto({brushWith({})});
        model().setMaskBrushFeather(c.feather);
        model().setMaskBrushIntensity(c.intensity);
        model().paintBrushStroke({{0.5, 0.5}}, 0.02);
        ASSERT_EQ(strokes().size(), 1u) << c.feather;
        EXPECT_EQ(strokes()[0].feather, c.storedFeather);
        EXPECT_EQ(strokes()[0].intensity, c.storedIntensity);
        EXPECT_FALSE(strokes()[0].erase);
    }
}

TEST_F(BrushPaintingTest, NothingIsRecordedWithoutAUsableStroke)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // Runs after a set-up that would record a stroke, and spoils one condition. Cases whose
        // fault lies in the points or the radius leave it empty.
        std::function<void(BrushPaintingTest&)> arrange;
        std::vector<Point> points;
        double radius;
    };
    const std::vector<Case> cases = {
        {"an intensity below the threshold", [](auto& t) { t.model().setMaskBrushIntensity(0.0049); }, {{0.5, 0.5}}, 0.02},
        {"no brush target", [](auto& t) { t.model().setActiveMaskCanvasTool(std::nullopt); }, {{0.5, 0.5}}, 0.02},
        {"the brush on a layer that is not selected",
         [](auto& t) { t.model().setSelectedMaskLayerID(Uuid::random()); }, {{0.5, 0.5}}, 0.02},
        {"no display geometry",
         [](auto& t) { t.model().modifySourcePreviews([](auto& previews) { previews.clear(); }); }, {{0.5, 0.5}}, 0.02},
        {"no points", [](auto&) {}, {}, 0.02},
        // Any of these in a stored stroke would make every later workspace save fail.
        {"a point that is not a number", [](auto&) {}, {{0.5, 0.5}, {nan, 0.5}}, 0.02},
        {"an infinite point", [](auto&) {}, {{0.5, -inf}}, 0.02},
        {"a radius that is not a number", [](auto&) {}, {{0.5, 0.5}}, nan},
        {"an infinite radius", [](auto&) {}, {{0.5, 0.5}}, inf},
        {"a feather that is not a number", [](auto& t) { t.model().setMaskBrushFeather(nan); }, {{0.5, 0.5}}, 0.02},
        {"an intensity that is not a number", [](auto& t) { t.model().setMaskBrushIntensity(nan); }, {{0.5, 0.5}}, 0.02},
        {"an infinite intensity", [](auto& t) { t.model().setMaskBrushIntensity(inf); }, {{0.5, 0.5}}, 0.02},
    };
    for (const Case& c : cases) {
        // Earlier rows clear the previews or leave a setting that is not a number. Restoring all
        // three here keeps each row's refusal down to its own fault.
        model().modifySourcePreviews([&](auto& previews) { previews[frame] = scanImage(40, 20); });
        model().setMaskBrushFeather(0.5);
        model().setMaskBrushIntensity(1);
        paintInto({brushWith({})});
        c.arrange(*this);
        // Taken after arrange, so the comparison covers the stroke alone.
        const std::size_t steps = model().undoStack().size();
        model().paintBrushStroke(c.points, c.radius);
        EXPECT_TRUE(strokes().empty()) << c.what;
        EXPECT_EQ(model().undoStack().size(), steps) << c.what;
        // These refusals are silent: no recomposition begins and no notice appears, unlike erasing
        // with nothing painted or painting on a waiting frame.
        EXPECT_FALSE(model().brushRecompositionProgress()) << c.what;
        EXPECT_FALSE(model().maskBrushNotice()) << c.what;
    }
}

TEST_F(BrushPaintingTest, EraseIsPerStrokeOnTheFirstComponentAndTheModeElsewhere)
{
    // The flag named recorded tells whether the stroke is stored at all. The one named erase is
    // compared only for a stroke that was.
    struct Case {
        const char* what;
        std::vector<MaskComponent> components;
        std::size_t brushAt;
        bool recorded;
        bool erase;
    };
    const MaskComponent sky(MaskKind::sky);
    // On the first component, subtract mode stores strokes marked as erase, and there must already
    // be paint of some intensity to remove. Erase strokes or strokes of intensity 0 do not count
    // as paint. On a later component the subtract mode does the erasing, so the stroke is stored
    // unmarked and needs no earlier paint.
    const std::vector<Case> cases = {
        {"paint on the first component", {brushWith({})}, 0, true, false},
        {"erase on a first component holding paint", {brushWith({strokeOf(false)}, MaskCombineMode::subtract)}, 0,
         true, true},
        {"erase on a later component", {sky, brushWith({}, MaskCombineMode::subtract)}, 1, true, false},
        {"erase with nothing painted", {brushWith({}, MaskCombineMode::subtract)}, 0, false, false},
        {"erase over erase strokes only", {brushWith({strokeOf(true)}, MaskCombineMode::subtract)}, 0, false, false},
        {"erase over strokes of no intensity", {brushWith({strokeOf(false, 0)}, MaskCombineMode::subtract)}, 0, false,
         false},
    };
    for (const Case& c : cases) {
        // Clears the notice an earlier row may have left, so that a notice found below belongs to
        // this row. paintInto then turns the brush on again.
        model().endBrushTool();
        paintInto(c.components, c.brushAt);
        const std::size_t before = strokes(c.brushAt).size();
        model().paintBrushStroke({{0.5, 0.5}}, 0.02);
        EXPECT_EQ(strokes(c.brushAt).size(), before + (c.recorded ? 1 : 0)) << c.what;
        // A notice appears exactly when the stroke was refused.
        EXPECT_EQ(model().maskBrushNotice().has_value(), !c.recorded) << c.what;
        if (c.recorded)
            EXPECT_EQ(strokes(c.brushAt).back().erase, c.erase) << c.what;
        else
            EXPECT_EQ(model().maskBrushNotice(), nothingToErase) << c.what;
    }
}

TEST_F(BrushPaintingTest, TheNothingToEraseNoticeShowsForTwoAndAHalfSeconds)
{
    paintInto({brushWith({}, MaskCombineMode::subtract)});
    model().paintBrushStroke({{0.5, 0.5}}, 0.02);
    bench.scheduler.advance(2s);
    model().paintBrushStroke({{0.5, 0.5}}, 0.02);  // a newer notice restarts the time
    // Four seconds after the first notice and two after the second. The first one's time ran out
    // at 2.5 seconds, so the text still standing shows that its timer no longer counts.
    bench.scheduler.advance(2s);
    EXPECT_EQ(model().maskBrushNotice(), nothingToErase);
    // Now 2.6 seconds after the second notice, just past its limit.
    bench.scheduler.advance(600ms);
    EXPECT_FALSE(model().maskBrushNotice());
    // The token and the task must go together with the text, so that nothing of the finished timer
    // stays behind.
    EXPECT_FALSE(model().maskBrushNoticeToken());
    EXPECT_FALSE(model().maskBrushNoticeTask());

    model().postMaskBrushNotice("First");
    model().postMaskBrushNotice("Second");
    EXPECT_EQ(model().maskBrushNotice(), "Second");
    model().endBrushTool();
    EXPECT_FALSE(model().maskBrushNotice()) << "ending the brush clears it at once";
    // Longer than a notice lasts, so a timer left over from either message would have fired by
    // now.
    bench.scheduler.advance(3s);
    EXPECT_FALSE(model().maskBrushNotice());
}

TEST_F(BrushPaintingTest, EachStrokeIsItsOwnUndoStepWrittenInPlace)
{
    paintInto({brushWith({})});
    editRecipe([](brisane::NegativeConversionRecipe& recipe) {
        recipe.qsConversionProfile = brisane::QSConversionProfile::warmLab;
        recipe.qsConversionProfileVersion.reset();  // an edit through the active recipe would stamp it
    });
    // A fresh edit date, with strokes only 100 ms apart, sets the scene for edits being joined
    // into one undo step. The strokes must still make two, and the date must be cleared.
    model().setLastRecipeEditDate(std::chrono::system_clock::now());
    // A copy of the whole recipe. Two undos must bring back every field of it, including the
    // missing profile version.
    const brisane::NegativeConversionRecipe before = model().jobs()[0].recipe;
    const std::optional<Uuid> cycle = model().renderCycleToken();

    model().paintBrushStroke({{0.2, 0.2}}, 0.02);
    bench.scheduler.advance(100ms);
    model().paintBrushStroke({{0.8, 0.8}}, 0.02);

    ASSERT_EQ(strokes().size(), 2u);
    EXPECT_EQ(model().undoStack().size(), 2u);
    EXPECT_FALSE(model().lastRecipeEditDate());
    EXPECT_FALSE(model().jobs()[0].recipe.qsConversionProfileVersion) << "written in place";
    EXPECT_NE(strokes()[0].id, strokes()[1].id);
    // A new token shows that the strokes started a new render cycle.
    EXPECT_NE(model().renderCycleToken(), cycle);
    EXPECT_TRUE(model().persistTask());
    EXPECT_EQ(model().jobs()[0].previewState, brisane::ConversionPreviewState::adjusted());

    // Passing false undoes. The later stroke goes first, which leaves the one at 0.2.
    model().undoOrRedo(false);
    ASSERT_EQ(strokes().size(), 1u);
    EXPECT_EQ(strokes()[0].points[0].x, 0.2);
    model().undoOrRedo(false);
    brisane::NegativeConversionRecipe undone = model().jobs()[0].recipe;
    EXPECT_EQ(undone, before);
}

// A stroke can affect two halves, the mask overlay and the adjusted image. The record starts with
// a half already finished when the stroke cannot change it, so nobody waits for a result that will
// not come.
TEST_F(BrushPaintingTest, TheRecompositionWaitsForTheHalvesTheStrokeAffects)
{
    struct Case {
        const char* what;
        double exposure;
        bool overlayVisible;
        bool selectedIsTarget;
        // With no adjustment and no overlay there is nothing to wait for and no record is made.
        // The loop then skips the remaining checks, so that row's imageFinished is not compared.
        std::optional<bool> overlayFinished;  // none: no record
        bool imageFinished;
    };
    const Case cases[] = {
        {"an adjustment and the overlay shown", 0.5, true, true, false, false},
        {"no adjustment: only the overlay", 0, true, true, false, true},
        {"the overlay hidden: only the image", 0.5, false, true, true, false},
        {"neither", 0, false, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        paintInto({brushWith({})});
        // Exposure is the layer's one adjustment here, so 0 means that the mask has no effect on
        // the image.
        editRecipe([&](brisane::NegativeConversionRecipe& recipe) { recipe.maskLayers[0].exposure = c.exposure; });
        model().setMaskOverlayVisible(c.overlayVisible);
        model().paintBrushStroke({{0.5, 0.5}}, 0.02);
        ASSERT_EQ(strokes().size(), 1u) << c.what;
        const auto& record = model().brushRecompositionProgress();
        if (!c.overlayFinished) {
            EXPECT_FALSE(record) << c.what;
            continue;
        }
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->jobID, frame) << c.what;
        // The record must hold the recipe with the new stroke in it. One taken before the write
        // would not match the frame's current recipe.
        EXPECT_EQ(record->recipe, model().jobs()[0].recipe) << c.what;
        EXPECT_EQ(record->overlayFinished, *c.overlayFinished) << c.what;
        EXPECT_EQ(record->imageFinished, c.imageFinished) << c.what;
        EXPECT_TRUE(model().currentBrushRecompositionToken(frame)) << c.what << ": of the recipe as written";
    }
}

TEST_F(BrushPaintingTest, AWaitingFrameDropsTheStroke)
{
    paintInto({brushWith({})});
    // Set after the brush is ready, so the wait for the film base is the only reason to refuse the
    // stroke.
    model().setFilmBaseApplyPendingIDs({frame});
    model().paintBrushStroke({{0.5, 0.5}}, 0.02);
    EXPECT_TRUE(strokes().empty());
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_FALSE(model().brushRecompositionProgress());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// --- The bracket keys ---

TEST_F(BrushPaintingTest, TheBracketKeysStepTheMaskBrushOnlyWithABrushTarget)
{
    struct Case {
        const char* what;
        double radius;
        double feather;
        int direction;
        bool featherKey;
        double radiusAfter;
        double featherAfter;
    };
    // The radius steps by 12 percent, at least 1, and stays within 4 and 60: 24 moves by 2.88 to
    // 26.88 or 21.12, 5 would move by 0.6 and so moves by 1 to 4, and 58 would reach 64.96 and
    // stops at 60. The feather steps by 0.05 within 0 and 1, so 0.02 drops to 0.
    const Case cases[] = {
        {"] from 24", 24, 0.5, 1, false, 26.88, 0.5},
        {"[ from 24", 24, 0.5, -1, false, 21.12, 0.5},
        {"[ from 5: a step of 1, then the lower bound", 5, 0.5, -1, false, 4, 0.5},
        {"] from 58: the upper bound", 58, 0.5, 1, false, 60, 0.5},
        {"} softer", 24, 0.5, 1, true, 24, 0.55},
        {"{ harder at 0.02", 24, 0.02, -1, true, 24, 0},
        {"} at 1", 24, 1, 1, true, 24, 1},
    };
    paintInto({brushWith({})});
    for (const Case& c : cases) {
        model().setMaskBrushRadius(c.radius);
        model().setMaskBrushFeather(c.feather);
        // True means that the key was used. It is also true at a limit, where the value stays as
        // it was.
        EXPECT_TRUE(stepBrushSize(model(), c.direction, c.featherKey)) << c.what;
        EXPECT_NEAR(model().maskBrushRadius(), c.radiusAfter, 1e-12) << c.what;
        EXPECT_NEAR(model().maskBrushFeather(), c.featherAfter, 1e-12) << c.what;
    }
    model().setMaskBrushRadius(24);
    // Without a target both keys must report false and leave the radius alone, which the last
    // check confirms.
    model().setActiveMaskCanvasTool(std::nullopt);
    EXPECT_FALSE(stepBrushSize(model(), 1, false)) << "the mask tool without a brush target";
    EXPECT_FALSE(stepBrushSize(model(), 1, true));
    model().setActiveTool(Tool::crop);
    EXPECT_FALSE(stepBrushSize(model(), 1, false)) << "another tool";
    EXPECT_EQ(model().maskBrushRadius(), 24);
}

// --- Turning the brush on ---

TEST_F(BrushPaintingTest, ActivatingAComponentSelectsItsLayerAndResetsTheIntensityOnlyWhenItArrives)
{
    MaskLayer first{"First"};
    first.components = {brushWith({})};
    MaskLayer second{"Second"};
    second.components = {brushWith({strokeOf(false)}), brushWith({})};
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {first, second}; });
    // Begins on the other layer, so that activating the brush has to move the selection.
    model().setSelectedMaskLayerID(first.id);

    model().setMaskBrushIntensity(0.4);
    model().activateBrushComponent(second.id, second.components[0].id);
    EXPECT_EQ(model().selectedMaskLayerID(), second.id);
    EXPECT_EQ(model().activeTool(), Tool::mask);
    EXPECT_EQ(model().activeBrushTarget(), (Target{second.id, second.components[0].id}));
    EXPECT_EQ(model().maskBrushIntensity(), 0.4) << "a painted component keeps the intensity";

    // Arriving at an empty component resets the intensity, but activating the same one again does
    // not. The user's 0.3 would otherwise be lost on a repeated click.
    model().activateBrushComponent(second.id, second.components[1].id);
    EXPECT_EQ(model().maskBrushIntensity(), 1.0) << "an empty one starts at full strength";
    model().setMaskBrushIntensity(0.3);
    model().activateBrushComponent(second.id, second.components[1].id);
    EXPECT_EQ(model().maskBrushIntensity(), 0.3) << "already there: left alone";

    // The component is already the brush's target from the calls above, yet activating it must
    // still leave the crop tool.
    model().setActiveTool(Tool::crop);
    model().activateBrushComponent(second.id, second.components[1].id);
    EXPECT_EQ(model().activeTool(), Tool::mask) << "the selected layer's brush enters the mask tool";
}

TEST_F(BrushPaintingTest, StartingTheBrushEndsTheSessionsAndThePlacementAndTheSameToolNotifiesNothing)
{
    paintInto({brushWith({}), MaskComponent(MaskKind::linearGradient)});
    const Uuid layerID = layer().id;
    const Uuid brushID = layer().components[0].id;
    // Removes the tool that paintInto set. Otherwise the start below would find the same tool in
    // place and could count as no change.
    model().setActiveMaskCanvasTool(std::nullopt);
    // The two sessions, the placement and the ring preview are set directly so that all are open
    // at once, and the single start must end each of them.
    model().setSemanticMaskEditing(test::peopleSessionOn(frame));
    WorkspaceModel::RangeMaskEditingSession range;
    range.jobID = frame;
    range.layerID = layerID;
    model().setRangeMaskEditing(range);
    model().setPendingLinearPlacement(
        WorkspaceModel::LinearPlacement{layerID, layer().components[1].id, std::nullopt});
    model().setMaskBrushRingPreviewActive(true);

    model().startBrushCanvasTool(layerID, brushID);

    EXPECT_FALSE(model().semanticMaskEditing());
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_TRUE(model().isBrushCanvasTool(layerID, brushID));
    EXPECT_FALSE(model().isBrushCanvasTool(layerID, layer().components[1].id));
    EXPECT_FALSE(model().maskBrushRingPreviewActive()) << "the ring preview goes with a new tool";

    // Created after the first start, so it hears only the repeated one. An empty list shows that
    // setting the same tool notifies no observer.
    test::PropertyChangeRecorder recorder(model());
    model().startBrushCanvasTool(layerID, brushID);
    EXPECT_TRUE(recorder.changes().empty());
}

TEST_F(BrushPaintingTest, TheIntensityResetsOnlyForAnEmptyBrushComponent)
{
    paintInto({brushWith({}), brushWith({strokeOf(false)}), MaskComponent(MaskKind::sky)});
    const Uuid layerID = layer().id;
    struct Case {
        const char* what;
        Uuid layer;
        Uuid component;
        double after;
    };
    // Only an existing brush without strokes resets the intensity. The last row pairs a real empty
    // brush with an unknown layer id, so finding the component alone is not enough.
    const Case cases[] = {
        {"an empty brush", layerID, layer().components[0].id, 1.0},
        {"a painted brush", layerID, layer().components[1].id, 0.4},
        {"not a brush", layerID, layer().components[2].id, 0.4},
        {"an unknown layer", Uuid::random(), layer().components[0].id, 0.4},
    };
    for (const Case& c : cases) {
        // Set again for each row, because the first row leaves it at 1.
        model().setMaskBrushIntensity(0.4);
        model().resetBrushIntensityForEmptyComponent(c.layer, c.component);
        EXPECT_EQ(model().maskBrushIntensity(), c.after) << c.what;
    }
}

}  // namespace
}  // namespace quessel
