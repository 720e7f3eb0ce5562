// Export names and destination safety: the folder listing, the free-name search and the test
// that an export spares every source file of the queue, each run on the export listing queue.

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/export/ExportDestinationRefusal.h"
#include "app/workspace/export/ExportFolderNames.h"
#include "app/workspace/export/ExportQueues.h"
#include "app/workspace/export/OriginalScanCollision.h"

namespace quessel {

Task<std::unordered_set<std::string>> WorkspaceModel::exportFolderExistingNames(std::filesystem::path folder)
{
    // The closure owns a copy of the folder, so the work on the queue does not depend on this
    // coroutine's parameters.
    auto list = [folder] { return listExportFolderNames(folder); };
    std::unordered_set<std::string> names = co_await onQueue(exportListingQueue(), std::move(list));
    co_return names;
}

// The returned file name may differ from the one asked for. It was free when probed, but nothing
// is reserved, so another file can still take it before the export writes.
Task<std::filesystem::path> WorkspaceModel::availableExportDestination(std::filesystem::path folder,
                                                                      std::string fileName)
{
    auto probe = [folder, fileName] { return freeExportDestination(folder, fileName); };
    std::filesystem::path destination = co_await onQueue(exportListingQueue(), std::move(probe));
    co_return destination;
}

// Gives the source that writing to `destination` would replace, or none when all are spared.
Task<std::optional<std::filesystem::path>> WorkspaceModel::originalScanCollision(
    std::filesystem::path destination, std::vector<std::filesystem::path> sources)
{
    auto test = [destination, sources = std::move(sources)] { return firstReplacedSource(destination, sources); };
    std::optional<std::filesystem::path> collision = co_await onQueue(exportListingQueue(), std::move(test));
    co_return collision;
}

// Reads the live queue, so it is called on the model's side and its copy is handed to the listing
// queue.
std::vector<std::filesystem::path> WorkspaceModel::exportSourcesList() const
{
    std::vector<std::filesystem::path> sources;
    // Room for the most a frame can add: its source, its raw file and the file it is decoded from.
    sources.reserve(jobs().size() * 3);
    for (const brisane::NegativeConversionJob& job : jobs()) {
        sources.push_back(job.sourceURL());
        if (job.rawURL)
            sources.push_back(*job.rawURL);
        // May repeat a path already added; a duplicate only costs another comparison.
        sources.push_back(brisane::qsSourceURL(job, job.recipe.qsInputSource));
    }
    return sources;
}

// Completes normally when the destination spares the sources and throws otherwise, so a caller
// must await it before writing.
Task<void> WorkspaceModel::refuseOriginalScanCollision(std::filesystem::path destination)
{
    // The source list is built before the await suspends, so the test covers the queue as it stood
    // then.
    const std::optional<std::filesystem::path> collision =
        co_await originalScanCollision(std::move(destination), exportSourcesList());
    if (collision)
        throw ExportDestinationRefusal::wouldReplaceOriginalScan(collision->filename().string());
}

}  // namespace quessel
