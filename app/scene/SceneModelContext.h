#pragma once

// The process-wide state of the scene-segmentation model: not yet loaded, loaded or failed. The
// first `loadDETRModel` looks for the model file and loads it; its outcome stays for the life of
// the context, so a failed load is never retried and a missing file is not looked for again. The
// application makes one context for the process and hands it to the analysis run and to the
// model prewarm; tests make their own, so that load-once tests stay independent.
//
// The model file is the resource "DETRResnet50SemanticSegmentationF16" plus ".onnx", found in the
// model folders handed in (the first folder that holds it wins). It does not ship with the
// program: the user installs it. Without it every run reports "DETR model is missing from the
// application bundle." instead of a class map; nothing crashes.
//
// Thread-safe: the state is guarded, although runs and the prewarm all go through the one serial
// scene-analysis queue.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Brisane/platform/OnnxModel.h"
#include "app/scene/SceneSegmentationModel.h"

namespace quessel {

namespace RVSceneAnalysis {
inline constexpr std::string_view detrResourceName = "DETRResnet50SemanticSegmentationF16";
inline constexpr std::string_view detrMissingMessage = "DETR model is missing from the application bundle.";
inline constexpr std::string_view detrNotLoadedMessage = "DETR model could not be loaded.";
}  // namespace RVSceneAnalysis

// The outcome of loading: the model, or the failure message with `failed` set.
struct DETRModelState {
    std::shared_ptr<const SceneSegmentationModel> model;
    std::optional<std::string> failureMessage;
    bool failed = false;
};

class SceneModelContext {
public:
    // Loads the model file it is given; throws (any std::exception, what() is logged) when it
    // cannot. The default reads an ONNX file (OnnxSceneSegmentationModel::read).
    using Loader = std::function<std::shared_ptr<const SceneSegmentationModel>(const std::filesystem::path&)>;

    explicit SceneModelContext(brisane::ModelFolders folders, Loader loader = {});

    // The cached state, loading it on the first call. Logs on the first call only:
    // "RVSceneAnalysis: DETR model is missing from the application bundle." when no folder holds
    // the file, "RVSceneAnalysis: DETR model could not be loaded. <description>" when it does not
    // load.
    DETRModelState loadDETRModel();

private:
    DETRModelState firstLoad();

    brisane::ModelFolders folders_;
    Loader loader_;
    std::mutex mutex_;
    std::optional<DETRModelState> state_;
};

}  // namespace quessel
