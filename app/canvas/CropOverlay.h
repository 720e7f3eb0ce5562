#pragma once

#include <optional>

#include <QCursor>
#include <QFont>
#include <QRectF>

#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/canvas/CanvasToolLayer.h"
#include "app/canvas/CropEditRelay.h"
#include "app/canvas/CropOverlayGeometry.h"

namespace quessel {

// The crop tool's layer over the whole canvas: the crop frame over the straightened picture,
// everything outside it dimmed, a rule-of-thirds grid and eight handles. A handle drag resizes
// the frame (keeping the chosen ratio), a drag inside moves it and a drag outside straightens
// the picture within ±45°, with the angle shown at the frame's centre while it turns. Each
// change of a drag, the press included, is handed to the crop edit relay at once; the release
// sends nothing. The layer keeps only its drag and hover: the frame, the angle and the ratio
// are read from the model again after every commit.
class CropOverlay : public CanvasToolLayer {
    Q_OBJECT

public:
    // What the canvas hands the overlay, read from the model.
    struct Inputs {
        brisane::Rect imageRect;            // R: the fitted, unstraightened picture, in layer points
        double angleDegrees = 0;            // clamped to ±45
        brisane::Rect frame{0, 0, 1, 1};    // normalised to the straightened bounds
        std::optional<double> aspectRatio;  // none: free resizing
    };

    CropOverlay(WorkspaceModel& model, QWidget* canvasArea);

    // With the crop tool, an active frame with its picture and a fitted rectangle of positive size.
    bool isPresent() const override;
    // The inputs as last read from the model.
    const Inputs& inputs() const { return inputs_; }
    // F: the crop frame in layer points.
    brisane::Rect frameRect() const;
    std::optional<CropDrag> drag() const { return drag_; }
    std::optional<CropZone> hoverZone() const { return hoverZone_; }
    // The angle readout ("-3.5°"); none unless a rotate drag runs.
    std::optional<QString> angleReadout() const;
    // The readout's font (the system font, semibold, its digits drawn of equal width) and the
    // capsule it sits on, centred on the frame; no capsule without a readout.
    QFont readoutFont() const;
    std::optional<QRectF> readoutCapsule() const;

    // The pointer's look over a zone, while dragging or not.
    static QCursor cursorFor(const CropZone& zone, bool dragging);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void modelChanged() override;

private:
    Inputs readInputs() const;
    void beginDrag(QPointF position);
    void dragTo(QPointF position);
    void endDrag(QPointF position);
    void followHover(QPointF position);
    void forgetPointer();
    void paintReadout(QPainter& painter, const QString& text, const QRectF& capsule);

    Inputs inputs_;
    CropEdit onEdit_;
    std::optional<brisane::Uuid> inputsFrame_;  // the frame the inputs were read for
    std::optional<CropDrag> drag_;
    std::optional<CropZone> hoverZone_;
};

}  // namespace quessel
