#pragma once

#include <QWidget>

#include "app/viewkit/DoubleBinding.h"

class QLabel;

namespace quessel {

class TrackSlider;
class WorkspaceModel;

// The Density Endpoint Inset stack: the title with the inset as a whole percentage, and a
// slider from 0 to 0.25 in steps of 0.01 whose every step is an edit of the frame. A drag sets
// the model's densityInsetDragActive (the preview shows the measured area meanwhile) and
// opens one slider stream; both are released when the drag ends, and also when the stack
// leaves the screen mid-drag, so a cut-off drag never leaves the stream count raised.
class DensityInsetControl : public QWidget {
public:
    DensityInsetControl(WorkspaceModel& model, DoubleBinding inset, QWidget* parent = nullptr);
    ~DensityInsetControl() override;

    // Reads the inset again.
    void refresh();
    QLabel& percentLabel() const { return *percent_; }
    TrackSlider& slider() const { return *slider_; }
    bool streamOpen() const { return streamOpen_; }

    static constexpr double upperBound = 0.25;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void editingChanged(bool editing);
    void release();
    void choose(double value);

    WorkspaceModel& model_;
    DoubleBinding inset_;
    QLabel* percent_;
    TrackSlider* slider_;
    bool streamOpen_ = false;
};

}  // namespace quessel
