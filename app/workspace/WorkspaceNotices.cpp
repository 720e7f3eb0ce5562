// The notices the model core produces: the clipped-channel notice, the standing notice about
// a workspace file written by a newer version, leaving that read-only state, and whether
// Clear Workspace has anything to clear.

#include <chrono>
#include <string>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto clippedChannelNoticeDuration = 4s;

std::string channelName(brisane::QSColorChannel channel)
{
    switch (channel) {
    case brisane::QSColorChannel::red: return "Red";
    case brisane::QSColorChannel::green: return "Green";
    case brisane::QSColorChannel::blue: return "Blue";
    }
    // Reached only by a value outside the three enumerators. Without a default label, the compiler
    // can warn when a new channel is not handled above.
    return {};
}

std::string lowercaseChannelName(brisane::QSColorChannel channel)
{
    return std::string(toString(channel));  // "red", "green", "blue"
}

}  // namespace

// Announces a rebuilt channel when it first appears on the active frame, not on every refresh. If
// frame A has one, the first call shows the notice and the second finds A already present and
// stops. After a refresh on analysed frame B the memory holds B, so coming back to A announces
// again.
void WorkspaceModel::refreshClippedChannelNotice()
{
    if (!state_->activeJobID)
        return;
    const brisane::Uuid frame = *state_->activeJobID;
    auto analysis = state_->analyses.find(frame);
    if (analysis == state_->analyses.end())
        return;  // the presence memory stays: the same result later is not announced again
    // Must be read before either setClippedChannelPresence call below overwrites the memory.
    const bool wasPresent = state_->clippedChannelPresence && state_->clippedChannelPresence->jobID == frame
                            && state_->clippedChannelPresence->present;
    const auto& reconstruction = analysis->second.clippedChannelReconstruction;

    if (!reconstruction) {
        // Storing false for this frame lets a reconstruction that turns up in a later analysis
        // count as new.
        setClippedChannelPresence(ClippedChannelPresence{frame, false});
        if (state_->clippedChannelNoticeTask) {
            state_->clippedChannelNoticeTask->cancel();
            setClippedChannelNoticeTask(std::nullopt);
        }
        setClippedChannelNotice(std::nullopt);
        setClippedChannelNoticeDetail(std::nullopt);
        setClippedChannelNoticeToken(std::nullopt);
        return;
    }

    setClippedChannelPresence(ClippedChannelPresence{frame, true});
    if (wasPresent)
        return;  // announced once per visit; a notice still on screen runs out its own time
    if (state_->clippedChannelNoticeTask)
        state_->clippedChannelNoticeTask->cancel();
    // The token ties the text to its clearing task. It is stored before the task starts because
    // the task compares its own copy with the property when it wakes.
    const brisane::Uuid token = brisane::Uuid::random();
    setClippedChannelNoticeToken(token);
    const std::string channel = channelName(reconstruction->channel);
    const std::string donor = lowercaseChannelName(reconstruction->donor);
    setClippedChannelNotice(channel + " was clipped. Its highlights were rebuilt from " + donor + ".");
    setClippedChannelNoticeDetail(channel + " was clipped in this scan. Its highlights are rebuilt from " + donor + ".");
    setClippedChannelNoticeTask(tasks_->start(clearClippedChannelNoticeLater(token)));
}

// The token is taken by value so that it lives in the coroutine frame across the sleep; a
// reference to the caller's local would dangle.
Task<void> WorkspaceModel::clearClippedChannelNoticeLater(brisane::Uuid token)
{
    co_await sleepFor(clippedChannelNoticeDuration);  // cut short by a cancel: the check below decides
    // The functions here that cancel this task clear or replace the notice themselves, so a
    // cancelled run must leave the properties alone.
    if (thisTask::isCancelled())
        co_return;
    if (state_->clippedChannelNoticeToken != token)
        co_return;  // a newer notice took the slot
    setClippedChannelNotice(std::nullopt);
    setClippedChannelNoticeDetail(std::nullopt);
    setClippedChannelNoticeToken(std::nullopt);
    // Drops the task's own handle, so a stored handle does not outlast the notice it was started
    // for.
    if (state_->clippedChannelNoticeTask)
        setClippedChannelNoticeTask(std::nullopt);
}

// Unlike the timed clearing, this also forgets the presence, so the next refresh on the same frame
// announces its reconstruction again.
void WorkspaceModel::dismissClippedChannelNotice()
{
    if (state_->clippedChannelNoticeTask) {
        state_->clippedChannelNoticeTask->cancel();
        setClippedChannelNoticeTask(std::nullopt);
    }
    setClippedChannelNotice(std::nullopt);
    setClippedChannelNoticeDetail(std::nullopt);
    setClippedChannelNoticeToken(std::nullopt);
    setClippedChannelPresence(std::nullopt);
}

// The newer-version marker counts on its own: with no jobs listed at all, the user can still clear
// the newer workspace, as the alert below suggests.
bool WorkspaceModel::isClearWorkspaceEnabled() const
{
    return !state_->jobs.empty() || !state_->unreadablePersistedJobs.empty()
           || state_->workspaceSavedByNewerVersion.has_value();
}

// The standing notice shares the film-base notice's slot. It is stored first in every case, so
// that it is there to be shown once a running film-base notice ends; passing no notice empties a
// free slot.
void WorkspaceModel::setStandingWorkspaceNotice(std::optional<StandingWorkspaceNotice> notice)
{
    state_->standingWorkspaceNotice = std::move(notice);
    if (state_->filmBaseApplyNoticeTask)
        return;  // the film-base notice gives the slot back when it ends
    // Read back from the state because the parameter has been moved from.
    const auto& standing = state_->standingWorkspaceNotice;
    setFilmBaseApplyNotice(standing ? std::optional(standing->message) : std::nullopt);
    setFilmBaseApplyNoticeDetail(standing ? std::optional(standing->detail) : std::nullopt);
}

void WorkspaceModel::leaveNewerWorkspaceReadOnlyMode()
{
    // Without the marker nothing may be touched, or an unrelated film-base message in the slot
    // would be wiped.
    if (!state_->workspaceSavedByNewerVersion)
        return;
    setWorkspaceSavedByNewerVersion(std::nullopt);
    setUnsavableSessionRestoredEntries(std::nullopt);
    // Reset even while a film-base notice is running; otherwise the standing text would still be
    // there to return when that notice ends.
    state_->standingWorkspaceNotice.reset();
    // With a film-base task pending, the slot shows that notice's text, which is left to run its
    // time.
    if (!state_->filmBaseApplyNoticeTask) {
        setFilmBaseApplyNotice(std::nullopt);
        setFilmBaseApplyNoticeDetail(std::nullopt);
    }
}

Task<void> WorkspaceModel::showNewerWorkspaceAlert(std::int64_t version)
{
    // A presenter, when set, takes the place of the host's alert, and the coroutine finishes
    // without waiting for an answer.
    if (state_->newerWorkspaceAlertPresenter) {
        state_->newerWorkspaceAlertPresenter(version);
        co_return;
    }
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = "This workspace was saved by a newer version of Quessel";
    alert.informativeText = "You can look at it, but changes will not be saved until you update Quessel. To start "
                            "over in this version instead, choose File > Clear Workspace, which removes the newer "
                            "workspace.";
    alert.buttons = {{"OK", "Close this message and look at the workspace"}};
    Answer<std::size_t> closed = environment_->host->runAlert(std::move(alert));
    // Waiting keeps the coroutine from finishing before the alert is answered. The answer is
    // dropped, since there is only one button to choose.
    co_await closed;
}

}  // namespace quessel
