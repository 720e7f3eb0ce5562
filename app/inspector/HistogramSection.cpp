/*
 * Puts a histogram plot into a painted frame and gives the section a header button that switches
 * the plot's mode. The button only changes the setting; the setting's change signal then updates
 * the button and the plot, so both follow the stored value. New histogram data arrives through the
 * model's notifier. Both display methods also run once at the end of construction, so the section
 * starts with current values.
 */
#include "app/inspector/HistogramSection.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "Brisane/engine/HistogramData.h"
#include "app/viewkit/HistogramPlot.h"
#include "app/viewkit/InspectorExpansionKeys.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

constexpr double plotHeight = 104;
constexpr double cornerRadius = 4;

QPainterPath plotOutline(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

// The rim drawn over the plot: 1 point of grey 90 at opacity 0.35.
class PlotRim : public QWidget {
public:
    // The rim covers the whole plot, so mouse events have to pass through it to reach the plot.
    explicit PlotRim(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(toQColor(PaintColor{Palette::outline, 0.35}), 1));
        painter.setBrush(Qt::NoBrush);
        // A 1-point pen is centred on its path. On a 200 by 104 frame the half-point inset runs
        // the path from 0.5 to 199.5, so the full stroke stays inside the widget.
        painter.drawPath(plotOutline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

}  // namespace

HistogramPlotFrame::HistogramPlotFrame(QWidget* parent)
    : QWidget(parent), plot_(new HistogramPlot(this)), rim_(new PlotRim(this))
{
    setObjectName("histogramPlot");
    // At a scale of 1.25 this gives 130. The scale is read only here, so a frame keeps its height
    // until it is made anew.
    setFixedHeight(static_cast<int>(std::lround(plotHeight * inspectorScale())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rim_->raise();
}

void HistogramPlotFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(plotOutline(QRectF(rect())), toQColor(PaintColor{Palette::panelBackground, 0.7}));
}

// The two children are in no layout, so their size has to be set by hand at each resize.
void HistogramPlotFrame::resizeEvent(QResizeEvent*)
{
    plot_->setGeometry(rect());
    rim_->setGeometry(rect());
}

// The base class needs the frame and the button before this class's own members exist, so they are
// made as arguments here and passed on to the private constructor, which also stores them.
HistogramSection::HistogramSection(WorkspaceModel& model, AppSettings& settings, InspectorContext* context,
                                   QWidget* parent)
    : HistogramSection(model, settings, context, parent, new HistogramPlotFrame, new QPushButton)
{
}

HistogramSection::HistogramSection(WorkspaceModel& model, AppSettings& settings, InspectorContext* context,
                                   QWidget* parent, HistogramPlotFrame* frame, QPushButton* modeButton)
    : CollapsibleSection("HISTOGRAM", inspectorKeys::histogram, frame, settings.defaults(), context, modeButton, parent)
    , model_(model)
    , settings_(settings)
    , frame_(frame)
    , modeButton_(modeButton)
{
    modeButton_->setObjectName("histogramModeButton");
    setInspectorFont(*modeButton_, 10, true);
    setRestingForeground(*modeButton_, Palette::textPrimary);
    modeButton_->setToolTip("Switch between RGB overlay and luminance");
    connect(modeButton_, &QPushButton::clicked, this,
            [this] { settings_.setHistogramShowsRGB(!settings_.histogramShowsRGB()); });
    connect(&settings_, &AppSettings::histogramShowsRGBChanged, this, &HistogramSection::showMode);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        if (property == WorkspaceProperty::histogram)
            showHistogram();
    });
    showMode();
    showHistogram();
}

HistogramPlot& HistogramSection::plot() const
{
    return frame_->plot();
}

void HistogramSection::showHistogram()
{
    plot().setData(model_.histogram());
}

void HistogramSection::showMode()
{
    const bool rgb = settings_.histogramShowsRGB();
    modeButton_->setText(rgb ? "RGB" : "LUM");
    // The name says what a press does.
    modeButton_->setAccessibleName(rgb ? "Show luminance histogram" : "Show RGB histogram");
    plot().setShowsRGB(rgb);
}

}  // namespace quessel
