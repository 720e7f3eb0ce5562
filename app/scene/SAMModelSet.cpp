/*
 * Finds and loads the three models at the first request and keeps the outcome in the context.
 * Control passes from loadedModelSet to attempt, whose returned state replaces the stored one
 * whole, whether it succeeded or failed. A later stage can overwrite that state through fail,
 * after which no new attempt is made.
 */
#include "app/scene/SAMModelSet.h"

#include <spdlog/spdlog.h>

#include <array>
#include <exception>

#include "Brisane/platform/Logging.h"

namespace quessel::RVSAMDelineation {

namespace {

std::shared_ptr<spdlog::logger> delineationLogger()
{
    return brisane::logger(brisane::applicationLogSubsystem, delineationLogCategory);
}

// Built from a fresh state, so its model pointers are null. Assigning it over a loaded state
// therefore also drops the context's hold on the models.
ModelLoadState failed(std::string_view message)
{
    ModelLoadState state;
    state.stateCase = ModelLoadState::Case::failed;
    state.message = std::string(message);
    return state;
}

}  // namespace

DelineationContext::DelineationContext(brisane::ModelFolders folders, Loader loader)
    : folders_(std::move(folders)), loader_(std::move(loader))
{
    if (!loader_)
        loader_ = [](const std::filesystem::path& file) -> std::shared_ptr<const brisane::TensorModel> {
            return brisane::OnnxModel::read(file);
        };
}

const ModelLoadState& DelineationContext::loadedModelSet()
{
    // A failure is stored like a success, so the files are not looked up again. The returned
    // reference is to the member itself, so a later fail() shows through it.
    if (state_.stateCase == ModelLoadState::Case::notAttempted)
        state_ = attempt();
    return state_;
}

void DelineationContext::fail(std::string message)
{
    state_ = failed(message);
}

ModelLoadState DelineationContext::attempt()
{
    const std::array<std::string_view, 3> names = {imageEncoderName, promptEncoderName, maskDecoderName};
    std::array<std::filesystem::path, 3> files;
    // All files are located before the first is loaded, so a missing one costs no model loading.
    // The order of `names` fixes which index goes to which model below.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto file = brisane::findModelFile(folders_, names[i]);
        if (!file) {
            delineationLogger()->info("RVSAMDelineation: {}", modelsMissingMessage);  // optional models
            return failed(modelsMissingMessage);
        }
        files[i] = *file;
    }
    try {
        ModelLoadState state;
        // The models gather in a local state. If the second or third load throws, those already
        // loaded are released with it and no partial set is stored.
        state.models.imageEncoder = loader_(files[0]);
        state.models.promptEncoder = loader_(files[1]);
        state.models.maskDecoder = loader_(files[2]);
        state.stateCase = ModelLoadState::Case::loaded;
        return state;
    } catch (const std::exception& error) {
        delineationLogger()->error("RVSAMDelineation: {} {}", modelsNotLoadedMessage, error.what());
        return failed(modelsNotLoadedMessage);
    }
}

}  // namespace quessel::RVSAMDelineation
