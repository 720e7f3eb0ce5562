#pragma once

#include <QWidget>

#include "Brisane/platform/Image.h"
#include "app/canvas/ScaledImageCache.h"

namespace quessel {

class HealStrokeOverlay;
class WorkspaceModel;

// The heal tool's zoomed document: the shown image fitted into the container (less 24 points on
// every side) times the heal zoom, centred in a document at least as large as the container,
// with the heal painting surface over exactly the image. The canvas puts it in its always-
// scrollable view.
class HealZoomContent : public QWidget {
    Q_OBJECT

public:
    explicit HealZoomContent(WorkspaceModel& model, QWidget* parent = nullptr);

    // Lays the content out for the image, the container's size and the model's zoom; returns
    // the document size.
    QSize layOut(const brisane::Image& image, QSize container);
    // The image's rectangle in the document.
    QRectF imageRect() const { return imageRect_; }
    HealStrokeOverlay& overlay() const { return *overlay_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceModel& model_;
    brisane::Image image_;
    QRectF imageRect_;
    HealStrokeOverlay* overlay_;
    ScaledImageCache images_;
};

}  // namespace quessel
