#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "app/canvas/CanvasHints.h"

class QLabel;

namespace quessel {

class WorkspaceModel;

// The band across the top of the canvas that tells what the active on-image tool expects, is
// busy with, or last reported (CanvasHints.h decides the texts). Absent without a tool; an empty
// band of its minimum height for a tool with nothing to say. Read-only: it calls nothing.
class CanvasHintBar : public QWidget {
    Q_OBJECT

public:
    explicit CanvasHintBar(WorkspaceModel& model, QWidget* parent = nullptr);

    void setTextScale(double scale);
    // Follows the model: shown or hidden, its texts rebuilt when they changed.
    void refresh();
    // The texts shown now (empty while hidden).
    const std::vector<CanvasHint>& hints() const { return shown_; }
    // The label of each text, in order.
    std::vector<QLabel*> labels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    WorkspaceModel& model_;
    double textScale_ = 1.15;
    std::vector<CanvasHint> shown_;
};

}  // namespace quessel
