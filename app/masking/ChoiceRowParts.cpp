/*
 * Paints three small widgets and turns mouse and key events on a row into one click signal. The
 * row's event handlers change its hovering and pressed flags through one setter, which repaints
 * and signals when the combined emphasis flips. The tick and the tile take a fixed size from their
 * scale at construction, and their show calls replace what they draw.
 */
#include "app/masking/ChoiceRowParts.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/HelpSymbols.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

ChoiceRowFace::ChoiceRowFace(QWidget* parent)
    : QFrame(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

// Signals on each real change of selection, even when hovering already kept the row emphasised.
void ChoiceRowFace::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    update();
    Q_EMIT emphasisChanged();
}

void ChoiceRowFace::setFlags(bool hovering, bool pressed)
{
    // Read before the flags change: pressing a row that is already hovered repaints it but sends
    // no signal, since it was emphasised before.
    const bool was = isEmphasised();
    hovering_ = hovering;
    pressed_ = pressed;
    update();
    if (was != isEmphasised())
        Q_EMIT emphasisChanged();
}

void ChoiceRowFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 5, 5);
    // Selection wins over hover: a selected row has the accent at 0.22, or 0.34 while pressed, and
    // hovering alone does not change it.
    if (selected_)
        painter.fillPath(face, toQColor(PaintColor{Palette::accent, pressed_ ? 0.34 : 0.22}));
    else if (hovering_ || pressed_)
        painter.fillPath(face, toQColor(PaintColor{Palette::textPrimary, pressed_ ? 0.14 : 0.08}));
}

void ChoiceRowFace::enterEvent(QEnterEvent* event)
{
    setFlags(true, pressed_);
    QFrame::enterEvent(event);
}

void ChoiceRowFace::leaveEvent(QEvent* event)
{
    // Drops the press too, so a release that comes after a leave finds pressed_ false and does not
    // click.
    setFlags(false, false);
    QFrame::leaveEvent(event);
}

void ChoiceRowFace::mousePressEvent(QMouseEvent* event)
{
    // The left press is kept from the base handler, which would ignore the event and let it pass
    // to the parent; the row needs it accepted to get the matching release.
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    setFlags(hovering_, true);
}

void ChoiceRowFace::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return QFrame::mouseReleaseEvent(event);
    // The press ends wherever the pointer is, but the click is sent only over the row, so dragging
    // off it cancels.
    setFlags(hovering_, false);
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void ChoiceRowFace::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

TickMark::TickMark(double side, QWidget* parent)
    : QWidget(parent)
    , side_(side)
{
    setFixedSize(sizeHint());
}

QSize TickMark::sizeHint() const
{
    const int side = int(std::ceil(side_));
    return {side, side};
}

// Hides QWidget::show() for callers holding a TickMark; it changes the look, not the visibility.
void TickMark::show(bool ticked, SRGBColor colour)
{
    if (ticked_ == ticked && colour_ == colour)
        return;
    ticked_ = ticked;
    colour_ = colour;
    update();
}

void TickMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double d = side_ * 0.84;
    const QRectF disc((width() - d) / 2, (height() - d) / 2, d, d);
    const QColor colour = toQColor(colour_);
    if (!ticked_) {
        // The line grows with the mark: a side of 26 gives 2, and up to 13 it stays at 1.
        painter.setPen(QPen(colour, std::max(1.0, side_ / 13)));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(disc);
    QPainterPath check;
    // The corners of the check are fractions of the disc's diameter, so it keeps its shape at each
    // size.
    check.moveTo(disc.left() + d * 0.27, disc.top() + d * 0.52);
    check.lineTo(disc.left() + d * 0.44, disc.top() + d * 0.69);
    check.lineTo(disc.left() + d * 0.74, disc.top() + d * 0.34);
    QPen pen(toQColor(Palette::panelBackground), std::max(1.2, d * 0.12));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

HeadshotTile::HeadshotTile(double textScale, QWidget* parent)
    : QWidget(parent)
    , textScale_(textScale)
{
    setFixedSize(sizeHint());
}

QSize HeadshotTile::sizeHint() const
{
    return {int(std::lround(62 * textScale_)), int(std::lround(72 * textScale_))};
}

void HeadshotTile::show(const QImage& headshot, bool ticked)
{
    headshot_ = headshot;
    ticked_ = ticked;
    update();
}

void HeadshotTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One unit in on each side, so the ticked outline, 2 wide and centred on this edge, just fits
    // inside the widget.
    const QRectF tile = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 5, 5);
    painter.save();
    painter.setClipPath(rounded);
    painter.fillRect(tile, QColor::fromRgbF(0, 0, 0, 0.12f));
    if (!headshot_.isNull()) {
        // Scaled to fill: the whole tile covered, the headshot's middle kept.
        const double scale =
            std::max(tile.width() / headshot_.width(), tile.height() / headshot_.height());
        // For a tile of 60 × 70 and a headshot of 100 × 100 the scale is the larger of 0.6 and
        // 0.7, so it is drawn 70 × 70 and the clip cuts 5 off the left and right.
        const QSizeF drawn(headshot_.width() * scale, headshot_.height() * scale);
        const QRectF target(tile.center().x() - drawn.width() / 2, tile.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        painter.drawImage(target, headshot_);
    } else {
        const double side = 13 * textScale_;
        const QPixmap symbol =
            tintedSymbol(helpPortraitSymbol, toQColor(Palette::textTertiary), side, devicePixelRatioF());
        painter.drawPixmap(QPointF(tile.center().x() - side / 2, tile.center().y() - side / 2), symbol);
    }
    // Lifts the clip before the outline is drawn; with it the outer half of the line would be
    // lost.
    painter.restore();
    const double line = ticked_ ? 2 : 1;
    painter.setPen(QPen(ticked_ ? toQColor(Palette::accent) : toQColor(SRGBColor{96, 96, 96}), line));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(rounded);
}

}  // namespace quessel
