#pragma once

// The geometry of the heal tool's canvas: the size of its zoomed content and the spacing of a
// painted stroke's dabs. Qt-free.

namespace quessel {

struct HealZoomLayout {
    double contentWidth = 0;   // the zoomed image, Wc
    double contentHeight = 0;  // Hc
    double frameWidth = 0;     // the scrollable document: at least the container
    double frameHeight = 0;
};

// The image of w × h pixels fitted into the container less 24 points on every side, times the
// zoom (1 while fitted), in a document at least as large as the container.
HealZoomLayout healZoomLayout(double containerWidth, double containerHeight, double imageWidth, double imageHeight,
                              bool fit, double factor);

// The least distance between two kept points of a stroke painted with this brush radius:
// 0.6 × radius, and never under 3 points.
double healDabSpacing(double brushRadius);

}  // namespace quessel
