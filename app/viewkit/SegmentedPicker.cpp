/*
 * Draws and lays out a row of mutually exclusive buttons, either butted or as capsules on a track.
 * The picker keeps the current index and places its segments itself, without a QLayout, so a
 * change of titles, scale or width must be followed by layOutSegments(). Each segment paints
 * itself from a look worked out from its button state. A click passes through the button group to
 * choose() and then to segmentChosen; a choice set by the program stops at choose(). Sizes in
 * points are multiplied by a scale, which the picker hands down to its segments when it is fixed.
 */
#include "app/viewkit/SegmentedPicker.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/SegmentedPickerGeometry.h"
#include "app/viewkit/ShrunkLabel.h"

namespace quessel {

namespace {

using Shape = SegmentedPickerShape;

constexpr SRGBColor white{255, 255, 255};
constexpr double tightestSegmentPadding = 4;  // ·s, the least padding a narrow row leaves
// In pixels: unlike the sizes marked ·s, it stays the same at every scale.
constexpr double cornerRadius = 6;
constexpr double trackInset = 3;              // ·s, between the capsule track and its segments
constexpr double capsuleSpacing = 2;          // ·s, between two capsule segments
// minimumSizeHint() reserves room by the same factor that fitTitle() shrinks to, so the two must
// change together.
constexpr double smallestTitleScale = 0.85;   // a capsule's title shrinks this far before it is cut
constexpr double capsuleRingWidth = 2;

// The sizes of a segment of each shape, in points before the text-size scale.
struct SegmentMetrics {
    double height;
    double padding;  // on each side of the title
    double titlePoints;
};

// The values are height, padding and title size. At scale 1.5 a butted segment is 36 high, with 15
// of padding on each side and its title at 15.
SegmentMetrics metricsOf(Shape shape)
{
    return shape == Shape::capsuleTrack ? SegmentMetrics{28, 12, 13} : SegmentMetrics{24, 10, 10};
}

// The outline of a butted segment: rounded only on the picker's outer ends.
QPainterPath segmentShape(const QRectF& area, SegmentedPickerSegment::Position position)
{
    using Position = SegmentedPickerSegment::Position;
    const bool roundLeft = position == Position::only || position == Position::first;
    const bool roundRight = position == Position::only || position == Position::last;
    // Half the height is the limit, so that the arcs of a very low segment do not overlap: an area
    // 8 high gets a radius of 4, not 6.
    const double r = std::min(cornerRadius, area.height() / 2);
    QPainterPath path;
    // The outline runs clockwise from the top left. Each line stops one radius short of a rounded
    // corner, and the arc after it sweeps -90 degrees (clockwise in Qt) to where the next line
    // starts. At a square corner the lines simply meet.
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

// Half the shorter side as radius makes the ends full semicircles: 100 by 28 gives 14.
QPainterPath capsule(const QRectF& area)
{
    const double r = std::min(area.width(), area.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(area, r, r);
    return path;
}

// The title in `font` within `width`: shrunk down to 0.85 of its size to fit, then cut with an
// ellipsis.
struct FittedTitle {
    QFont font;
    QString text;
};

// Measures the title anew at each scale tried, since text widths need not grow in strict
// proportion to the font size. At scale 1 the given font is kept as it is. The cut is measured in
// the shrunk font, the one the text is then drawn in.
FittedTitle fitTitle(const QString& title, const QFont& font, double width, const QWidget& widget)
{
    const double size = logicalSizeOfFont(font, &widget);
    const auto fontAt = [&](double scale) { return fontOfLogicalSize(font, size * scale, &widget); };
    const ShrunkLabel fit = shrinkToFit(
        [&](double scale) { return QFontMetricsF(fontAt(scale)).horizontalAdvance(title); }, width, smallestTitleScale);
    FittedTitle fitted{fit.scale == 1 ? font : fontAt(fit.scale), title};
    if (fit.elided)
        fitted.text = QFontMetricsF(fitted.font).elidedText(title, Qt::ElideRight, width);
    return fitted;
}

}  // namespace

// The current choice is settled before hovering is looked at, so it stays teal under the pointer.
ButtonLook segmentedPickerSegmentLook(ButtonState state)
{
    ButtonLook look;
    look.opacity = state.enabled ? 1 : 0.7;
    look.border = {Palette::buttonBorder};
    if (state.selected) {
        look.fill = {Palette::accentDeep};
        look.label = white;
        return look;
    }
    // Pressed counts without hovering, as the space bar can hold a button down while the pointer
    // is elsewhere.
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

// Here, unlike in the butted look, lit comes before selected: the current choice turns light under
// the pointer, and only the ring still tells it from the others.
ButtonLook capsuleSegmentLook(ButtonState state)
{
    ButtonLook look;
    look.opacity = state.enabled ? 1 : 0.7;
    look.lit = state.enabled && (state.hovered || state.pressed);
    look.borderWidth = capsuleRingWidth;
    // At opacity 0 paintCapsule() skips the ring altogether.
    look.border = {Palette::accent, state.selected && look.lit ? 1.0 : 0.0};
    if (look.lit) {
        look.fill = {state.pressed ? Palette::buttonPressedFill : Palette::buttonLitFill};
        look.label = Palette::buttonLitText;
    } else if (state.selected) {
        look.fill = {Palette::accentDeep};
        look.label = white;
    } else {
        // Fully transparent, so the track the picker painted beneath shows through.
        look.fill = {Palette::buttonFill, 0};
        look.label = Palette::textPrimary;
    }
    return look;
}

// The segment can be reached with Tab, but a click leaves the keyboard focus where it was. The
// scale is applied last, because it replaces the default font with one of the shape's title size,
// from which the widths are measured.
SegmentedPickerSegment::SegmentedPickerSegment(QString title, Position position, SegmentedPickerShape shape,
                                               QWidget* parent)
    : QAbstractButton(parent)
    , position_(position)
    , shape_(shape)
{
    setText(std::move(title));
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyScale();
}

void SegmentedPickerSegment::setFixedScale(std::optional<double> scale)
{
    fixedScale_ = scale;
    applyScale();
}

double SegmentedPickerSegment::scale() const
{
    return fixedScale_.value_or(inspectorScale());
}

// Takes the size from the shape's points and not from the present font, so repeated calls do not
// add up. The hints depend on the font, hence updateGeometry().
void SegmentedPickerSegment::applyScale()
{
    setFont(fontOfLogicalSize(font(), metricsOf(shape_).titlePoints * scale(), this));
    updateGeometry();
}

double SegmentedPickerSegment::titleWidth() const
{
    return QFontMetricsF(font()).horizontalAdvance(text());
}

QSize SegmentedPickerSegment::sizeHint() const
{
    const SegmentMetrics metrics = metricsOf(shape_);
    const double s = scale();
    const double width = titleWidth() + 2 * metrics.padding * s;
    // The width is rounded up so that the title is not short of a fraction of a pixel. A capsule
    // at scale 1 with a title 40.3 wide asks for 64.3, thus 65, by 28.
    return {int(std::ceil(width)), int(std::lround(metrics.height * s))};
}

QSize SegmentedPickerSegment::minimumSizeHint() const
{
    // Only a capsule can shrink its title: one 100 wide needs 85 there, but the full 100 in a
    // butted segment.
    const double title = shape_ == Shape::capsuleTrack ? smallestTitleScale * titleWidth() : titleWidth();
    return {int(std::ceil(title)), sizeHint().height()};
}

ButtonLook SegmentedPickerSegment::look() const
{
    const ButtonState state{isEnabled(), hovering_, isDown(), isChecked()};
    return shape_ == Shape::capsuleTrack ? capsuleSegmentLook(state) : segmentedPickerSegmentLook(state);
}

// The opacity is set once on the painter, so a disabled segment's fill, outline and title fade
// together.
void SegmentedPickerSegment::paintEvent(QPaintEvent*)
{
    const ButtonLook face = look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(face.opacity);
    if (shape_ == Shape::capsuleTrack)
        paintCapsule(painter, face);
    else
        paintButted(painter, face);
}

void SegmentedPickerSegment::paintButted(QPainter& painter, const ButtonLook& face)
{
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = segmentShape(area, position_);
    painter.fillPath(shape, toQColor(face.fill));
    painter.setPen(QPen(toQColor(face.border), face.borderWidth));
    painter.drawPath(shape);
    painter.setPen(toQColor(face.label.value_or(Palette::textPrimary)));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void SegmentedPickerSegment::paintCapsule(QPainter& painter, const ButtonLook& face)
{
    // The capsule fills the whole segment; its ring is drawn just inside its edge.
    painter.fillPath(capsule(QRectF(rect())), toQColor(face.fill));
    if (face.border.opacity > 0) {
        // A stroke is centred on its path, so moving the path in by half the ring's width (1 for a
        // ring of 2) puts the ring's outer edge on the capsule's edge.
        const double inset = face.borderWidth / 2;
        painter.setPen(QPen(toQColor(face.border), face.borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(capsule(QRectF(rect()).adjusted(inset, inset, -inset, -inset)));
    }
    const QRectF box = capsuleTitleBox();
    const FittedTitle title = fitTitle(text(), font(), box.width(), *this);
    painter.setFont(title.font);
    painter.setPen(toQColor(face.label.value_or(Palette::textPrimary)));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, title.text);
}

// At scale 1 the padding stays between 4 and 12. A title 60 wide in a segment 80 wide gets 10 on
// each side and is drawn whole. In one 60 wide it gets 4, which leaves 52, and the title shrinks
// to fit.
QRectF SegmentedPickerSegment::capsuleTitleBox() const
{
    // A narrow segment gives up its padding, down to the tightest, before its title shrinks.
    const double padding = std::clamp((width() - titleWidth()) / 2, tightestSegmentPadding * scale(),
                                       metricsOf(shape_).padding * scale());
    const QRectF box = QRectF(rect()).adjusted(padding, 0, -padding, 0);
    return box.width() > 0 ? box : QRectF(box.center(), QSizeF(0, box.height()));
}

// Repeats the fitting of paintCapsule() with the same font and box, so the answer matches what is
// drawn. Butted titles are not cut.
QString SegmentedPickerSegment::shownTitle() const
{
    if (shape_ != Shape::capsuleTrack)
        return text();
    return fitTitle(text(), font(), capsuleTitleBox().width(), *this).text;
}

void SegmentedPickerSegment::enterEvent(QEnterEvent* event)
{
    // look() reads this flag at the next paint, which update() asks for.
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
    : SegmentedPicker(SegmentedPickerShape::butted, parent)
{
}

SegmentedPicker::SegmentedPicker(SegmentedPickerShape shape, QWidget* parent)
    : QWidget(parent)
    , shape_(shape)
    , group_(new QButtonGroup(this))
{
    // Maximum lets a butted picker shrink below its size hint but not grow past it; a track takes
    // whatever width the row offers.
    setSizePolicy(shape == Shape::capsuleTrack ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    group_->setExclusive(true);
    // The group's ids are the segment indices given in setChoices(). idClicked comes from clicks
    // and not from setChecked(), so choose() does not set it off again. Choosing comes first, so
    // that a handler of segmentChosen already finds the new currentIndex().
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        choose(index);
        Q_EMIT segmentChosen(index);
    });
}

void SegmentedPicker::setFixedScale(std::optional<double> scale)
{
    fixedScale_ = scale;
    // The segments come first: the layout below measures their titles in the fonts this call gives
    // them.
    for (SegmentedPickerSegment* segment : segments_)
        segment->setFixedScale(scale);
    layOutSegments();
    updateGeometry();
}

double SegmentedPicker::scale() const
{
    return fixedScale_.value_or(inspectorScale());
}

void SegmentedPicker::setFillsWidth(bool fills)
{
    if (shape_ == Shape::capsuleTrack)
        return;  // a track always fills its row
    fillsWidth_ = fills;
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    layOutSegments();
    updateGeometry();
}

void SegmentedPicker::setChoices(const std::vector<SegmentedPickerChoice>& choices)
{
    // The old segments go later: this may run from the handler of a click on one of them.
    for (SegmentedPickerSegment* segment : segments_) {
        // Out of the group, an old segment can no longer report a click under an index that now
        // belongs to a new one. It is hidden because deletion waits for the event loop.
        group_->removeButton(segment);
        segment->hide();
        segment->deleteLater();
    }
    segments_.clear();
    const int n = int(choices.size());
    for (int i = 0; i < n; ++i) {
        using Position = SegmentedPickerSegment::Position;
        // One choice is rounded at both ends; of three, the first is rounded on the left, the last
        // on the right and the middle one nowhere.
        const Position position = n == 1 ? Position::only
            : i == 0                     ? Position::first
            : i == n - 1                 ? Position::last
                                         : Position::middle;
        auto* segment = new SegmentedPickerSegment(choices[std::size_t(i)].title, position, shape_, this);
        segment->setFixedScale(fixedScale_);
        segment->setToolTip(choices[std::size_t(i)].help);
        segment->setAccessibleName(choices[std::size_t(i)].title);
        group_->addButton(segment, i);
        // A child added to a parent that is already visible stays hidden until it is shown.
        segment->show();
        segments_.push_back(segment);
    }
    // With current index 2, four new choices keep it, while two choices leave none current. This
    // needs the new segments in place, as choose() checks them, and it emits no signal.
    choose(current_ < n ? current_ : -1);
    // Called directly, because updateGeometry() brings a resize event only if the picker's size
    // really changes.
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

// Takes `padding` in points and scales it here. The right end of the last span is the width, so
// the hint follows the same span reckoning that layOutButted() places by. No segments give 0.
int SegmentedPicker::widthWithPadding(double padding) const
{
    const std::vector<SegmentSpan> spans = segmentedPickerSpans(titleWidths(), padding * scale());
    return spans.empty() ? 0 : spans.back().x + spans.back().width;
}

QSize SegmentedPicker::sizeHint() const
{
    const SegmentMetrics metrics = metricsOf(shape_);
    const double s = scale();
    if (shape_ == Shape::butted)
        return {widthWithPadding(metrics.padding), int(std::lround(metrics.height * s))};
    // Inset on both sides, the gaps, then each title with its padding. At scale 1, titles of 40
    // and 60 make 6 + 2 + 64 + 84 = 156. The max keeps an empty picker from counting a gap of -1.
    double width = 2 * trackInset * s + capsuleSpacing * s * std::max(0, count() - 1);
    for (const double title : titleWidths())
        width += title + 2 * metrics.padding * s;
    // Built from the rounded parts that layOutCapsules() also uses, so at this height the segments
    // get their full height: at scale 1.25, 35 + 2 · 4 = 43.
    return {int(std::ceil(width)), capsuleSegmentHeight() + 2 * capsuleInset()};
}

QSize SegmentedPicker::minimumSizeHint() const
{
    if (shape_ == Shape::butted)
        return {widthWithPadding(tightestSegmentPadding), sizeHint().height()};
    const double s = scale();
    // The same sum with shrunk titles and the tightest padding: titles of 40 and 60 at scale 1
    // make 6 + 2 + 42 + 59 = 109.
    double width = 2 * trackInset * s + capsuleSpacing * s * std::max(0, count() - 1);
    for (const double title : titleWidths())
        width += smallestTitleScale * title + 2 * tightestSegmentPadding * s;
    return {int(std::ceil(width)), sizeHint().height()};
}

void SegmentedPicker::resizeEvent(QResizeEvent*)
{
    layOutSegments();
}

// Only the track is painted here, beneath the segments, which are child widgets and paint after
// it. Butted segments bring their own outlines.
void SegmentedPicker::paintEvent(QPaintEvent*)
{
    if (shape_ != Shape::capsuleTrack)
        return;
    // The track: a capsule of the panel colour outlined by the button border, 1 point wide.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath track = capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(track, toQColor(Palette::panelBackground));
    painter.setPen(QPen(toQColor(Palette::buttonBorder), 1));
    painter.drawPath(track);
}

void SegmentedPicker::layOutSegments()
{
    if (shape_ == Shape::capsuleTrack)
        layOutCapsules();
    else
        layOutButted();
}

void SegmentedPicker::layOutButted()
{
    const std::vector<double> titles = titleWidths();
    const double idealPadding = metricsOf(shape_).padding * scale();
    // One padding for all segments, already in pixels, chosen from the titles, the scaled ideal
    // and the present width.
    const double padding = segmentedPickerPadding(titles, idealPadding, width());
    std::vector<SegmentSpan> spans = segmentedPickerSpans(titles, padding);
    // Sharing out applies only while room is left over. In a row that is just wide enough or too
    // narrow, the spans with the common padding stand.
    if (fillsWidth_ && !spans.empty() && spans.back().x + spans.back().width < width()) {
        std::vector<double> needs;
        for (const double title : titles)
            needs.push_back(title + 2 * padding);
        spans = sharedSegmentSpans(needs, width(), 0);
    }
    // The height comes from the hint and not from the widget, so a taller picker leaves its
    // segments at the top. The loop relies on one span per title, in the order of the segments.
    const int segmentHeightPixels = sizeHint().height();
    for (std::size_t at = 0; at < segments_.size(); ++at)
        segments_[at]->setGeometry(spans[at].x, 0, spans[at].width, segmentHeightPixels);
}

int SegmentedPicker::capsuleInset() const
{
    return int(std::lround(trackInset * scale()));
}

int SegmentedPicker::capsuleSegmentHeight() const
{
    return int(std::lround(metricsOf(Shape::capsuleTrack).height * scale()));
}

void SegmentedPicker::layOutCapsules()
{
    const int inset = capsuleInset();
    // Needs of 0 keep the titles out of the sharing, so a long title gets no wider capsule. The
    // room leaves out both insets, and the last argument starts the first capsule after the left
    // one.
    const std::vector<SegmentSpan> spans = sharedSegmentSpans(std::vector<double>(segments_.size(), 0.0),
                                                              width() - 2 * inset, capsuleSpacing * scale(), inset);
    // 28·s in whole pixels, centred in the track (inset by 3·s at the track's own height).
    const int segmentHeightPixels = std::clamp(capsuleSegmentHeight(), 0, std::max(0, height() - 2 * inset));
    const int top = (height() - segmentHeightPixels) / 2;
    for (std::size_t at = 0; at < segments_.size(); ++at)
        segments_[at]->setGeometry(spans[at].x, top, spans[at].width, segmentHeightPixels);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // An index outside the segments clears the choice: with three segments, 3 becomes -1.
    choose(index >= 0 && index < count() ? index : -1);
}

// Stores `index` unchecked, so callers must pass a segment's index or -1, which leaves every
// segment unchecked. It emits no segmentChosen; the click handler does that itself.
void SegmentedPicker::choose(int index)
{
    current_ = index;
    // An exclusive group cannot show no choice: it is made inclusive for the moment.
    group_->setExclusive(false);
    for (int i = 0; i < count(); ++i)
        segments_[std::size_t(i)]->setChecked(i == index);
    // Exclusive again only after the loop, when at most one segment is checked; before that, the
    // group would refuse to uncheck its checked button.
    group_->setExclusive(true);
}

}  // namespace quessel
