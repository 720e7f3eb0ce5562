/*
 * Draws the mask tool's handles, outlines and mask overlay on the canvas and turns pointer drags
 * into changes of the mask model. A model change rebuilds the scene (shapes, handles and gradient
 * zones in layer coordinates), then places the child surfaces, ends drags whose target is gone and
 * repaints what differs. Painting and hit testing both read that scene, so it must be rebuilt
 * before they run. In the other direction a press records a gesture, each move maps the pointer to
 * a source point for the model, and release, hiding or a lost target clears the gesture.
 */
#include "app/masking/MaskEditLayer.h"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolTip>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CropOverlayGeometry.h"
#include "app/canvas/RangeSamplingSurface.h"
#include "app/masking/RangeSamplingLayer.h"
#include "app/canvas/RotationCursor.h"
#include "app/masking/BrushPaintingLayer.h"
#include "app/masking/MaskEditModelReads.h"
#include "app/masking/MaskEditRepaintArea.h"
#include "app/masking/SemanticSelectionSurface.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/LinearGradientMove.h"

namespace quessel {

using brisane::Point;

namespace {

Point pointOf(QPointF point)
{
    return {point.x(), point.y()};
}

QPointF qPointOf(Point point)
{
    return {point.x, point.y};
}

QColor colourOf(const MaskEditColour& colour)
{
    return QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue), float(colour.opacity));
}

// Shapes store their centre, Qt wants the top left corner: a 20 by 10 shape centred on (50, 50)
// gives a rectangle starting at (40, 45).
QRectF frameOf(const MaskEditShape& shape)
{
    return {shape.centre.x - shape.size.width / 2, shape.centre.y - shape.size.height / 2, shape.size.width,
            shape.size.height};
}

// Flat ends and mitred joins: QPen's own defaults (square caps, miter limit 2) differ.
QPen strokePen(const MaskEditShape& shape, const QColor& colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(shape.miterLimit);
    // Dividing by the width keeps dash lengths in points: a dash of 6 is 3 widths on a pen of 2
    // and 1.5 widths on its shadow's pen of 4, so both sets of dashes line up. A width of 0 cannot
    // be divided by, so that pen stays solid.
    if (!shape.dashes.empty() && width > 0) {
        QList<qreal> pattern;
        for (double dash : shape.dashes)
            pattern.append(dash / width);  // QPen measures dashes in pen widths
        pen.setDashPattern(pattern);
    }
    return pen;
}

// The outline of a shape that is stroked: a line, the ellipse, a circle.
QPainterPath outlineOf(const MaskEditShape& shape)
{
    QPainterPath path;
    switch (shape.kind) {
    case MaskEditShapeKind::line:
        path.moveTo(qPointOf(shape.centre));
        path.lineTo(qPointOf(shape.to));
        break;
    case MaskEditShapeKind::ellipse: {
        // The ellipse is built around the origin because the turn is about the origin. QTransform
        // applies the last added step first, so points are turned and then moved to the centre;
        // swapping the two calls would swing the ellipse around the layer's corner.
        QPainterPath ellipse;
        ellipse.addEllipse(QPointF(0, 0), shape.size.width / 2, shape.size.height / 2);
        QTransform turn;
        turn.translate(shape.centre.x, shape.centre.y);
        turn.rotate(shape.turnDegrees);
        path = turn.map(ellipse);
        break;
    }
    // Only the width counts for a circle; the height is not read.
    case MaskEditShapeKind::circle: path.addEllipse(qPointOf(shape.centre), shape.size.width / 2, shape.size.width / 2); break;
    // Other kinds give an empty path, so stroking them draws nothing.
    default: break;
    }
    return path;
}

// A stroked or filled shape with its shadow.
void strokeShape(QPainter& painter, const MaskEditShape& shape)
{
    const QPainterPath outline = outlineOf(shape);
    // The shadow goes down first and is 2 points wider, so a line of 2 lies on a dark line of 4
    // and shows 1 point of it on either side.
    if (shape.shadow && shape.stroke) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(strokePen(shape, QColor::fromRgbF(0, 0, 0, 0.7f), shape.lineWidth + 2));
        painter.drawPath(outline);
    }
    // Brush and pen are set even when the shape has no fill or stroke, because the painter still
    // holds those of the shape drawn before.
    painter.setBrush(shape.fill ? QBrush(colourOf(*shape.fill)) : QBrush(Qt::NoBrush));
    painter.setPen(shape.stroke ? strokePen(shape, colourOf(*shape.stroke), shape.lineWidth) : QPen(Qt::NoPen));
    painter.drawPath(outline);
}

// A clockwise arrow on a circle: the turn knob's symbol, `size` points across.
void paintTurnSymbol(QPainter& painter, const MaskEditShape& shape)
{
    // The symbol is drawn in the fill colour, so a shape of this kind must have a fill. Every
    // other measure is a share of the size: at 10 points the radius is 3.6 and the pen 1.1, or 1.6
    // when bold.
    const double size = shape.size.width;
    const double radius = size * 0.36;
    const QRectF circle(shape.centre.x - radius, shape.centre.y - radius, 2 * radius, 2 * radius);
    QPen pen(colourOf(*shape.fill), size * (shape.bold ? 0.16 : 0.11));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // From the top, most of the way round clockwise (Qt's angles turn counter-clockwise).
    QPainterPath arc;
    // Moving to the start first avoids a line from the path's origin. The arc begins 10 degrees
    // left of the top and sweeps 290 clockwise to 100 - 290 = -190, which is 170 degrees, just
    // above the leftmost point. That leaves a gap of 70 degrees.
    arc.arcMoveTo(circle, 100);
    arc.arcTo(circle, 100, -290);
    painter.drawPath(arc);
    const QPointF tip = arc.currentPosition();
    const double head = size * 0.28;
    QPainterPath arrow;
    // The corners are fixed offsets from the arc's end and do not turn with it, so other arc
    // angles would need other offsets here.
    arrow.moveTo(tip + QPointF(-head * 0.55, -head * 0.75));
    arrow.lineTo(tip + QPointF(head * 0.35, -head * 0.1));
    arrow.lineTo(tip + QPointF(-head * 0.75, head * 0.45));
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourOf(*shape.fill));
    painter.drawPath(arrow);
}

}  // namespace

MaskEditLayer::MaskEditLayer(WorkspaceModel& model, QWidget* canvasArea)
    : CanvasToolLayer(model, canvasArea)
    , rangeLayer_(new RangeSamplingLayer(model, this))
    , brushLayer_(new BrushPaintingLayer(model, this))
    , selectionSurface_(new SemanticSelectionSurface(model, *this))
{
    setObjectName("maskEditLayer");
    // Without tracking, Qt sends moves only while a button is down, and placementHover would not
    // run between the two clicks.
    setMouseTracking(true);
    // A child not hidden explicitly would appear together with its parent. placeChildren shows
    // each one when the scene asks for it.
    rangeLayer_->hide();
    brushLayer_->hide();
    selectionSurface_->hide();
}

RangeSamplingSurface& MaskEditLayer::rangeSamplingSurface() const
{
    return rangeLayer_->surface();
}

bool MaskEditLayer::isPresent() const
{
    return fittedToolLayerShows(model_, WorkspaceModel::Tool::mask);
}

QRectF MaskEditLayer::imageRect() const
{
    return fittedSizingRect();
}

// A position outside the displayed image is clamped to its edge, so a drag that leaves the picture
// goes on along the border. With the image at x 100 and 400 wide, a pointer at 600 gives 1.25,
// which becomes 1. None means there is no image area or no geometry, and callers then leave the
// model alone.
std::optional<Point> MaskEditLayer::sourcePoint(QPointF view) const
{
    const QRectF rect = imageRect();
    return maskSourcePoint(pointOf(view), {rect.x(), rect.y(), rect.width(), rect.height()},
                           model_.activeDisplayGeometry());
}

// The inverse of sourcePoint, but without clamping: a point at -0.1 of the displayed width, in an
// image at x 100 and 400 wide, lands at 60.
std::optional<QPointF> MaskEditLayer::viewPoint(Point source) const
{
    const QRectF rect = imageRect();
    const std::optional<Point> view =
        maskViewPoint(source, {rect.x(), rect.y(), rect.width(), rect.height()}, model_.activeDisplayGeometry());
    return view ? std::optional<QPointF>(qPointOf(*view)) : std::nullopt;
}

// Only what changed is painted again: a handle drag repaints the handles it moves, not the
// whole canvas beneath the layer.
void MaskEditLayer::modelChanged()
{
    // The old scene and its areas are moved out for the comparison below, so scene_ must not be
    // read again until rebuildScene has filled it. The children and the gesture check both depend
    // on the new scene.
    const MaskEditScene before = std::move(scene_);
    MaskEditShapeAreas beforeAreas = std::move(shapeAreas_);
    rebuildScene();
    placeChildren();
    endGesturesThatLostTheirTarget();
    QRegion changed = maskEditChangedArea(before, beforeAreas, scene_, shapeAreas_);
    // The scene comparison is not given the mask picture, so new mask content under unchanged
    // shapes has to be found through the image's witness. Both the old and the new overlay areas
    // are then repainted, which also clears a place the overlay has left.
    const brisane::ImageWitness overlay = model_.maskOverlayImage().witness();
    if (!(overlay == shownOverlay_)) {
        const auto addOverlays = [&](const MaskEditScene& scene, MaskEditShapeAreas& areas) {
            for (std::size_t index = 0; index < scene.shapes.size(); ++index)
                if (scene.shapes[index].child == MaskEditChild::overlay)
                    changed += areas.of(scene, index);
        };
        addOverlays(before, beforeAreas);
        addOverlays(scene_, shapeAreas_);
        shownOverlay_ = overlay;
    }
    if (!changed.isEmpty())
        update(changed);
}

// Replaces the scene and everything derived from it together. The areas are looked up by shape
// index, so they must belong to this very scene, and the aspect is kept for drags so that they use
// the same one as the drawn handles.
void MaskEditLayer::rebuildScene()
{
    const QRectF rect = imageRect();
    const MaskEditSceneInputs inputs =
        maskEditSceneInputs(model_, {rect.x(), rect.y(), rect.width(), rect.height()}, textScale());
    scene_ = buildMaskEditScene(inputs);
    shapeAreas_ = MaskEditShapeAreas(scene_);
    sceneAspect_ = inputs.aspect;
    sceneTextScale_ = textScale();
}

// A drag whose handle, gradient or placement went away with the model's change ends here, with
// the cursor it pushed.
void MaskEditLayer::endGesturesThatLostTheirTarget()
{
    // The handle is matched by role, component and layer, not by position, because the drag itself
    // moves it and every rebuild gives it a new place.
    if (grabbed_) {
        const bool stillThere = std::ranges::any_of(scene_.handles, [&](const MaskEditHandle& handle) {
            return handle.role == grabbed_->role && handle.componentID == grabbed_->componentID
                && handle.layerID == grabbed_->layerID;
        });
        if (!stillThere) {
            turnDragEnded();
            grabbed_.reset();
        }
    }
    // Placement may end without a release reaching this layer, so the drag flag and the cross
    // cursor are cleared here as well.
    if (!scene_.has(MaskEditChild::placement)) {
        placementDragging_ = false;
        setPlacementCursor(false);
    }
    // Only the component id is compared. The zone's own equality includes its ends, which change
    // with each step of the drag and would end it at once.
    if (rightTarget_ && !std::ranges::any_of(scene_.zones, [&](const LinearDragZone& zone) {
            return zone.componentID == rightTarget_->zone.componentID;
        }))
        rightTarget_.reset();
}

bool MaskEditLayer::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<MaskEditHandle> handle = scene_.handleAt(pointOf(help->pos())))
            QToolTip::showText(help->globalPos(), tr(handle->help.c_str()), this);
        else
            QToolTip::hideText();
        // Reporting the event as handled keeps the base class from showing a tooltip of its own
        // where there is no handle.
        return true;
    }
    return CanvasToolLayer::event(event);
}

// The children that take the pointer lie above the handles: range sampling over the image, the
// brush over the whole layer.
void MaskEditLayer::placeChildren()
{
    const bool sampling = scene_.has(MaskEditChild::rangeSampling);
    if (sampling)
        rangeLayer_->setGeometry(imageRect().toAlignedRect());
    // Raising only when visibility changes leaves the stacking alone during ordinary refreshes.
    // The geometry is set beforehand, so a child does not appear at its old place.
    if (sampling != rangeLayer_->isVisible()) {
        rangeLayer_->setVisible(sampling);
        rangeLayer_->raise();
    }
    if (sampling)
        rangeLayer_->refresh(textScale());
    const bool brush = scene_.has(MaskEditChild::brush);
    if (brush) {
        brushLayer_->setGeometry(rect());
        brushLayer_->follow(imageRect());
    }
    if (brush != brushLayer_->isVisible()) {
        brushLayer_->setVisible(brush);
        brushLayer_->raise();
    }
    const bool selecting = scene_.has(MaskEditChild::selection);
    if (selecting) {
        selectionSurface_->setGeometry(rect());
        selectionSurface_->refresh();
    }
    if (selecting != selectionSurface_->isVisible()) {
        selectionSurface_->setVisible(selecting);
        selectionSurface_->raise();
    }
}

// The scene holds layer coordinates computed from the image rectangle, so it is rebuilt before the
// children are placed by it.
void MaskEditLayer::resizeEvent(QResizeEvent* event)
{
    rebuildScene();
    placeChildren();
    CanvasToolLayer::resizeEvent(event);
}

// Shapes wholly outside the area to paint are left out: a handle drag repaints a band along
// what moved, and stroking the other outlines there would only be clipped away.
void MaskEditLayer::paintEvent(QPaintEvent* event)
{
    // The text scale can change without a call to modelChanged. Handle sizes depend on it, so a
    // stale scene is rebuilt before any shape is drawn.
    if (sceneTextScale_ != textScale())
        rebuildScene();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRegion& dirty = event->region();
    // Shapes are painted in scene order, so later ones cover earlier ones.
    for (std::size_t index = 0; index < scene_.shapes.size(); ++index) {
        const QRegion& area = shapeAreas_.of(scene_, index);
        if (dirty.intersects(area))
            paintShape(painter, scene_.shapes[index], area);
    }
}

void MaskEditLayer::paintShape(QPainter& painter, const MaskEditShape& shape, const QRegion& area)
{
    switch (shape.kind) {
    case MaskEditShapeKind::maskMap:
    case MaskEditShapeKind::maskTint: paintOverlay(painter, shape); return;
    case MaskEditShapeKind::knobSymbol: paintTurnSymbol(painter, shape); return;
    case MaskEditShapeKind::ellipse:
        // A still ellipse is blended from a picture: stroking all of it costs far more than
        // blending the part a handle drag repaints.
        outlinePictures_.paint(painter, shape, area.boundingRect(), devicePixelRatioF(),
                               [&](QPainter& into) { strokeShape(into, shape); });
        return;
    default: break;
    }
    strokeShape(painter, shape);
}

void MaskEditLayer::paintOverlay(QPainter& painter, const MaskEditShape& shape)
{
    const brisane::Image& mask = model_.maskOverlayImage();
    const QRectF frame = frameOf(shape);
    // The size is rounded to whole points, so a frame less than half a point wide or high counts
    // as empty and is skipped.
    const QSize size = frame.size().toSize();
    if (mask.isNull() || size.isEmpty())
        return;
    // The pictures are made at the frame's size: drawn unscaled, a repaint only blends them.
    if (shape.kind == MaskEditShapeKind::maskMap) {
        // The map kind lays its fill colour over the whole frame and the mask picture on top. The
        // tint kind below takes only the opacity from its fill. Both need a fill to be set.
        painter.fillRect(frame, colourOf(*shape.fill));
        painter.drawPixmap(frame.topLeft(), overlayPictures_.map(mask, size, devicePixelRatioF()));
        return;
    }
    painter.drawImage(frame.topLeft(), overlayPictures_.tint(mask, size, devicePixelRatioF(), shape.fill->opacity));
}

void MaskEditLayer::mousePressEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    if (event->button() == Qt::LeftButton) {
        // Placement comes before the handles: while it is active, a left press on an existing
        // handle still places the new gradient.
        if (scene_.has(MaskEditChild::placement)) {
            placementDragging_ = true;
            placementChanged(position);
            return;
        }
        if (const std::optional<MaskEditHandle> handle = scene_.handleAt(pointOf(position))) {
            grabbed_ = handle;
            // The press already counts as the first drag step, so an end or centre handle jumps to
            // the pointer. For the turn knob this step only records the starting direction.
            dragHandle(*handle, position);
            return;
        }
    }
    if (event->button() == Qt::RightButton) {
        // The flag is cleared on each right press, so one left over from a gesture that produced
        // no menu event cannot suppress a later menu.
        swallowContextMenu_ = false;
        rightTarget_ = linearDragTarget(scene_.zones, pointOf(position));
        if (rightTarget_) {
            swallowContextMenu_ = true;
            return;
        }
    }
    // An ignored press goes on to the parent widget, which keeps the canvas usable where no handle
    // or gradient is hit.
    event->ignore();
}

void MaskEditLayer::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    if (grabbed_ && (buttons & Qt::LeftButton))
        return dragHandle(*grabbed_, position);
    if (placementDragging_ && (buttons & Qt::LeftButton))
        return placementChanged(position);
    if (rightTarget_ && (buttons & Qt::RightButton)) {
        // A copy is used so that the target stays valid if the model call leads to rightTarget_
        // being reset.
        const LinearDragTarget target = *rightTarget_;
        if (target.isLine)
            dragLinearLine(target.zone, target.grab, position);
        else
            dragLinearDot(target.zone, target.isStart, position);
        return;
    }
    if (buttons == Qt::NoButton && scene_.has(MaskEditChild::placement))
        return placementHover(position);
    event->ignore();
}

void MaskEditLayer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && grabbed_) {
        if (grabbed_->role == MaskEditHandleRole::radialTurn)
            turnDragEnded();
        grabbed_.reset();
        return;
    }
    if (event->button() == Qt::LeftButton && placementDragging_) {
        placementDragging_ = false;
        placementEnded(event->position());
        return;
    }
    if (event->button() == Qt::RightButton && rightTarget_) {
        rightTarget_.reset();
        return;
    }
    event->ignore();
}

void MaskEditLayer::contextMenuEvent(QContextMenuEvent* event)
{
    // Platforms send the menu event either on press or on release. On press rightTarget_ is still
    // set; after the release it is gone and only the flag remembers that the button was used for a
    // drag.
    if (swallowContextMenu_ || rightTarget_) {
        swallowContextMenu_ = false;
        event->accept();
        return;
    }
    event->ignore();
}

void MaskEditLayer::leaveEvent(QEvent* event)
{
    setPlacementCursor(false);
    CanvasToolLayer::leaveEvent(event);
}

// A layer hidden in mid-drag may not get the release, so every gesture and pushed cursor is
// dropped here; otherwise the next move could resume an old drag.
void MaskEditLayer::hideEvent(QHideEvent* event)
{
    setPlacementCursor(false);
    placementDragging_ = false;
    turnDragEnded();
    grabbed_.reset();
    rightTarget_.reset();
    swallowContextMenu_ = false;
    CanvasToolLayer::hideEvent(event);
}

void MaskEditLayer::dragHandle(const MaskEditHandle& handle, QPointF position)
{
    // Turning has its own path because it needs the change of direction between events, while the
    // other roles send the pointer's source point straight to the model.
    if (handle.role == MaskEditHandleRole::radialTurn)
        return turnDragChanged(handle, position);
    const std::optional<Point> source = sourcePoint(position);
    if (!source)
        return;
    const brisane::Uuid& layer = handle.layerID;
    const brisane::Uuid& component = handle.componentID;
    switch (handle.role) {
    case MaskEditHandleRole::linearStart: model_.setLinearGradientStart(layer, component, source->x, source->y); break;
    case MaskEditHandleRole::linearEnd: model_.setLinearGradientEnd(layer, component, source->x, source->y); break;
    case MaskEditHandleRole::radialCentre: model_.setRadialCenter(layer, component, source->x, source->y); break;
    // The axis resizes also need the aspect, since x and y of a source point are fractions of
    // different lengths.
    case MaskEditHandleRole::radialAxisX:
        model_.resizeRadialComponentX(layer, component, source->x, source->y, sceneAspect_);
        break;
    case MaskEditHandleRole::radialAxisY:
        model_.resizeRadialComponentY(layer, component, source->x, source->y, sceneAspect_);
        break;
    case MaskEditHandleRole::radialTurn: break;
    }
}

void MaskEditLayer::turnDragChanged(const MaskEditHandle& knob, QPointF position)
{
    rotateCursor_.push(rotationCursor(rotationCursorSector(knob.centre, knob.pivot)));
    const std::optional<Point> source = sourcePoint(position);
    const brisane::MaskLayer* layer = selectedMaskLayer(model_);
    if (!source || !layer)
        return;
    // The centre is read from the model on each event, not from the grabbed knob. If the component
    // is no longer in the selected layer, the event is dropped.
    const auto component = std::ranges::find(layer->components, knob.componentID, &brisane::MaskComponent::id);
    if (component == layer->components.end())
        return;
    // The tracker returns the step since the previous event, so the model is turned by
    // differences: going from 170 to -175 degrees gives -345, wrapped to +15. The first event and
    // one without movement give none.
    if (const std::optional<double> turn =
            turnTracker_.turn(*source, {component->centerX, component->centerY}, sceneAspect_))
        model_.rotateRadialComponent(knob.layerID, knob.componentID, *turn);
}

void MaskEditLayer::turnDragEnded()
{
    // Forgetting the last direction keeps the next drag from starting with a jump. This also runs
    // on hide and when other handles vanish, so it must work with no turn under way.
    turnTracker_.reset();
    rotateCursor_.pop();
}

void MaskEditLayer::dragLinearDot(const LinearDragZone& zone, bool isStart, QPointF position)
{
    if (const std::optional<Point> source = sourcePoint(position))
        model_.moveLinearGradientHandle(zone.layerID, zone.componentID, isStart, source->x, source->y);
}

// The whole gradient follows the pointer's travel since the press, from where its ends were
// then, so moving back reverses the motion exactly.
void MaskEditLayer::dragLinearLine(const LinearDragZone& zone, Point grab, QPointF current)
{
    // The press point is kept in layer coordinates and mapped through the same geometry as the
    // pointer, so both ends of the travel are comparable.
    const std::optional<Point> from = sourcePoint(qPointOf(grab));
    const std::optional<Point> to = sourcePoint(current);
    if (!from || !to)
        return;
    // The offset is limited so that the gradient keeps its shape at the border: with ends at x 0.2
    // and 0.7, a travel of 0.4 is cut to 0.3, giving 0.5 and 1.0.
    const Point offset = linearGradientOffset(zone.startSource, zone.endSource, *from, *to);
    moveLinearGradient(model_, zone.layerID, zone.componentID,
                       {zone.startSource.x + offset.x, zone.startSource.y + offset.y},
                       {zone.endSource.x + offset.x, zone.endSource.y + offset.y});
}

// Serves both the press and the moves that follow. Without a first point it starts the gradient
// there; after that it moves the gradient's end, provided the model still considers the placement
// valid.
void MaskEditLayer::placementChanged(QPointF position)
{
    const std::optional<Point> source = sourcePoint(position);
    if (!source)
        return;
    const std::optional<WorkspaceModel::LinearPlacement>& pending = model_.pendingLinearPlacement();
    if (!pending || !pending->firstSourcePoint) {
        model_.startLinearGradientPlacement(source->x, source->y);
        return;
    }
    const std::optional<WorkspaceModel::LinearPlacement> valid = model_.validPendingLinearPlacement();
    if (valid && valid->firstSourcePoint)
        model_.setLinearGradientEnd(valid->layerID, valid->componentID, source->x, source->y);
}

// This runs on the release after the first press as well as after a later one; the model gets just
// the point and decides what it means.
void MaskEditLayer::placementEnded(QPointF position)
{
    if (const std::optional<Point> source = sourcePoint(position))
        model_.finishLinearGradientPlacement(source->x, source->y);
}

// Between the first and the second click the new gradient's end follows the pointer.
void MaskEditLayer::placementHover(QPointF position)
{
    // The cross shows only over the image, yet the end keeps following outside it, held at the
    // edge by the clamping in sourcePoint.
    setPlacementCursor(imageRect().contains(position));
    const std::optional<WorkspaceModel::LinearPlacement>& pending = model_.pendingLinearPlacement();
    if (!pending || !pending->firstSourcePoint)
        return;
    const std::optional<Point> source = sourcePoint(position);
    const std::optional<WorkspaceModel::LinearPlacement> valid = model_.validPendingLinearPlacement();
    if (source && valid && valid->firstSourcePoint)
        model_.setLinearGradientEnd(valid->layerID, valid->componentID, source->x, source->y);
}

// Hovering repeats the push on every move, and leaving, hiding or a finished placement may each
// ask for the pop, so calls do not come in pairs.
void MaskEditLayer::setPlacementCursor(bool on)
{
    if (on)
        placementCursor_.push(Qt::CrossCursor);
    else
        placementCursor_.pop();
}

}  // namespace quessel
