#pragma once

// Pictures of the mask edit layer's ellipse outlines, each drawn once at its place and pixel
// ratio and then only blended: a handle drag that crosses an ellipse repaints the band it passes
// through without stroking the whole ellipse and its shadow again. The last few are kept.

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

    // The picture of `shape` over `area` (layer coordinates); `draw` paints the shape in layer
    // coordinates when no picture of it is kept.
    const QPixmap& picture(const MaskEditShape& shape, const QRect& area, double devicePixelRatio, const Draw& draw);

private:
    struct Kept {
        MaskEditShape shape;
        QRect area;
        double ratio = 1;
        QPixmap pixmap;
    };
    std::vector<Kept> kept_;  // the most recent last
};

}  // namespace quessel
