/*
 * Chooses an indicator's colours from its state and paints it centred in the largest square that
 * fits the given area. choiceIndicatorExtent makes that square big enough for the body and its
 * focus ring, and paintChoiceIndicator divides it again by the same ratios, so both have to keep
 * using the same constants. The ring, the body and the mark are painted in that order, the mark
 * lying over the filled body.
 */
#include "app/viewkit/ChoiceIndicators.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

constexpr double disabledOpacity = 0.5;
// The box or circle is 14/13 of the label's font; the focus ring takes an eighth of that on
// each side, so the box is 0.8 of the extent and the ring 0.1.
constexpr double bodyPerFontSize = 14.0 / 13.0;
constexpr double extentPerBody = 1.25;
constexpr double bodyPerExtent = 1 / extentPerBody;
constexpr double ringPerExtent = (1 - bodyPerExtent) / 2;
// Of the box's side: its corner radius, its outline and the width of its mark.
constexpr double cornerPerSide = 0.22;
constexpr double outlinePerSide = 1.0 / 14.0;
constexpr double markPerSide = 0.12;
constexpr double dotPerSide = 0.42;

// A partly checked box counts as marked and so takes the accent fill as a checked one does. A
// press changes the colour only while the control is enabled.
SRGBColor fillOf(ChoiceIndicatorState state)
{
    const bool marked = state.mark != ChoiceIndicatorMark::none;
    if (marked)
        return state.enabled && state.pressed ? Palette::accentDeep : Palette::accent;
    return state.enabled && state.pressed ? Palette::outline : Palette::buttonFill;
}

// The check drawn in a box of side 1 with its top-left corner at the origin.
QPainterPath unitCheck()
{
    // The points are fractions of the side with y growing downwards: a short stroke down to the
    // right, then a longer one up to the right.
    QPainterPath check(QPointF(0.26, 0.53));
    check.lineTo(0.43, 0.70);
    check.lineTo(0.75, 0.31);
    return check;
}

void paintMark(QPainter& painter, const QRectF& body, ChoiceIndicatorShape shape, ChoiceIndicatorMark mark,
               const QColor& color)
{
    const double side = body.width();
    if (shape == ChoiceIndicatorShape::radioButton) {
        const double dot = side * dotPerSide;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(body.center(), dot / 2, dot / 2);
        return;
    }
    // The round caps reach half the pen's width past each end of a line, so the dash, 0.46 of the
    // side between its end points, appears 0.58 long.
    painter.setPen(QPen(color, side * markPerSide, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (mark == ChoiceIndicatorMark::partlyChecked) {
        const double y = body.center().y();
        painter.drawLine(QPointF(body.left() + side * 0.27, y), QPointF(body.right() - side * 0.27, y));
        return;
    }
    // The path is mapped and the painter left unscaled, because a scaled painter would multiply
    // the pen's width, already given in terms of the side, by the side once more.
    QTransform toBody;
    toBody.translate(body.left(), body.top());
    toBody.scale(side, side);
    painter.drawPath(toBody.map(unitCheck()));
}

void paintShape(QPainter& painter, const QRectF& rect, ChoiceIndicatorShape shape, double corner)
{
    if (shape == ChoiceIndicatorShape::radioButton)
        painter.drawEllipse(rect);
    else
        painter.drawRoundedRect(rect, corner, corner);
}

}  // namespace

ChoiceIndicatorLook choiceIndicatorLook(ChoiceIndicatorState state)
{
    ChoiceIndicatorLook look;
    look.fill = fillOf(state);
    const bool marked = state.mark != ChoiceIndicatorMark::none;
    // With a mark the outline takes the fill's colour, pressed or not, so it does not show as a
    // separate line.
    look.border = marked ? look.fill : Palette::textTertiary;
    if (marked)
        look.mark = Palette::textPrimary;
    if (state.focused && state.enabled)
        look.focusRing = Palette::accentLight;
    look.opacity = state.enabled ? 1 : disabledOpacity;
    return look;
}

int choiceIndicatorExtent(double labelFontSize)
{
    // At a font size of 26 the body is 28 and the extent 35, which leaves 3.5 on each side for the
    // ring. That room is reserved whether or not the control has the focus, so gaining it does not
    // change the size.
    return static_cast<int>(std::lround(labelFontSize * bodyPerFontSize * extentPerBody));
}

void paintChoiceIndicator(QPainter& painter, const QRectF& area, ChoiceIndicatorShape shape,
                          ChoiceIndicatorState state)
{
    const ChoiceIndicatorLook look = choiceIndicatorLook(state);
    const double extent = std::min(area.width(), area.height());
    const double side = extent * bodyPerExtent;
    const double ring = extent * ringPerExtent;
    const QRectF body(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    const double corner = side * cornerPerSide;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's present opacity, so an indicator inside something already
    // faded fades with it; restore() puts the caller's value back.
    painter.setOpacity(painter.opacity() * look.opacity);
    if (look.focusRing) {
        // The ring's line runs through the middle of its margin and is a little thinner than it.
        // At an extent of 35 the margin is 3.5 and the pen 3.15, which leaves 0.175 free on either
        // side. The corner radius grows by the same offset as the path, keeping the two curves
        // parallel.
        painter.setPen(QPen(toQColor(*look.focusRing), ring * 0.9));
        painter.setBrush(Qt::NoBrush);
        const double out = ring / 2;
        paintShape(painter, body.adjusted(-out, -out, out, out), shape, corner + out);
    }
    // Never thinner than 1, so the outline of a small box stays visible: below a side of 14 the
    // fraction alone would give less.
    const double outline = std::max(1.0, side * outlinePerSide);
    // A stroke straddles its path, so the path moves in by half the pen's width to keep the
    // outline's outer edge on the body's edge.
    const double inset = outline / 2;
    painter.setPen(QPen(toQColor(look.border), outline));
    painter.setBrush(toQColor(look.fill));
    paintShape(painter, body.adjusted(inset, inset, -inset, -inset), shape, corner - inset);
    if (look.mark)
        paintMark(painter, body, shape, state.mark, toQColor(*look.mark));
    painter.restore();
}

void paintPlainCheckMark(QPainter& painter, const QRectF& area, const QColor& color)
{
    // No room is set aside for a focus ring here, so in the same area this check comes out larger
    // than the one inside a box.
    const double side = std::min(area.width(), area.height());
    const QRectF body(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintMark(painter, body, ChoiceIndicatorShape::checkBox, ChoiceIndicatorMark::checked, color);
    painter.restore();
}

}  // namespace quessel
