#pragma once

#include <optional>
#include <string>

namespace quessel {

template <typename T>
class Task;

// What the ordered shutdown reads and asks of the workspace model: its exports, the changes a
// read-only session cannot save, the film-base apply, the settle, the last save and the
// resumption. The program passes the model itself (WorkspaceShutdownPort.h); tests a fake.
class ShutdownModelPort {
public:
    virtual ~ShutdownModelPort() = default;

    // An export operation runs, or a frame is being exported.
    virtual bool isExportInProgress() const = 0;
    // While set, exports record their failures and refuse new export work.
    virtual void setDeferredTerminationRequested(bool requested) = 0;
    virtual void clearDeferredTerminationFailures() = 0;
    virtual bool hasDeferredTerminationFailures() const = 0;

    virtual bool hasUnsavableSessionChanges() const = 0;
    virtual std::optional<std::string> unsavableSessionMessage() const = 0;

    virtual bool isFilmBaseApplyRunning() const = 0;
    virtual void cancelFilmBaseApply() = 0;

    // True when the model's background work ended within its bound.
    virtual Task<bool> settleForTermination() = 0;
    // No tool stays active (the model's usual reaction to a tool change runs).
    virtual void endActiveTool() = 0;
    // Writes the workspace file now; false when it could not be written.
    virtual Task<bool> flushWorkspaceSave() = 0;
    // Restarts what the settle stopped.
    virtual void resumeAfterCancelledTermination() = 0;
};

}  // namespace quessel
