#pragma once

// For a test of a borderless menu face (BorderlessMenuButton) where its window shows it: lit with
// the flat menu fill while the pointer is over it, its chevron in its label's colour, and no longer
// lit once its menu closes with the pointer gone elsewhere (the open menu holds the pointer, so
// the face hears no Leave).
//
//   test::expectMenuFaceDropsItsHoverLook(editor.channelMenuButton(), Palette::panelBackground,
//                                         Palette::textPrimary);

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/Palette.h"
#include "support/PictureColours.h"
#include "support/PictureInk.h"

namespace quessel::test {

// The face as its window draws it, over what lies behind it.
inline QImage faceInWindow(const QWidget& face)
{
    return face.window()->grab(QRect(face.mapTo(face.window(), QPoint(0, 0)), face.size())).toImage();
}

inline void expectMenuFaceDropsItsHoverLook(BorderlessMenuButton& face, SRGBColor ground, SRGBColor label)
{
    ASSERT_TRUE(face.isVisible());
    const SRGBColor lit = paintedOver(Palette::buttonFill, 0.6, ground);
    const int left = 2;  // left of the label, between the rounded corners
    const int middle = face.height() / 2;

    QCursor::setPos(face.mapToGlobal(face.rect().center()));
    QEnterEvent enter(QPointF(left, middle), QPointF(left, middle), face.mapToGlobal(QPointF(left, middle)));
    QApplication::sendEvent(&face, &enter);
    const QImage hovered = faceInWindow(face);
    for (const int y : {middle - 3, middle, middle + 3})
        EXPECT_TRUE(isNearColour(hovered.pixelColor(left, y), lit, 2))
            << "flat fill under the pointer at y " << y << ": " << describeColour(hovered.pixelColor(left, y));
    const QColor chevron = inkOn(hovered, face.chevronRect().toAlignedRect(), toQColor(lit));
    EXPECT_TRUE(isNearColour(chevron, label, 40)) << "the chevron " << describeColour(chevron);

    QMenu& menu = *face.menu();
    menu.popup(face.mapToGlobal(face.rect().bottomLeft()));
    QCoreApplication::processEvents();
    QCursor::setPos(face.mapToGlobal(QPoint(face.width() / 2, face.height() + 400)));
    menu.hide();
    QCoreApplication::processEvents();
    const QImage closed = faceInWindow(face);
    EXPECT_TRUE(isNearColour(closed.pixelColor(left, middle), ground, 2))
        << "not lit once its menu closed away from it: " << describeColour(closed.pixelColor(left, middle));
    EXPECT_FALSE(face.isHovering());
}

}  // namespace quessel::test
