#pragma once

#include <optional>

#include <QPointF>
#include <QWidget>

namespace quessel {

// Where the white-balance eyedropper measures, or measured last: a blue square around a yellow
// one with a thin shadow. It is a widget of its own beside the eyedropper's layer, not inside it,
// so that a marker at the image's edge shows whole instead of cut along the image; it takes no
// pointer events, which go to the layer beneath.
class WhiteBalanceMarker : public QWidget {
    Q_OBJECT

public:
    explicit WhiteBalanceMarker(QWidget* canvasArea);

    // Centres the marker on `centre` (canvas-area coordinates) at the text-size scale, or hides
    // it for none.
    void place(std::optional<QPointF> centre, double textScale);
    // The side of the outer and the inner square at a text-size scale.
    static double outerSide(double textScale) { return 28 * textScale; }
    static double innerSide(double textScale) { return 23 * textScale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF centre_;
    double textScale_ = 1.15;
};

}  // namespace quessel
