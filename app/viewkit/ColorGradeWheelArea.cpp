#include "app/viewkit/ColorGradeWheelArea.h"

#include <algorithm>
#include <cmath>

#include "app/viewkit/ColorGradeWheel.h"

namespace quessel {

namespace {

constexpr int rowSpacing = 10;

}  // namespace

ColorGradeWheelArea::ColorGradeWheelArea(std::array<ColorGradeWheel*, 4> wheels, QWidget* parent)
    : QWidget(parent)
    , wheels_(wheels)
{
    for (ColorGradeWheel* wheel : wheels_)
        wheel->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ColorGradeWheel& ColorGradeWheelArea::wheel(ColorGradeWheelChannel channel) const
{
    return *wheels_[static_cast<std::size_t>(channel)];
}

void ColorGradeWheelArea::showFocus(ColorGradingFocus focus, double scale)
{
    focus_ = focus;
    for (ColorGradeWheelChannel channel : colorGradeWheelChannels) {
        ColorGradeWheel& shown = wheel(channel);
        const bool visible = colorGradingShowsWheel(focus, channel);
        if (visible)
            shown.setDiameter(colorGradingWheelDiameter(focus, channel, scale));
        shown.setVisible(visible);
    }
    updateGeometry();
    layOut();
}

QSize ColorGradeWheelArea::sizeHint() const
{
    using C = ColorGradeWheelChannel;
    if (focus_ != ColorGradingFocus::overview) {
        for (ColorGradeWheelChannel channel : colorGradeWheelChannels)
            if (colorGradingShowsWheel(focus_, channel))
                return wheel(channel).sizeHint();
        return {};
    }
    const QSize top = wheel(C::midtones).sizeHint();
    const QSize left = wheel(C::shadows).sizeHint();
    const QSize right = wheel(C::highlights).sizeHint();
    return {std::max(top.width(), left.width() + right.width()),
            top.height() + rowSpacing + std::max(left.height(), right.height())};
}

void ColorGradeWheelArea::resizeEvent(QResizeEvent*)
{
    layOut();
}

void ColorGradeWheelArea::layOut()
{
    using C = ColorGradeWheelChannel;
    const int w = width();
    const auto centred = [w](ColorGradeWheel& shown, int y) {
        const QSize size = shown.sizeHint();
        shown.setGeometry((w - size.width()) / 2, y, size.width(), size.height());
    };
    if (focus_ != ColorGradingFocus::overview) {
        for (ColorGradeWheelChannel channel : colorGradeWheelChannels)
            if (colorGradingShowsWheel(focus_, channel))
                centred(wheel(channel), 0);
        return;
    }
    ColorGradeWheel& top = wheel(C::midtones);
    centred(top, 0);
    const int y = top.sizeHint().height() + rowSpacing;
    const QSize left = wheel(C::shadows).sizeHint();
    const QSize right = wheel(C::highlights).sizeHint();
    // Three flexible gaps of equal width: before, between and after the two wheels.
    const double free = std::max(0, w - left.width() - right.width());
    wheel(C::shadows).setGeometry(int(std::lround(free / 3)), y, left.width(), left.height());
    wheel(C::highlights).setGeometry(int(std::lround(2 * free / 3)) + left.width(), y, right.width(), right.height());
}

}  // namespace quessel
