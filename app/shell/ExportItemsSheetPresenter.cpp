/*
 * Keeps the export sheet in step with the model's seed. Property changes arrive in
 * modelPropertyChanged(); a seed change goes to followSeed(), which opens or closes the sheet, and
 * a queue change refreshes the rows of an open one. present() wires the sheet's callbacks to the
 * model, and the sheet's finished signal clears the seed, so the seed and sheet_ end together
 * whichever side closes first.
 */
#include "app/shell/ExportItemsSheetPresenter.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/queue/ExportItemsSheet.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/ShownThumbnail.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/export/ExportHeaderRead.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

brisane::Image thumbnailOf(const WorkspaceModel& model, const brisane::Uuid& id)
{
    // First hit wins, positives before display thumbnails before the plain ones. A null image
    // counts as missing, so a frame with a null positive still gets its display thumbnail.
    for (const WorkspaceModel::ImagesByFrame* images :
         {&model.positiveThumbnails(), &model.displayThumbnails(), &model.thumbnails()}) {
        if (auto found = images->find(id); found != images->end() && !found->second.isNull())
            return found->second;
    }
    return {};
}

void openInFileManager(const std::filesystem::path& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace

std::vector<ExportItemRow> exportItemRows(const WorkspaceModel& model)
{
    std::vector<ExportItemRow> rows;
    for (const brisane::NegativeConversionJob& frame : model.jobs()) {
        const std::filesystem::path source = brisane::qsSourceURL(frame, frame.recipe.qsInputSource);
        // A source of /scans/roll4.tif gives the label "roll4" and the display label "roll4.tif";
        // with an empty path both fall back to the frame's displayName.
        const std::string stem = source.stem().string();
        const std::string file = source.filename().string();
        rows.push_back({.id = frame.id(),
                        .label = stem.empty() ? frame.displayName : stem,
                        .displayLabel = file.empty() ? frame.displayName : file,
                        .thumbnail = thumbnailOf(model, frame.id()),
                        .alreadyExported = frame.exportState.is<brisane::ConversionExportState::Exported>()});
    }
    return rows;
}

ExportItemsSheetPresenter::ExportItemsSheetPresenter(WorkspaceModel& model, AppSettings& settings, QWidget& window,
                                                     ExportFolderOpener openFolder)
    : QObject(&window)
    , model_(model)
    , settings_(settings)
    , window_(window)
    , openFolder_(openFolder ? std::move(openFolder) : ExportFolderOpener(openInFileManager))
{
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &ExportItemsSheetPresenter::modelPropertyChanged);
    // A seed set before this presenter existed announces no further change, so it is looked at
    // once here.
    followSeed();
}

ExportItemsSheet* ExportItemsSheetPresenter::sheet() const
{
    return sheet_;
}

void ExportItemsSheetPresenter::modelPropertyChanged(WorkspaceProperty property)
{
    // Rows are rebuilt whole from the queue; without an open sheet a queue change needs no work,
    // as present() reads the queue afresh.
    if (property == WorkspaceProperty::exportItemsSheetSeed)
        followSeed();
    else if (property == WorkspaceProperty::jobs && sheet_)
        sheet_->state().setItems(exportItemRows(model_));
}

void ExportItemsSheetPresenter::followSeed()
{
    // Only a mismatch acts. A seed replaced by another while the sheet is open leaves the sheet as
    // it is, with the checks it started from.
    if (model_.exportItemsSheetSeed() && !sheet_)
        present();
    else if (!model_.exportItemsSheetSeed() && sheet_)
        sheet_->done(QDialog::Rejected);  // the seed went elsewhere: the sheet goes too
}

void ExportItemsSheetPresenter::present()
{
    // The callbacks below capture the model through this reference, not the presenter or a local
    // of present(), because they run after present() has returned.
    WorkspaceModel& model = model_;
    ExportItemsSheetInputs inputs;
    inputs.items = exportItemRows(model);
    const std::vector<brisane::Uuid>& seed = *model.exportItemsSheetSeed();
    inputs.initiallyChecked = {seed.begin(), seed.end()};
    // Looked up by id at each call, since the frame may have left the queue while the sheet is
    // open; it then has no source.
    inputs.sourceURLProvider = [&model](const brisane::Uuid& id) -> std::optional<std::filesystem::path> {
        const brisane::NegativeConversionJob* frame = model.job(id);
        if (!frame)
            return std::nullopt;
        return brisane::qsSourceURL(*frame, frame->recipe.qsInputSource);
    };
    inputs.existingNames = [](std::filesystem::path folder) {
        return WorkspaceModel::exportFolderExistingNames(std::move(folder));
    };
    inputs.chooseFolder = [&model] { return model.chooseExportFolder(); };
    inputs.initialFolder = settings_.writableExportDestination();
    inputs.onExportSingle = [&model](brisane::Uuid frame, CustomExportOptions options) {
        (void)model.tasks().start(model.exportActiveFrameWithSavePanel(frame, options));
    };
    inputs.onExportBatch = [&model](ExportFrameIDs frames, CustomExportOptions options, ExportNamingTemplate naming,
                                    std::filesystem::path folder) {
        model.startBatchExport(frames, options, naming, folder);
    };
    // Cancel only clears the seed; the announced change reaches followSeed(), which closes the
    // sheet if it is still open.
    inputs.onCancel = [&model] {
        if (model.exportItemsSheetSeed())
            model.setExportItemsSheetSeed(std::nullopt);
    };

    ExportItemsSheetServices services;
    services.settings = &settings_;
    services.runtime = model.environment().runtime;
    services.clock = model.environment().wallClock.get();
    services.headerLongEdge = [](std::filesystem::path file) { return readHeaderLongEdge(std::move(file)); };

    // Parented to the top-level window, which window_ itself need not be. The sheet deletes itself
    // on close, and sheet_ is a QPointer, so it never dangles.
    auto* sheet = new ExportItemsSheet(std::move(inputs), std::move(services), openFolder_, window_.window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    // However the sheet closes, the seed is cleared (and announced only when it was still set).
    connect(sheet, &QDialog::finished, this, [this] {
        // Forgotten before the seed is cleared: the change announced below runs followSeed()
        // again, which would otherwise find a sheet and call done() on it a second time.
        sheet_ = nullptr;
        if (model_.exportItemsSheetSeed())
            model_.setExportItemsSheetSeed(std::nullopt);
    });
    // open() returns at once, so the finished handler has to be connected before it.
    sheet->open();
}

}  // namespace quessel
