/*
 * Builds and paints a row of checkable option buttons of which at most one is selected. A click
 * reaches the row, which moves the selection first and then emits chosen(), while a selection set
 * from code emits nothing. A text size step travels from the row to its buttons as metrics, and
 * each button derives its font, size hints and padding from them. Painting works out the look
 * afresh from the button's current state and fits the title into the width that is left.
 */
#include "app/queue/ExportSegmentRow.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

// The title at its size, or shrunk down to 0.85 of it to fit `width`; elided in the middle
// past that.
struct FittedTitle {
    QFont font;
    QString text;
};

FittedTitle fitTitle(const QString& title, QFont font, int width)
{
    // pointSizeF() is not positive for a font sized in pixels, so the pixel size is read, and
    // later written back, in that case.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    const bool inPoints = font.pointSizeF() > 0;
    const int natural = QFontMetrics(font).horizontalAdvance(title);
    if (natural > width && natural > 0) {
        // A title 100 wide in a space of 90 gets scale 0.9, which turns 12 pixels into 10.8 and
        // then 11. In a space of 60 the scale stops at 0.85.
        const double scale = std::max(exportSegmentSmallestTitleScale, static_cast<double>(width) / natural);
        if (inPoints)
            font.setPointSizeF(size * scale);
        else
            font.setPixelSize(std::max(1, rounded(size * scale)));
    }
    // Measured again with the new font, because the floor on the scale or the rounding of the
    // pixel size can leave the title too wide.
    const QFontMetrics metrics(font);
    return {font, metrics.horizontalAdvance(title) > width ? metrics.elidedText(title, Qt::ElideMiddle, width) : title};
}

}  // namespace

ExportSegmentButton::ExportSegmentButton(QString title, bool fillsWidth, QWidget* parent)
    : QAbstractButton(parent)
    , fillsWidth_(fillsWidth)
    , metrics_(exportSegmentMetrics(TextSizeStep::small))
{
    setText(std::move(title));
    setCheckable(true);
    // The row keeps the choice exclusive through setSelectedIndex(), which can also clear the
    // whole row.
    setAutoExclusive(false);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(fillsWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ExportSegmentButton::setSelected(bool selected)
{
    setChecked(selected);
    update();
}

void ExportSegmentButton::setMetrics(const ExportSegmentMetrics& metrics)
{
    metrics_ = metrics;
    updateGeometry();
    update();
}

QFont ExportSegmentButton::titleFont() const
{
    return fontOfLogicalSize(font(), metrics_.titleFontSize, this);
}

ExportSegmentLook ExportSegmentButton::look() const
{
    return exportSegmentLook({.enabled = isEnabled(), .hovered = hovered_, .pressed = isDown(), .selected = isChecked()});
}

QSize ExportSegmentButton::sizeHint() const
{
    const int title = QFontMetrics(titleFont()).horizontalAdvance(text());
    return {title + 2 * rounded(metrics_.sidePadding) + 2, rounded(metrics_.minimumHeight)};
}

// A fixed segment may not go below its full title. A filling one can shrink to 28 wide at a
// padding of 10, and fitTitle() then shortens the text.
QSize ExportSegmentButton::minimumSizeHint() const
{
    if (!fillsWidth_)
        return sizeHint();
    return {2 * rounded(metrics_.sidePadding) + 8, rounded(metrics_.minimumHeight)};
}

void ExportSegmentButton::paintEvent(QPaintEvent*)
{
    const ExportSegmentLook look = this->look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    // A pen is centred on its path, so the shape moves in by half the border, 1 for a selected
    // segment, to keep the stroke inside the widget.
    const double inset = look.borderWidth / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, exportSegmentCornerRadius, exportSegmentCornerRadius);
    painter.fillPath(path, toQColor(look.fill));
    painter.setPen(QPen(toQColor(look.border), look.borderWidth));
    painter.drawPath(path);

    const int padding = rounded(metrics_.sidePadding);
    const QRect titleBox = rect().adjusted(padding, 0, -padding, 0);
    const FittedTitle fitted = fitTitle(text(), titleFont(), titleBox.width());
    painter.setFont(fitted.font);
    painter.setPen(toQColor(look.title));
    painter.drawText(titleBox, Qt::AlignCenter, fitted.text);
}

void ExportSegmentButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ExportSegmentButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ExportSegmentButton::changeEvent(QEvent* event)
{
    // The title font starts from the widget's font, so a new font can change the width the button
    // asks for.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

ExportSegmentRow::ExportSegmentRow(QString groupLabel, std::vector<QString> titles, bool fillsWidth,
                                   std::vector<QString> accessibleNames, QWidget* parent)
    : QWidget(parent)
    , layout_(new QHBoxLayout(this))
{
    setAccessibleName(groupLabel);
    layout_->setContentsMargins(0, 0, 0, 0);
    for (std::size_t index = 0; index < titles.size(); ++index) {
        // Created without a parent; adding it to the layout makes the row its owner.
        auto* segment = new ExportSegmentButton(titles[index], fillsWidth);
        segment->setAccessibleName(index < accessibleNames.size() ? accessibleNames[index] : titles[index]);
        layout_->addWidget(segment, fillsWidth ? 1 : 0);
        // The click has already toggled the checkable button by now, so selecting it again
        // restores the check on a segment that was selected before.
        connect(segment, &QAbstractButton::clicked, this, [this, index] {
            setSelectedIndex(static_cast<int>(index));  // pressing the selected one keeps it selected
            Q_EMIT chosen(static_cast<int>(index));
        });
        segments_.push_back(segment);
    }
    if (!fillsWidth)
        layout_->addStretch(1);
    setTextSize(TextSizeStep::small);
}

// An index that matches no segment, such as -1, leaves none selected.
void ExportSegmentRow::setSelectedIndex(int index)
{
    selected_ = index;
    for (std::size_t at = 0; at < segments_.size(); ++at)
        segments_[at]->setSelected(static_cast<int>(at) == index);
}

void ExportSegmentRow::setTitles(const std::vector<QString>& titles)
{
    for (std::size_t index = 0; index < titles.size() && index < segments_.size(); ++index) {
        if (segments_[index]->text() != titles[index]) {
            // Compared before the text changes, since afterwards a name that followed the title
            // would no longer equal it.
            const bool namedByTitle = segments_[index]->accessibleName() == segments_[index]->text();
            segments_[index]->setText(titles[index]);
            if (namedByTitle)
                segments_[index]->setAccessibleName(titles[index]);
            segments_[index]->updateGeometry();
        }
    }
}

void ExportSegmentRow::setTextSize(TextSizeStep step)
{
    const ExportSegmentMetrics metrics = exportSegmentMetrics(step);
    layout_->setSpacing(rounded(metrics.spacing));
    for (ExportSegmentButton* segment : segments_)
        segment->setMetrics(metrics);
}

}  // namespace quessel
