#pragma once

// A surface that keeps only the texts painted on it, each with its font and where it starts, so
// a test can read what a widget draws and at which size without comparing pixels.
//
//   TextRecordingSurface surface(widget);
//   widget.render(&surface);
//   for (const DrawnText& drawn : surface.texts()) …

#include <limits>
#include <vector>

#include <QFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

namespace quessel::test {

struct DrawnText {
    QString text;
    QFont font;
    QPointF at;
};

class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override { texts.push_back({item.text(), item.font(), at}); }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnText> texts;
};

// A surface of the widget's size and resolution, or of a size and resolution of its own.
class TextRecordingSurface : public QPaintDevice {
public:
    explicit TextRecordingSurface(const QWidget& widget)
        : TextRecordingSurface(widget.size(), widget.logicalDpiY())
    {
    }
    TextRecordingSurface(QSize size, int dotsPerInch)
        : size_(size)
        , dpi_(dotsPerInch)
    {
    }
    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<DrawnText>& texts() const { return engine_.texts; }
    // The height a font is drawn at here, in logical pixels.
    double pixelSizeOf(const QFont& font) const
    {
        return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi_ / 72;
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return size_.width() * 254 / (10 * dpi_);
        case PdmHeightMM: return size_.height() * 254 / (10 * dpi_);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize size_;
    int dpi_;
    mutable TextRecordingEngine engine_;
};

}  // namespace quessel::test
