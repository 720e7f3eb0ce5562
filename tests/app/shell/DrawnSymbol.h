#pragma once

// For a test of the colour a button's symbol is drawn in: the button drawn by its style as it is
// now (its look, its state) without its text and with its symbol large enough for whole pixels
// of its strokes, and the pixel of its inside farthest from its fill.
//
//   EXPECT_TRUE(test::isNearColour(test::drawnSymbolColour(button), Palette::textPrimary, 3));

#include <QAbstractButton>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "support/PictureInk.h"

namespace quessel::test {

inline QColor drawnSymbolColour(const QAbstractButton& button)
{
    constexpr int symbolSide = 48;
    QStyleOptionButton option;
    option.initFrom(&button);
    if (button.isDown())
        option.state |= QStyle::State_Sunken;
    option.icon = button.icon();
    option.iconSize = QSize(symbolSide, symbolSide);
    option.rect = QRect(0, 0, symbolSide + 32, symbolSide + 16);
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        button.style()->drawControl(QStyle::CE_PushButton, &option, &painter, &button);
    }
    const QColor fill = image.pixelColor(3, image.height() / 2);
    return inkOn(image, option.rect.adjusted(4, 4, -4, -4), fill);
}

}  // namespace quessel::test
