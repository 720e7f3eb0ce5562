/*
 * Keeps at most one sheet in step with the model's presentation flag. Both the constructor and the
 * flag's change signal lead to `followPresentation`, which opens or dismisses as needed.
 */
#include "app/queue/FilmBaseApplySheetPresenter.h"

#include <QWidget>

#include "app/queue/FilmBaseApplySheet.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

FilmBaseApplySheetPresenter::FilmBaseApplySheetPresenter(WorkspaceModel& model, const AppSettings& settings,
                                                         QWidget& host)
    : QObject(&host)
    , model_(model)
    , settings_(settings)
    , host_(host)
{
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &FilmBaseApplySheetPresenter::modelPropertyChanged);
    // The flag may already be set, and no change signal would come for that.
    followPresentation();
}

FilmBaseApplySheetPresenter::~FilmBaseApplySheetPresenter() = default;

FilmBaseApplySheet* FilmBaseApplySheetPresenter::sheet() const
{
    return sheet_;
}

void FilmBaseApplySheetPresenter::modelPropertyChanged(WorkspaceProperty property)
{
    if (property == WorkspaceProperty::filmBaseApplySheetPresented)
        followPresentation();
}

void FilmBaseApplySheetPresenter::followPresentation()
{
    if (!model_.filmBaseApplySheetPresented()) {
        if (sheet_)
            sheet_->dismiss();
        return;
    }
    if (sheet_)
        return;
    WorkspaceModel& model = model_;
    // Cancelling only clears the flag; the model's change signal then brings `followPresentation`
    // back to dismiss the sheet.
    auto* sheet = new FilmBaseApplySheet(
        model_, settings_, [&model] { model.setFilmBaseApplySheetPresented(false); }, host_.window());
    // `finished` is emitted from inside the sheet's own calls, so deletion waits for the event
    // loop instead of destroying an object still running.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet_ == sheet)
            sheet_ = nullptr;  // a new presentation makes a new sheet, even before this one is gone
        sheet->deleteLater();
    });
    sheet_ = sheet;
    sheet->open();
}

}  // namespace quessel
