// Adding files and folders to the queue: the Open panel (image files and folders, opening where
// it was last confirmed), the listing in the background, one new frame per file not queued yet,
// the bookmarks of the new and the already queued files, the first frame selected when none is
// active, and the short notice when nothing, or not everything, was added. Only the latest
// addition's notice is shown (its generation); additions that found images wait while the saved
// workspace is being restored.

#include <chrono>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "Brisane/io/ImageSourceCollection.h"
#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/QueueCall.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/EmptyDropProbe.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/UnsupportedFiles.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

// Each notice gets this full span from its own timer task: one posted at 0 s and replaced at 3 s
// leaves the second showing until 7 s, because the first timer finds a different token when it
// wakes.
constexpr auto queueAddNoticeDuration = 4s;

const char* const unsupportedFilesDetail =
    "Quessel opens JPEG, TIFF, PNG and HEIC scans and NEF, ARW, CR2, CR3, RAF and DNG RAW files. "
    "Other image types are skipped.";

bool isValidUtf8(const std::string& text)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // hold it back for a next call, and a path ending in a lone lead byte would pass.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The named QString type matters: decode() returns a lazy proxy, and the conversion to QString
    // does the decoding. With auto, nothing would be decoded and hasError() would stay false.
    [[maybe_unused]] QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

// The workspace file holds paths as UTF-8 text: a path that is not UTF-8 could never be saved
// (and would fail every later save), so the addition treats it as if it did not exist.
void dropUnwritablePaths(brisane::ImageSourceCollection& collection)
{
    // A pair goes as a whole when either path fails; the scan is not kept without its RAW file.
    std::erase_if(collection.sources, [](const brisane::SourcePair& pair) {
        return !isValidUtf8(pair.sourceURL.native()) || (pair.rawURL && !isValidUtf8(pair.rawURL->native()));
    });
    // Filtered as well, so that these files are not counted in the notice about unsupported types.
    std::erase_if(collection.unsupportedImageFiles,
                  [](const std::filesystem::path& file) { return !isValidUtf8(file.native()); });
}

// Gives the first item the user added, not the first image found in it. selectQueuedFrame compares
// it with the frames' source files, so a folder in first place leaves the selection alone.
std::optional<std::filesystem::path> firstURLWhen(bool focus, const std::vector<std::filesystem::path>& urls)
{
    if (!focus || urls.empty())
        return std::nullopt;
    return urls.front();
}

// The files the Open panel offers: every kind the loader takes, in the order of its table.
std::vector<std::string> openPanelExtensions()
{
    std::vector<std::string> extensions;
    for (const brisane::SourceFileType& type : brisane::sourceFileTypes())
        extensions.emplace_back(type.extension);
    return extensions;
}

// The Open panel starts in the folder it was last confirmed in while that folder still exists,
// else in the home folder (never the program's working folder).
std::filesystem::path openPanelStartFolder(const std::optional<std::filesystem::path>& remembered)
{
    // The error_code overload returns false instead of throwing, so a folder that can't be
    // examined leads to the home folder too.
    std::error_code error;
    if (remembered && std::filesystem::is_directory(*remembered, error))
        return *remembered;
    return std::filesystem::path(QFile::encodeName(QDir::homePath()).toStdString());
}

}  // namespace

void WorkspaceModel::addToQueue(std::vector<std::filesystem::path> urls, bool focus)
{
    // Raised before the task starts, so an addition still listing its files is outdated at once.
    // If 4 is running and this becomes 5, addition 4 still appends its frames but announces
    // nothing.
    const std::uint64_t generation = state_->queueAddGeneration + 1;
    setQueueAddGeneration(generation);
    (void)tasks_->start(runQueueAddition(std::move(urls), focus, generation));
}

void WorkspaceModel::showOpenPanel()
{
    ModelHost::OpenPanel panel;
    panel.message = "Choose negative scans or a folder of scans";
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.allowsMultipleSelection = true;
    panel.allowedExtensions = openPanelExtensions();
    panel.directory = openPanelStartFolder(environment_->host->openPanelLastFolder());
    (void)tasks_->start(addChosenFiles(environment_->host->runOpenPanel(std::move(panel))));
}

Task<void> WorkspaceModel::addChosenFiles(Answer<std::vector<std::filesystem::path>> panel)
{
    std::vector<std::filesystem::path> urls = co_await panel;
    if (urls.empty())  // cancelled: nothing changes
        co_return;
    // Everything chosen lies in the folder the panel showed.
    environment_->host->setOpenPanelLastFolder(urls.front().parent_path());
    // Without focus, the selection moves only if appendJobs finds no active frame.
    addToQueue(std::move(urls), false);
}

Task<void> WorkspaceModel::runQueueAddition(std::vector<std::filesystem::path> urls, bool focus,
                                            std::uint64_t generation)
{
    std::shared_ptr<ImageLoaderPort> loader = environment_->imageLoader;
    // Captures the loader's shared_ptr and a copy of the paths, so the call on the worker depends
    // on neither the model nor this coroutine's locals.
    auto collect = [loader, urls] { return loader->collectImageSourcesReport(urls); };
    brisane::ImageSourceCollection collection = co_await onWorker(WorkerLane::interactive, std::move(collect));
    dropUnwritablePaths(collection);

    if (!collection.sources.empty()) {
        // Read after the listing has come back, not before it, since the restore may have finished
        // in the meantime. The held entry keeps its generation and focus path, so completing it
        // later needs nothing from this task.
        if (state_->workspaceRestorePhase == WorkspaceRestorePhase::completed) {
            completeQueueAddition(collection.sources, collection.unsupportedImageFiles, generation,
                                  firstURLWhen(focus, urls));
        } else {
            HeldQueueAddition held{std::move(collection.sources), std::move(collection.unsupportedImageFiles),
                                   generation, firstURLWhen(focus, urls)};
            modifyPendingRestoreAdditions([&](HeldQueueAdditions& additions) { additions.push_back(std::move(held)); });
        }
        co_return;
    }

    // With no source to add, no frame changes, so this path does not wait for the restore. The
    // probe runs even if unsupported files were listed: what it reports about subfolders or an
    // unreadable folder takes precedence, and the file types are told only when it answers
    // nothingFound.
    QueueAddOutcome outcome = co_await emptyDropOutcome(urls);
    if (outcome.kind == QueueAddOutcome::Kind::nothingFound && !collection.unsupportedImageFiles.empty())
        outcome = collectFileExtensions(collection.unsupportedImageFiles, true);
    announceQueueAddOutcome(outcome, generation);
}

void WorkspaceModel::completeQueueAddition(const std::vector<brisane::SourcePair>& pairs,
                                           const std::vector<std::filesystem::path>& unsupported,
                                           std::uint64_t generation,
                                           const std::optional<std::filesystem::path>& focusURL)
{
    // Skipped files replace the outcome of the append: three new frames beside one unsupported
    // file give the skipped notice, not `added`. The focus selection comes last because the frame
    // must already be in the queue to be found, and it overrides the first new frame that
    // appendJobs may have selected.
    QueueAddOutcome outcome = appendJobs(pairs);
    if (!unsupported.empty())
        outcome = collectFileExtensions(unsupported, false);
    announceQueueAddOutcome(outcome, generation);
    selectQueuedFrame(focusURL);
}

WorkspaceModel::QueueAddOutcome WorkspaceModel::appendJobs(const std::vector<brisane::SourcePair>& pairs)
{
    // Paths as stored (not standardized); the first frame of a path wins.
    std::unordered_map<std::string, brisane::Uuid> sourceIndex;
    // Several frames can share one RAW file, so each path keeps a list of frames here, while
    // sourceIndex keeps a single one.
    std::unordered_map<std::string, std::vector<brisane::Uuid>> rawIndex;
    for (const brisane::NegativeConversionJob& job : state_->jobs) {
        sourceIndex.emplace(job.sourceURL().native(), job.id());
        if (job.rawURL)
            rawIndex[job.rawURL->native()].push_back(job.id());
    }

    // Two sets for two questions: `seen` stops a path listed twice from minting the same RAW
    // bookmark twice, `created` stops it from becoming two frames. sourceIndex can't do the
    // latter, as it is not updated in the loop.
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> created;
    FrameList newFrames;
    for (const brisane::SourcePair& pair : pairs) {
        const std::string& path = pair.sourceURL.native();
        // Being some frame's RAW file does not end the turn: the same file may also be refreshed
        // as a queued source or become a frame of its own below.
        if (seen.insert(path).second)
            if (auto raws = rawIndex.find(path); raws != rawIndex.end())
                for (const brisane::Uuid& frame : raws->second)
                    (void)tasks_->start(mintRawBookmark(pair.sourceURL, frame));  // the file is that frame's RAW file
        if (auto queued = sourceIndex.find(path); queued != sourceIndex.end()) {
            (void)tasks_->start(mintFrameBookmarks(pair, queued->second, true));  // already queued: refresh
            continue;
        }
        // For the pairs A, A, B with B already queued, this makes one frame for A, refreshes B,
        // and the result is added(1).
        if (created.insert(path).second)
            newFrames.emplace_back(pair.sourceURL, pair.rawURL);
    }

    if (newFrames.empty())
        return pairs.empty() ? QueueAddOutcome::nothingFound()
                             : QueueAddOutcome::alreadyQueued(static_cast<std::int64_t>(pairs.size()));

    const auto added = static_cast<std::int64_t>(newFrames.size());
    const brisane::Uuid firstNewFrame = newFrames.front().id();
    // Paths and IDs are copied out first, because the frames are moved into the queue below and
    // must not be read from newFrames afterwards.
    std::vector<brisane::SourcePair> newPairs;
    for (const brisane::NegativeConversionJob& job : newFrames)
        newPairs.push_back({job.sourceURL(), job.rawURL});
    std::vector<brisane::Uuid> newIDs;
    for (const brisane::NegativeConversionJob& job : newFrames)
        newIDs.push_back(job.id());
    modifyJobs([&](FrameList& jobs) {
        jobs.insert(jobs.end(), std::make_move_iterator(newFrames.begin()), std::make_move_iterator(newFrames.end()));
    });
    // Starts only once the frames are in the queue: loadQueueThumbnail looks the frame up and does
    // nothing for an unknown one. The bookmark task gets false because the thumbnail is already
    // requested here.
    for (std::size_t index = 0; index < newIDs.size(); ++index) {
        loadQueueThumbnail(newIDs[index]);
        (void)tasks_->start(mintFrameBookmarks(newPairs[index], newIDs[index], false));
    }
    if (!state_->activeJobID)
        selectFrames({firstNewFrame});
    scheduleWorkspaceSave();
    return QueueAddOutcome::added(added);
}

void WorkspaceModel::announceQueueAddOutcome(const QueueAddOutcome& outcome, std::uint64_t generation)
{
    if (generation != state_->queueAddGeneration)
        return;  // a newer addition has started: its outcome is the one to tell
    using Kind = QueueAddOutcome::Kind;
    switch (outcome.kind) {
    // A plain success has no notice of its own, but it takes down one left by an earlier addition.
    case Kind::added:
        clearQueueAddNotice();
        return;
    case Kind::alreadyQueued:
        postQueueAddNotice("Nothing added: already in the queue",
                           outcome.count == 1 ? "That image is already in the queue, so no new row was added."
                                              : "All " + std::to_string(outcome.count)
                                                    + " images are already in the queue, so no new rows were added.");
        return;
    case Kind::skippedUnsupported:
    case Kind::unsupportedOnly:
        postQueueAddNotice(
            unsupportedFilesTitle(outcome.count, outcome.extensions, outcome.kind == Kind::unsupportedOnly),
            unsupportedFilesDetail);
        return;
    case Kind::nothingFound:
        postQueueAddNotice("Nothing added: no images found", "Nothing you added is an image Quessel can open.");
        return;
    case Kind::imagesInSubfolders:
        postQueueAddNotice("Nothing added: the images are inside subfolders",
                           "A folder is read one level deep, and the images are in folders inside it. "
                           "Add those folders themselves.");
        return;
    case Kind::unreadableFolder:
        postQueueAddNotice("Nothing added: that folder could not be read",
                           "Quessel could not look inside that folder. It may not have permission to read it.");
        return;
    }
}

// Both sides are standardized here, unlike the comparison in appendJobs, which uses paths as
// stored. The first match wins; without a match the selection stays as it is.
void WorkspaceModel::selectQueuedFrame(const std::optional<std::filesystem::path>& url)
{
    if (!url)
        return;
    const std::string wanted = standardizedPath(*url);
    for (const brisane::NegativeConversionJob& job : state_->jobs)
        if (standardizedPath(job.sourceURL()) == wanted) {
            selectFrames({job.id()});
            return;
        }
}

Task<WorkspaceModel::QueueAddOutcome> WorkspaceModel::emptyDropOutcome(std::vector<std::filesystem::path> urls)
{
    // Created on the first empty addition and kept, so later probes share one serial queue and run
    // one after another, apart from the worker lanes.
    if (!emptyDropProbeQueue_)
        emptyDropProbeQueue_ = std::make_unique<brisane::SerialQueue>("com.orvel.Quessel.emptyDropProbe");
    auto probe = [urls] { return classifyEmptyDrop(urls); };
    QueueAddOutcome outcome = co_await onQueue(*emptyDropProbeQueue_, std::move(probe));
    co_return outcome;
}

void WorkspaceModel::postQueueAddNotice(std::string title, std::string detail)
{
    if (state_->queueAddNoticeTask)
        state_->queueAddNoticeTask->cancel();
    // A fresh token ties the notice to its timer. It is stored before the timer starts, and a
    // timer holding an older token can't clear this notice even if its cancellation came too late.
    const brisane::Uuid token = brisane::Uuid::random();
    setQueueAddNoticeToken(token);
    setQueueAddNotice(std::move(title));
    setQueueAddNoticeDetail(std::move(detail));
    setQueueAddNoticeTask(tasks_->start(clearQueueAddNoticeLater(token)));
}

Task<void> WorkspaceModel::clearQueueAddNoticeLater(brisane::Uuid token)
{
    co_await sleepFor(queueAddNoticeDuration);
    if (thisTask::isCancelled() || state_->queueAddNoticeToken != token)
        co_return;  // replaced or cleared meanwhile
    setQueueAddNotice(std::nullopt);
    setQueueAddNoticeDetail(std::nullopt);
    setQueueAddNoticeToken(std::nullopt);
    // The finished task drops its own handle too, so clearQueueAddNotice and the next post don't
    // find a timer that has already run.
    setQueueAddNoticeTask(std::nullopt);
}

void WorkspaceModel::clearQueueAddNotice()
{
    // The timer is checked as well as the text, so a remaining task is still cancelled when no
    // notice is showing.
    if (!state_->queueAddNotice && !state_->queueAddNoticeTask)
        return;
    if (state_->queueAddNoticeTask)
        state_->queueAddNoticeTask->cancel();
    setQueueAddNoticeTask(std::nullopt);
    setQueueAddNotice(std::nullopt);
    setQueueAddNoticeDetail(std::nullopt);
    setQueueAddNoticeToken(std::nullopt);
}

// Mints the source bookmark and then the RAW one, each on the worker, and writes both only after
// the last wait. A failed mint leaves the frame's existing bookmark untouched.
Task<void> WorkspaceModel::mintFrameBookmarks(brisane::SourcePair pair, brisane::Uuid frame, bool startThumbnail)
{
    std::shared_ptr<BookmarksPort> bookmarks = environment_->bookmarks;
    auto mintSource = [bookmarks, url = pair.sourceURL] { return bookmarks->mint(url, true); };
    std::optional<BookmarksPort::Bookmark> source = co_await onWorker(WorkerLane::interactive, std::move(mintSource));
    std::optional<BookmarksPort::Bookmark> raw;
    if (pair.rawURL) {
        auto mintRaw = [bookmarks, url = *pair.rawURL] { return bookmarks->mint(url, true); };
        raw = co_await onWorker(WorkerLane::interactive, std::move(mintRaw));
    }

    // Looked up by ID only now, since rows may have been removed or moved during the waits. There
    // is no further co_await below, so the index holds for both writes.
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index)
        co_return;  // removed meanwhile: never brought back
    const std::size_t at = *index;
    if (source)
        modifyJobs([&](FrameList& jobs) { jobs[at].sourceBookmark = std::move(*source); });
    if (raw)
        modifyJobs([&](FrameList& jobs) { jobs[at].rawBookmark = std::move(*raw); });
    // For an already queued frame, this makes up for a missing thumbnail; an existing one is not
    // decoded again.
    if (startThumbnail && !state_->thumbnails.contains(frame))
        loadQueueThumbnail(frame);
    scheduleWorkspaceSave();  // also when no bookmark arrived
}

// Refreshes the RAW bookmark of a queued frame when its RAW file is itself among the added files.
// Without a bookmark nothing changes and, unlike in mintFrameBookmarks, no save is scheduled.
Task<void> WorkspaceModel::mintRawBookmark(std::filesystem::path url, brisane::Uuid frame)
{
    std::shared_ptr<BookmarksPort> bookmarks = environment_->bookmarks;
    auto mint = [bookmarks, url] { return bookmarks->mint(url, true); };
    std::optional<BookmarksPort::Bookmark> bookmark = co_await onWorker(WorkerLane::interactive, std::move(mint));
    if (!bookmark)
        co_return;
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index)
        co_return;
    // Refers into the live queue, so it is used only for this check, before modifyJobs. The
    // comparison is on the stored path, the same key that rawIndex used to find the frame.
    const std::optional<std::filesystem::path>& rawURL = state_->jobs[*index].rawURL;
    if (!rawURL || rawURL->native() != url.native())
        co_return;  // the frame no longer has this RAW file
    const std::size_t at = *index;
    modifyJobs([&](FrameList& jobs) { jobs[at].rawBookmark = std::move(*bookmark); });
    scheduleWorkspaceSave();
}

}  // namespace quessel
