/*
 * Draws a column of status cards and keeps it in step with the model and the settings. Their
 * change signals lead to refresh(), which rebuilds items_, lays the widget out at the lower left
 * of the placed area or the parent, and asks for a repaint. Card sizes are not cached: layout,
 * tooltips and painting work them out anew through the same helpers, so that they agree. Those
 * helpers read items_ and placedArea_, so both must be up to date before layOutIn() runs.
 */
#include "app/shell/StatusStrip.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

constexpr double cardBaseWidth = 360;
constexpr double textBaseSize = 12;
constexpr int cardSpacing = 10;
constexpr int contentSpacing = 6;
constexpr int sidePadding = 14;
constexpr int verticalPadding = 11;
constexpr int minimumGap = 12;
constexpr int barHeight = 4;
constexpr double cornerRadius = 8;
constexpr int canvasInset = 16;
// Room around the cards for their shadow (black 0.4, radius 6, 2 points down).
constexpr int shadowMargin = 8;

// modelPropertyChanged() drops changes to properties outside this list, so a model value that
// feeds a card has to be named here for the card to follow it.
constexpr WorkspaceProperty readProperties[] = {
    WorkspaceProperty::conversionProgress,       WorkspaceProperty::jobs,
    WorkspaceProperty::filmBaseApplyProgress,    WorkspaceProperty::filmBaseApplyNotice,
    WorkspaceProperty::filmBaseApplyNoticeDetail, WorkspaceProperty::queueAddNotice,
    WorkspaceProperty::queueAddNoticeDetail,     WorkspaceProperty::clippedChannelNotice,
    WorkspaceProperty::clippedChannelNoticeDetail, WorkspaceProperty::sceneAnalysisProgress,
    WorkspaceProperty::brushRecompositionStatus, WorkspaceProperty::maskBrushNotice,
    WorkspaceProperty::denoiseFullProgress,      WorkspaceProperty::denoiseLocalizedProgress,
    WorkspaceProperty::sharpenFullProgress,
};

// The room for a card's message: the line, less the gap and the percentage when it has one.
int messageWidthOf(const StatusStripItem& item, int lineWidth, int percentWidth)
{
    // Callers pass the width of "100%" rather than of the current number, so the message keeps its
    // room while the percentage grows. With a line of 332 and a percentage 30 wide, the message
    // gets 332 - 12 - 30 = 290.
    return item.progress ? lineWidth - minimumGap - percentWidth : lineWidth;
}

// A card's message as it fits `width` on one line: whole when it fits; else its `shrinksFirst`
// part (the frame's name, after the message's first word) shortened in the middle while the rest
// stays whole; else cut at its end.
QString fittedCardMessage(const StatusStripItem& item, const QFontMetrics& metrics, int width)
{
    const QString message = QString::fromStdString(item.message);
    if (metrics.horizontalAdvance(message) <= width)
        return message;
    const QString shrinking = QString::fromStdString(item.shrinksFirst);
    // Starting after the first space keeps a name that also occurs inside the first word from
    // matching there. With no space, indexOf gives -1 and the search starts at 0. An empty
    // shrinksFirst is sorted out first, because an empty string would match at once.
    const qsizetype at = shrinking.isEmpty() ? -1 : message.indexOf(shrinking, message.indexOf(u' ') + 1);
    if (at >= 0) {
        const QString before = message.left(at);
        const QString after = message.mid(at + shrinking.size());
        // This goes negative when the fixed parts alone are wider than the line. The elided name
        // then comes back empty, and the cut at the message's end below takes over.
        const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        const QString shortened = metrics.elidedText(shrinking, Qt::ElideMiddle, room);
        if (!shortened.isEmpty())
            return before + shortened + after;
    }
    return metrics.elidedText(message, Qt::ElideRight, width);
}

}  // namespace

StatusStrip::StatusStrip(WorkspaceModel& model, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , settings_(settings)
{
    setObjectName(QStringLiteral("status-strip"));
    // Mouse events pass through to what lies below, so this widget gets no tooltip events of its
    // own; eventFilter() picks them up from the parent instead.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent)
        parent->installEventFilter(this);  // its size, and the tooltips over the cards
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &StatusStrip::modelPropertyChanged);
    connect(&settings_, &AppSettings::exportDestinationBookmarkFailedChanged, this, &StatusStrip::refresh);
    connect(&settings_, &AppSettings::textSizeChanged, this, &StatusStrip::refresh);
    refresh();
}

StatusStrip::~StatusStrip() = default;

QRect StatusStrip::layoutArea() const
{
    // A placement wins over the parent's bounds for good, since nothing clears it. With neither,
    // the empty rectangle leaves cardWidth() no room and it drops to its lower bound.
    if (placedArea_)
        return *placedArea_;
    return parentWidget() ? parentWidget()->rect() : QRect();
}

int StatusStrip::leastCardWidth() const
{
    const QFont font = cardFont();
    // Rounded up so that a fractional ellipsis still fits: at this card width messageWidthOf()
    // leaves exactly this many pixels for the message of a card with a progress.
    const auto ellipsis = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(QChar(0x2026))));
    return 2 * sidePadding + ellipsis + minimumGap + QFontMetrics(font).horizontalAdvance(QStringLiteral("100%"));
}

int StatusStrip::cardWidth() const
{
    const int full = static_cast<int>(std::lround(cardBaseWidth * textSizeScale(settings_.textSize())));
    // A canvas narrower than a card and its margins narrows the cards to the room it gives: their
    // messages give way (they are elided), the percentage and the border stay whole. Below the
    // least card, one that still shows an ellipsis and a whole percentage, the canvas cuts it.
    const int room = layoutArea().width() - 2 * canvasInset;
    // For an area 300 wide the room is 300 - 32 = 268, so at text scale 1 the card shrinks from
    // 360 to 268, unless the least card is wider.
    return std::min(full, std::max(room, leastCardWidth()));
}

// Repeats the width arithmetic of paintEvent(), so the texts returned are the ones drawn; a change
// to one has to be made in the other.
std::vector<QString> StatusStrip::shownMessages() const
{
    const QFontMetrics metrics(cardFont());
    const int percentWidth = metrics.horizontalAdvance(QStringLiteral("100%"));
    const int lineWidth = cardWidth() - 2 * sidePadding;
    std::vector<QString> shown;
    for (const StatusStripItem& item : items_)
        shown.push_back(fittedCardMessage(item, metrics, messageWidthOf(item, lineWidth, percentWidth)));
    return shown;
}

QFont StatusStrip::cardFont() const
{
    // The text size is read from the settings on each call, so a refresh after a change of size
    // lays out and paints with the new font.
    return fontOfLogicalSize(QGuiApplication::font(), textBaseSize * textSizeScale(settings_.textSize()), this);
}

int StatusStrip::cardHeight(const StatusStripItem& item) const
{
    const int line = QFontMetrics(cardFont()).height();
    return verticalPadding + line + (item.progress ? contentSpacing + barHeight : 0) + verticalPadding;
}

int StatusStrip::stackHeight() const
{
    int height = 0;
    for (const StatusStripItem& item : items_)
        height += cardHeight(item);
    // Spacing goes between cards only: heights of 37 and 47 give 84 + 10 = 94. The cast to int
    // comes before the subtraction, so an empty list gives -1, raised to 0, and not a huge
    // unsigned number.
    return height + cardSpacing * std::max(0, static_cast<int>(items_.size()) - 1);
}

// The rectangles start at shadowMargin on both axes, which leaves the shadow room inside the
// widget. Entry i belongs to items_[i]; helpAt() and paintEvent() index both lists together.
std::vector<QRect> StatusStrip::cardRects() const
{
    std::vector<QRect> rects;
    int top = shadowMargin;
    for (const StatusStripItem& item : items_) {
        rects.emplace_back(shadowMargin, top, cardWidth(), cardHeight(item));
        top += cardHeight(item) + cardSpacing;
    }
    return rects;
}

// Cards do not overlap, so at most one holds the point. The gaps, the shadow margin and cards
// without help give nullopt.
std::optional<QString> StatusStrip::helpAt(QPoint point) const
{
    const std::vector<QRect> rects = cardRects();
    for (std::size_t index = 0; index < rects.size(); ++index)
        if (rects[index].contains(point) && items_[index].help)
            return QString::fromStdString(*items_[index].help);
    return std::nullopt;
}

// After the first call the parent's resizes no longer move the stack, so the caller has to place
// it again whenever its area changes.
void StatusStrip::place(const QRect& area)
{
    placedArea_ = area;
    layOutIn(area);
}

// The card width comes from layoutArea(), not from `area`, so the two must be the same rectangle;
// place() stores its area first for this reason.
void StatusStrip::layOutIn(const QRect& area)
{
    // QRect::bottom() is the last row inside, hence the + 1 below. In an area 600 high from 0, a
    // stack of 50 gets y = 584 - 50 - 8 = 526, and its last card ends at 584, 16 above the bottom.
    const QRect inner = area.adjusted(canvasInset, canvasInset, -canvasInset, -canvasInset);
    const int height = stackHeight();
    // Bottom-leading: the stack's last card sits 16 points above the area's bottom.
    setGeometry(inner.left() - shadowMargin, inner.bottom() + 1 - height - shadowMargin,
                cardWidth() + 2 * shadowMargin, height + 2 * shadowMargin);
    setVisible(!items_.empty());
}

void StatusStrip::refresh()
{
    std::vector<StatusStripItem> items = statusStripItems(model_, settings_.exportDestinationBookmarkFailed());
    // The new items must be in place before the layout, which takes the stack's height and
    // visibility from them.
    items_ = std::move(items);
    if (placedArea_ || parentWidget())
        layOutIn(layoutArea());
    // A change of text or progress can leave the geometry as it was, and then setGeometry() alone
    // would cause no repaint.
    update();
}

void StatusStrip::modelPropertyChanged(WorkspaceProperty property)
{
    if (std::find(std::begin(readProperties), std::end(readProperties), property) != std::end(readProperties))
        refresh();
}

bool StatusStrip::eventFilter(QObject* watched, QEvent* event)
{
    // The filter stays on the parent given at construction; should the widget be moved to another,
    // events of the old one are passed over.
    if (watched != parentWidget())
        return false;
    if (event->type() == QEvent::Resize && !placedArea_) {
        layOutIn(parentWidget()->rect());
    } else if (event->type() == QEvent::ToolTip && isVisible()) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is in the parent's coordinates, while helpAt() expects this
        // widget's.
        if (const std::optional<QString> text = helpAt(mapFromParent(help->pos()))) {
            QToolTip::showText(help->globalPos(), *text, parentWidget());
            // Consuming the event keeps the parent from answering with a tooltip of its own; where
            // no card has help, it goes on to the parent.
            return true;
        }
    }
    return false;
}

void StatusStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = cardFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int percentWidth = metrics.horizontalAdvance(QStringLiteral("100%"));
    const std::vector<QRect> rects = cardRects();
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const StatusStripItem& item = items_[index];
        // The half-pixel inset puts the one-pixel border, which is stroked centred on its path,
        // onto whole pixels.
        const QRectF card = QRectF(rects[index]).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(card, cornerRadius, cornerRadius);
        // The shadow: black 0.4 spread over 6 points, 2 points down.
        for (int ring = 3; ring >= 1; --ring) {
            QPainterPath shadow;
            // The widest ring reaches 6 points out and is moved 2 down, 8 in all, which is what
            // shadowMargin holds; a wider spread would be cut off at the widget's edge.
            const double spread = ring * 2.0;
            shadow.addRoundedRect(card.translated(0, 2).adjusted(-spread, -spread, spread, spread),
                                  cornerRadius + spread, cornerRadius + spread);
            // The alphas are 11, 17 and 34 from the outer ring to the inner. The rings overlap, so
            // the shadow darkens towards the card.
            painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(255 * 0.4 / 3 / ring)));
        }
        painter.fillPath(outline, toQColor(PaintColor{Palette::raisedBackground, 0.97}));
        painter.strokePath(outline, QPen(toQColor(PaintColor{Palette::outline, 0.5}), 1));

        const QRect content = rects[index].adjusted(sidePadding, verticalPadding, -sidePadding, -verticalPadding);
        const QRect line(content.left(), content.top(), content.width(), metrics.height());
        const int messageWidth = messageWidthOf(item, line.width(), percentWidth);
        if (item.progress) {
            painter.setPen(toQColor(Palette::textSecondary));
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(displayedPercent(*item.progress)) + QLatin1Char('%'));
        }
        painter.setPen(toQColor(Palette::textPrimary));
        painter.drawText(QRect(line.left(), line.top(), messageWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fittedCardMessage(item, metrics, messageWidth));
        if (item.progress) {
            const QRectF bar(content.left(), line.bottom() + 1 + contentSpacing, content.width(), barHeight);
            // The missing pen and the brush carry over to the next card, which is why a pen is set
            // before each text.
            painter.setPen(Qt::NoPen);
            painter.setBrush(toQColor(PaintColor{Palette::outline, 0.6}));
            painter.drawRoundedRect(bar, barHeight / 2.0, barHeight / 2.0);
            painter.setBrush(toQColor(item.tint));
            // The filled part lies over the track from its left end: a displayed progress of 0.5
            // on a bar 332 wide covers 166.
            painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * displayedProgress(*item.progress),
                                           barHeight),
                                    barHeight / 2.0, barHeight / 2.0);
        }
    }
}

}  // namespace quessel
