/*
 * Hosts the inspector in a filled column and flips it between normal and wide presentation as the
 * column's width changes. Resize and show events both end in followWidth(), which keeps the state
 * in usesWidePresentation_ and signals only a real change; metricsScale() reads the same flag.
 */
#include "app/shell/AdaptiveInspectorView.h"

#include <QBoxLayout>

#include "app/inspector/InspectorView.h"
#include "app/masking/MaskingSection.h"
#include "app/queue/FilmBaseApplyReportPresenter.h"
#include "app/viewkit/PaletteQt.h"
#include "app/shell/WidePresentation.h"

namespace quessel {

MaskingPanel makeMaskingPanel(WorkspaceModel& model, double textScale, InspectorContext* context,
                              PreferencesStore* defaults, const MaskingSection* replaced)
{
    auto* section = new MaskingSection(model, textScale, context, defaults);
    // On a rebuild the new section takes over the view state of the one it replaces; the first one
    // has none to take.
    if (replaced)
        section->carryViewStateFrom(*replaced);
    return {section, section};
}

AdaptiveInspectorView::AdaptiveInspectorView(WorkspaceModel& model, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , inspector_(new InspectorView(model, settings, makeMaskingPanel))
{
    new FilmBaseApplyReportPresenter(model, settings, *inspector_);  // what a batch apply did
    setObjectName("inspectorColumn");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::panelSurface));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inspector_);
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
    // A hidden column's width is ignored; showEvent() measures again when it appears.
    if (!isVisible())
        return;
    // The current state matters between the two thresholds: at 480 points a wide column stays wide
    // and a normal one stays normal.
    const bool wide = usesWidePresentationAfterResize(usesWidePresentation_, width());
    if (wide == usesWidePresentation_)
        return;
    usesWidePresentation_ = wide;
    Q_EMIT widePresentationChanged(wide);
}

}  // namespace quessel
