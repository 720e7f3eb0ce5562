#pragma once

// A label on a rounded box in a picture of a window (a badge, a text field): each corner pixel
// shows what lies behind the box, the middle of each edge its edge colour (its fill, or its
// outline), a spot near its right end its fill, the label's ink its text colour, and the label's
// first letter starts a padding in from the box's left edge.

#include <cstdlib>
#include <string>

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "support/PictureColours.h"
#include "support/PictureInk.h"
#include "support/RoundedCornerSamples.h"

namespace quessel::test {

struct RoundedBoxLook {
    SRGBColor behind;
    SRGBColor edge;
    SRGBColor fill;
    SRGBColor ink;
    int textInset;  // from the box's left edge to where the label's line starts
};

inline SRGBColor colourAt(const QImage& picture, QPoint at)
{
    const QColor seen = picture.pixelColor(at);
    return {std::uint8_t(seen.red()), std::uint8_t(seen.green()), std::uint8_t(seen.blue())};
}

// The first column, from the left edge in, where the middle band of `box` holds a pixel far from
// `fill`: where the label's first letter starts.
inline int firstInkColumn(const QImage& picture, const QRect& box, SRGBColor fill)
{
    const QColor ground = toQColor(fill);
    const int band = box.height() / 4;
    for (int x = box.left() + 1; x < box.right(); ++x)
        for (int y = box.center().y() - band; y <= box.center().y() + band; ++y) {
            const QColor seen = picture.pixelColor(x, y);
            if (std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green())
                    + std::abs(seen.blue() - ground.blue())
                > 90)
                return x;
        }
    return box.right();
}

inline void expectRoundedBoxLook(const QImage& picture, const QRect& box, const RoundedBoxLook& look,
                                 const std::string& what)
{
    expectRoundedCorners(
        picture, box, look.behind, [&](const QColor& seen) { return isNearColour(seen, look.edge, 2); }, what);
    const QColor fill = picture.pixelColor(box.right() - 3, box.center().y());
    EXPECT_TRUE(isNearColour(fill, look.fill, 2)) << what << ": the fill shows " << describeColour(fill);
    const QColor ink = inkOn(picture, box.adjusted(1, 1, -1, -1), look.fill);
    EXPECT_TRUE(isNearColour(ink, look.ink, 12)) << what << ": the label's ink is " << describeColour(ink);
    const int inset = firstInkColumn(picture, box, look.fill) - box.left();
    EXPECT_GE(inset, look.textInset) << what << ": the label starts " << inset << " in";
    EXPECT_LE(inset, look.textInset + 3) << what << ": the label starts " << inset << " in";
}

}  // namespace quessel::test
