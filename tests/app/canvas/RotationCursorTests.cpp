// The rotate cursors: made once per sector and kept, 24 × 24 points with the hot spot at the
// centre, and the arc bulging towards the sector's side of the frame.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include "app/canvas/RotationCursor.h"

namespace quessel {
namespace {

struct Ink {
    int top = 0, bottom = 0, left = 0, right = 0;
};

// Counts the painted pixels in each half of the cursor's image.
Ink inkOf(const QCursor& cursor)
{
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) < 128)
                continue;
            (y < image.height() / 2 ? ink.top : ink.bottom) += 1;
            (x < image.width() / 2 ? ink.left : ink.right) += 1;
        }
    return ink;
}

TEST(RotationCursor, IsMadeOncePerSectorAndKept)
{
    const QCursor& first = rotationCursor(3);
    EXPECT_EQ(&rotationCursor(3), &first);
    EXPECT_EQ(&rotationCursor(11), &first);
    EXPECT_EQ(&rotationCursor(-5), &first);
    EXPECT_NE(&rotationCursor(4), &first);
}

TEST(RotationCursor, Is24PointsWithTheHotSpotAtTheCentre)
{
    for (int sector = 0; sector < 8; ++sector) {
        const QCursor& cursor = rotationCursor(sector);
        EXPECT_EQ(cursor.pixmap().deviceIndependentSize(), QSizeF(24, 24)) << sector;
        EXPECT_EQ(cursor.hotSpot(), QPoint(12, 12)) << sector;
    }
}

TEST(RotationCursor, BulgesTowardsItsSectorCounterClockwiseFromAbove)
{
    const Ink above = inkOf(rotationCursor(0));
    EXPECT_GT(above.top, 2 * above.bottom);
    EXPECT_NEAR(above.left, above.right, above.left / 5 + 2);

    const Ink left = inkOf(rotationCursor(2));
    EXPECT_GT(left.left, 2 * left.right);

    const Ink below = inkOf(rotationCursor(4));
    EXPECT_GT(below.bottom, 2 * below.top);

    const Ink right = inkOf(rotationCursor(6));
    EXPECT_GT(right.right, 2 * right.left);
}

}  // namespace
}  // namespace quessel
