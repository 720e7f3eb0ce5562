/*
 * Paints a title band with the application's icon and name centred as one group, and lets the user
 * move the window by dragging it. brandRect() measures the group with brandFont(); the size hint
 * and the painting both build on it, so they follow the widget's font together.
 */
#include "app/shell/TitlebarBrand.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

constexpr int iconSide = 16;
constexpr int iconToNameGap = 6;
const char* const brandName = "Quessel";

}  // namespace

TitlebarBrand::TitlebarBrand(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("QuesselTitlebarBand");
    setFixedHeight(bandHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt does not clear the background for an opaque widget, so paintEvent() has to cover the
    // whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TitlebarBrand::sizeHint() const
{
    // Only the group's width is used, which does not depend on the widget's current size, so the
    // hint is stable during layout.
    return {brandRect().width() + 2 * iconToNameGap, bandHeight};
}

QFont TitlebarBrand::brandFont() const
{
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    return font;
}

QRect TitlebarBrand::brandRect() const
{
    const int nameWidth = QFontMetrics(brandFont()).horizontalAdvance(QString::fromLatin1(brandName));
    const int width = iconSide + iconToNameGap + nameWidth;
    const int height = std::max(iconSide, QFontMetrics(brandFont()).height());
    // In a band 400 wide, a name of 60 makes a group of 16 + 6 + 60 = 82, starting at 159. A band
    // narrower than the group gives a negative left edge, and both ends are cut.
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

void TitlebarBrand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(Palette::titlebarBand));

    const QRect brand = brandRect();
    const QIcon icon = QApplication::windowIcon();
    // Without an icon its room stays reserved, so the name keeps its place.
    if (!icon.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // QRect::center() rounds down to the upper middle row for an even height; the + 1 makes up
        // for that. A group 16 high at top 8 has its centre at 15, and 15 - 8 + 1 is 8 again.
        const QRect iconArea(brand.left(), brand.center().y() - iconSide / 2 + 1, iconSide, iconSide);
        icon.paint(&painter, iconArea);
    }
    painter.setFont(brandFont());
    painter.setPen(toQColor(Palette::titlebarBrandText));
    const QRect nameArea(brand.left() + iconSide + iconToNameGap, brand.top(), brand.width() - iconSide - iconToNameGap,
                         brand.height());
    painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLatin1(brandName));
}

void TitlebarBrand::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The native window handle is null until the window has been created; such a press, like
        // other buttons, takes the default handling.
        if (QWindow* window = this->window()->windowHandle()) {
            window->startSystemMove();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void TitlebarBrand::changeEvent(QEvent* event)
{
    // The size hint depends on the width of the name in the current font, so the layout has to ask
    // for it again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace quessel
