/*
 * Runs the quit as one coroutine that suspends at alerts, polls and saves, and ends in
 * approveTermination() or cancelShutdown(). state_ belongs to the caller and names the current
 * step, while running_ blocks a second start. The questions come before the model's work is
 * settled and the workspace saved, so a user who declines gets normal work back with little
 * undone. A failed save also leads back to normal work.
 */
#include "app/shell/OrderedShutdown.h"

#include <chrono>

#include "app/platform/Sleep.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/shell/ShutdownModelPort.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto exportPollInterval = 200ms;
constexpr auto filmBaseApplyPollInterval = 100ms;
// These are positions in the alerts' button lists: in exportsAlert() 0 is Keep Working and 1 is
// the quit, whereas in quitWithoutSavingAlert() 0 is Quit. Reordering a list means changing its
// constant.
constexpr std::size_t quitWhenExportFinishesButton = 1;
constexpr std::size_t quitButton = 0;

// A message is present only when the session has changes that cannot be saved; it is added to the
// text, so this one alert also covers the discard question.
ModelHost::Alert exportsAlert(const std::optional<std::string>& message)
{
    std::string informative = "Quessel can remain open and quit when the export finishes.";
    if (message)
        informative += " " + *message;
    return {ModelHost::AlertStyle::warning,
            OrderedShutdown::exportsMessage,
            informative,
            {{OrderedShutdown::keepWorking, "Stay open; the export keeps running"},
             {OrderedShutdown::quitWhenExportFinishes,
              message ? "Quit as soon as the export finishes, discarding this session's changes"
                      : "Quit as soon as the export finishes",
              message.has_value()}}};  // destructive only when it discards the session's changes
}

ModelHost::Alert quitWithoutSavingAlert(const std::string& message)
{
    return {ModelHost::AlertStyle::warning,
            OrderedShutdown::quitWithoutSavingMessage,
            message,
            {{"Quit", "Quit Quessel and discard this session's changes", true},
             {"Cancel", "Keep Quessel open with your changes"}}};
}

ModelHost::Alert saveFailedAlert()
{
    return {ModelHost::AlertStyle::critical,
            OrderedShutdown::saveFailedMessage,
            "Quessel will remain open so your current adjustments are not silently discarded.",
            {{"OK", ""}}};
}

}  // namespace

OrderedShutdown::OrderedShutdown(TaskRuntime& runtime, ShutdownState& state, Environment environment)
    : state_(state)
    , environment_(std::move(environment))
    , tasks_(std::make_unique<TaskOwner>(runtime))
{
}

// Defined here, where TaskOwner is a complete type, as its unique_ptr needs for deletion.
OrderedShutdown::~OrderedShutdown() = default;

void OrderedShutdown::startShutdown()
{
    if (running_ || state_ == ShutdownState::approved)
        return;
    // Set before the task starts, so another close or Quit is ignored even while the first alert
    // is still open.
    running_ = true;
    (void)tasks_->start(runShutdown());
}

Task<void> OrderedShutdown::runShutdown()
{
    // Held for the whole coroutine, so the model outlives every suspension below.
    const std::shared_ptr<ShutdownModelPort> model = environment_.model ? environment_.model() : nullptr;
    if (!model) {
        approveTermination();
        co_return;
    }

    // Exports: ask, and wait for them when the user chooses to quit afterwards.
    bool cameThroughExports = false;
    bool exportsAlertToldOfDiscard = false;
    if (model->isExportInProgress()) {
        // Failures from earlier exports are cleared here, so those found after the wait belong to
        // this quit.
        model->setDeferredTerminationRequested(true);
        model->clearDeferredTerminationFailures();
        state_ = ShutdownState::askingAboutExports;
        std::optional<std::string> message;
        exportsAlertToldOfDiscard = model->hasUnsavableSessionChanges();
        if (exportsAlertToldOfDiscard)
            message = model->unsavableSessionMessage();
        const std::size_t choice = co_await environment_.alerts->runAlert(exportsAlert(message));
        // Any answer other than the quit button keeps the program open.
        if (choice != quitWhenExportFinishesButton) {
            abandonDeferredTermination(*model);
            cancelShutdown(model.get());
            co_return;
        }
        state_ = ShutdownState::waitingForExports;
        cameThroughExports = true;
        while (model->isExportInProgress()) {
            if (!co_await sleepFor(exportPollInterval))
                co_return;  // torn down: no poll spins on sleeps that return at once
        }
        // An export that failed during the wait cancels the quit, so the program does not close
        // over the failure.
        if (model->hasDeferredTerminationFailures()) {
            abandonDeferredTermination(*model);
            cancelShutdown(model.get());
            co_return;
        }
    }

    // Changes a read-only workspace cannot keep: ask before they are discarded (unless the
    // exports alert said so already).
    if (!exportsAlertToldOfDiscard && model->hasUnsavableSessionChanges()) {
        if (const std::optional<std::string> message = model->unsavableSessionMessage()) {
            state_ = ShutdownState::askingAboutReadOnlyDiscard;
            const std::size_t choice = co_await environment_.alerts->runAlert(quitWithoutSavingAlert(*message));
            if (choice != quitButton) {
                // The deferred request was set only on the exports path, so only then is there one
                // to withdraw.
                if (cameThroughExports)
                    abandonDeferredTermination(*model);
                cancelShutdown(model.get());
                co_return;
            }
        }
    }

    if (model->isFilmBaseApplyRunning()) {
        model->cancelFilmBaseApply();
        // Cancelling only asks the apply to stop; the steps below wait until it has really ended.
        while (model->isFilmBaseApplyRunning()) {
            if (!co_await sleepFor(filmBaseApplyPollInterval))
                co_return;
        }
    }

    if (environment_.endEditing)
        environment_.endEditing();  // typed values reach their frames before the settle and the save
    state_ = ShutdownState::settlingModelWork;
    // Work that outlasts the bound does not stop the quit: the result is remembered for
    // modelWorkOutlivedSettle() and the save still goes ahead.
    modelWorkOutlivedSettle_ = !co_await model->settleForTermination();

    model->endActiveTool();
    if (environment_.closeAuxiliaryWindows)
        environment_.closeAuxiliaryWindows();

    state_ = ShutdownState::flushingPersistence;
    if (co_await model->flushWorkspaceSave()) {
        approveTermination();
        co_return;
    }
    // Withdrawn before the alert is shown, so the request is not left standing while the user
    // reads it. It is harmless when no export was waited for.
    abandonDeferredTermination(*model);
    (void)co_await environment_.alerts->runAlert(saveFailedAlert());
    // running_ stays true until the alert is answered, so a new quit cannot start underneath it.
    cancelShutdown(model.get());
}

void OrderedShutdown::approveTermination()
{
    // Approved is set before terminate() runs, so a close request raised by the termination itself
    // finds nothing to start.
    state_ = ShutdownState::approved;
    running_ = false;
    if (environment_.terminate)
        environment_.terminate();
}

// Resets the state before calling out, so a new quit can start from then on. The settle result is
// cleared too, since it described only the abandoned attempt.
void OrderedShutdown::cancelShutdown(ShutdownModelPort* model)
{
    state_ = ShutdownState::running;
    running_ = false;
    modelWorkOutlivedSettle_ = false;
    if (model)
        model->resumeAfterCancelledTermination();
    if (environment_.bringMainWindowToFront)
        environment_.bringMainWindowToFront();
}

void OrderedShutdown::abandonDeferredTermination(ShutdownModelPort& model)
{
    model.setDeferredTerminationRequested(false);
    model.clearDeferredTerminationFailures();
}

}  // namespace quessel
