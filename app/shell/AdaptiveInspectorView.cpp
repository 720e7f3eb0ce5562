#include "app/shell/AdaptiveInspectorView.h"

#include "app/shell/PaletteQt.h"
#include "app/shell/WidePresentation.h"

namespace quessel {

AdaptiveInspectorView::AdaptiveInspectorView(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("inspectorColumn");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::panelSurface));
    setPalette(palette);
}

double AdaptiveInspectorView::metricsScale() const
{
    return usesWidePresentation_ ? widePresentationScale : 1.0;
}

void AdaptiveInspectorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followWidth();
}

void AdaptiveInspectorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWidth();
}

void AdaptiveInspectorView::followWidth()
{
    if (!isVisible())
        return;
    const bool wide = usesWidePresentationAfterResize(usesWidePresentation_, width());
    if (wide == usesWidePresentation_)
        return;
    usesWidePresentation_ = wide;
    Q_EMIT widePresentationChanged(wide);
}

}  // namespace quessel
