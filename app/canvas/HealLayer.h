#pragma once

#include "app/canvas/CanvasToolLayer.h"

namespace quessel {

class HealStrokeOverlay;
class HealZoomContent;
class PermanentScrollView;

// The heal tool's layer, over the whole canvas while the heal tool is active and the frame has
// an image to show. In Split it paints over the fitted comparison (R is the fitted image);
// otherwise it shows the heal workspace: the image at the heal zoom in an always-scrollable
// view, painted on there.
class HealLayer : public CanvasToolLayer {
    Q_OBJECT

public:
    HealLayer(WorkspaceModel& model, QWidget* canvasArea);

    bool isPresent() const override;
    // The painting surface in use now: over the fitted Split view, or in the zoomed content.
    HealStrokeOverlay& activeOverlay() const;
    // The zoomed view and its content; the view is hidden in Split.
    PermanentScrollView& zoomView() const { return *zoomView_; }
    HealZoomContent& zoomContent() const { return *zoomContent_; }

protected:
    void modelChanged() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isSplit() const;
    void layOut();

    HealStrokeOverlay* splitOverlay_;
    HealZoomContent* zoomContent_;
    PermanentScrollView* zoomView_;
};

}  // namespace quessel
