/*
 * Keeps one sheet in step with the model's report: followReport() compares the two and opens or
 * closes the sheet. The user's way out runs through dismissReport(), which clears the report and
 * lets the resulting change signal do the closing, so both directions end in the same place.
 */
#include "app/queue/FilmBaseApplyReportPresenter.h"

#include <QWidget>

#include "app/queue/FilmBaseApplyReportSheet.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

FilmBaseApplyReportPresenter::FilmBaseApplyReportPresenter(WorkspaceModel& model, const AppSettings& settings,
                                                           QWidget& host)
    : QObject(&host)
    , model_(model)
    , settings_(settings)
    , host_(host)
{
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &FilmBaseApplyReportPresenter::modelPropertyChanged);
    // The model may already hold a report, for which no change signal would come.
    followReport();
}

FilmBaseApplyReportPresenter::~FilmBaseApplyReportPresenter()
{
    delete sheet_;  // a sheet still open goes with the view that presents it
}

FilmBaseApplyReportSheet* FilmBaseApplyReportPresenter::sheet() const
{
    return static_cast<FilmBaseApplyReportSheet*>(sheet_.data());
}

void FilmBaseApplyReportPresenter::modelPropertyChanged(WorkspaceProperty property)
{
    if (property == WorkspaceProperty::filmBaseApplyReport)
        followReport();
}

void FilmBaseApplyReportPresenter::followReport()
{
    if (!model_.filmBaseApplyReport()) {
        if (FilmBaseApplyReportSheet* closing = sheet()) {
            // Forgotten before it is closed, so a nested call during dismiss() finds no sheet to
            // close again.
            sheet_ = nullptr;
            closing->dismiss();
            closing->deleteLater();
        }
        return;
    }
    if (sheet_ || dismissing_)
        return;  // an open sheet shows the new report by itself
    auto* sheet = new FilmBaseApplyReportSheet(model_, settings_, [this] { dismissReport(); }, host_.window());
    sheet_ = sheet;
    sheet->open();
}

void FilmBaseApplyReportPresenter::dismissReport()
{
    if (dismissing_)
        return;
    // While this is set, followReport() can close the sheet but cannot open one, and a second
    // dismissal returns at once.
    dismissing_ = true;
    if (model_.filmBaseApplyReport())
        model_.setFilmBaseApplyReport(std::nullopt);  // closes the sheet through followReport
    else
        followReport();
    dismissing_ = false;
}

}  // namespace quessel
