/*
 * Paints a histogram through a cached image. The widget holds the data and the mode, and its
 * setters only schedule a repaint; painting then asks the layer for an image at the widget's
 * present size and pixel ratio. The layer compares these inputs with those of its last image and
 * rasterizes only on a difference.
 */
#include "app/viewkit/HistogramPlot.h"

#include <cmath>

#include <QPainter>

#include "app/viewkit/HistogramPlotGeometry.h"

namespace quessel {

const QImage& HistogramPlotLayer::image(const std::optional<brisane::HistogramData>& data, bool showsRGB, QSize size,
                                        double pixelRatio)
{
    if (!image_.isNull() && data == data_ && showsRGB == showsRGB_ && size == size_ && pixelRatio == pixelRatio_)
        return image_;
    const QSize pixels(static_cast<int>(std::lround(size.width() * pixelRatio)),
                       static_cast<int>(std::lround(size.height() * pixelRatio)));
    // The image is kept between data: a new one only when its pixel size changes.
    if (image_.size() != pixels || image_.format() != QImage::Format_ARGB32_Premultiplied)
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(pixelRatio);
    // An empty size leaves a null image without pixels to write to.
    if (!pixels.isEmpty()) {
        const HistogramPlotShape shape =
            histogramPlotShape(data, showsRGB, static_cast<double>(pixels.width()), static_cast<double>(pixels.height()));
        // The shape is built in device pixels to match the rows, and the byte length of a line is
        // divided by 4 because the stride counts 32-bit pixels.
        rasterizeHistogramLayer(shape, reinterpret_cast<std::uint32_t*>(image_.bits()), pixels.width(),
                                pixels.height(), static_cast<int>(image_.bytesPerLine() / 4));
    }
    data_ = data;
    showsRGB_ = showsRGB;
    size_ = size;
    pixelRatio_ = pixelRatio;
    return image_;
}

HistogramPlot::HistogramPlot(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass to whatever lies beneath the plot.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HistogramPlot::setData(std::optional<brisane::HistogramData> data)
{
    if (data == data_)
        return;
    data_ = std::move(data);
    update();
}

void HistogramPlot::setShowsRGB(bool showsRGB)
{
    if (showsRGB == showsRGB_)
        return;
    showsRGB_ = showsRGB;
    update();
}

void HistogramPlot::paintEvent(QPaintEvent*)
{
    if (!data_ || data_->sampleCount < 1)
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), layer_.image(data_, showsRGB_, size(), devicePixelRatioF()));
}

}  // namespace quessel
