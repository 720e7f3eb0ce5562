#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/ShutdownState.h"

namespace quessel {

class ModelHost;
class ShutdownModelPort;
class TaskOwner;
class TaskRuntime;
template <typename T>
class Task;

// The quit, in order: it asks about running exports (and can wait for them), asks before it
// discards changes a read-only workspace cannot save, stops a film-base apply, ends typed
// value edits, lets the model's background work settle within its bound and writes the
// workspace one last time; only then is the application terminated. Every question has an
// answer that keeps the program open, and normal work then resumes. One task on the main
// thread runs the steps over `state`; a second start while it runs, or after termination was
// approved, does nothing.
class OrderedShutdown {
public:
    struct Environment {
        // The model; none before the main window has been attached.
        std::function<std::shared_ptr<ShutdownModelPort>()> model;
        // Shows the alerts (modal, answered later).
        ModelHost* alerts = nullptr;
        // The end-of-editing signal: typed values in the inspector are committed.
        std::function<void()> endEditing;
        // Closes the Help and legal-documents windows, when they exist.
        std::function<void()> closeAuxiliaryWindows;
        // Termination is approved: the application ends.
        std::function<void()> terminate;
        // The quit was abandoned: the main window comes to the front.
        std::function<void()> bringMainWindowToFront;
    };

    // The alerts' texts.
    static constexpr const char* exportsMessage = "An Export Is Still Running";
    static constexpr const char* keepWorking = "Keep Working";
    static constexpr const char* quitWhenExportFinishes = "Quit When Export Finishes";
    static constexpr const char* quitWithoutSavingMessage = "Quit without saving?";
    static constexpr const char* saveFailedMessage = "The Workspace Could Not Be Saved";

    OrderedShutdown(TaskRuntime& runtime, ShutdownState& state, Environment environment);
    ~OrderedShutdown();
    OrderedShutdown(const OrderedShutdown&) = delete;
    OrderedShutdown& operator=(const OrderedShutdown&) = delete;

    // The close button of the main window and Quit.
    void startShutdown();
    bool isRunning() const { return running_; }
    ShutdownState state() const { return state_; }
    // The model's background work did not end within the settle bound: the process is then
    // ended at once, without the normal exit.
    bool modelWorkOutlivedSettle() const { return modelWorkOutlivedSettle_; }

private:
    Task<void> runShutdown();
    void approveTermination();
    void cancelShutdown(ShutdownModelPort* model);
    void abandonDeferredTermination(ShutdownModelPort& model);

    ShutdownState& state_;
    Environment environment_;
    bool running_ = false;
    bool modelWorkOutlivedSettle_ = false;
    std::unique_ptr<TaskOwner> tasks_;  // last: the task ends before what it uses
};

}  // namespace quessel
