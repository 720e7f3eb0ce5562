// The status strip's film-base slot: a transient notice for 4 seconds, otherwise the standing
// workspace notice. Used across the model for the film-base apply, the workspace restore, a
// failed save and pasted settings.

#include <chrono>

#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto filmBaseNoticeDuration = 4s;
// A waiting notice with the same title is not posted again within this time.
constexpr auto awaitingNoticeRepeatInterval = 1s;

}  // namespace

void WorkspaceModel::postFilmBaseApplyNotice(std::string message, std::optional<std::string> detail)
{
    if (state_->filmBaseApplyNoticeTask)
        state_->filmBaseApplyNoticeTask->cancel();
    const brisane::Uuid token = brisane::Uuid::random();
    setFilmBaseApplyNoticeToken(token);
    setFilmBaseApplyNotice(std::move(message));
    setFilmBaseApplyNoticeDetail(std::move(detail));
    setFilmBaseApplyNoticeTask(tasks_->start(clearFilmBaseApplyNoticeLater(token)));
}

Task<void> WorkspaceModel::clearFilmBaseApplyNoticeLater(brisane::Uuid token)
{
    co_await sleepFor(filmBaseNoticeDuration);  // cut short by a cancel: the check below decides
    if (thisTask::isCancelled())
        co_return;
    if (state_->filmBaseApplyNoticeToken != token)
        co_return;  // a newer notice took the slot
    const auto& standing = state_->standingWorkspaceNotice;
    setFilmBaseApplyNotice(standing ? std::optional(standing->message) : std::nullopt);
    setFilmBaseApplyNoticeDetail(standing ? std::optional(standing->detail) : std::nullopt);
    setFilmBaseApplyNoticeToken(std::nullopt);
    if (state_->filmBaseApplyNoticeTask)
        setFilmBaseApplyNoticeTask(std::nullopt);
}

void WorkspaceModel::postFilmBaseAwaitingNotice(std::string message, std::optional<std::string> detail)
{
    const Date now = environment_->wallClock->now();
    const auto& publishedAt = state_->filmBaseAwaitingNoticePublishedAt;
    if (state_->filmBaseApplyNotice == message && publishedAt && now - *publishedAt < awaitingNoticeRepeatInterval)
        return;  // the same waiting notice was just posted (its detail is not compared)
    setFilmBaseAwaitingNoticePublishedAt(now);
    postFilmBaseApplyNotice(std::move(message), std::move(detail));
}

void WorkspaceModel::resetFilmBaseApplyNotice()
{
    if (state_->filmBaseApplyNoticeTask) {
        state_->filmBaseApplyNoticeTask->cancel();
        setFilmBaseApplyNoticeTask(std::nullopt);
    }
    const auto& standing = state_->standingWorkspaceNotice;
    setFilmBaseApplyNotice(standing ? std::optional(standing->message) : std::nullopt);
    setFilmBaseApplyNoticeDetail(standing ? std::optional(standing->detail) : std::nullopt);
    setFilmBaseApplyNoticeToken(std::nullopt);
}

}  // namespace quessel
