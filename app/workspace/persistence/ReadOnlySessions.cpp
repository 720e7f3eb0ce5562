// Restore notices and read-only sessions: the alerts about a workspace file this version could
// not read or that a newer version wrote, the standing notice of a read-only session, the timed
// notice about saved frames and film bases that could not be read, and the snapshot that tells
// the quit whether a session that cannot be saved has changed. Nothing here writes saved data.

#include <algorithm>
#include <string>
#include <utility>

#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "app/workspace/persistence/UnreadableFileAlert.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

std::vector<std::string> namedPeople(const std::optional<std::vector<PersistedPersonLabel>>& labels)
{
    std::vector<std::string> names;
    if (labels)
        for (const PersistedPersonLabel& label : *labels)
            if (label.customName && !label.customName->empty())
                names.push_back(*label.customName);
    std::ranges::sort(names);
    return names;
}

std::string unreadableWorkspaceText(const std::optional<std::filesystem::path>& kept)
{
    if (!kept)
        return "The saved workspace file could not be read, so the queue is empty. Nothing was deleted: the file was "
               "left in place as WorkspaceState.json in the app's data folder. To protect it, the queue and its "
               "edits will not be saved during this session.";
    return "The saved workspace file could not be read, so the queue is empty. Nothing was deleted: the file was kept "
           "as "
           + kept->filename().string()
           + " in the app's data folder. You can keep working; a new workspace will be saved separately.";
}

// The sentence the newer-version notice ends with about saved frames this version cannot read.
std::string newerWorkspaceUnreadableSentence(std::size_t count)
{
    if (count == 0)
        return {};
    if (count == 1)
        return " 1 saved frame could not be read by this version and is kept untouched.";
    return " " + std::to_string(count) + " saved frames could not be read by this version and are kept untouched.";
}

std::string restoreNoticeTitle(std::size_t unreadableFrames, bool libraryUnreadable)
{
    if (unreadableFrames > 0 && libraryUnreadable)
        return "Some saved work could not be read (kept untouched)";
    if (libraryUnreadable)
        return "Saved film bases could not be read (kept untouched)";
    if (unreadableFrames == 1)
        return "1 saved frame could not be read (kept untouched)";
    return std::to_string(unreadableFrames) + " saved frames could not be read (kept untouched)";
}

std::string restoreNoticeDetail(std::size_t unreadableFrames, bool libraryUnreadable, bool libraryCopyFailed)
{
    std::vector<std::string> sentences;
    if (unreadableFrames == 1)
        sentences.emplace_back("1 saved frame could not be read by this version of Quessel and was kept untouched in "
                               "the saved workspace.");
    else if (unreadableFrames > 1)
        sentences.push_back(std::to_string(unreadableFrames)
                            + " saved frames could not be read by this version of Quessel and were kept untouched "
                              "in the saved workspace.");
    if (libraryUnreadable)
        sentences.emplace_back(libraryCopyFailed ? "Your saved film bases could not be read. They were left "
                                                   "untouched, and saving film bases is off until the next launch."
                                                 : "Your saved film bases could not be read. They were kept, and a "
                                                   "new list was started.");
    std::string detail;
    for (const std::string& sentence : sentences)
        detail += (detail.empty() ? "" : " ") + sentence;
    return detail;
}

}  // namespace

WorkspaceModel::ReadOnlyWorkspaceEntries WorkspaceModel::readOnlyWorkspaceEntries() const
{
    ReadOnlyWorkspaceEntries entries;
    entries.reserve(state_->jobs.size());
    const std::optional<LoupeSessionBaseline>& loupe = state_->loupeSessionBaseline;
    for (const brisane::NegativeConversionJob& job : state_->jobs) {
        PersistedJob persisted = persistedJob(job);
        ReadOnlyWorkspaceEntry entry;
        entry.sourcePath = std::move(persisted.sourcePath);
        entry.rawPath = std::move(persisted.rawPath);
        entry.recipe = makePipelineRecipe(persisted.recipe);
        // The loupe previews denoise settings that are not an edit until its session ends.
        if (loupe && loupe->jobID == job.id()) {
            entry.recipe.denoiseAmount = loupe->amount;
            entry.recipe.denoiseChromaOnly = loupe->chromaOnly;
            entry.recipe.denoiseModelVersion = loupe->modelVersion;
        }
        entry.namedPeople = namedPeople(persisted.personLabels);
        entry.appliedFilmBaseID = persisted.appliedFilmBaseID;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Task<void> WorkspaceModel::showUnreadableWorkspaceAlert(std::filesystem::path original,
                                                       std::optional<std::filesystem::path> kept)
{
    if (state_->unreadableWorkspaceAlertPresenter) {
        state_->unreadableWorkspaceAlertPresenter(kept);
        co_return;
    }
    UnreadableStoredFile file{"workspace", std::move(original), kept};
    std::string text = unreadableWorkspaceText(kept);
    co_await alertUnreadableFile(environment_->host, std::move(file), std::move(text));
}

Task<void> WorkspaceModel::announceNewerWorkspace()
{
    if (!state_->workspaceSavedByNewerVersion)
        co_return;
    const std::int64_t version = *state_->workspaceSavedByNewerVersion;
    std::string detail = "This workspace was saved by a newer version of Quessel. You can look at it, but changes "
                         "will not be saved until you update Quessel. To start over in this version instead, choose "
                         "File > Clear Workspace, which removes the newer workspace.";
    detail += newerWorkspaceUnreadableSentence(state_->unreadablePersistedJobs.size());
    setStandingWorkspaceNotice(
        StandingWorkspaceNotice{"Not saving: this workspace is from a newer version", std::move(detail)});
    co_await showNewerWorkspaceAlert(version);
}

void WorkspaceModel::postRestoreNotices()
{
    const std::size_t unreadableFrames = state_->unreadablePersistedJobs.size();
    const bool libraryUnreadable = state_->savedFilmBaseLibraryCouldNotBeRead;
    const bool libraryCopyFailed = state_->savedFilmBaseLibraryCopyFailed;
    setSavedFilmBaseLibraryCouldNotBeRead(false);
    setSavedFilmBaseLibraryCopyFailed(false);
    if (unreadableFrames == 0 && !libraryUnreadable)
        return;
    postFilmBaseApplyNotice(restoreNoticeTitle(unreadableFrames, libraryUnreadable),
                            restoreNoticeDetail(unreadableFrames, libraryUnreadable, libraryCopyFailed));
}

}  // namespace quessel
