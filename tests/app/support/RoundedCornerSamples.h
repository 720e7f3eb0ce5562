#pragma once

// A box drawn with rounded corners in a picture of a window: each corner pixel shows what lies
// behind the box, while the middle of each edge shows the box itself, so the corners are cut
// and the box is not merely drawn smaller.

#include <algorithm>
#include <functional>
#include <string>

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "support/PictureColours.h"

namespace quessel::test {

inline void expectRoundedCorners(const QImage& picture, const QRect& box, SRGBColor behind,
                                 const std::function<bool(const QColor&)>& isBox, const std::string& what)
{
    const QPoint corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    for (const QPoint& corner : corners) {
        const QColor seen = picture.pixelColor(corner);
        EXPECT_TRUE(isNearColour(seen, behind, 8))
            << what << ": the corner (" << corner.x() << ", " << corner.y() << ") shows " << describeColour(seen);
    }
    const QPoint edges[] = {{box.center().x(), box.top()},
                            {box.center().x(), box.bottom()},
                            {box.left(), box.center().y()},
                            {box.right(), box.center().y()}};
    for (const QPoint& edge : edges) {
        const QColor seen = picture.pixelColor(edge);
        EXPECT_TRUE(isBox(seen)) << what << ": the edge at (" << edge.x() << ", " << edge.y() << ") shows "
                                 << describeColour(seen);
    }
}

// A strongly coloured pixel: a test picture's, never one of the palette's greys.
inline bool isColourful(const QColor& seen)
{
    return std::max({seen.red(), seen.green(), seen.blue()}) - std::min({seen.red(), seen.green(), seen.blue()}) > 90;
}

}  // namespace quessel::test
