// The ordered quit over a fake model port and the fake alert host, on virtual time: each
// scenario ends in its state, with the alerts shown, the model calls made in their order and
// the reply (termination, or the program resumed with its window in front).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/platform/Sleep.h"
#include "app/platform/Task.h"
#include "app/platform/TaskRuntime.h"
#include "app/shell/OrderedShutdown.h"
#include "app/shell/ShutdownModelPort.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// The model as the quit sees it; every call is logged in order.
class FakeShutdownModel final : public ShutdownModelPort {
public:
    // The log belongs to the caller and is held by reference, so it must outlive the model. The
    // bench's own callbacks write to the same vector, which is what lets one list show the order
    // across model calls and window calls.
    explicit FakeShutdownModel(Calls& calls)
        : calls_(calls)
    {
    }

    // These fields are the model's answers. A test sets them before the quit starts, or changes
    // them between two steps of the virtual clock, and the quit reads the new value at its next
    // question.
    bool exporting = false;
    bool deferredTerminationRequested = false;
    bool failures = false;
    bool unsavable = false;
    std::optional<std::string> message;
    bool filmBaseApplying = false;
    bool settlesInTime = true;
    bool flushSucceeds = true;

    // The queries and the two deferred-termination setters leave no entry in the log, so an
    // expected list does not depend on how often the quit polls.
    bool isExportInProgress() const override { return exporting; }
    void setDeferredTerminationRequested(bool requested) override { deferredTerminationRequested = requested; }
    void clearDeferredTerminationFailures() override { failures = false; }
    bool hasDeferredTerminationFailures() const override { return failures; }
    bool hasUnsavableSessionChanges() const override { return unsavable; }
    std::optional<std::string> unsavableSessionMessage() const override { return message; }
    bool isFilmBaseApplyRunning() const override { return filmBaseApplying; }
    // Only logs the request: filmBaseApplying stays true until the bench clears it, so the quit
    // has to wait for the apply to stop.
    void cancelFilmBaseApply() override { calls_.push_back("cancelFilmBaseApply"); }
    // The entry is logged before the sleep, so "settle" stands in the list whether or not the work
    // ends in time. With settlesInTime false, the answer is false after 4 s of virtual time.
    Task<bool> settleForTermination() override
    {
        calls_.push_back("settle");
        if (!settlesInTime)
            co_await sleepFor(4s);  // the model's bound
        co_return settlesInTime;
    }
    void endActiveTool() override { calls_.push_back("endActiveTool"); }
    Task<bool> flushWorkspaceSave() override
    {
        calls_.push_back("flush");
        co_return flushSucceeds;
    }
    void resumeAfterCancelledTermination() override { calls_.push_back("resume"); }

private:
    Calls& calls_;
};

// Holds one quit with all it touches. Members are destroyed in reverse order, so the shutdown,
// declared last, goes first, while the runtime, host, log and state it was given are still alive.
struct ShutdownBench {
    ShutdownBench()
    {
        // The environment is filled by position. The last four callbacks have the same shape, so
        // two of them swapped would still compile and would show only as a wrong order in the log.
        shutdown = std::make_unique<OrderedShutdown>(
            runtime, state,
            OrderedShutdown::Environment{
                [this]() -> std::shared_ptr<ShutdownModelPort> { return modelKnown ? model : nullptr; },
                &host,
                [this] { calls.push_back("endEditing"); },
                [this] { calls.push_back("closeWindows"); },
                [this] { calls.push_back("terminate"); },
                [this] { calls.push_back("front"); },
            });
    }

    // Runs the sequence as the user and the model would: alerts answered in order, exports
    // ending (or failing) while it waits, the film-base apply stopping after its cancel.
    void runWith(std::vector<std::size_t> answers, bool exportFails = false)
    {
        std::size_t next = 0;
        // The bound keeps a sequence that arms timers for ever from hanging the test: after 20
        // rounds the loop gives up and the caller's expectations fail.
        for (int round = 0; round < 20; ++round) {
            // Lets the sequence run to its next suspension first, so that the branches below see a
            // settled state and not one halfway through a step.
            scheduler.runUntilIdle();
            if (host.waitingAlertCount() > 0 && next < answers.size()) {
                // Each answer is a button index, used once. An alert that comes after the last
                // answer stays open, and the loop returns once no timer is pending.
                host.answerAlert(answers[next++]);
            } else if (state == ShutdownState::waitingForExports) {
                scheduler.advance(200ms);  // still exporting at the first poll
                // Both flags change between two steps of the clock, so no poll can find the export
                // ended without also finding its failure.
                model->exporting = false;
                model->failures = exportFails;
                scheduler.advance(200ms);
            } else if (model->filmBaseApplying && !calls.empty() && calls.back() == "cancelFilmBaseApply") {
                // This branch needs the cancel to be the latest logged call, so an apply that was
                // never cancelled keeps running and the quit does not get past it.
                scheduler.advance(100ms);
                model->filmBaseApplying = false;
                scheduler.advance(100ms);
            } else if (scheduler.pendingTimerCount() > 0) {
                // Lets any other wait run out in steps of a second: a settle that sleeps 4 s takes
                // four rounds.
                scheduler.advance(1s);
            } else {
                return;
            }
        }
    }

    std::vector<std::string> alertMessages() const
    {
        std::vector<std::string> messages;
        for (const ModelHost::Alert& alert : host.alerts)
            messages.push_back(alert.message);
        return messages;
    }

    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{1, 1}};
    test::FakeModelHost host;
    Calls calls;
    std::shared_ptr<FakeShutdownModel> model = std::make_shared<FakeShutdownModel>(calls);
    // Read each time the environment is asked for the model, so a test can clear it after the
    // bench is built and the quit then gets a null model.
    bool modelKnown = true;
    ShutdownState state = ShutdownState::running;
    // Held by pointer so that a test can destroy the sequence in mid-wait and go on looking at the
    // scheduler and the log.
    std::unique_ptr<OrderedShutdown> shutdown;
};

// Compared as a whole list, so a missing, repeated or swapped call fails. The save comes after the
// windows close and before the termination.
const Calls quitsInOrder = {"endEditing", "settle", "endActiveTool", "closeWindows", "flush", "terminate"};
// Has no "endEditing" or "settle": a quit given up at an alert, or after a failed export, has not
// yet touched the model's work.
const Calls keepsWorking = {"resume", "front"};

// One row of the table. The answers are button indexes in the order the alerts appear, and
// exportFails matters only where the setup starts an export and the answer waits for it.
struct Scenario {
    const char* name;
    std::function<void(FakeShutdownModel&)> setUp;
    std::vector<std::size_t> answers;
    bool exportFails;
    ShutdownState end;
    std::vector<std::string> alerts;
    Calls calls;
};

TEST(OrderedShutdown, EachScenarioEndsInItsStateWithItsReply)
{
    const std::string readOnly = "This workspace was saved by a newer version of Quessel.";
    // The same index means different things in different alerts: 0 is Keep Working in the exports
    // alert but Quit in the discard alert, where 1 is Cancel.
    const Scenario scenarios[] = {
        {"nothing running", [](FakeShutdownModel&) {}, {}, false, ShutdownState::approved, {}, quitsInOrder},
        {"Keep Working", [](FakeShutdownModel& m) { m.exporting = true; }, {0}, false, ShutdownState::running,
         {"An Export Is Still Running"}, keepsWorking},
        {"Quit When Export Finishes, the export succeeds", [](FakeShutdownModel& m) { m.exporting = true; }, {1},
         false, ShutdownState::approved, {"An Export Is Still Running"}, quitsInOrder},
        {"Quit When Export Finishes, the export fails", [](FakeShutdownModel& m) { m.exporting = true; }, {1}, true,
         ShutdownState::running, {"An Export Is Still Running"}, keepsWorking},
        {"read-only discard, Quit",
         [&](FakeShutdownModel& m) {
             // The discard question needs both the flag and a message; the row below with the flag
             // alone goes straight through to the termination.
             m.unsavable = true;
             m.message = readOnly;
         },
         {0}, false, ShutdownState::approved, {"Quit without saving?"}, quitsInOrder},
        {"read-only discard, Cancel",
         [&](FakeShutdownModel& m) {
             m.unsavable = true;
             m.message = readOnly;
         },
         {1}, false, ShutdownState::running, {"Quit without saving?"}, keepsWorking},
        {"unsavable changes without a message are not asked about", [](FakeShutdownModel& m) { m.unsavable = true; },
         {}, false, ShutdownState::approved, {}, quitsInOrder},
        {"exports alert already said the changes go",
         [&](FakeShutdownModel& m) {
             // Only one answer is given, so a second question about the discard would stay open
             // and fail both the end state and the list of alerts.
             m.exporting = true;
             m.unsavable = true;
             m.message = readOnly;
         },
         {1}, false, ShutdownState::approved, {"An Export Is Still Running"}, quitsInOrder},
        {"a failed final save", [](FakeShutdownModel& m) { m.flushSucceeds = false; }, {0}, false,
         ShutdownState::running, {"The Workspace Could Not Be Saved"},
         {"endEditing", "settle", "endActiveTool", "closeWindows", "flush", "resume", "front"}},
        {"a film-base apply is stopped and awaited first", [](FakeShutdownModel& m) { m.filmBaseApplying = true; },
         {}, false, ShutdownState::approved, {},
         {"cancelFilmBaseApply", "endEditing", "settle", "endActiveTool", "closeWindows", "flush", "terminate"}},
        {"a settle past its bound still saves and quits", [](FakeShutdownModel& m) { m.settlesInTime = false; }, {},
         false, ShutdownState::approved, {}, quitsInOrder},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh bench for each row, so no log entry, alert or timer carries over to the next
        // scenario.
        ShutdownBench bench;
        scenario.setUp(*bench.model);
        bench.shutdown->startShutdown();
        bench.runWith(scenario.answers, scenario.exportFails);
        EXPECT_EQ(bench.state, scenario.end);
        EXPECT_EQ(bench.alertMessages(), scenario.alerts);
        EXPECT_EQ(bench.calls, scenario.calls);
        EXPECT_FALSE(bench.shutdown->isRunning());
        if (scenario.end == ShutdownState::running) {
            // Abandoned: exports may start again, and no failure is left over.
            EXPECT_FALSE(bench.model->deferredTerminationRequested);
            EXPECT_FALSE(bench.model->failures);
        }
        // A poll or sleep still armed here would mean the sequence ended without ending its waits.
        EXPECT_EQ(bench.scheduler.pendingTimerCount(), 0u);
    }
}

TEST(OrderedShutdown, TheExportsAlertTellsOfTheDiscardWhenTheWorkspaceCannotBeSaved)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        ShutdownBench bench;
        bench.model->exporting = true;
        bench.model->unsavable = readOnly;
        if (readOnly)
            bench.model->message = "Changes cannot be saved.";
        bench.shutdown->startShutdown();
        bench.scheduler.runUntilIdle();
        // The alert is unanswered, so the sequence is paused here and its state and flags can be
        // read in the middle of the quit.
        EXPECT_EQ(bench.state, ShutdownState::askingAboutExports);
        EXPECT_TRUE(bench.model->deferredTerminationRequested);  // new exports are refused meanwhile
        ASSERT_EQ(bench.host.alerts.size(), 1u);
        const ModelHost::Alert& alert = bench.host.alerts[0];
        EXPECT_EQ(alert.style, ModelHost::AlertStyle::warning);
        EXPECT_EQ(alert.informativeText, readOnly ? "Quessel can remain open and quit when the export finishes. "
                                                    "Changes cannot be saved."
                                                  : "Quessel can remain open and quit when the export finishes.");
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(alert.buttons[0], (ModelHost::AlertButton{"Keep Working", "Stay open; the export keeps running"}));
        EXPECT_EQ(alert.buttons[1].title, "Quit When Export Finishes");
        EXPECT_EQ(alert.buttons[1].tooltip, readOnly
                                                ? "Quit as soon as the export finishes, discarding this session's changes"
                                                : "Quit as soon as the export finishes");
        EXPECT_EQ(alert.buttons[1].destructive, readOnly) << "destructive only when it discards the changes";
        bench.host.answerAlert(1);
        bench.scheduler.runUntilIdle();
        EXPECT_EQ(bench.state, ShutdownState::waitingForExports);
        // The export is never ended here, since runWith is not used, so a second of polling must
        // leave the state as it is.
        bench.scheduler.advance(1s);
        EXPECT_EQ(bench.state, ShutdownState::waitingForExports);  // polls while the export runs
        // Waiting alone does no work on the model: editing, settling and saving begin only once
        // the export has ended.
        EXPECT_TRUE(bench.calls.empty());
    }
}

TEST(OrderedShutdown, TheOtherAlertsTextsAndButtons)
{
    ShutdownBench bench;
    bench.model->unsavable = true;
    bench.model->message = "The workspace file could not be read.";
    bench.model->flushSucceeds = false;
    bench.shutdown->startShutdown();
    // The first 0 is Quit in the discard alert, the second is OK in the alert about the failed
    // save.
    bench.runWith({0, 0});
    ASSERT_EQ(bench.host.alerts.size(), 2u);
    const ModelHost::Alert& discard = bench.host.alerts[0];
    EXPECT_EQ(discard.informativeText, "The workspace file could not be read.");
    EXPECT_EQ(discard.buttons, (std::vector<ModelHost::AlertButton>{
                                   {"Quit", "Quit Quessel and discard this session's changes", true},
                                   {"Cancel", "Keep Quessel open with your changes", false}}));
    const ModelHost::Alert& failed = bench.host.alerts[1];
    EXPECT_EQ(failed.style, ModelHost::AlertStyle::critical);
    EXPECT_EQ(failed.informativeText,
              "Quessel will remain open so your current adjustments are not silently discarded.");
    EXPECT_EQ(failed.buttons, (std::vector<ModelHost::AlertButton>{{"OK", ""}}));
}

TEST(OrderedShutdown, ASecondQuitDuringTheSequenceStartsNoOther)
{
    ShutdownBench bench;
    bench.model->exporting = true;
    bench.shutdown->startShutdown();
    bench.scheduler.runUntilIdle();
    // The first alert is still waiting at this point. A second sequence would put up another, and
    // the count below would be 2.
    bench.shutdown->startShutdown();  // the close button, then Quit
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.host.waitingAlertCount(), 1u);
    bench.runWith({1});
    EXPECT_EQ(bench.host.alerts.size(), 1u);
    EXPECT_EQ(bench.calls, quitsInOrder);  // one termination
    bench.shutdown->startShutdown();  // after approval: nothing more
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.calls, quitsInOrder);
}

TEST(OrderedShutdown, AfterKeepWorkingANewQuitAsksAgain)
{
    ShutdownBench bench;
    bench.model->exporting = true;
    bench.shutdown->startShutdown();
    // runWith ends an export only in the waiting state, so after Keep Working the export still
    // runs and the next quit has something to ask about.
    bench.runWith({0});
    bench.shutdown->startShutdown();
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.host.waitingAlertCount(), 1u);
    EXPECT_EQ(bench.state, ShutdownState::askingAboutExports);
}

TEST(OrderedShutdown, QuitBeforeAModelIsKnownTerminatesAtOnce)
{
    ShutdownBench bench;
    bench.modelKnown = false;
    bench.shutdown->startShutdown();
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.state, ShutdownState::approved);
    // With no model there is nothing to settle or save, and the windows are not closed first
    // either.
    EXPECT_EQ(bench.calls, Calls{"terminate"});
}

TEST(OrderedShutdown, ASettlePastItsBoundIsRecordedAndACancelledQuitForgetsIt)
{
    ShutdownBench bench;
    bench.model->settlesInTime = false;
    bench.model->flushSucceeds = false;
    bench.shutdown->startShutdown();
    bench.scheduler.runUntilIdle();
    bench.scheduler.advance(4s);
    // The failed save has put up its alert, and the state stays at the flush until that alert is
    // answered.
    EXPECT_EQ(bench.state, ShutdownState::flushingPersistence);
    EXPECT_TRUE(bench.shutdown->modelWorkOutlivedSettle());
    bench.host.answerAlert(0);  // the save failed: the program stays
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(bench.state, ShutdownState::running);
    EXPECT_FALSE(bench.shutdown->modelWorkOutlivedSettle());
}

TEST(OrderedShutdown, TornDownWhileWaitingForExportsItsPollsEnd)
{
    ShutdownBench bench;
    bench.model->exporting = true;
    bench.shutdown->startShutdown();
    bench.scheduler.runUntilIdle();
    bench.host.answerAlert(1);
    bench.scheduler.runUntilIdle();
    ASSERT_EQ(bench.state, ShutdownState::waitingForExports);
    // Destroys the sequence while a poll is asleep. The timer has to go with it, as one left
    // behind would wake in the advance below with its owner gone.
    bench.shutdown.reset();
    EXPECT_EQ(bench.scheduler.pendingTimerCount(), 0u);
    bench.scheduler.advance(1s);
    EXPECT_TRUE(bench.calls.empty());
}

}  // namespace
}  // namespace quessel
