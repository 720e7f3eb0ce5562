/*
 * Turns the gathered model state into the mask edit display list: shapes to paint, handles to
 * grab, drag zones for linear gradients and the children that are present. buildMaskEditScene
 * decides which parts apply, and SceneBuilder projects source points onto the layer and appends
 * the results. Order carries meaning: later shapes are meant to lie over earlier ones, and
 * handleAt prefers the handle added last. A gradient whose points cannot be projected is left out.
 */
#include "app/masking/MaskEditScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Brisane/model/MaskLayer.h"

namespace quessel {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Point;

namespace {

constexpr MaskEditColour white(double opacity)
{
    return {1, 1, 1, opacity};
}

constexpr MaskEditColour black(double opacity)
{
    return {0, 0, 0, opacity};
}

// The smallest on-screen semi-axis an ellipse is drawn with.
constexpr double minimumDrawnRadius = 4;

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Appends to a scene owned by the caller. It holds references to the inputs and the scene, so both
// must outlive it.
class SceneBuilder {
public:
    SceneBuilder(const MaskEditSceneInputs& inputs, MaskEditScene& scene)
        : inputs_(inputs)
        , scene_(scene)
        , sizes_(maskHandleSizes(inputs.textScale))
    {
    }

    std::optional<Point> viewPoint(Point source) const
    {
        // Gives none when the point cannot be mapped; callers then drop the entire gradient
        // instead of drawing part of it.
        return maskViewPoint(source, inputs_.rect, inputs_.geometry);
    }

    void overlay()
    {
        if (!inputs_.overlayVisible || !inputs_.hasOverlayImage || inputs_.overlayHidden)
            return;
        MaskEditShape shape;
        shape.child = MaskEditChild::overlay;
        // Shapes are stored by centre and size, not by corner: an image at x 100 with width 400
        // has its centre at 300.
        shape.centre = {inputs_.rect.x + inputs_.rect.width / 2, inputs_.rect.y + inputs_.rect.height / 2};
        shape.size = {inputs_.rect.width, inputs_.rect.height};
        if (inputs_.mapVisible) {
            shape.kind = MaskEditShapeKind::maskMap;
            // The map gets an opaque black fill, while the tint below is half-transparent red that
            // lets the photograph show through.
            shape.fill = black(1);
        } else {
            shape.kind = MaskEditShapeKind::maskTint;
            shape.fill = MaskEditColour{1, 0, 0, 0.5};
        }
        scene_.children.push_back(MaskEditChild::overlay);
        scene_.shapes.push_back(shape);
    }

    // The white line of a gradient (and of a placement), with its shadow.
    void gradientLine(Point from, Point to, MaskEditChild child)
    {
        MaskEditShape line;
        line.kind = MaskEditShapeKind::line;
        line.child = child;
        line.centre = from;
        line.to = to;
        line.stroke = white(0.85);
        line.lineWidth = 1.5;
        line.shadow = true;
        scene_.shapes.push_back(line);
    }

    // The round handle glyph: white with a dark rim (primary) or dark with a white rim.
    void handleDot(bool isPrimary, Point at, MaskEditChild child)
    {
        MaskEditShape dot;
        dot.kind = MaskEditShapeKind::circle;
        dot.child = child;
        dot.centre = at;
        dot.size = {sizes_.diameter, sizes_.diameter};
        dot.fill = isPrimary ? white(1) : black(0.35);
        dot.stroke = isPrimary ? black(0.6) : white(0.9);
        dot.lineWidth = 1.5;
        scene_.shapes.push_back(dot);
    }

    void handle(MaskEditHandleRole role, const MaskLayer& layer, const MaskComponent& component, Point at,
                const char* help, Point pivot = {})
    {
        // The hit area is the glyph scaled by two about its centre.
        scene_.handles.push_back({role, layer.id, component.id, at, sizes_.diameter, help, pivot});
    }

    // The line goes in before its two dots so that the dots cover its ends. Both ends must
    // project, or neither the line nor a handle is added.
    void linearHandles(const MaskLayer& layer, const MaskComponent& component)
    {
        const std::optional<Point> a = viewPoint({component.startX, component.startY});
        const std::optional<Point> b = viewPoint({component.endX, component.endY});
        if (!a || !b)
            return;
        gradientLine(*a, *b, MaskEditChild::handles);
        handleDot(true, *a, MaskEditChild::handles);
        handle(MaskEditHandleRole::linearStart, layer, component, *a, "Full effect starts here. Drag to move.");
        handleDot(false, *b, MaskEditChild::handles);
        handle(MaskEditHandleRole::linearEnd, layer, component, *b, "Effect fades to nothing here. Drag to move.");
    }

    void radialHandles(const MaskLayer& layer, const MaskComponent& component)
    {
        // The axis ends are found in source space and then projected, so the size and angle below
        // come from distances on the layer and need no separate handling of zoom.
        const RadialAxisEnds ends = radialAxisEnds(component, inputs_.aspect);
        const std::optional<Point> c = viewPoint({component.centerX, component.centerY});
        const std::optional<Point> px = viewPoint(ends.xEnd);
        const std::optional<Point> py = viewPoint(ends.yEnd);
        if (!c || !px || !py)
            return;
        MaskEditShape outline;
        outline.kind = MaskEditShapeKind::ellipse;
        outline.centre = *c;
        // An axis end 1.5 from the centre is drawn with a semi-axis of 4, so 8 across. The handles
        // below still sit at the true projected ends, not on the enlarged outline.
        outline.size = {2 * std::max(distance(*px, *c), minimumDrawnRadius),
                        2 * std::max(distance(*py, *c), minimumDrawnRadius)};
        // Measured on the screen, the outline follows the frame's turn, mirror and straightening.
        outline.turnDegrees = std::atan2(px->y - c->y, px->x - c->x) * 180 / std::numbers::pi;
        outline.stroke = white(0.85);
        outline.lineWidth = 1.5;
        outline.shadow = true;
        scene_.shapes.push_back(outline);

        // The centre is added first, then the axis ends, then the knobs. As handleAt searches
        // backwards, an axis end wins over the centre where their hit areas overlap, so a small
        // ellipse can still be resized.
        handleDot(true, *c, MaskEditChild::handles);
        handle(MaskEditHandleRole::radialCentre, layer, component, *c, "Drag to move the ellipse");
        handleDot(false, *px, MaskEditChild::handles);
        handle(MaskEditHandleRole::radialAxisX, layer, component, *px, "Drag to resize along this axis");
        handleDot(false, *py, MaskEditChild::handles);
        handle(MaskEditHandleRole::radialAxisY, layer, component, *py, "Drag to resize along this axis");
        rotationKnob(layer, component, *c, *px);
        // The opposite end of the same axis, mirrored through the centre: with the centre at x 100
        // and the end at 140, this one is at 60.
        rotationKnob(layer, component, *c, {2 * c->x - px->x, 2 * c->y - px->y});
    }

    // Adds the connector, the disc and the symbol in that order, so the disc covers the
    // connector's end and the symbol lies on the disc. The handle carries the ellipse's centre as
    // its pivot, the same for both knobs.
    void rotationKnob(const MaskLayer& layer, const MaskComponent& component, Point centre, Point axisEnd)
    {
        const Point knob = rotationKnobCentre(centre, axisEnd, sizes_.knobDistance);
        MaskEditShape connector;
        connector.kind = MaskEditShapeKind::line;
        connector.centre = axisEnd;
        connector.to = knob;
        connector.stroke = white(0.5);
        connector.lineWidth = 1;
        scene_.shapes.push_back(connector);

        MaskEditShape disc;
        disc.kind = MaskEditShapeKind::circle;
        disc.centre = knob;
        disc.size = {sizes_.diameter, sizes_.diameter};
        disc.fill = black(0.45);
        disc.stroke = white(0.9);
        disc.lineWidth = 1.5;
        scene_.shapes.push_back(disc);

        MaskEditShape symbol;
        symbol.kind = MaskEditShapeKind::knobSymbol;
        symbol.centre = knob;
        symbol.size = {sizes_.glyphSize, sizes_.glyphSize};
        symbol.fill = white(0.9);
        symbol.bold = true;
        scene_.shapes.push_back(symbol);
        handle(MaskEditHandleRole::radialTurn, layer, component, knob, "Drag to turn the ellipse. Either end works.",
               centre);
    }

    // Tells the gradient still being placed from finished ones. handlesOf and dragZone pass over
    // it, and placementMarkers draws it instead, so its line and dots do not appear twice.
    bool isBeingPlaced(const MaskComponent& component) const
    {
        return inputs_.placement && inputs_.placement->componentID == component.id;
    }

    void handlesOf(const MaskLayer& layer)
    {
        // Recorded even if the layer has no gradient, so the presence of this child says nothing
        // about whether there are handles.
        scene_.children.push_back(MaskEditChild::handles);
        for (const MaskComponent& component : layer.components) {
            if (component.kind == MaskKind::linearGradient && !isBeingPlaced(component))
                linearHandles(layer, component);
            else if (component.kind == MaskKind::radialGradient)
                radialHandles(layer, component);
        }
        // Zones go into a list of their own, apart from the handles, so a hit on the line and a
        // hit on a dot can be told apart.
        for (const MaskComponent& component : layer.components)
            if (std::optional<LinearDragZone> zone = dragZone(layer, component))
                scene_.zones.push_back(*zone);
    }

    std::optional<LinearDragZone> dragZone(const MaskLayer& layer, const MaskComponent& component) const
    {
        if (component.kind != MaskKind::linearGradient || isBeingPlaced(component))
            return std::nullopt;
        const Point startSource{component.startX, component.startY};
        const Point endSource{component.endX, component.endY};
        const std::optional<Point> a = viewPoint(startSource);
        const std::optional<Point> b = viewPoint(endSource);
        if (!a || !b)
            return std::nullopt;
        // Holds both ends twice, on the layer and in source coordinates, so a zone's user needs no
        // conversion back.
        return LinearDragZone{layer.id, component.id, *a, *b, startSource, endSource};
    }

    void placementMarkers(const WorkspaceModel::LinearPlacement& placement)
    {
        scene_.children.push_back(MaskEditChild::placement);
        // Before the first point is set, the placement child is present but has no shapes.
        if (!placement.firstSourcePoint)
            return;
        const std::optional<Point> first = viewPoint(*placement.firstSourcePoint);
        if (!first)
            return;
        if (const MaskComponent* component = placementComponent(placement)) {
            // The sum of the horizontal and vertical distances in normalised units. From (0.5,
            // 0.5) to (0.50004, 0.50003) it is 0.00007, so only the first dot appears; an end at
            // (0.6, 0.5) gives 0.1 and shows the line and the second dot.
            const bool apart =
                std::abs(component->endX - component->startX) + std::abs(component->endY - component->startY) > 0.0001;
            const std::optional<Point> end = viewPoint({component->endX, component->endY});
            if (apart && end) {
                gradientLine(*first, *end, MaskEditChild::placement);
                handleDot(false, *end, MaskEditChild::placement);
            }
        }
        // Added last so that the first point's dot stays on top of the line and of an end dot
        // close to it.
        handleDot(true, *first, MaskEditChild::placement);
    }

    // Searches the selected layer only, which fits because the caller has compared the placement's
    // layer with the selection. On null, just the first point is marked.
    const MaskComponent* placementComponent(const WorkspaceModel::LinearPlacement& placement) const
    {
        if (!inputs_.selectedLayer)
            return nullptr;
        const auto& components = inputs_.selectedLayer->components;
        const auto found = std::ranges::find(components, placement.componentID, &MaskComponent::id);
        return found == components.end() ? nullptr : &*found;
    }

private:
    const MaskEditSceneInputs& inputs_;
    MaskEditScene& scene_;
    MaskHandleSizes sizes_;
};

}  // namespace

bool MaskEditScene::has(MaskEditChild child) const
{
    return std::ranges::find(children, child) != children.end();
}

// Walks from the last handle to the first, so the one added last wins where hit areas overlap; a
// distance equal to the radius still hits. The result is a copy and stays usable after the scene
// is rebuilt.
std::optional<MaskEditHandle> MaskEditScene::handleAt(Point point) const
{
    for (auto handle = handles.rbegin(); handle != handles.rend(); ++handle)
        if (distance(point, handle->centre) <= handle->hitRadius)
            return *handle;
    return std::nullopt;
}

MaskEditScene buildMaskEditScene(const MaskEditSceneInputs& inputs)
{
    MaskEditScene scene;
    SceneBuilder builder(inputs, scene);
    // The overlay is added first so that handles and markers come after it. It has its own
    // conditions and can appear during a session too.
    builder.overlay();
    // An open session of either kind suppresses the brush, the gradient handles and the placement
    // markers, leaving the canvas to the session's own child.
    const bool sessionOpen = inputs.rangeSessionActive || inputs.semanticSessionActive;
    if (inputs.semanticSessionActive)
        scene.children.push_back(MaskEditChild::selection);
    // A waiting placement takes precedence over the brush, so the two are not present together.
    if (!sessionOpen && !inputs.placement && inputs.hasBrushTarget)
        scene.children.push_back(MaskEditChild::brush);
    if (!sessionOpen && inputs.selectedLayer)
        builder.handlesOf(*inputs.selectedLayer);
    // A placement in a layer other than the selected one gets no markers, and its component could
    // not be found in the selected layer anyway.
    if (!sessionOpen && inputs.placement && inputs.placement->layerID == inputs.selectedLayerID)
        builder.placementMarkers(*inputs.placement);
    if (inputs.rangeSessionActive)
        scene.children.push_back(MaskEditChild::rangeSampling);
    return scene;
}

}  // namespace quessel
