/*
 * Draws the message over a backing sized to the wrapped text. The layer only stores text and
 * scale, then paints through the same function the fitted canvas calls, so both notices look
 * alike.
 */
#include "app/canvas/FailureNotice.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

void paintFailureNotice(QPainter& painter, QSize area, const QString& message, double textScale)
{
    const QFont font = fontOfLogicalSize(QGuiApplication::font(), 10 * textScale, painter.device());
    const QFontMetricsF metrics(font);
    const double sideMargin = 24 + 38 * textScale;
    // At scale 1 an area 400 wide leaves 400 - 2·62 - 16 = 260 for the text; the floor of 1 keeps
    // a narrow area from giving a negative width.
    const double textWidth = std::max(area.width() - 2 * sideMargin - 16, 1.0);
    const QRectF text = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, message);
    const QSizeF box(text.width() + 16, text.height() + 16);
    const QRectF notice((area.width() - box.width()) / 2, area.height() - 16 - box.height(), box.width(), box.height());
    QPainterPath path;
    path.addRoundedRect(notice, 6, 6);
    painter.fillPath(path, toQColor(PaintColor{Palette::raisedBackground, 0.9}));
    painter.setFont(font);
    painter.setPen(toQColor(Palette::caution));
    // The inset of 8 on each side undoes the 16 added to the box, so the text wraps in the width
    // it was measured at.
    painter.drawText(notice.adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::TextWordWrap, message);
}

FailureNoticeLayer::FailureNoticeLayer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("failureNotice");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void FailureNoticeLayer::setNotice(const QString& message, double textScale)
{
    message_ = message;
    textScale_ = textScale;
    update();
}

void FailureNoticeLayer::paintEvent(QPaintEvent*)
{
    if (message_.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFailureNotice(painter, size(), message_, textScale_);
}

}  // namespace quessel
