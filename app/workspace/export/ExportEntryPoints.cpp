// The export entry points of the export items sheet: the folder panel, the batch and the
// save-panel export of one frame. They only check that an export may start, settle the frames,
// the destination and the run's fixed values, count the run and start it; every refusal is
// silent. Panels are the host's, awaited without a nested event loop: once one closes, the
// guards are checked again and the frame is found again, so two exports never overlap. Before
// the save panel's file, or the sidecar beside it, is replaced, the user is asked once.

#include <system_error>
#include <unordered_set>

#include "Brisane/io/AtomicExportFileWriter.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFileWrite.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/export/ExportReplaceQuestion.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

// The extensions the save panel allows for a format.
std::vector<std::string> savePanelExtensions(CustomExportOptions::Format format)
{
    switch (format) {
    case CustomExportOptions::Format::jpeg: return {"jpg", "jpeg"};
    case CustomExportOptions::Format::tiff16: return {"tif", "tiff"};
    case CustomExportOptions::Format::dng: return {"dng"};
    }
    return {};
}

// The chosen file with what stands at its path now, as the panel has just closed: the writer
// replaces it only while it is still that file.
ChosenExportDestination chosenDestination(const std::filesystem::path& url)
{
    std::error_code error;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(url, error));
    return {url, existed, existed ? brisane::AtomicExportFileWriter::existingFileIdentity(url) : std::nullopt};
}

// Where the export panels open: the folder exported to last while it is still a folder, else
// the host's default one, so that the panel's own memory never decides.
std::optional<std::filesystem::path> exportPanelFolder(const ModelHost& host)
{
    std::error_code error;
    std::optional<std::filesystem::path> last = host.exportLastDestination();
    if (last && std::filesystem::is_directory(*last, error))
        return last;
    return host.defaultExportFolder();
}

}  // namespace

Task<std::optional<std::filesystem::path>> WorkspaceModel::chooseExportFolder()
{
    ModelHost& host = *environment_->host;
    ModelHost::OpenPanel panel;
    panel.message = "Choose a folder for exported positives";
    panel.prompt = "Export Here";
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = false;
    panel.canCreateDirectories = true;
    panel.directory = exportPanelFolder(host);
    const std::vector<std::filesystem::path> chosen = co_await host.runOpenPanel(std::move(panel));
    if (chosen.empty())
        co_return std::nullopt;
    co_return chosen.front();
}

void WorkspaceModel::startBatchExport(const FrameIDList& frames, const CustomExportOptions& options,
                                      const ExportNamingTemplate& naming, const std::filesystem::path& folder)
{
    if (exportCommandsRefused())
        return;
    // The caller's order, each frame once at its first mention; frames no longer queued are
    // passed over. The first queued frame of an id is the one exported.
    FrameList chosen;
    std::unordered_set<brisane::Uuid> seen;
    for (const brisane::Uuid& id : frames) {
        if (!seen.insert(id).second)
            continue;
        if (const brisane::NegativeConversionJob* queued = job(id))
            chosen.push_back(*queued);
    }
    if (chosen.empty())
        return;
    environment_->host->rememberExportDestination(folder);
    const Date date = environment_->wallClock->now();
    std::string extension(fileExtension(options.format));
    setActiveExportOperationCount(state_->activeExportOperationCount + 1);
    (void)tasks().start(runBatchExport(std::move(chosen), folder, options, naming, std::move(extension), date));
}

Task<void> WorkspaceModel::exportActiveFrameWithSavePanel(brisane::Uuid frame, CustomExportOptions options)
{
    if (state_->deferredTerminationRequested || isExportInProgress())
        co_return;
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued)
        co_return;
    const std::filesystem::path decodeURL = brisane::qsSourceURL(*queued, queued->recipe.qsInputSource);

    ModelHost& host = *environment_->host;
    ModelHost::SavePanel panel;
    panel.message = "Choose a name and location for the exported positive";
    panel.prompt = "Export";
    panel.directory = exportPanelFolder(host);
    // The proposal is free in the folder the panel opens in, as a batch's name is: neither the
    // file nor its sidecar replaces another export's. A name the user types is taken as typed,
    // once the user agreed to what it replaces.
    panel.suggestedName = positiveFileName(decodeURL, fileExtension(options.format));
    if (panel.directory) {
        const std::filesystem::path free = co_await availableExportDestination(*panel.directory, panel.suggestedName);
        panel.suggestedName = free.filename().string();
    }
    panel.allowedExtensions = savePanelExtensions(options.format);
    panel.canCreateDirectories = true;
    const std::optional<std::filesystem::path> url = co_await host.runSavePanel(std::move(panel));
    if (!url)
        co_return;
    const ChosenExportDestination destination = chosenDestination(*url);
    // The panel does not ask itself: one question names both the file and the sidecar (perhaps
    // another export's) that the export would write over, as they stood when the panel closed.
    const std::vector<std::filesystem::path> replaced = filesAnExportReplaces(*url);
    if (!replaced.empty()) {
        Answer<std::size_t> answer = host.runAlert(exportReplaceQuestion(*url, replaced));
        if (co_await answer != exportReplaceButton)
            co_return;
    }

    // Other work ran while the panel or the question was open: an export may have started, a
    // quit begun, the frame left the queue.
    if (state_->deferredTerminationRequested || isExportInProgress())
        co_return;
    queued = job(frame);
    if (!queued)
        co_return;
    host.setExportLastDestination(url->parent_path());
    beginSingleFrameExport(*queued, destination, options);
}

void WorkspaceModel::beginSingleFrameExport(const brisane::NegativeConversionJob& frame,
                                            const ChosenExportDestination& destination,
                                            const CustomExportOptions& options)
{
    setActiveExportOperationCount(state_->activeExportOperationCount + 1);
    (void)tasks().start(runSingleFrameExport(frame, destination, options));
}

}  // namespace quessel
