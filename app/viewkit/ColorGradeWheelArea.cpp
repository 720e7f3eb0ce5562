/*
 * Arranges four grading wheels for the current focus and answers the parent layout's size
 * questions. A focus change stores the focus and scale, switches the wheels' visibility, announces
 * new size hints and lays out again; a resize only lays out again. The size queries compute from a
 * proposed width and leave the wheels untouched, while the layout pass sets the real diameters
 * first and then places the wheels by their resulting size hints.
 */
#include "app/viewkit/ColorGradeWheelArea.h"

#include <algorithm>
#include <cmath>

#include "app/viewkit/ColorGradeWheel.h"

namespace quessel {

namespace {

constexpr int rowSpacing = 10;
using C = ColorGradeWheelChannel;

int wholePoints(double points)
{
    return int(std::ceil(points - 1e-9));
}

}  // namespace

ColorGradeWheelArea::ColorGradeWheelArea(std::array<ColorGradeWheel*, 4> wheels, QWidget* parent)
    : QWidget(parent)
    , wheels_(wheels)
{
    // Reparenting hides a widget, so the wheels stay invisible until showFocus turns on those it
    // needs. The pointers must not be null.
    for (ColorGradeWheel* wheel : wheels_)
        wheel->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, since narrower wheels are also lower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ColorGradeWheel& ColorGradeWheelArea::wheel(ColorGradeWheelChannel channel) const
{
    return *wheels_[static_cast<std::size_t>(channel)];
}

ColorGradeWheelChannel ColorGradeWheelArea::focusedChannel() const
{
    for (ColorGradeWheelChannel channel : colorGradeWheelChannels)
        if (colorGradingShowsWheel(focus_, channel))
            return channel;
    return C::global;
}

void ColorGradeWheelArea::showFocus(ColorGradingFocus focus, double scale)
{
    // Stored before anything else, because the diameters and size hints below are computed from
    // these two fields.
    focus_ = focus;
    scale_ = scale;
    for (ColorGradeWheelChannel channel : colorGradeWheelChannels)
        wheel(channel).setVisible(colorGradingShowsWheel(focus, channel));
    updateGeometry();
    // Called directly because a new focus may leave the area's size as it was, and then no resize
    // event would come.
    layOut();
}

double ColorGradeWheelArea::diameterAt(ColorGradeWheelChannel channel, int width) const
{
    return colorGradingFittedWheelDiameter(focus_, channel, scale_, width);
}

QSize ColorGradeWheelArea::wheelSizeAt(ColorGradeWheelChannel channel, int width) const
{
    return wheel(channel).sizeAt(diameterAt(channel, width));
}

QSize ColorGradeWheelArea::sizeHint() const
{
    const auto specified = [this](ColorGradeWheelChannel channel) {
        return colorGradingWheelDiameter(focus_, channel, scale_);
    };
    const double space = colorGradingWheelSpace;
    // The wider of the two rows decides. With diameters of 100 above and 80 and 80 below, and a
    // gap of 8, the rows need 116 and 184, so the width is 184.
    const int width = focus_ == ColorGradingFocus::overview
        ? wholePoints(std::max(specified(C::midtones) + 2 * space, specified(C::shadows) + specified(C::highlights) + 3 * space))
        : wholePoints(specified(focusedChannel()) + 2 * space);
    return {width, heightForWidth(width)};
}

QSize ColorGradeWheelArea::minimumSizeHint() const
{
    // A disc of diameter 0 adds no width, which leaves the wider of the title and the readout.
    const auto titleWidth = [this](ColorGradeWheelChannel channel) { return wheel(channel).sizeAt(0).width(); };
    const double space = colorGradingWheelSpace;
    const int width = focus_ == ColorGradingFocus::overview
        ? wholePoints(std::max(titleWidth(C::midtones) + 2 * space, titleWidth(C::shadows) + titleWidth(C::highlights) + 3 * space))
        : wholePoints(titleWidth(focusedChannel()) + 2 * space);
    return {width, heightForWidth(width)};
}

int ColorGradeWheelArea::heightForWidth(int width) const
{
    if (focus_ != ColorGradingFocus::overview)
        return wheelSizeAt(focusedChannel(), width).height();
    return wheelSizeAt(C::midtones, width).height() + rowSpacing +
           std::max(wheelSizeAt(C::shadows, width).height(), wheelSizeAt(C::highlights, width).height());
}

void ColorGradeWheelArea::resizeEvent(QResizeEvent*)
{
    layOut();
}

void ColorGradeWheelArea::layOut()
{
    // Until a layout has given the area its width, the wheels keep the diameters they were made with.
    if (!testAttribute(Qt::WA_Resized))
        return;
    const int w = width();
    // All diameters are set before any placing, since the size hints read below depend on them.
    for (ColorGradeWheelChannel channel : colorGradeWheelChannels)
        if (colorGradingShowsWheel(focus_, channel))
            wheel(channel).setDiameter(diameterAt(channel, w));
    const auto centred = [w](ColorGradeWheel& shown, int y) {
        const QSize size = shown.sizeHint();
        shown.setGeometry((w - size.width()) / 2, y, size.width(), size.height());
    };
    if (focus_ != ColorGradingFocus::overview) {
        centred(wheel(focusedChannel()), 0);
        return;
    }
    ColorGradeWheel& top = wheel(C::midtones);
    centred(top, 0);
    const int y = top.sizeHint().height() + rowSpacing;
    const QSize left = wheel(C::shadows).sizeHint();
    const QSize right = wheel(C::highlights).sizeHint();
    // Three flexible gaps of equal width: before, between and after the two wheels.
    const double free = std::max(0, w - left.width() - right.width());
    // With a width of 300 and wheels 100 and 110 wide, 90 is free: the left wheel starts at 30,
    // the right one at 160 and ends at 270. With nothing free the two stand edge to edge.
    wheel(C::shadows).setGeometry(int(std::lround(free / 3)), y, left.width(), left.height());
    wheel(C::highlights).setGeometry(int(std::lround(2 * free / 3)) + left.width(), y, right.width(), right.height());
}

}  // namespace quessel
