#pragma once

#include <QWidget>

#include "app/inspector/MaskingPanelMaker.h"

namespace quessel {

class AppSettings;
class InspectorView;
class WorkspaceModel;

// The masking panel as the program makes it: a MaskingSection (MaskingPanelMaker).
MaskingPanel makeMaskingPanel(WorkspaceModel& model, double textScale, InspectorContext* context,
                              PreferencesStore* defaults, const MaskingSection* replaced);

// The inspector column. Past 500 points of width it switches to the wide presentation, which
// shows the inspector larger (its metrics times widePresentationScale) instead of wider, and
// below 460 back to normal (WidePresentation.h). It holds the InspectorView.
class AdaptiveInspectorView : public QWidget {
    Q_OBJECT

public:
    AdaptiveInspectorView(WorkspaceModel& model, AppSettings& settings, QWidget* parent = nullptr);

    bool usesWidePresentation() const { return usesWidePresentation_; }
    InspectorView& inspector() const { return *inspector_; }
    // The factor the inspector's metrics are multiplied by: 1, or the wide factor.
    double metricsScale() const;

Q_SIGNALS:
    void widePresentationChanged(bool usesWidePresentation);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followWidth();

    WorkspaceModel& model_;
    InspectorView* inspector_;
    bool usesWidePresentation_ = false;
};

}  // namespace quessel
