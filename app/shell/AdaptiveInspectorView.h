#pragma once

#include <QWidget>

namespace quessel {

class WorkspaceModel;

// The inspector column. Past 500 points of width it switches to the wide presentation, which
// shows the inspector larger (its metrics times widePresentationScale) instead of wider, and
// below 460 back to normal (WidePresentation.h). The inspector's sections join it later; until
// then it is the column's empty panel.
class AdaptiveInspectorView : public QWidget {
    Q_OBJECT

public:
    explicit AdaptiveInspectorView(WorkspaceModel& model, QWidget* parent = nullptr);

    bool usesWidePresentation() const { return usesWidePresentation_; }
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
    bool usesWidePresentation_ = false;
};

}  // namespace quessel
