/*
 * Measures and paints the face of a menu button: an outline, a symbol of two squares, and a title
 * with a smaller list of modes on one line. The measured text width and the room beside the symbol
 * go to shrinkToFit, and paintEvent applies the resulting scale and elided flag to both texts. The
 * size hints, the room and the painting share the same insets, symbol size and gap, so a change to
 * the layout has to reach all of them.
 */
#include "app/masking/CombineMenuButton.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

constexpr double titlePoints = 13;
constexpr double modesPoints = 10;
constexpr double symbolPoints = 13;
constexpr double gap = 5;
constexpr double insetX = 10;
constexpr double insetY = 5;
constexpr double minimumLineScale = 0.75;

QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QFont sized(const QFont& base, double points, QFont::Weight weight, const QWidget* widget)
{
    QFont font = fontOfLogicalSize(base, points, widget);
    font.setWeight(weight);
    return font;
}

// Two overlapping rounded squares, the front one carrying a plus.
void paintStackedSquares(QPainter& painter, QRectF box, const QColor& colour)
{
    // Squares of 0.72 of the box in opposite corners overlap by 0.44 of its width.
    const double side = box.width() * 0.72;
    const double line = std::max(1.0, box.width() * 0.08);
    QPen pen(colour, line);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF back(box.right() - side, box.top(), side, side);
    const QRectF front(box.left(), box.bottom() - side, side, side);
    QPainterPath hidden;
    // The clip is the box less the front square grown by one line width, so the back outline stops
    // short of the front one. The box is widened by the same amount because half of the back
    // outline lies outside it.
    hidden.addRect(QRectF(box).adjusted(-line, -line, line, line));
    QPainterPath frontArea;
    frontArea.addRoundedRect(front.adjusted(-line, -line, line, line), side * 0.22, side * 0.22);
    painter.save();
    painter.setClipPath(hidden.subtracted(frontArea));
    painter.drawRoundedRect(back, side * 0.2, side * 0.2);
    // The clip leaves out the very area of the front square, so it has to go before that square
    // and its plus are drawn.
    painter.restore();
    painter.drawRoundedRect(front, side * 0.2, side * 0.2);
    const QPointF centre = front.center();
    painter.drawLine(centre - QPointF(side * 0.26, 0), centre + QPointF(side * 0.26, 0));
    painter.drawLine(centre - QPointF(0, side * 0.26), centre + QPointF(0, side * 0.26));
}

}  // namespace

CombineMenuButton::CombineMenuButton(double textScale, std::function<void(QMenu&)> fill, QWidget* parent)
    : BorderlessMenuButton(qText(combineMenuHelp), std::move(fill), parent)
    , textScale_(textScale)
{
    setObjectName("combineMenu");
    setAccessibleName(qText(combineMenuTitle));
    setAccessibleDescription(qText(combineMenuHint));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Measures both texts in fonts made at this scale, just as paintEvent makes them, so that the fit
// agrees with what is drawn.
double CombineMenuButton::lineWidth(double scale) const
{
    const double s = textScale_ * scale;
    return QFontMetricsF(sized(font(), titlePoints * s, QFont::Medium, this)).horizontalAdvance(qText(combineMenuTitle))
        + QFontMetricsF(sized(font(), modesPoints * s, QFont::Normal, this)).horizontalAdvance(qText(combineMenuModes));
}

double CombineMenuButton::lineRoom() const
{
    // At text scale 1 a width of 200 leaves 200 - 20 - 18 = 162 for the text; below 38 the room is
    // held at 0 instead of going negative.
    return std::max(0.0, width() - 2 * insetX * textScale_ - (symbolPoints + gap) * textScale_);
}

ShrunkLabel CombineMenuButton::lineFit() const
{
    return shrinkToFit([this](double scale) { return lineWidth(scale); }, lineRoom(), minimumLineScale);
}

QSize CombineMenuButton::sizeHint() const
{
    const double s = textScale_;
    // At text scale 1 the height is 28 until the title's font is taller than 18, after which the
    // font and its insets decide.
    const double height =
        std::max(28 * s, QFontMetricsF(sized(font(), titlePoints * s, QFont::Medium, this)).height() + 2 * insetY * s);
    return {int(std::ceil(2 * insetX * s + (symbolPoints + gap) * s + lineWidth(1))), int(std::lround(height))};
}

QSize CombineMenuButton::minimumSizeHint() const
{
    // Leaves the text out, so a layout may narrow the button to the insets, symbol and gap; the
    // line then shrinks and is cut short.
    return {int(std::ceil(2 * insetX * textScale_ + (symbolPoints + gap) * textScale_)), sizeHint().height()};
}

void CombineMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CombineMenuFaceLook look = faceLook();
    painter.setPen(QPen(toQColor(look.outline), 1));
    painter.setBrush(toQColor(look.fill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const double s = textScale_;
    const QColor text = toQColor(look.text);
    double x = insetX * s;
    const double symbol = symbolPoints * s;
    paintStackedSquares(painter, QRectF(x, (height() - symbol) / 2, symbol, symbol), text);
    x += symbol + gap * s;

    const ShrunkLabel fit = lineFit();
    const QFont titleFont = sized(font(), titlePoints * s * fit.scale, QFont::Medium, this);
    const QFont modesFont = sized(font(), modesPoints * s * fit.scale, QFont::Normal, this);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF modesMetrics(modesFont);
    // Centres the title's ascent and descent on the button: 12 and 4 put the baseline 4 below the
    // middle. The modes use the same baseline, so the smaller text lines up with the title.
    const double baseline = height() / 2.0 + (titleMetrics.ascent() - titleMetrics.descent()) / 2;
    const double right = width() - insetX * s;
    // Whole at the scale that fits; cut short only when even 75 % does not.
    const auto shown = [&fit](const QFontMetricsF& metrics, std::string_view text, double room) {
        return fit.elided ? metrics.elidedText(qText(text), Qt::ElideRight, std::max(0.0, room)) : qText(text);
    };
    painter.setPen(text);
    painter.setFont(titleFont);
    const QString title = shown(titleMetrics, combineMenuTitle, right - x);
    painter.drawText(QPointF(x, baseline), title);
    // Moves on by the title as drawn, cut short or not, so the modes get only what it leaves over.
    x += titleMetrics.horizontalAdvance(title);
    painter.setFont(modesFont);
    painter.drawText(QPointF(x, baseline), shown(modesMetrics, combineMenuModes, right - x));
}

}  // namespace quessel
