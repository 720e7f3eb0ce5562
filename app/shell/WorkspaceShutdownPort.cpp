/*
 * Adapts the workspace model to the interface the quit sequence talks to. Calls pass straight
 * through to the model, a few translated on the way: an empty value stands for "clear", and a
 * yes-or-no answer is derived from whether a value is present. The adapter keeps no state of its
 * own besides its share of the model.
 */
#include "app/shell/WorkspaceShutdownPort.h"

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

namespace {

class WorkspaceShutdownPort final : public ShutdownModelPort {
public:
    explicit WorkspaceShutdownPort(std::shared_ptr<WorkspaceModel> model)
        : model_(std::move(model))
    {
    }

    bool isExportInProgress() const override { return model_->isExportInProgress(); }
    void setDeferredTerminationRequested(bool requested) override
    {
        model_->setDeferredTerminationRequested(requested);
    }
    void clearDeferredTerminationFailures() override { model_->setDeferredTerminationFailures({}); }
    bool hasDeferredTerminationFailures() const override { return !model_->deferredTerminationFailures().empty(); }
    bool hasUnsavableSessionChanges() const override { return model_->hasUnsavableSessionChanges(); }
    std::optional<std::string> unsavableSessionMessage() const override { return model_->unsavableSessionMessage(); }
    // Progress exists as an optional, so its mere presence counts as running, whatever amount it
    // reports.
    bool isFilmBaseApplyRunning() const override { return model_->filmBaseApplyProgress().has_value(); }
    void cancelFilmBaseApply() override { model_->cancelFilmBaseApply(); }
    Task<bool> settleForTermination() override { return model_->settleForTermination(); }
    void endActiveTool() override { model_->setActiveTool(std::nullopt); }
    Task<bool> flushWorkspaceSave() override { return model_->flushWorkspaceSave(); }
    void resumeAfterCancelledTermination() override { model_->resumeAfterCancelledTermination(); }

private:
    // Shared ownership: the model lives at least as long as this port, and the calls above
    // dereference it without a check.
    std::shared_ptr<WorkspaceModel> model_;
};

}  // namespace

std::shared_ptr<ShutdownModelPort> makeWorkspaceShutdownPort(std::shared_ptr<WorkspaceModel> model)
{
    // Without a model there is no port, so callers must be ready for null; this keeps model_
    // non-null.
    if (!model)
        return nullptr;
    return std::make_shared<WorkspaceShutdownPort>(std::move(model));
}

}  // namespace quessel
