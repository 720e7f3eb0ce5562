/*
 * Paints a rounded, translucent box and, in the widget, one line of text over it. The painting
 * function keeps no state of its own and draws with whatever painter it is handed; the widget
 * calls it without an outline. The size hint and the painting both read the current control
 * metrics afresh, so the padding they reserve and the padding they use agree.
 */
#include "app/viewkit/ReadOnlyValueBox.h"

#include <QPainter>

#include <cmath>

#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"

namespace quessel {

namespace {

constexpr double boxFillOpacity = 0.6;
constexpr double cornerRadius = 6;

constexpr double outlineWidth = 1;

}  // namespace

void paintValueBoxFace(QPainter& painter, const QRectF& rect, std::optional<SRGBColor> outline)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(PaintColor{Palette::panelBackground, boxFillOpacity}));
    painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    if (outline) {
        // The line's middle half a pixel in, so that it covers the box's outermost pixels whole.
        const double inset = outlineWidth / 2;
        painter.setPen(QPen(toQColor(*outline), outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // With the path half a line in, its radius is 6 − 0.5 = 5.5, so the line's outer edge
        // follows the fill's corner of radius 6.
        painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
    }
    painter.restore();
}

ReadOnlyValueBox::ReadOnlyValueBox(QString text, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , alignment_(alignment)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(QString());
}

void ReadOnlyValueBox::setText(QString text)
{
    // An equal text costs no new layout or repaint; a different one needs both, since the size
    // hint is measured from it.
    if (text == text_)
        return;
    text_ = std::move(text);
    updateGeometry();
    update();
}

QSize ReadOnlyValueBox::sizeHint() const
{
    const ControlMetrics metrics = currentControlMetrics();
    QFontMetricsF font(this->font());
    return {static_cast<int>(std::lround(font.horizontalAdvance(text_) + 2 * metrics.rowVerticalPadding)),
            static_cast<int>(std::lround(std::max(font.height(), metrics.minimumControlHeight)))};
}

void ReadOnlyValueBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintValueBoxFace(painter, QRectF(rect()));

    const double padding = currentControlMetrics().rowVerticalPadding;
    const QRectF area = QRectF(rect()).adjusted(padding, 0, -padding, 0);
    painter.setPen(toQColor(Palette::textPrimary));
    // Given less width than the hint asks for, the drawn text ends in "…" while text_ stays whole.
    const QString shown = QFontMetricsF(font()).elidedText(text_, Qt::ElideRight, area.width());
    painter.drawText(area, static_cast<int>(alignment_ | Qt::TextSingleLine), shown);
}

}  // namespace quessel
