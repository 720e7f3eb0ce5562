// Export runs: the batch, the single file chosen in the save panel, and the full-size masters
// opened in another application. A run exports its frames one after another from the copies it
// was given, never stops for a frame's failure, reports the failures once at its end, and
// lowers the operation count exactly once however it ends. Masters that no application could
// open are named in an alert with their folder.

#include <algorithm>
#include <unordered_set>

#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportBatchNaming.h"
#include "app/workspace/export/ExportFrameRequest.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/ExportQueues.h"
#include "app/workspace/export/PositivesNotOpenedAlert.h"
#include "app/workspace/export/SingleFileName.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

constexpr const char* unresolvedNamesMessage = "Export could not resolve a file name for every selected item.";

// Lowers the export operation count when the run ends, whichever way it ends.
class ExportOperationGuard {
public:
    explicit ExportOperationGuard(WorkspaceModel& model)
        : model_(model)
    {
    }
    ~ExportOperationGuard() { model_.endExportOperation(); }
    ExportOperationGuard(const ExportOperationGuard&) = delete;
    ExportOperationGuard& operator=(const ExportOperationGuard&) = delete;

private:
    WorkspaceModel& model_;
};

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty())
            joined += '\n';
        joined += line;
    }
    return joined;
}

void markExporting(WorkspaceModel& model, const brisane::Uuid& frame)
{
    model.setExportState(frame, brisane::ConversionExportState::exporting(brisane::ExportStage::reading, 0));
}

}  // namespace

Task<void> WorkspaceModel::runBatchExport(FrameList frames, std::filesystem::path folder, CustomExportOptions options,
                                          ExportNamingTemplate naming, std::string fileExtension, Date date)
{
    ExportOperationGuard operation(*this);
    const std::unordered_set<std::string> existing = co_await exportFolderExistingNames(folder);
    auto limitOfFolder = [folder] { return fileNameLimit(folder); };
    const std::size_t nameLimit = co_await onQueue(exportListingQueue(), std::move(limitOfFolder));
    const std::vector<std::string> names = batchExportFileNames(frames, naming, fileExtension, existing, date);
    // Every frame needs a name of its own that stays inside the folder, with room for its
    // sidecar; otherwise nothing is touched.
    const bool resolved = names.size() == frames.size()
                       && std::ranges::all_of(names, [nameLimit](const std::string& name) {
                              return isSingleFileName(name, nameLimit);
                          });
    if (!resolved) {
        setExportErrorMessage(std::string(unresolvedNamesMessage));
        co_return;
    }

    std::vector<std::string> failures;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        markExporting(*this, frames[index].id());
        ExportFrameRequest request;
        request.folder = folder;
        request.maxLongEdge = options.maxLongEdge;
        request.format = options.format;
        request.jpegQuality = options.jpegQuality;
        request.fileName = names[index];
        ExportFrameOutcome outcome = co_await exportFrame(frames[index], std::move(request));
        if (outcome.failureLine)
            failures.push_back(std::move(*outcome.failureLine));
    }
    if (!failures.empty())
        setExportErrorMessage(joinedLines(failures));
}

Task<void> WorkspaceModel::runSingleFrameExport(brisane::NegativeConversionJob frame, ChosenExportDestination destination,
                                                CustomExportOptions options)
{
    ExportOperationGuard operation(*this);
    markExporting(*this, frame.id());
    ExportFrameRequest request;
    request.folder = destination.url.parent_path();
    request.maxLongEdge = options.maxLongEdge;
    request.format = options.format;
    request.jpegQuality = options.jpegQuality;
    request.destination = std::move(destination);
    ExportFrameOutcome outcome = co_await exportFrame(std::move(frame), std::move(request));
    if (outcome.failureLine)
        setExportErrorMessage(std::move(outcome.failureLine));
}

Task<void> WorkspaceModel::exportAndOpenPositives(FrameIDList frames, std::filesystem::path folder,
                                                  std::optional<std::filesystem::path> application)
{
    ExportOperationGuard operation(*this);
    FrameList copies;
    for (const brisane::Uuid& id : frames) {
        if (const brisane::NegativeConversionJob* queued = job(id))
            copies.push_back(*queued);
    }

    std::vector<std::filesystem::path> written;
    std::vector<std::string> failures;
    for (brisane::NegativeConversionJob& frame : copies) {
        markExporting(*this, frame.id());
        ExportFrameRequest request;
        request.folder = folder;
        request.fullSizeMaster = true;
        ExportFrameOutcome outcome = co_await exportFrame(std::move(frame), std::move(request));
        if (outcome.writtenURL)
            written.push_back(std::move(*outcome.writtenURL));
        if (outcome.failureLine)
            failures.push_back(std::move(*outcome.failureLine));
    }
    if (!failures.empty())
        setExportErrorMessage(joinedLines(failures));
    if (written.empty())
        co_return;
    // A positive that no application took was still written: the user is told where, in an
    // alert of its own that does not keep the run going.
    ModelHost& host = *environment_->host;
    std::vector<std::filesystem::path> notOpened;
    if (application) {
        if (!host.openFiles(written, application))
            notOpened = std::move(written);
    } else {
        for (std::filesystem::path& file : written)
            if (!host.openFiles({file}, std::nullopt))
                notOpened.push_back(std::move(file));
    }
    if (!notOpened.empty())
        (void)tasks().start(tellPositivesNotOpened(environment_->host, std::move(notOpened), application.has_value()));
}

}  // namespace quessel
