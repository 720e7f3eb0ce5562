/*
 * Loads the model once and then answers from the stored outcome, success or failure alike.
 */
#include "app/scene/SceneModelContext.h"

#include <spdlog/spdlog.h>

#include "app/scene/OnnxSceneSegmentationModel.h"
#include "app/scene/SceneAnalysisLog.h"

namespace quessel {

SceneModelContext::SceneModelContext(brisane::ModelFolders folders, Loader loader)
    : folders_(std::move(folders)), loader_(std::move(loader))
{
    // Calling an empty std::function throws, so the default is put in place before any load.
    if (!loader_)
        loader_ = [](const std::filesystem::path& file) -> std::shared_ptr<const SceneSegmentationModel> {
            return OnnxSceneSegmentationModel::read(file);
        };
}

DETRModelState SceneModelContext::loadDETRModel()
{
    // The lock is held during the load as well: a second thread waits and then reads the same
    // state instead of loading again.
    std::lock_guard lock(mutex_);
    if (!state_)
        state_ = firstLoad();
    // The copy shares ownership of the model, so the caller can use it without the lock.
    return *state_;
}

DETRModelState SceneModelContext::firstLoad()
{
    const std::optional<std::filesystem::path> file = brisane::findModelFile(folders_, RVSceneAnalysis::detrResourceName);
    if (!file) {
        sceneAnalysisLogger()->info("RVSceneAnalysis: {}", RVSceneAnalysis::detrMissingMessage);  // an optional model
        return {nullptr, std::string(RVSceneAnalysis::detrMissingMessage), true};
    }
    try {
        std::shared_ptr<const SceneSegmentationModel> model = loader_(*file);
        // A null model takes the same path as a throw, so `failed` being false implies a model.
        if (!model)
            throw std::runtime_error("the loader returned no model");
        return {std::move(model), std::nullopt, false};
    } catch (const std::exception& error) {
        sceneAnalysisLogger()->error("RVSceneAnalysis: {} {}", RVSceneAnalysis::detrNotLoadedMessage, error.what());
        return {nullptr, std::string(RVSceneAnalysis::detrNotLoadedMessage), true};
    }
}

}  // namespace quessel
