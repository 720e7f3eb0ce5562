#pragma once

#include <cstdint>

#include <QObject>
#include <QPointer>

class QWidget;

namespace quessel {

class AppSettings;
class FilmBaseApplySheet;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// Presents the film-base apply sheet over the window of `host` while the model's
// filmBaseApplySheetPresented is true: a new sheet each time it becomes true, opened
// window-modal; its Cancel and Apply set the flag back to false (which also clears the seed),
// and a flag cleared elsewhere closes the sheet.
class FilmBaseApplySheetPresenter : public QObject {
    Q_OBJECT

public:
    FilmBaseApplySheetPresenter(WorkspaceModel& model, const AppSettings& settings, QWidget& host);
    ~FilmBaseApplySheetPresenter() override;

    // The sheet while it is shown.
    FilmBaseApplySheet* sheet() const;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void followPresentation();

    WorkspaceModel& model_;
    const AppSettings& settings_;
    QWidget& host_;
    QPointer<FilmBaseApplySheet> sheet_;
};

}  // namespace quessel
