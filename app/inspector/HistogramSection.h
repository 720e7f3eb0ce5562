#pragma once

#include <QWidget>

#include "app/viewkit/CollapsibleSection.h"

class QPushButton;

namespace quessel {

class AppSettings;
class HistogramPlot;
class InspectorContext;
class WorkspaceModel;

// The plot inside its frame: a rounded panel of the section's scaled height, drawn whether or
// not there is a histogram so the section keeps its height, with a faint rim over the plot.
class HistogramPlotFrame : public QWidget {
public:
    explicit HistogramPlotFrame(QWidget* parent = nullptr);

    HistogramPlot& plot() const { return *plot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HistogramPlot* plot_;
    QWidget* rim_;
};

// The HISTOGRAM section: the active frame's latest preview histogram, as three overlaid colour
// channels or as luminance, with a header button that switches between them and stores the
// choice at once. It only observes the model's histogram and writes nothing but the setting.
class HistogramSection : public CollapsibleSection {
public:
    HistogramSection(WorkspaceModel& model, AppSettings& settings, InspectorContext* context,
                     QWidget* parent = nullptr);

    HistogramPlotFrame& plotFrame() const { return *frame_; }
    HistogramPlot& plot() const;
    QPushButton& modeButton() const { return *modeButton_; }

private:
    HistogramSection(WorkspaceModel& model, AppSettings& settings, InspectorContext* context, QWidget* parent,
                     HistogramPlotFrame* frame, QPushButton* modeButton);
    void showHistogram();
    void showMode();

    WorkspaceModel& model_;
    AppSettings& settings_;
    HistogramPlotFrame* frame_;
    QPushButton* modeButton_;
};

}  // namespace quessel
