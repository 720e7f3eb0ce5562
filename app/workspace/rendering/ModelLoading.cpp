// Loading the retouching models when the model is made, and the idle warm-up of the scene
// models. The three load tasks install what their load gives: without a runtime (a model that
// does not ship or does not load) only the finished flag is set.

#include <memory>

#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/RetouchModelsPort.h"

namespace quessel {

Task<void> WorkspaceModel::finishHealModelLoad()
{
    std::shared_ptr<RetouchModelsPort> models = environment_->retouchModels;
    auto load = [models] { return models->loadHealModel(); };
    std::shared_ptr<brisane::MLTileRuntime> runtime = co_await onWorker(WorkerLane::background, std::move(load));
    // No cancellation check: a runtime that arrives after a cancel is installed as usual.
    if (!runtime) {
        setHealModelLoadFinished(true);
        co_return;
    }
    setMlRuntime(runtime);
    // The compositor over the preview engine and this runtime comes with the heal compositor.
    setHealAvailable(true);
    setHealModelLoadFinished(true);
    discardRetouchCaches();
}

Task<void> WorkspaceModel::finishDenoiseModelLoad()
{
    std::shared_ptr<RetouchModelsPort> models = environment_->retouchModels;
    auto load = [models] { return models->loadDenoiseModel(); };
    std::shared_ptr<brisane::MLTileRuntime> runtime = co_await onWorker(WorkerLane::background, std::move(load));
    if (!runtime) {
        setDenoiseModelLoadFinished(true);
        co_return;
    }
    setDenoisePass(std::make_shared<brisane::DenoisePass>(runtime));
    setDenoiseAvailable(true);
    setDenoiseModelLoadFinished(true);
    rerenderAfterModelLoad();
}

Task<void> WorkspaceModel::finishSharpenModelLoad()
{
    std::shared_ptr<RetouchModelsPort> models = environment_->retouchModels;
    auto load = [models] { return models->loadSharpenModel(); };
    std::shared_ptr<brisane::MLTileRuntime> runtime = co_await onWorker(WorkerLane::background, std::move(load));
    if (!runtime) {
        setSharpenModelLoadFinished(true);
        co_return;
    }
    setSharpenPass(std::make_shared<brisane::DenoisePass>(runtime));
    setSharpenAvailable(true);
    setSharpenModelLoadFinished(true);
    rerenderAfterModelLoad();
}

// --- Not built yet: the preview caches and the warm-up of the scene models. ---

void WorkspaceModel::discardRetouchCaches()
{
    noteNotYetBuilt("discardRetouchCaches()");
}

void WorkspaceModel::rerenderAfterModelLoad()
{
    noteNotYetBuilt("rerenderAfterModelLoad()");
}

Task<void> WorkspaceModel::runIdlePrewarm()
{
    noteNotYetBuilt("runIdlePrewarm()");
    co_return;
}

}  // namespace quessel
