#pragma once

// Pictures of the mask edit layer's ellipse outlines: an outline painted a second time without a
// change is drawn once into a picture at its place and pixel ratio and from then on only blended,
// so a handle drag that crosses a still ellipse repaints the band it passes through without
// stroking the whole ellipse and its shadow again. An ellipse that changes at every repaint (its
// own drag) is stroked directly. The last few are kept.

#include <functional>
#include <vector>

#include <QPixmap>
#include <QRect>

#include "app/masking/MaskEditScene.h"

class QPainter;

namespace quessel {

class MaskEditOutlinePictures {
public:
    using Draw = std::function<void(QPainter&)>;

    // Paints `shape`, which lies within `area` (layer coordinates): from its picture, or with
    // `draw`, which paints it in layer coordinates.
    void paint(QPainter& painter, const MaskEditShape& shape, const QRect& area, double devicePixelRatio,
               const Draw& draw);

private:
    struct Kept {
        MaskEditShape shape;
        QRect area;
        double ratio = 1;
        QPixmap pixmap;  // null until the outline is painted a second time
    };
    std::vector<Kept> kept_;  // the most recent last
};

}  // namespace quessel
