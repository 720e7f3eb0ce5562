// The mask edit layer's display list: which of its six children appear for which state of the
// model, the overlay's map and tint, the strokes and fills of the gradient handles, the glyph
// sizes per text size, and the handles' hit areas.

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "app/masking/MaskEditScene.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using Child = MaskEditChild;
using Children = std::vector<MaskEditChild>;

// No rotation: the box equals the picture, 400 by 200. Together with the fixture's rect of the
// same size, one source pixel is one point on the screen.
WorkspaceModel::DisplayGeometry upright()
{
    WorkspaceModel::DisplayGeometry geometry;
    geometry.rotatedWidth = geometry.boxWidth = 400;
    geometry.rotatedHeight = geometry.boxHeight = 200;
    return geometry;
}

// The coordinates are fractions of the source's width and height, not points.
MaskComponent sceneLinear(double startX, double startY, double endX, double endY)
{
    MaskComponent component(MaskKind::linearGradient);
    component.startX = startX;
    component.startY = startY;
    component.endX = endX;
    component.endY = endY;
    return component;
}

// On the fixture's rect the centre falls on (300, 150), and the radii become 0.25 × 400 = 100 and
// 0.25 × 200 = 50 points.
MaskComponent radial()
{
    MaskComponent component(MaskKind::radialGradient);
    component.centerX = 0.5;
    component.centerY = 0.5;
    component.radiusX = 0.25;
    component.radiusY = 0.25;
    return component;
}

// Holds one layer and the inputs of the scene builder. Tests change either of them and build
// again; nothing is cached between two builds.
class MaskEditSceneTest : public ::testing::Test {
protected:
    MaskEditSceneTest()
    {
        layer.components = {sceneLinear(0.25, 0.5, 0.75, 0.5), radial(), MaskComponent(MaskKind::brush)};
        // The offset of (100, 50) makes a forgotten origin show up. A source point (0.25, 0.5)
        // lands on (100 + 0.25 × 400, 50 + 0.5 × 200) = (200, 150).
        inputs.rect = {100, 50, 400, 200};
        inputs.geometry = upright();
        inputs.aspect = 2;
    }
    // Stores a pointer to the fixture's own layer, so later changes of its components reach the
    // next scene without another call. Replacing the inputs drops the pointer, and then this has
    // to be called again.
    void select()
    {
        inputs.selectedLayerID = layer.id;
        inputs.selectedLayer = &layer;
    }
    // Builds a fresh scene from the present inputs on each call and keeps the order of the shapes,
    // which tests rely on for what lies on top.
    std::vector<MaskEditShape> shapesOf(Child child) const
    {
        std::vector<MaskEditShape> found;
        for (const MaskEditShape& shape : buildMaskEditScene(inputs).shapes)
            if (shape.child == child)
                found.push_back(shape);
        return found;
    }

    MaskLayer layer;
    MaskEditSceneInputs inputs;
};

// The children are compared as a list, so their order is checked along with their presence.
TEST_F(MaskEditSceneTest, WhichChildrenAppearForWhichState)
{
    struct Row {
        const char* label;
        bool selected;
        bool overlay;
        bool range;
        bool semantic;
        bool brush;
        // Three states: empty for no placement, true for one on the selected layer, false for one
        // on some other layer.
        std::optional<bool> placementOnSelected;
        Children children;
    };
    // The session rows also switch on the selection and a brush target, which shows that a session
    // suppresses the handles and the brush rather than merely lacking them.
    const Row rows[] = {
        {"nothing", false, false, false, false, false, {}, {}},
        {"the selected layer's handles", true, false, false, false, false, {}, {Child::handles}},
        {"overlay and handles", true, true, false, false, false, {}, {Child::overlay, Child::handles}},
        {"brush under the handles", true, false, false, false, true, {}, {Child::brush, Child::handles}},
        {"a range session: overlay and sampling only", true, true, true, false, true, {},
         {Child::overlay, Child::rangeSampling}},
        {"a people session: overlay and selection only", true, true, false, true, true, {},
         {Child::overlay, Child::selection}},
        {"a placement hides the brush", true, false, false, false, true, true, {Child::handles, Child::placement}},
        {"a placement of another layer shows no placement, and still no brush", true, false, false, false, true,
         false, {Child::handles}},
    };
    for (const Row& row : rows) {
        const brisane::Rect rect = inputs.rect;
        // Starts each row from default inputs, so that no selection or placement is left over from
        // the row before; just the rect is carried across.
        inputs = MaskEditSceneInputs();
        inputs.rect = rect;
        inputs.geometry = upright();
        inputs.aspect = 2;
        if (row.selected)
            select();
        inputs.overlayVisible = row.overlay;
        // An image is present in all rows, which leaves the overlay child to depend on the flags
        // under test.
        inputs.hasOverlayImage = true;
        inputs.rangeSessionActive = row.range;
        inputs.semanticSessionActive = row.semantic;
        inputs.hasBrushTarget = row.brush;
        // A random layer id stands for another layer. The first point stays empty, so the
        // placement child has to appear even before anything was clicked.
        if (row.placementOnSelected)
            inputs.placement = WorkspaceModel::LinearPlacement{
                *row.placementOnSelected ? layer.id : brisane::Uuid::random(), brisane::Uuid::random(), std::nullopt};
        EXPECT_EQ(buildMaskEditScene(inputs).children, row.children) << row.label;
    }
}

// The map flag chooses between the two kinds but cannot bring up an overlay by itself: visibility,
// an image and not being hidden are each required.
TEST_F(MaskEditSceneTest, TheOverlayIsTheMapOrTheTintAndNothingWhileHiddenOffOrWithoutAnImage)
{
    struct Row {
        const char* label;
        bool visible, map, image, hidden;
        std::optional<MaskEditShapeKind> kind;
    };
    const Row rows[] = {
        {"tint", true, false, true, false, MaskEditShapeKind::maskTint},
        {"map", true, true, true, false, MaskEditShapeKind::maskMap},
        {"overlay off, even with the map on", false, true, true, false, std::nullopt},
        {"no mask image yet", true, true, false, false, std::nullopt},
        {"hidden by a range session: no map", true, true, true, true, std::nullopt},
        {"hidden by a range session: no tint", true, false, true, true, std::nullopt},
    };
    for (const Row& row : rows) {
        inputs.overlayVisible = row.visible;
        inputs.mapVisible = row.map;
        inputs.hasOverlayImage = row.image;
        inputs.overlayHidden = row.hidden;
        const std::vector<MaskEditShape> overlay = shapesOf(Child::overlay);
        // Stops the test on a mismatch, because the checks below read the first element.
        ASSERT_EQ(overlay.size(), row.kind ? 1u : 0u) << row.label;
        if (!row.kind)
            continue;
        EXPECT_EQ(overlay[0].kind, *row.kind) << row.label;
        // The overlay covers the whole rect: its centre is (100 + 400 / 2, 50 + 200 / 2).
        EXPECT_EQ(overlay[0].centre, brisane::Point({300, 150})) << row.label;
        EXPECT_EQ(overlay[0].size, brisane::Size({400, 200})) << row.label;
        // The tint is half transparent red, so the picture shows through; the map is filled with
        // opaque black.
        const MaskEditColour expected = *row.kind == MaskEditShapeKind::maskTint ? MaskEditColour{1, 0, 0, 0.5}
                                                                                 : MaskEditColour{0, 0, 0, 1};
        EXPECT_EQ(overlay[0].fill, expected) << row.label;
    }
}

// Shapes are listed in painting order, the line first, so that the dots cover its ends.
TEST_F(MaskEditSceneTest, ALinearGradientIsAShadowedLineWithAPrimaryStartAndASecondaryEnd)
{
    layer.components = {sceneLinear(0.25, 0.5, 0.75, 0.5)};
    select();
    const std::vector<MaskEditShape> shapes = shapesOf(Child::handles);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].kind, MaskEditShapeKind::line);
    EXPECT_EQ(shapes[0].centre, brisane::Point({200, 150}));
    EXPECT_EQ(shapes[0].to, brisane::Point({400, 150}));
    EXPECT_EQ(shapes[0].stroke, MaskEditColour({1, 1, 1, 0.85}));
    EXPECT_EQ(shapes[0].lineWidth, 1.5);
    EXPECT_EQ(shapes[0].miterLimit, 10);
    EXPECT_TRUE(shapes[0].dashes.empty());
    EXPECT_TRUE(shapes[0].shadow);
    struct Dot {
        brisane::Point at;
        MaskEditColour fill, stroke;
    };
    // The start is solid white with a dark rim, the end a faint dark fill with a white rim, so the
    // two ends can be told apart.
    const Dot dots[] = {{{200, 150}, {1, 1, 1, 1}, {0, 0, 0, 0.6}}, {{400, 150}, {0, 0, 0, 0.35}, {1, 1, 1, 0.9}}};
    for (int i = 0; i < 2; ++i) {
        const MaskEditShape& dot = shapes[i + 1];
        EXPECT_EQ(dot.kind, MaskEditShapeKind::circle);
        EXPECT_EQ(dot.centre, dots[i].at);
        EXPECT_EQ(dot.fill, dots[i].fill);
        EXPECT_EQ(dot.stroke, dots[i].stroke);
        EXPECT_EQ(dot.lineWidth, 1.5);
    }
    // The handles must come in the same order as the dots, start before end, or the help texts
    // would describe the wrong end.
    const MaskEditScene scene = buildMaskEditScene(inputs);
    ASSERT_EQ(scene.handles.size(), 2u);
    EXPECT_EQ(scene.handles[0].help, "Full effect starts here. Drag to move.");
    EXPECT_EQ(scene.handles[1].help, "Effect fades to nothing here. Drag to move.");
    ASSERT_EQ(scene.zones.size(), 1u);
    // The zone keeps its start as a fraction of the source, unlike the shapes, which are in points
    // of the view.
    EXPECT_EQ(scene.zones[0].startSource, brisane::Point({0.25, 0.5}));
}

// All three sizes grow in proportion to the text scale: 16, 20 and 8 times it. For 1.3 that gives
// a diameter of 20.8, a knob distance of 26 and a glyph of 10.4.
TEST_F(MaskEditSceneTest, TheHandleGlyphFollowsTheTextSize)
{
    layer.components = {radial()};
    select();
    struct Row {
        double scale, diameter, knobDistance, glyph;
    };
    for (const Row& row : {Row{1.15, 18.4, 23, 9.2}, Row{1.3, 20.8, 26, 10.4}, Row{1.5, 24, 30, 12},
                           Row{1.75, 28, 35, 14}}) {
        inputs.textScale = row.scale;
        const MaskEditScene scene = buildMaskEditScene(inputs);
        for (const MaskEditShape& shape : scene.shapes) {
            if (shape.kind == MaskEditShapeKind::circle) {
                EXPECT_NEAR(shape.size.width, row.diameter, 1e-9) << row.scale;
            }
            if (shape.kind == MaskEditShapeKind::knobSymbol) {
                EXPECT_NEAR(shape.size.width, row.glyph, 1e-9) << row.scale;
            }
        }
        // The radius of the hit area equals the diameter of the glyph, so a press may miss the dot
        // by as much as its own radius and still take it.
        for (const MaskEditHandle& handle : scene.handles)
            EXPECT_NEAR(handle.hitRadius, row.diameter, 1e-9) << "the glyph scaled by two";
        // The x axis end lies 100 points right of the centre (0.25 of 400): the first knob beyond it.
        const MaskEditHandle& knob = scene.handles[3];
        // Guards the fixed indices: the handles of an ellipse are its centre, its two axis ends
        // and then its two knobs.
        ASSERT_EQ(knob.role, MaskEditHandleRole::radialTurn);
        // For a scale of 1.15 the knob lies at 300 + 100 + 23 = 423, and the opposite one at 177.
        EXPECT_NEAR(knob.centre.x, 300 + 100 + row.knobDistance, 1e-9) << row.scale;
        EXPECT_EQ(knob.pivot, brisane::Point({300, 150}));
        EXPECT_NEAR(scene.handles[4].centre.x, 300 - 100 - row.knobDistance, 1e-9) << "the opposite knob";
    }
}

// Covers the order of the handles, their help texts and the smallest size at which an outline is
// drawn.
TEST_F(MaskEditSceneTest, AnEllipseIsItsOutlineThreeHandlesAndTwoKnobs)
{
    MaskComponent tiny = radial();
    tiny.radiusY = 0.01;  // 2 points on the screen
    layer.components = {tiny};
    select();
    const MaskEditScene scene = buildMaskEditScene(inputs);
    ASSERT_FALSE(scene.shapes.empty());
    const MaskEditShape& outline = scene.shapes[0];
    EXPECT_EQ(outline.kind, MaskEditShapeKind::ellipse);
    EXPECT_EQ(outline.stroke, MaskEditColour({1, 1, 1, 0.85}));
    EXPECT_TRUE(outline.shadow);
    EXPECT_NEAR(outline.size.width, 200, 1e-9);
    // The real height would be 2 × 0.01 × 200 = 4 points. The half axis is raised from 2 to 4,
    // which gives 8, while the width stays at its true 200.
    EXPECT_NEAR(outline.size.height, 8, 1e-9) << "never drawn smaller than 4 points a side";
    EXPECT_NEAR(outline.turnDegrees, 0, 1e-9);

    std::vector<MaskEditHandleRole> roles;
    std::vector<std::string> help;
    // Collected into lists so that one comparison checks the number, kind and order of the
    // handles.
    for (const MaskEditHandle& handle : scene.handles) {
        roles.push_back(handle.role);
        help.push_back(handle.help);
    }
    using Role = MaskEditHandleRole;
    EXPECT_EQ(roles, (std::vector<Role>{Role::radialCentre, Role::radialAxisX, Role::radialAxisY, Role::radialTurn,
                                        Role::radialTurn}));
    EXPECT_EQ(help[0], "Drag to move the ellipse");
    EXPECT_EQ(help[1], "Drag to resize along this axis");
    EXPECT_EQ(help[2], "Drag to resize along this axis");
    EXPECT_EQ(help[3], "Drag to turn the ellipse. Either end works.");
    EXPECT_TRUE(scene.zones.empty()) << "an ellipse has no right-button zone";

    // A circle of the source (equal pixel radii) on a wide source shows as a circle.
    layer.components = {radial()};
    layer.components[0].radiusX = 0.25;
    layer.components[0].radiusY = 0.5;  // 0.25 × 400 = 0.5 × 200 pixels
    const MaskEditShape circle = buildMaskEditScene(inputs).shapes[0];
    // Compares the two sides with each other, both 200 points here. Equal fractions would give an
    // ellipse instead, since the source is twice as wide as high.
    EXPECT_NEAR(circle.size.width, circle.size.height, 1e-9);
}

// While a gradient is being placed, its markers take over from the ordinary handles, so that it is
// not shown twice. Follows one placement from waiting, through the first point, to a distinct end.
TEST_F(MaskEditSceneTest, TheComponentBeingPlacedHasNoHandlesNorZoneButItsMarkers)
{
    MaskComponent placed = sceneLinear(0.25, 0.5, 0.25, 0.5);
    layer.components = {sceneLinear(0.1, 0.1, 0.9, 0.9), placed};
    select();
    // An empty first point means that the placement still waits for its first click.
    inputs.placement = WorkspaceModel::LinearPlacement{layer.id, placed.id, std::nullopt};
    MaskEditScene scene = buildMaskEditScene(inputs);
    EXPECT_EQ(scene.handles.size(), 2u) << "only the other gradient's";
    EXPECT_EQ(scene.zones.size(), 1u);
    EXPECT_TRUE(shapesOf(Child::placement).empty()) << "waiting: no markers";

    // The component still starts and ends at (0.25, 0.5), so a line between the ends would have no
    // length.
    inputs.placement->firstSourcePoint = brisane::Point{0.25, 0.5};
    std::vector<MaskEditShape> markers = shapesOf(Child::placement);
    ASSERT_EQ(markers.size(), 1u) << "both ends on the first point: the primary dot alone";
    EXPECT_EQ(markers[0].fill, MaskEditColour({1, 1, 1, 1}));

    // Changes the copy inside the layer, because that is what the scene reads; the local variable
    // no longer has any effect.
    layer.components[1].endX = 0.75;
    markers = shapesOf(Child::placement);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_EQ(markers[0].kind, MaskEditShapeKind::line);
    // The order differs from the ordinary handles, where the start comes before the end: here the
    // start is painted last, so it stays visible when both dots nearly meet.
    EXPECT_EQ(markers[1].centre, brisane::Point({400, 150})) << "the secondary dot at the end";
    EXPECT_EQ(markers[2].centre, brisane::Point({200, 150})) << "the primary dot on top";
}

// The handles child depends on the selection and not on its contents, so it is present even when
// it has nothing to draw.
TEST_F(MaskEditSceneTest, ALayerWithoutGradientsShowsNoHandlesAndNothingWithoutGeometry)
{
    layer.components = {MaskComponent(MaskKind::brush), MaskComponent(MaskKind::colorRange)};
    select();
    MaskEditScene scene = buildMaskEditScene(inputs);
    EXPECT_TRUE(scene.has(Child::handles));
    EXPECT_TRUE(scene.shapes.empty());
    EXPECT_TRUE(scene.zones.empty());

    layer.components = {sceneLinear(0.1, 0.1, 0.9, 0.9), radial()};
    // Without a geometry, source fractions cannot be turned into points, so even a layer with
    // gradients must give neither shapes nor handles.
    inputs.geometry.reset();
    scene = buildMaskEditScene(inputs);
    EXPECT_TRUE(scene.shapes.empty());
    EXPECT_TRUE(scene.handles.empty());
}

// Where hit areas overlap, the press must go to the handle the user sees on top.
TEST_F(MaskEditSceneTest, TheTopmostHandleTakesThePress)
{
    layer.components = {sceneLinear(0.5, 0.5, 0.9, 0.5), radial()};  // the start on the ellipse's centre
    select();
    const MaskEditScene scene = buildMaskEditScene(inputs);
    // Five points right of (300, 150), where the linear start and the ellipse's centre coincide,
    // so both hit areas contain the press.
    const std::optional<MaskEditHandle> onTop = scene.handleAt({305, 150});
    ASSERT_TRUE(onTop);
    EXPECT_EQ(onTop->role, MaskEditHandleRole::radialCentre) << "the later component lies on top";
    // The linear end lies at 100 + 0.9 × 400 = 460. An offset of 18.39 is just inside a hit radius
    // of 18.4, the diameter listed above for a text scale of 1.15.
    const std::optional<MaskEditHandle> edge = scene.handleAt({460 + 18.39, 150});
    ASSERT_TRUE(edge) << "within the doubled hit area";
    EXPECT_EQ(edge->role, MaskEditHandleRole::linearEnd);
    // About 21 points from the end's centre, so beyond that radius, and much farther from the
    // ellipse's nearest knob.
    EXPECT_FALSE(scene.handleAt({460 + 18.5, 150 + 10}));
}

}  // namespace
}  // namespace quessel
