#pragma once

#include <cstdint>

#include <QDialog>
#include <QObject>
#include <QPointer>

class QWidget;

namespace quessel {

class AppSettings;
class FilmBaseApplyReportSheet;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// Presents the film-base apply report over the window of `host` while the model holds one: a
// sheet opens window-modal when a report is set, a new report replaces the one an open sheet
// shows, and a report cleared by the model (a new run starting) closes it. However the sheet is
// closed (Done, Return, Escape, the window), the report is cleared once and the sheet closes
// once; the clear while it closes neither reopens it nor clears twice.
class FilmBaseApplyReportPresenter : public QObject {
    Q_OBJECT

public:
    FilmBaseApplyReportPresenter(WorkspaceModel& model, const AppSettings& settings, QWidget& host);
    ~FilmBaseApplyReportPresenter() override;

    // The sheet while it is shown.
    FilmBaseApplyReportSheet* sheet() const;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void followReport();
    void dismissReport();

    WorkspaceModel& model_;
    const AppSettings& settings_;
    QWidget& host_;
    QPointer<QDialog> sheet_;  // a FilmBaseApplyReportSheet
    bool dismissing_ = false;
};

}  // namespace quessel
