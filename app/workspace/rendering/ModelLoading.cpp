// Loading the retouching models when the model is made. The three load tasks install what their load gives: without a runtime (a model that
// does not ship or does not load) only the finished flag is set. The loads run at once, each on
// a queue of its own, so that neither one another nor queued background work (thumbnails, say)
// delays them; they cannot be cancelled.

#include <memory>

#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/MLTileRuntime.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/QueueCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/ports/RetouchModelsPort.h"
#include "app/workspace/ports/RetouchingPort.h"

namespace quessel {

namespace {

enum class RetouchModel { heal, denoise, sharpen };

// One queue per model for the program's life (never destroyed: a load may outlive every model).
brisane::SerialQueue& loadQueue(RetouchModel model)
{
    static brisane::SerialQueue* const queues[] = {
        new brisane::SerialQueue("com.orvel.Quessel.modelload.heal"),
        new brisane::SerialQueue("com.orvel.Quessel.modelload.denoise"),
        new brisane::SerialQueue("com.orvel.Quessel.modelload.sharpen"),
    };
    return *queues[int(model)];
}

}  // namespace

Task<void> WorkspaceModel::finishHealModelLoad()
{
    std::shared_ptr<RetouchModelsPort> models = environment_->retouchModels;
    auto load = [models] { return models->loadHealModel(); };
    std::shared_ptr<brisane::MLTileRuntime> runtime = co_await onQueue(loadQueue(RetouchModel::heal), std::move(load));
    // No cancellation check: a runtime that arrives after a cancel is installed as usual.
    if (!runtime) {
        setHealModelLoadFinished(true);
        co_return;
    }
    setMlRuntime(runtime);
    setHealCompositor(environment_->retouching->makeHealCompositor(runtime));
    setHealAvailable(true);
    setHealModelLoadFinished(true);
    discardRetouchCaches();
}

Task<void> WorkspaceModel::finishDenoiseModelLoad()
{
    std::shared_ptr<RetouchModelsPort> models = environment_->retouchModels;
    auto load = [models] { return models->loadDenoiseModel(); };
    std::shared_ptr<brisane::MLTileRuntime> runtime = co_await onQueue(loadQueue(RetouchModel::denoise), std::move(load));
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
    std::shared_ptr<brisane::MLTileRuntime> runtime = co_await onQueue(loadQueue(RetouchModel::sharpen), std::move(load));
    if (!runtime) {
        setSharpenModelLoadFinished(true);
        co_return;
    }
    setSharpenPass(std::make_shared<brisane::DenoisePass>(runtime));
    setSharpenAvailable(true);
    setSharpenModelLoadFinished(true);
    rerenderAfterModelLoad();
}

// After the heal model arrives every retouching result may be stale: the running denoise and
// sharpen tasks stop, then the caches go, the raw results before what was made from them.
void WorkspaceModel::discardRetouchCaches()
{
    cancelPreviewDenoiseAndSharpen();
    setDenoiseFullWalkFailure(std::nullopt);
    setHealedFullCache(std::nullopt);
    setHealedProxyCache(std::nullopt);
    setDenoisedFullCache(std::nullopt);
    setDenoisedProxyCache(std::nullopt);
    setBlendedFullCache(std::nullopt);
    setBlendedProxyCache(std::nullopt);
    setSharpenedFullCache(std::nullopt);
    setSharpenBlendedFullCache(std::nullopt);
    setLoupeDenoisedTile(std::nullopt);
    setLoupeSharpenedTile(std::nullopt);
    rerenderAfterModelLoad();
}

// A model that just arrived shows in the active frame at once (and in the loupe when it is open).
void WorkspaceModel::rerenderAfterModelLoad()
{
    if (!activeJobID())
        return;
    requestRender(false);
    if (activeTool() == Tool::detail)
        restartLoupeRender();
}

}  // namespace quessel
