#pragma once

#include <cstdint>

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace quessel {

class ReadOnlyValueBox;
class RenderEstimateMeter;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The row above the canvas: the preview mode (Negative, Positive, Split), the zoom (Fit, 1:1;
// a fixed "Fit" box while crop or Split, which writes nothing) and, at the right end, the render
// meter while a preview update runs.
class CanvasToolbar : public QWidget {
    Q_OBJECT

public:
    explicit CanvasToolbar(WorkspaceModel& model, QWidget* parent = nullptr);

    void setTextScale(double scale);

    QAbstractButton& modeButton(int index) const;
    QAbstractButton& zoomButton(int index) const;
    QWidget& modeControl() const { return *modeControl_; }
    QWidget& zoomControl() const { return *zoomControl_; }
    ReadOnlyValueBox& fixedFitBox() const { return *fixedFit_; }
    RenderEstimateMeter& renderMeter() const { return *meter_; }

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void refresh();
    void applySizes();

    WorkspaceModel& model_;
    double textScale_ = 1.15;
    QHBoxLayout* layout_;
    QWidget* modeControl_;
    QButtonGroup* modes_;
    QWidget* zoomControl_;
    QButtonGroup* zooms_;
    ReadOnlyValueBox* fixedFit_;
    RenderEstimateMeter* meter_;
};

}  // namespace quessel
