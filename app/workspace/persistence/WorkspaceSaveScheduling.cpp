// Saving the workspace after changes: every change restarts an 800 ms wait, and one attempt
// then writes the whole queue through the store. The queue is captured as values here on the
// main thread; encoding and writing happen on the store's queue, in the order attempts were
// handed over. A failed background save tells the user once, until an attempt ends otherwise.

#include <chrono>
#include <utility>

#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PortQueueCall.h"
#include "app/workspace/ports/WorkspaceStorePort.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto saveDebounce = 800ms;

}  // namespace

void WorkspaceModel::scheduleWorkspaceSave()
{
    dropStaleBrushRecomposition();
    refreshAppliedFilmBaseNames();
    if (state_->persistTask)
        state_->persistTask->cancel();
    setPersistTask(tasks_->start(saveAfterQuietPeriod()));
}

Task<void> WorkspaceModel::saveAfterQuietPeriod()
{
    co_await sleepFor(saveDebounce);
    if (thisTask::isCancelled())
        co_return;
    // Once handed to the store the attempt runs to its end and reports, cancelled or not.
    const WorkspacePersistOutcome outcome = co_await persistWorkspace();
    reportBackgroundSaveOutcome(outcome != WorkspacePersistOutcome::failed);
}

Task<WorkspaceModel::WorkspacePersistOutcome> WorkspaceModel::persistWorkspace()
{
    if (state_->workspaceRestorePhase != WorkspaceRestorePhase::completed)
        co_return WorkspacePersistOutcome::notYetRestored;
    if (state_->workspaceSavingDisabled)
        co_return WorkspacePersistOutcome::refusedProtectingUnreadableFile;
    if (state_->workspaceSavedByNewerVersion)
        co_return WorkspacePersistOutcome::refusedNewerWorkspaceFile;

    WorkspaceStateStore::State state;
    state.version = WorkspaceStateStore::currentVersion;
    state.jobs = persistedJobs();
    if (const brisane::NegativeConversionJob* active = activeJob())
        state.activeSourcePath = active->sourceURL().native();
    UnreadableJobs carrying = state_->unreadablePersistedJobs;

    auto save = [state = std::move(state), carrying = std::move(carrying)](WorkspaceStorePort& store) {
        return store.save(state, carrying);
    };
    const bool written =
        co_await onPortQueue(environment_->workspaceStore, std::move(save));
    co_return written ? WorkspacePersistOutcome::saved : WorkspacePersistOutcome::failed;
}

void WorkspaceModel::reportBackgroundSaveOutcome(bool didNotFail)
{
    if (didNotFail) {
        setBackgroundSaveFailureNoticed(false);
        return;
    }
    if (state_->backgroundSaveFailureNoticed)
        return;
    setBackgroundSaveFailureNoticed(true);
    postFilmBaseApplyNotice("The workspace could not be saved.",
                            "The workspace could not be saved. Your edits are still open; Quessel will keep trying.");
}

Task<bool> WorkspaceModel::flushWorkspaceSave()
{
    if (state_->persistTask) {
        state_->persistTask->cancel();
        setPersistTask(std::nullopt);
    }
    const WorkspacePersistOutcome outcome = co_await persistWorkspace();
    setLastWorkspacePersistOutcome(outcome);
    co_return outcome != WorkspacePersistOutcome::failed;
}

}  // namespace quessel
