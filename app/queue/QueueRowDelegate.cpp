/*
 * Draws the queue's rows and answers their tooltips. Each request first gathers a row's inputs
 * from the model and settings into a spec, which says what to show, and then lays that spec out
 * into rectangles for the row's area. Painting and tooltip lookup go through the same two steps,
 * so the areas that respond to the pointer match what is drawn. No layout is stored: a changed job
 * or text size takes effect the next time a row is painted, though row heights come separately
 * from the size hint.
 */
#include "app/queue/QueueRowDelegate.h"

#include <cmath>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "Brisane/platform/Image.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/SymbolTint.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/ShownThumbnail.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

int px(double points)
{
    // Rounds to the nearest whole pixel: 12.4 gives 12 and 12.5 gives 13.
    return static_cast<int>(std::lround(points));
}

// Sizes are logical pixels, as every view's.
QFont fontOf(double points)
{
    return fontOfLogicalSize(QFont(), points);
}

// A name or message shown as written: escaped, so it never becomes markup.
QString plainTooltip(const std::string& text)
{
    return "<qt>" + QString::fromStdString(text).toHtmlEscaped() + "</qt>";
}

void paintWarningSymbol(QPainter& painter, QRectF area, const QColor& colour)
{
    QPainterPath triangle;
    triangle.moveTo(area.center().x(), area.top());
    triangle.lineTo(area.right(), area.bottom());
    triangle.lineTo(area.left(), area.bottom());
    triangle.closeSubpath();
    painter.setPen(QPen(colour, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle);
    // Lowering the top edge by a fifth moves the centre down by a tenth of the height, towards the
    // wider part of the triangle. The mark takes the painter's current font, so the caller sets it
    // first.
    painter.drawText(area.adjusted(0, area.height() * 0.2, 0, 0), Qt::AlignCenter, "!");
}

}  // namespace

QueueRowDelegate::QueueRowDelegate(WorkspaceModel& model, AppSettings& settings, QObject* parent)
    : QStyledItemDelegate(parent)
    , model_(model)
    , settings_(settings)
{
}

const brisane::Image* QueueRowDelegate::thumbnailOf(const brisane::Uuid& id) const
{
    // The order is the preference: positive, then display, then plain thumbnails. A null image
    // counts as absent and the search goes on to the next map. The pointer refers into the model's
    // own map, so use it at once and do not keep it across model changes.
    for (const auto* images : {&model_.positiveThumbnails(), &model_.displayThumbnails(), &model_.thumbnails()})
        if (auto found = images->find(id); found != images->end() && !found->second.isNull())
            return &found->second;
    return nullptr;
}

QueueRowSpec QueueRowDelegate::specOf(int row, bool isSelected) const
{
    // The row indexes the model's jobs directly and is not checked here, so the list's rows and
    // the jobs must be in step.
    const brisane::NegativeConversionJob& job = model_.jobs()[static_cast<std::size_t>(row)];
    QueueRowInputs inputs{.job = &job};
    // Uses the same lookup as paint, so the spec and the painter agree on whether there is a
    // picture.
    inputs.hasThumbnail = thumbnailOf(job.id()) != nullptr;
    if (auto reason = model_.thumbnailUnavailableReasons().find(job.id());
        reason != model_.thumbnailUnavailableReasons().end())
        inputs.thumbnailUnavailableReason = reason->second;
    inputs.isSelected = isSelected;
    // The active frame is marked only within a selection of two or more; when it is the sole
    // selected frame the flag stays false.
    inputs.isActive = model_.activeJobID() == job.id() && model_.selectedJobIDs().size() > 1;
    if (auto name = model_.appliedFilmBaseNamesByJob().find(job.id()); name != model_.appliedFilmBaseNamesByJob().end())
        inputs.appliedBaseName = name->second;
    inputs.textSize = settings_.textSize();
    return queueRowSpec(inputs);
}

// Works inwards from both edges: the box on the left, then the dot and the optional exported mark
// on the right. The name and the status line share whatever width remains between them.
QueueRowParts QueueRowDelegate::partsOf(const QueueRowSpec& spec, const QRect& rect) const
{
    const QueueRowMetrics& m = spec.metrics;
    QueueRowParts parts;
    const int spacing = px(m.spacing);
    const int left = rect.left() + spacing;
    parts.box = QRect(left, rect.center().y() - px(m.thumbnailHeight) / 2, px(m.thumbnailWidth), px(m.thumbnailHeight));
    const int dot = px(m.dotDiameter);
    int right = rect.right() - spacing;
    parts.dot = QRect(right - dot, rect.center().y() - dot / 2, dot, dot);
    right = parts.dot.left() - spacing;
    if (spec.showsExportedMark) {
        const int mark = px(m.smallFontSize);
        parts.mark = QRect(right - mark, rect.center().y() - mark / 2, mark, mark);
        right = parts.mark.left() - spacing;
    }
    right -= 4;  // the flexible spacer's least width
    // QRect::right() is the last pixel inside, so a box at 10 with width 40 ends at 49 and the + 1
    // gives 50, the first pixel past it.
    const int textLeft = parts.box.right() + 1 + spacing;
    // A very narrow row leaves no text width rather than a negative one.
    const int textWidth = std::max(0, right - textLeft);
    const QFontMetrics nameMetrics(fontOf(m.nameFontSize));
    const QFontMetrics smallMetrics(fontOf(m.smallFontSize));
    const int badgeHeight = smallMetrics.height() + 2 * px(m.badgeVerticalPadding);
    // With a badge the line is at least as tall as the badge, so the text and the capsule can be
    // centred on each other.
    const int statusHeight = std::max(smallMetrics.height(), spec.badge ? badgeHeight : 0);
    // Centres the name, a gap of 2 and the status line as one block: heights 16 and 14 make 32, so
    // the block starts 16 above the row's centre.
    const int top = rect.center().y() - (nameMetrics.height() + 2 + statusHeight) / 2;
    parts.name = QRect(textLeft, top, textWidth, nameMetrics.height());
    const int statusTop = parts.name.bottom() + 1 + 2;
    // A pixel of slack: the painter's metrics may round a hair wider than these.
    const int statusNatural = smallMetrics.horizontalAdvance(QString::fromStdString(spec.statusText)) + 2;
    if (!spec.badge) {
        parts.status = QRect(textLeft, statusTop, textWidth, statusHeight);
        return parts;
    }
    // The natural width is the text plus padding on both sides, capped at the maximum; a longer
    // name is elided when painted.
    const int badgeNatural = std::min(px(m.badgeMaximumWidth),
                                      smallMetrics.horizontalAdvance(QString::fromStdString(spec.badge->text)) +
                                          2 * px(m.badgeSidePadding));
    // The gap between status and badge is taken off first, so the two widths together must fit in
    // the rest.
    const int room = std::max(0, textWidth - px(m.statusSpacing));
    int statusWidth = statusNatural;
    int badgeWidth = badgeNatural;
    if (statusWidth + badgeWidth > room) {
        // The part that yields first gives up its room, then the other.
        if (spec.statusYieldsFirst) {
            // With a room of 150, a status of 100 and a badge of 80, the status shrinks to 70 and
            // the badge keeps 80. A badge of 200 would take all 150 and leave the status nothing.
            statusWidth = std::max(0, room - badgeWidth);
            badgeWidth = std::min(badgeWidth, room);
        } else {
            // With the same numbers the status keeps 100 and the badge shrinks to 50; it can reach
            // zero, and paint then leaves it out.
            badgeWidth = std::max(0, room - statusWidth);
            statusWidth = std::min(statusWidth, room);
        }
    }
    parts.status = QRect(textLeft, statusTop, statusWidth, statusHeight);
    parts.badge = QRect(textLeft + statusWidth + px(m.statusSpacing), statusTop + (statusHeight - badgeHeight) / 2,
                        badgeWidth, badgeHeight);
    return parts;
}

QString QueueRowDelegate::tooltipAt(const QueueRowSpec& spec, const QRect& rect, QPoint point) const
{
    // The point and the rectangle must share one coordinate system. Anywhere outside the box and
    // the badge, the dot and the exported mark included, gives the selection text.
    const QueueRowParts parts = partsOf(spec, rect);
    if (parts.box.contains(point))
        return plainTooltip(spec.boxTooltip);
    if (spec.badge && parts.badge.contains(point))
        return plainTooltip(spec.badge->tooltip);
    return plainTooltip(spec.selectText);
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The height depends on the text size alone and not on the index, which keeps all rows equally
    // tall.
    const QueueRowMetrics m = queueRowMetrics(settings_.textSize());
    return {option.rect.width(), px(m.thumbnailHeight + 2 * m.verticalPadding)};
}

void QueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Filled first, so that everything else in the row lies on top of the tint.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, toQColor(PaintColor{Palette::accent, 0.35}));

    const QueueRowSpec spec = specOf(index.row(), option.state & QStyle::State_Selected);
    const QueueRowParts parts = partsOf(spec, option.rect);
    const QueueRowMetrics& m = spec.metrics;
    // The view goes on using this painter for other rows, so the pens, fonts and brushes set below
    // must be undone by the restore at the end. An early return in between would have to restore
    // as well.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath boxShape;
    boxShape.addRoundedRect(QRectF(parts.box), 3, 3);
    painter->fillPath(boxShape, toQColor(Palette::panelBackground));
    const QColor primary = toQColor(Palette::textPrimary);
    if (const brisane::Image* picture = thumbnailOf(model_.jobs()[static_cast<std::size_t>(index.row())].id())) {
        const double ratio = painter->device()->devicePixelRatioF();
        // The size is asked for in device pixels: a box of 60 by 40 at ratio 2 asks for 120 by 80,
        // and the device-independent size below brings the result back to logical pixels for
        // centring.
        const QPixmap pixmap = pixmaps_.pixmap(*picture, parts.box.size() * ratio, ratio);
        const QSizeF shown = pixmap.deviceIndependentSize();
        // QRect::center() names a whole pixel; adding 0.5 moves to that pixel's middle.
        const QPointF at(parts.box.center().x() + 0.5 - shown.width() / 2, parts.box.center().y() + 0.5 - shown.height() / 2);
        // A nested save confines the rounded clip to the picture; otherwise it would also cut off
        // the outline and the texts drawn later.
        painter->save();
        painter->setClipPath(boxShape);
        painter->drawPixmap(at, pixmap);
        painter->restore();
    } else if (spec.placeholder) {
        painter->setFont(fontOf(m.smallFontSize));
        const QFontMetrics small(painter->font());
        const int pad = px(m.placeholderPadding);
        const QRect inner = parts.box.adjusted(pad, pad, -pad, -pad);
        const int symbol = px(m.smallFontSize);
        const QRect label(inner.left(), 0, inner.width(), small.height() * 2);
        // The label is measured with the same wrapping width it is drawn with, so symbol, gap and
        // label can be centred as one stack. A symbol of 10, a gap of 3 and a label of 26 make 39,
        // and the stack starts 19 above the centre.
        const int stackHeight = symbol + pad + small.boundingRect(label, Qt::AlignHCenter | Qt::TextWordWrap,
                                                                 QString::fromStdString(spec.placeholder->label)).height();
        const int top = inner.center().y() - stackHeight / 2;
        const QRectF symbolArea(inner.center().x() - symbol / 2.0, top, symbol, symbol);
        // Only this symbol name has an icon here; any other name gets the drawn warning triangle.
        if (spec.placeholder->symbol == "icloud.and.arrow.down") {
            const double ratio = painter->device()->devicePixelRatioF();
            painter->drawPixmap(symbolArea.topLeft(),
                                tintedSymbol(QStringLiteral(":/icons/icloud-and-arrow-down.svg"), primary, symbol, ratio));
        } else {
            paintWarningSymbol(*painter, symbolArea, primary);
        }
        painter->setPen(primary);
        painter->drawText(QRect(inner.left(), top + symbol + pad, inner.width(), small.height() * 2),
                          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(spec.placeholder->label));
    }
    // Drawn after the picture so that the picture cannot cover it. The stroke is centred on the
    // box's edge, so half its width falls outside the box.
    if (spec.outlineWidth > 0) {
        painter->setPen(QPen(toQColor(Palette::accent), spec.outlineWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(boxShape);
    }

    painter->setFont(fontOf(m.nameFontSize));
    painter->setPen(primary);
    // Elided to the laid-out width with the metrics of the font just set, so the font must be
    // chosen before this call.
    painter->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(QString::fromStdString(spec.name), Qt::ElideRight, parts.name.width()));
    painter->setFont(fontOf(m.smallFontSize));
    painter->setPen(toQColor(spec.statusTextColor));
    painter->drawText(parts.status, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(QString::fromStdString(spec.statusText), Qt::ElideRight,
                                                        parts.status.width()));
    if (spec.badge && parts.badge.width() > 0) {
        // The half-pixel inset keeps the one-pixel outline inside the badge's rectangle, and a
        // radius of half the height makes the ends round.
        const QRectF capsule = QRectF(parts.badge).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = capsule.height() / 2;
        painter->setBrush(toQColor(PaintColor{Palette::accent, 0.14}));
        painter->setPen(QPen(toQColor(PaintColor{Palette::accent, 0.4}), 1));
        painter->drawRoundedRect(capsule, radius, radius);
        painter->setPen(primary);
        // The same side padding that the layout added to the badge's width.
        const QRect text = parts.badge.adjusted(px(m.badgeSidePadding), 0, -px(m.badgeSidePadding), 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(QString::fromStdString(spec.badge->text), Qt::ElideRight, text.width()));
    }
    if (spec.showsExportedMark) {
        painter->setPen(QPen(toQColor(Palette::positive), 1.2));
        painter->setBrush(Qt::NoBrush);
        // The inset leaves room for the outer half of the 1.2 stroke.
        const QRectF mark = QRectF(parts.mark).adjusted(1, 1, -1, -1);
        painter->drawEllipse(mark);
        QPainterPath tick;
        // The tick is placed in fractions of the mark so it scales with it: in a mark 10 wide it
        // runs from 2.8, 5.2 through 4.5, 6.8 to 7.4, 3.4.
        tick.moveTo(mark.left() + mark.width() * 0.28, mark.top() + mark.height() * 0.52);
        tick.lineTo(mark.left() + mark.width() * 0.45, mark.top() + mark.height() * 0.68);
        tick.lineTo(mark.left() + mark.width() * 0.74, mark.top() + mark.height() * 0.34);
        painter->drawPath(tick);
    }
    // Without this the pen left from the text or the tick would outline the dot and make it larger
    // than its laid-out diameter.
    painter->setPen(Qt::NoPen);
    painter->setBrush(toQColor(spec.dotColor));
    painter->drawEllipse(parts.dot);
    painter->restore();
}

bool QueueRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (!event || !view || !index.isValid() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QueueRowSpec spec = specOf(index.row(), view->selectionModel() && view->selectionModel()->isSelected(index));
    // Passing the row's rectangle makes Qt hide the tooltip once the pointer leaves the row.
    QToolTip::showText(event->globalPos(), tooltipAt(spec, option.rect, event->pos()), view->viewport(), option.rect);
    return true;
}

}  // namespace quessel
