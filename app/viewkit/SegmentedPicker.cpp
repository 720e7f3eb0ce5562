#include "app/viewkit/SegmentedPicker.h"

#include <cmath>

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

constexpr SRGBColor selectedFill{63, 122, 137};
constexpr SRGBColor white{255, 255, 255};
constexpr double segmentHeight = 24;         // ·s, the large control size
constexpr double segmentPadding = 10;        // ·s on each side of the title
constexpr double cornerRadius = 6;
constexpr double titlePoints = 10;

// The outline of a segment: rounded only on the picker's outer ends.
QPainterPath segmentShape(const QRectF& area, SegmentedPickerSegment::Position position)
{
    using Position = SegmentedPickerSegment::Position;
    const bool roundLeft = position == Position::only || position == Position::first;
    const bool roundRight = position == Position::only || position == Position::last;
    const double r = std::min(cornerRadius, area.height() / 2);
    QPainterPath path;
    path.moveTo(area.left() + (roundLeft ? r : 0), area.top());
    path.lineTo(area.right() - (roundRight ? r : 0), area.top());
    if (roundRight)
        path.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(area.right(), area.bottom() - (roundRight ? r : 0));
    if (roundRight)
        path.arcTo(QRectF(area.right() - 2 * r, area.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(area.left() + (roundLeft ? r : 0), area.bottom());
    if (roundLeft)
        path.arcTo(QRectF(area.left(), area.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(area.left(), area.top() + (roundLeft ? r : 0));
    if (roundLeft)
        path.arcTo(QRectF(area.left(), area.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace

ButtonLook segmentedPickerSegmentLook(ButtonState state)
{
    ButtonLook look;
    look.opacity = state.enabled ? 1 : 0.7;
    look.border = {Palette::buttonBorder};
    if (state.selected) {
        look.fill = {selectedFill};
        look.label = white;
        return look;
    }
    look.lit = state.enabled && (state.hovered || state.pressed);
    if (!look.lit) {
        look.fill = {Palette::buttonFill};
        look.label = Palette::textPrimary;
        return look;
    }
    look.fill = {state.pressed ? Palette::buttonPressedFill : Palette::buttonLitFill};
    look.label = Palette::buttonLitText;
    return look;
}

SegmentedPickerSegment::SegmentedPickerSegment(QString title, Position position, QWidget* parent)
    : QAbstractButton(parent)
    , position_(position)
{
    setText(std::move(title));
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setInspectorFont(*this, titlePoints);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SegmentedPickerSegment::sizeHint() const
{
    const double s = inspectorScale();
    const double width = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * segmentPadding * s;
    return {int(std::ceil(width)), int(std::lround(segmentHeight * s))};
}

ButtonLook SegmentedPickerSegment::look() const
{
    return segmentedPickerSegmentLook({isEnabled(), hovering_, isDown(), isChecked()});
}

void SegmentedPickerSegment::paintEvent(QPaintEvent*)
{
    const ButtonLook face = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(face.opacity);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = segmentShape(area, position_);
    painter.fillPath(shape, toQColor(face.fill));
    painter.setPen(QPen(toQColor(face.border), face.borderWidth));
    painter.drawPath(shape);
    painter.setPen(toQColor(face.label.value_or(Palette::textPrimary)));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void SegmentedPickerSegment::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SegmentedPickerSegment::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SegmentedPicker::SegmentedPicker(QWidget* parent)
    : QWidget(parent)
    , row_(new QHBoxLayout(this))
    , group_(new QButtonGroup(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->setSizeConstraint(QLayout::SetMinimumSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        choose(index);
        Q_EMIT segmentChosen(index);
    });
}

void SegmentedPicker::setChoices(const std::vector<SegmentedPickerChoice>& choices)
{
    // The old segments go later: this may run from the handler of a click on one of them.
    for (SegmentedPickerSegment* segment : segments_) {
        group_->removeButton(segment);
        row_->removeWidget(segment);
        segment->hide();
        segment->deleteLater();
    }
    segments_.clear();
    const int n = int(choices.size());
    for (int i = 0; i < n; ++i) {
        using Position = SegmentedPickerSegment::Position;
        const Position position = n == 1 ? Position::only
            : i == 0                     ? Position::first
            : i == n - 1                 ? Position::last
                                         : Position::middle;
        auto* segment = new SegmentedPickerSegment(choices[std::size_t(i)].title, position, this);
        segment->setToolTip(choices[std::size_t(i)].help);
        segment->setAccessibleName(choices[std::size_t(i)].title);
        group_->addButton(segment, i);
        row_->addWidget(segment);
        segments_.push_back(segment);
    }
    choose(current_ < n ? current_ : -1);
    updateGeometry();
}

void SegmentedPicker::setCurrentIndex(int index)
{
    choose(index >= 0 && index < count() ? index : -1);
}

void SegmentedPicker::choose(int index)
{
    current_ = index;
    // An exclusive group cannot show no choice: it is made inclusive for the moment.
    group_->setExclusive(false);
    for (int i = 0; i < count(); ++i)
        segments_[std::size_t(i)]->setChecked(i == index);
    group_->setExclusive(true);
}

}  // namespace quessel
