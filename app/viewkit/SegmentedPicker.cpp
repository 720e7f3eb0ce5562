#include "app/viewkit/SegmentedPicker.h"

#include <cmath>

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/SegmentedPickerGeometry.h"

namespace quessel {

namespace {

constexpr SRGBColor selectedFill{63, 122, 137};
constexpr SRGBColor white{255, 255, 255};
constexpr double segmentHeight = 24;         // ·s, the large control size
constexpr double segmentPadding = 10;        // ·s on each side of the title
constexpr double tightestSegmentPadding = 4; // ·s, the least a row is asked to leave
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

double SegmentedPickerSegment::titleWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(text());
}

QSize SegmentedPickerSegment::sizeHint() const
{
    const double s = inspectorScale();
    const double width = titleWidth() + 2 * segmentPadding * s;
    return {int(std::ceil(width)), int(std::lround(segmentHeight * s))};
}

QSize SegmentedPickerSegment::minimumSizeHint() const
{
    return {int(std::ceil(titleWidth())), sizeHint().height()};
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
    , group_(new QButtonGroup(this))
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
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
        segment->show();
        segments_.push_back(segment);
    }
    choose(current_ < n ? current_ : -1);
    layOutSegments();
    updateGeometry();
}

std::vector<double> SegmentedPicker::titleWidths() const
{
    std::vector<double> widths;
    widths.reserve(segments_.size());
    for (const SegmentedPickerSegment* segment : segments_)
        widths.push_back(segment->titleWidth());
    return widths;
}

int SegmentedPicker::widthWithPadding(double padding) const
{
    const std::vector<SegmentSpan> spans = segmentedPickerSpans(titleWidths(), padding * inspectorScale());
    return spans.empty() ? 0 : spans.back().x + spans.back().width;
}

QSize SegmentedPicker::sizeHint() const
{
    return {widthWithPadding(segmentPadding), int(std::lround(segmentHeight * inspectorScale()))};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    return {widthWithPadding(tightestSegmentPadding), sizeHint().height()};
}

void SegmentedPicker::resizeEvent(QResizeEvent*)
{
    layOutSegments();
}

void SegmentedPicker::layOutSegments()
{
    const std::vector<double> titles = titleWidths();
    const double padding = segmentedPickerPadding(titles, segmentPadding * inspectorScale(), width());
    const std::vector<SegmentSpan> spans = segmentedPickerSpans(titles, padding);
    const int segmentHeightPixels = sizeHint().height();
    for (std::size_t at = 0; at < segments_.size(); ++at)
        segments_[at]->setGeometry(spans[at].x, 0, spans[at].width, segmentHeightPixels);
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
