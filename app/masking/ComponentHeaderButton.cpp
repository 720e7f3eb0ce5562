/*
 * Paints a clickable header row and fits its text to the width it has. The setters store state and
 * request a repaint, and paintEvent draws the frame, the chevron and the text. titleFit chooses a
 * scale by comparing titleWidth with titleRoom, and shownLine cuts the text only when that fit
 * reports it as elided. The size hints, titleRoom and paintEvent each compute the same padding,
 * chevron and gap, so a change to one has to be made in all of them.
 */
#include "app/masking/ComponentHeaderButton.h"

#include <algorithm>
#include <cmath>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/ButtonLooks.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ElidedLabel.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

constexpr double fontPoints = 10;
constexpr double spacing = 6;
constexpr double minimumTitleScale = 0.8;

QFont titleFont(const QFont& base, double points, const QWidget* widget)
{
    QFont font = fontOfLogicalSize(base, points, widget);
    font.setWeight(QFont::Normal);
    return font;
}

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// `text` cut with "…" to `width` (a hair of slack so that a cut measured to fit is kept), the
// ellipsis against the last word rather than after a space.
QString elided(const QFontMetricsF& metrics, const QString& text, double width)
{
    return withoutSpaceBeforeEllipsis(text, metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width) + 0.5));
}

// A line too long for `room`, cut at its end as the one text it is: the name is read first and
// the mode word gives way, then the name itself, down to its first letter and "…".
ComponentHeaderLine lineCutAtItsEnd(const QFontMetricsF& metrics, const QString& title, const QString& mode,
                                    double room)
{
    const QString whole = title + mode;
    // Room below the least elided width is raised to that width, so in a very narrow row the text
    // may run past the room instead of vanishing.
    const QString shown = elided(metrics, whole, std::max(room, leastElidedAdvance(metrics, title)));
    if (shown == whole)
        return {title, mode};
    // The one character taken off is the ellipsis. With the title "Sky", a cut to "Sky  ·  A…" has
    // 10 characters, and 9 > 3 leaves "  ·  A…" as the mode run. A cut to "Sky…" gives 3 > 3,
    // which is false, so the whole text becomes the title run.
    if (shown.size() - 1 > title.size())
        return {title, shown.mid(title.size())};
    return {shown, QString()};
}

}  // namespace

ComponentHeaderButton::ComponentHeaderButton(double textScale, QWidget* parent)
    : QAbstractButton(parent)
    , textScale_(textScale)
{
    setObjectName("componentHeader");
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ComponentHeaderButton::setTitle(ComponentHeaderTitle title)
{
    if (title == title_)
        return;
    title_ = std::move(title);
    // The title's width is part of sizeHint, so the layout must ask for it again; setExpanded
    // needs only a repaint because the turned chevron takes the same space.
    updateGeometry();
    update();
}

void ComponentHeaderButton::setExpanded(bool expanded)
{
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    update();
}

bool ComponentHeaderButton::isEmphasized() const
{
    // Hover and press count only while enabled. hovering_ can still be true after the button is
    // disabled under the pointer.
    return rowButtonLook({isEnabled(), hovering_ && isEnabled(), isDown() && isEnabled(), false}).lit;
}

double ComponentHeaderButton::titleWidth(double scale) const
{
    // Measures with the font really set to the scaled size, separator and mode word included,
    // rather than multiplying the full-size width.
    const QFontMetricsF metrics(titleFont(font(), fontPoints * textScale_ * scale, this));
    QString line = QString::fromStdString(title_.kindName);
    if (title_.modeWord)
        line += qText(headerModeSeparator) + QString::fromStdString(*title_.modeWord);
    return metrics.horizontalAdvance(line);
}

// The width left for the title: the row less its padding, the chevron and the gap after it.
double ComponentHeaderButton::titleRoom() const
{
    const double padding = 8 * textScale_;
    const double chevron = fontPoints * textScale_;
    // With textScale_ 1.15 the padding is 9.2 on each side and the chevron 11.5; adding the
    // unscaled gap of 6 takes 35.9, so a 200 wide row leaves 164.1. The result stops at 0 for
    // narrower rows.
    return std::max(0.0, width() - 2 * padding - chevron - spacing);
}

ShrunkLabel ComponentHeaderButton::titleFit() const
{
    return shrinkToFit([this](double scale) { return titleWidth(scale); }, titleRoom(), minimumTitleScale);
}

QSize ComponentHeaderButton::sizeHint() const
{
    const double padding = 8 * textScale_;
    // The taller of a scaled minimum and the text with its vertical padding: at 1.15 a font 14
    // high needs 27.8, so the minimum of 32.2 wins and rounds to 32.
    const double height = std::max(28 * textScale_, QFontMetricsF(titleFont(font(), fontPoints * textScale_, this)).height()
                                                        + 2 * 6 * textScale_);
    // Rounded up so that the title at full scale still fits: a 100 wide title at 1.15 needs 135.9
    // and asks for 136.
    return {int(std::ceil(2 * padding + fontPoints * textScale_ + spacing + titleWidth(1))), int(std::lround(height))};
}

QSize ComponentHeaderButton::minimumSizeHint() const
{
    // Leaves the title out, so a layout may narrow the row to the point where the text shrinks and
    // is cut.
    return {int(std::ceil(2 * 8 * textScale_ + fontPoints * textScale_ + spacing)), sizeHint().height()};
}

void ComponentHeaderButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool emphasized = isEmphasized();
    const ButtonLook look = rowButtonLook({isEnabled(), hovering_ && isEnabled(), isDown() && isEnabled(), false});
    painter.setOpacity(look.opacity);
    // A stroke is centred on its path, so moving in by half the border width keeps the outline
    // inside the widget.
    const double inset = look.borderWidth / 2;
    painter.setPen(QPen(toQColor(look.border), look.borderWidth));
    painter.setBrush(toQColor(look.fill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);

    // The chevron: a semibold ">" that turns down about its centre while open.
    const double padding = 8 * textScale_;
    const double side = fontPoints * textScale_;
    const QPointF centre(padding + side / 2, height() / 2.0);
    painter.save();
    // With the origin at the chevron's centre, the path below is given relative to it and the
    // rotation turns it in place. Qt rotates clockwise, so 90 degrees takes the tip from the right
    // to the bottom.
    painter.translate(centre);
    painter.rotate(expanded_ ? 90 : 0);
    QPainterPath chevron;
    chevron.moveTo(-side * 0.18, -side * 0.36);
    chevron.lineTo(side * 0.18, 0);
    chevron.lineTo(-side * 0.18, side * 0.36);
    QPen pen(toQColor(rowForeground(Palette::textTertiary, std::nullopt, emphasized)), side * 0.16);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Without this the row's fill brush would still be set and would fill the open chevron path.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
    painter.restore();

    // The title and the mode word, shrunk to fit, then cut short.
    const ShrunkLabel fit = titleFit();
    const QFont font = titleFont(this->font(), fontPoints * textScale_ * fit.scale, this);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const ComponentTitleColours colours = componentTitleColours(emphasized);
    double x = padding + side + spacing;
    // Centres the font's ascent and descent on the row: at height 32 with ascent 11 and descent 3
    // the baseline is 16 + 4 = 20, and the text spans 9 to 23.
    const double baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2;
    const ComponentHeaderLine line = shownLine();
    painter.setPen(toQColor(colours.title));
    painter.drawText(QPointF(x, baseline), line.title);
    // The mode run starts where the title's advance ends; it carries its own separator, so no gap
    // is added.
    x += metrics.horizontalAdvance(line.title);
    if (!line.mode.isEmpty()) {
        painter.setPen(toQColor(colours.mode));
        painter.drawText(QPointF(x, baseline), line.mode);
    }
}

ComponentHeaderLine ComponentHeaderButton::shownLine() const
{
    // Repeats the fit and font of paintEvent, so the text is cut with the same metrics it is drawn
    // with.
    const ShrunkLabel fit = titleFit();
    const QFontMetricsF metrics(titleFont(font(), fontPoints * textScale_ * fit.scale, this));
    const QString title = QString::fromStdString(title_.kindName);
    const QString mode =
        title_.modeWord ? qText(headerModeSeparator) + QString::fromStdString(*title_.modeWord) : QString();
    return fit.elided ? lineCutAtItsEnd(metrics, title, mode, titleRoom()) : ComponentHeaderLine{title, mode};
}

void ComponentHeaderButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComponentHeaderButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace quessel
