/*
 * Paints the selection scene over the mask edit layer and turns a left click in an object session
 * into a pick. refresh gathers the state of the model and the layer, builds a new scene and stores
 * it if it differs. Painting and the mouse handlers work from that stored scene, so a change in
 * the model counts only after refresh. A press arms pressed_ and the release acts on it.
 */
#include "app/masking/SemanticSelectionSurface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/masking/MaskEditLayer.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

QColor colourOf(const MaskEditColour& colour)
{
    return QColor::fromRgbF(float(colour.red), float(colour.green), float(colour.blue), float(colour.opacity));
}

// A dashed pen with the dashes in points (QPen counts them in pen widths).
QPen dashedPen(const QColor& colour, double width, const std::array<double, 2>& dashes, double dashWidth)
{
    QPen pen(colour, width);
    // For a 3-point line, dashes of 6 and 3 points become 2 and 1 pen widths.
    pen.setDashPattern({dashes[0] / dashWidth, dashes[1] / dashWidth});
    // Square caps would lengthen each dash by half the pen width at both ends; on the 3-point line
    // that would fill the 3-point gap.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

SemanticSelectionInputs selectionInputs(const WorkspaceModel& model, const MaskEditLayer& layer)
{
    SemanticSelectionInputs inputs;
    const auto& session = model.semanticMaskEditing();
    const QRectF rect = layer.imageRect();
    inputs.rect = {rect.x(), rect.y(), rect.width(), rect.height()};
    inputs.geometry = model.activeDisplayGeometry();
    inputs.textScale = layer.textScale();
    // Without a session the kind stays at its default, person, with no bounds and no point, so the
    // scene comes out empty and catches no clicks.
    if (!session)
        return inputs;
    inputs.kind = session->kind;
    if (session->analysis)
        for (const auto& instance : session->analysis->instances)
            inputs.instanceBounds.push_back(instance.anchor.bounds.rect());
    inputs.selectedOffsets = session->selectedOffsets;
    inputs.onRegionsStep = personChooserOnRegionsStep(model);
    inputs.guidancePoint = session->guidancePoint;
    return inputs;
}

}  // namespace

SemanticSelectionSurface::SemanticSelectionSurface(WorkspaceModel& model, MaskEditLayer& layer)
    : QWidget(&layer)
    , model_(model)
    , layer_(layer)
{
    setObjectName("semanticSelectionSurface");
    // Makes move events arrive with no button held, which the crosshair needs.
    setMouseTracking(true);
}

void SemanticSelectionSurface::refresh()
{
    SemanticSelectionScene scene = buildSemanticSelectionScene(selectionInputs(model_, layer_));
    setAttribute(Qt::WA_TransparentForMouseEvents, !scene.catchesClicks);
    // A surface transparent to the mouse cannot count on a later move or release, so the crosshair
    // and a half-made click are dropped here.
    if (!scene.catchesClicks) {
        crosshair_.pop();
        pressed_ = false;
    }
    if (scene == scene_)
        return;
    scene_ = std::move(scene);
    update();
}

void SemanticSelectionSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const SemanticOutlineShape& outline : scene_.outlines) {
        QPainterPath path;
        path.moveTo(outline.corners[0].x, outline.corners[0].y);
        for (std::size_t k = 1; k < outline.corners.size(); ++k)
            path.lineTo(outline.corners[k].x, outline.corners[k].y);
        path.closeSubpath();
        if (outline.shadow) {
            // The shadow is 2 points wider, 1 on each side, and its dashes are divided by that
            // wider pen, so they stay in step with the outline's.
            painter.setPen(dashedPen(QColor::fromRgbF(0, 0, 0, 0.8f), outline.lineWidth + 2, outline.dashes,
                                     outline.lineWidth + 2));
            painter.drawPath(path);
        }
        painter.setPen(dashedPen(colourOf(outline.stroke), outline.lineWidth, outline.dashes, outline.lineWidth));
        painter.drawPath(path);
    }
    if (const auto& marker = scene_.marker) {
        const QPointF centre(marker->centre.x, marker->centre.y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.7f));
        painter.drawEllipse(centre, marker->discDiameter / 2, marker->discDiameter / 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(centre, marker->ringDiameter / 2, marker->ringDiameter / 2);
    }
}

void SemanticSelectionSurface::followPointer(QPointF position)
{
    if (scene_.catchesClicks && layer_.imageRect().contains(position)) {
        crosshair_.push(Qt::CrossCursor);
        setCursor(Qt::CrossCursor);
    } else {
        crosshair_.pop();
        unsetCursor();
    }
}

void SemanticSelectionSurface::mousePressEvent(QMouseEvent* event)
{
    // The base handler ignores the event, so presses that are not taken here go on to the layer.
    if (event->button() != Qt::LeftButton || !scene_.catchesClicks)
        return QWidget::mousePressEvent(event);
    pressed_ = true;
}

void SemanticSelectionSurface::mouseMoveEvent(QMouseEvent* event)
{
    followPointer(event->position());
}

void SemanticSelectionSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before the pick, so one press gives at most one pick, and none when the release has
    // no source point.
    pressed_ = false;
    if (const std::optional<brisane::Point> source = layer_.sourcePoint(event->position()))
        selectObjectAtPoint(model_, source->x, source->y);
}

void SemanticSelectionSurface::leaveEvent(QEvent* event)
{
    crosshair_.pop();
    QWidget::leaveEvent(event);
}

void SemanticSelectionSurface::hideEvent(QHideEvent* event)
{
    // A hidden surface cannot count on a leave or release event, so both states are reset here.
    crosshair_.pop();
    pressed_ = false;
    QWidget::hideEvent(event);
}

}  // namespace quessel
