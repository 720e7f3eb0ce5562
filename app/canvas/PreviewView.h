#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "Brisane/platform/Uuid.h"

class QMenu;

namespace quessel {

class CanvasHintBar;
class CanvasToolLayer;
class CanvasToolbar;
enum class CanvasMenuCommand;
class FailureNoticeLayer;
class FittedCanvas;
class PermanentScrollView;
class RotationHandle;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// Makes the on-image tools' layers over a canvas area, once with the canvas, in stacking order.
// The window that composes the canvas hands it in (makeCanvasToolLayers), as some tools' layers
// belong to views built on the canvas.
using CanvasToolLayerMaker = std::vector<CanvasToolLayer*> (*)(WorkspaceModel& model, QWidget* canvasArea);

// The middle column of the main window: the canvas on which the active frame shows as a
// negative, a positive or a Split comparison, fitted or at 1:1. The canvas area is what the
// status strip floats over (the main window parents the strip to it). Escape leaves the active
// tool (the mask tool through the model's own exit); any tool but masking also from anywhere
// else in the window (ToolEscapeMonitor).
class PreviewView : public QWidget {
    Q_OBJECT

public:
    PreviewView(WorkspaceModel& model, CanvasToolLayerMaker makeToolLayers, QWidget* parent = nullptr);
    ~PreviewView() override;

    // The canvas area: the fitted view or the 1:1 view fill it; floating pieces sit over them.
    QWidget& canvasArea() const { return *canvasArea_; }
    FittedCanvas& fittedCanvas() const { return *fitted_; }
    CanvasToolbar& toolbar() const { return *toolbar_; }
    // The band above the toolbar with the active tool's hint.
    CanvasHintBar& hintBar() const { return *hintBar_; }
    // The on-image tools' layers over the fitted view, in stacking order.
    const std::vector<CanvasToolLayer*>& toolLayers() const { return toolLayers_; }
    // The failure notice over the 1:1 view.
    FailureNoticeLayer& failureNotice() const { return *failureNotice_; }
    // The 1:1 view while it is shown, else null.
    PermanentScrollView* actualSizeView() const { return actualSize_; }
    // The rotate bar's buttons: rotate right at the lower left, rotate left at the lower right.
    RotationHandle& rotateRightButton() const { return *rotateRight_; }
    RotationHandle& rotateLeftButton() const { return *rotateLeft_; }
    // Sizes written N·s follow the text size's scale.
    void setTextScale(double scale);
    // Leaves the active tool, as Escape does.
    void exitCommand();
    // The context menu of a secondary click on the canvas, built from the model as it stands:
    // empty without an active frame; every item acts on the frame active now, alone.
    std::unique_ptr<QMenu> makeContextMenu();

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void refresh();
    void showActualSizeView();
    void dropActualSizeView();
    void refreshRotateBar();
    void refreshToolLayers();
    void openContextMenu(QPoint position);
    void runContextCommand(CanvasMenuCommand command, const brisane::Uuid& frame);

    WorkspaceModel& model_;
    CanvasHintBar* hintBar_;
    CanvasToolbar* toolbar_;
    QWidget* canvasArea_;
    FittedCanvas* fitted_;
    FailureNoticeLayer* failureNotice_;
    PermanentScrollView* actualSize_ = nullptr;
    RotationHandle* rotateRight_;
    RotationHandle* rotateLeft_;
    std::vector<CanvasToolLayer*> toolLayers_;
    double textScale_ = 1.15;
    std::optional<brisane::Uuid> actualSizeFrame_;
};

}  // namespace quessel
