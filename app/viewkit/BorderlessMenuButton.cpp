/*
 * Paints a flat tool button, an optional icon, a text and a down chevron, that opens a menu filled
 * on demand. The measures are fractions of the font's height, so the face scales with the font,
 * and sizeHint(), chevronRect() and paintEvent() must use the same ones for the text to fit. The
 * hover state is tracked by hand in hovering_, set by enter and leave events and corrected when
 * the menu closes. The menu's entries are thrown away and made again before each showing.
 */
#include "app/viewkit/BorderlessMenuButton.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolButton>

#include <algorithm>
#include <cmath>

#include "app/viewkit/DownChevron.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"

namespace quessel {

BorderlessMenuButton::BorderlessMenuButton(const QString& help, std::function<void(QMenu&)> fill, QWidget* parent)
    : QToolButton(parent)
    , fill_(std::move(fill))
    , menu_(new QMenu(this))
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setInspectorFont(*this, 10);
    QPalette colours = palette();
    colours.setColor(QPalette::ButtonText, toQColor(Palette::textPrimary));
    setPalette(colours);
    setToolTip(help);
    setAccessibleDescription(help);
    menu_->setToolTipsVisible(true);
    setMenu(menu_);
    setAttribute(Qt::WA_Hover);
    // Filling at this moment lets the entries reflect the state at the time of opening, not at
    // construction.
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    // An entry chosen away from the face sends it no Leave: it reads where the pointer is.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        hovering_ = rect().contains(mapFromGlobal(QCursor::pos()));
        update();
    });
}

namespace {

// The face's measures, in fractions of the label font's height.
constexpr double sidePadding = 0.25;
constexpr double iconGap = 0.25;
constexpr double chevronGap = 0.3;
constexpr double chevronWidth = 0.5;

double fontHeight(const QWidget& widget)
{
    return QFontMetricsF(widget.font()).height();
}

}  // namespace

QSize BorderlessMenuButton::sizeHint() const
{
    // With a font height of 16 and a text 40 wide, the width is 8 + 40 + 12.8 = 60.8, rounded up
    // to 61. An icon adds its own width and a gap of 4.
    const double h = fontHeight(*this);
    double width = 2 * sidePadding * h + QFontMetricsF(font()).horizontalAdvance(shownButtonText(text())) + (chevronGap + chevronWidth) * h;
    if (!icon().isNull() && toolButtonStyle() != Qt::ToolButtonTextOnly)
        width += iconSize().width() + iconGap * h;
    // At least 1.4 font heights, so a height of 16 gives 23 or more.
    const int height = std::max(QToolButton::sizeHint().height(), static_cast<int>(std::ceil(h * 1.4)));
    return {static_cast<int>(std::ceil(width)), height};
}

QSize BorderlessMenuButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF BorderlessMenuButton::chevronRect() const
{
    const double h = fontHeight(*this);
    const QFontMetricsF metrics(font());
    const double side = chevronWidth * h;
    // Never flatter than 3 pixels, so that the chevron stays recognisable at small font sizes.
    const double tall = std::max(metrics.xHeight() * 0.6, 3.0);
    return {width() - sidePadding * h - side, (height() - tall) / 2.0, side, tall};
}

void BorderlessMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = fontHeight(*this);
    paintBorderlessButtonFace(painter, QRectF(rect()),
                              {.enabled = isEnabled(), .hovered = hovering_, .pressed = isDown()});
    // The colour group is named outright, so an enabled button keeps its active colour even when
    // its window is inactive.
    const QColor foreground = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    double x = sidePadding * h;
    if (!icon().isNull() && toolButtonStyle() != Qt::ToolButtonTextOnly) {
        const QSize size = iconSize();
        const QRectF place(x, (height() - size.height()) / 2.0, size.width(), size.height());
        painter.save();
        // The tint carries red, green and blue only; the foreground's alpha is applied through the
        // painter, inside save and restore so that the text is not faded by it as well.
        painter.setOpacity(foreground.alphaF());
        drawTintedSymbol(painter, icon(), place, devicePixelRatioF(),
                         {static_cast<std::uint8_t>(foreground.red()), static_cast<std::uint8_t>(foreground.green()),
                          static_cast<std::uint8_t>(foreground.blue())});
        painter.restore();
        x += size.width() + iconGap * h;
    }
    const QRectF chevron = chevronRect();
    painter.setPen(foreground);
    // The text gets what lies between x and the chevron's gap. At width 61 and font height 16 the
    // chevron starts at 49, leaving 49 - 4.8 - 4 = 40.2 for a text of 40; a narrower button elides
    // it, and the room never goes below 0.
    painter.drawText(QRectF(x, 0, std::max(0.0, chevron.left() - chevronGap * h - x), height()),
                     static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                     QFontMetricsF(font()).elidedText(shownButtonText(text()), Qt::ElideRight,
                                                      std::max(0.0, chevron.left() - chevronGap * h - x)));
    drawDownChevron(painter, chevron, foreground, std::max(1.2, h * 0.09));
}

void BorderlessMenuButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QToolButton::enterEvent(event);
}

void BorderlessMenuButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QToolButton::leaveEvent(event);
}

QMenu& BorderlessMenuButton::rebuildMenu()
{
    // Clearing first keeps entries from piling up over repeated openings. Without a fill function
    // the menu stays empty.
    menu_->clear();
    if (fill_)
        fill_(*menu_);
    return *menu_;
}

}  // namespace quessel
