#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "Brisane/engine/HistogramData.h"
#include "app/viewkit/CurveEditorLogic.h"
#include "app/viewkit/HistogramPlot.h"
#include "app/workspace/ToneCurveAdjustMode.h"

namespace quessel {

// What lies behind the curve, drawn once into an image and kept until its size, pixel ratio,
// histogram or colour mode change: the background, the histogram faintly over it, the quarter
// grid and the identity diagonal. A drag then only composites it and draws the curve.
class ToneCurveBackdrop {
public:
    const QImage& image(double side, double pixelRatio, const std::optional<brisane::HistogramData>& histogram,
                        bool showsRGB);

private:
    double side_ = -1;
    double pixelRatio_ = 0;
    std::optional<brisane::HistogramData> histogram_;
    bool showsRGB_ = true;
    HistogramPlotLayer histogramLayer_;
    QImage image_;
};

// The square graph of the tone-curve editor: the histogram faintly behind a quarter grid and
// the identity diagonal, the curve of the mode's channel and its points. As wide as it is
// given, as high as it is wide; the square of side min(width, height) is centred. Pointer and
// Delete key go to the editor's logic; the graph only draws what the curve and the logic hold.
class ToneCurveGraph : public QWidget {
    Q_OBJECT

public:
    ToneCurveGraph(CurveEditorLogic& logic, CurveEditorPort& port, QWidget* parent = nullptr);

    void setMode(ToneCurveAdjustMode mode, bool isBlackAndWhite);
    void setHistogram(std::optional<brisane::HistogramData> histogram);
    const std::optional<brisane::HistogramData>& histogram() const { return histogram_; }
    // The histogram shows its three colours (not for a black-and-white frame, not for Luminance).
    bool histogramShowsRGB() const;
    // The square's side and its top-left corner in the widget.
    double side() const;
    QPointF origin() const;
    bool pressActive() const { return pressActive_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A pointer or key step ran: the selection, the curve or the alert may have changed.
    void stepped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    GraphPosition graphPosition(const QPointF& widgetPoint) const;
    void beginPress(const QPointF& widgetPoint);
    // The press ended without its release (hidden, the grab lost).
    void pressLost();
    brisane::ToneCurveChannel channel() const { return toneCurveChannel(mode_); }

    CurveEditorLogic& logic_;
    CurveEditorPort& port_;
    ToneCurveAdjustMode mode_ = ToneCurveAdjustMode::master;
    bool blackAndWhite_ = false;
    std::optional<brisane::HistogramData> histogram_;
    ToneCurveBackdrop backdrop_;
    bool pressActive_ = false;
    GraphPosition pressStart_;
};

}  // namespace quessel
