#pragma once

#include <cstdint>

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace quessel {

class ReadOnlyValueBox;
class RenderEstimateMeter;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The row above the canvas: the preview mode (Negative, Positive, Split), the zoom (Fit, 1:1;
// a fixed "Fit" box while crop or Split, which writes nothing) and, at the right end, the render
// meter while a preview update runs. It places them itself (CanvasToolbarGeometry): a row
// narrower than the controls makes them narrower instead of laying one over the other, and
// never asks the canvas for more width.
class CanvasToolbar : public QWidget {
    Q_OBJECT

public:
    explicit CanvasToolbar(WorkspaceModel& model, QWidget* parent = nullptr);

    void setTextScale(double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAbstractButton& modeButton(int index) const;
    QAbstractButton& zoomButton(int index) const;
    QWidget& modeControl() const { return *modeControl_; }
    QWidget& zoomControl() const { return *zoomControl_; }
    ReadOnlyValueBox& fixedFitBox() const { return *fixedFit_; }
    RenderEstimateMeter& renderMeter() const { return *meter_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void refresh();
    void applySizes();
    // Puts the controls and the meter where the row's geometry says, centred in its height.
    void placeChildren();
    // The pad above and below the controls, 8·s.
    int rowPad() const;
    int controlsHeight() const;

    WorkspaceModel& model_;
    double textScale_ = 1.15;
    QWidget* modeControl_;
    QButtonGroup* modes_;
    QWidget* zoomHolder_;  // the zoom control and, over it, the fixed "Fit" box
    QWidget* zoomControl_;
    QButtonGroup* zooms_;
    ReadOnlyValueBox* fixedFit_;
    RenderEstimateMeter* meter_;
    bool meterWanted_ = false;  // an update runs: the meter shows where the row has room for it
};

}  // namespace quessel
