#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "Brisane/engine/HistogramData.h"

namespace quessel {

// The histogram's series screened together in one transparent premultiplied image, ready to be
// composited once over whatever lies behind. The image is made again only when the data, the
// mode, the size or the pixel ratio changed, so a repaint of unchanged data only draws it.
class HistogramPlotLayer {
public:
    // The plot of `data` at `size` (device-independent pixels) on a screen of `pixelRatio`.
    const QImage& image(const std::optional<brisane::HistogramData>& data, bool showsRGB, QSize size,
                        double pixelRatio);

private:
    std::optional<brisane::HistogramData> data_;
    bool showsRGB_ = true;
    QSize size_;
    double pixelRatio_ = 0;
    QImage image_;
};

// A filled histogram of a rendered preview: the red, green and blue counts overlaid, or the
// luminance alone. Draws nothing without data; transparent elsewhere.
class HistogramPlot : public QWidget {
public:
    explicit HistogramPlot(QWidget* parent = nullptr);

    const std::optional<brisane::HistogramData>& data() const { return data_; }
    void setData(std::optional<brisane::HistogramData> data);
    bool showsRGB() const { return showsRGB_; }
    void setShowsRGB(bool showsRGB);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<brisane::HistogramData> data_;
    bool showsRGB_ = true;
    HistogramPlotLayer layer_;
};

}  // namespace quessel
