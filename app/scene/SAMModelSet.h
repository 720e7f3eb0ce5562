#pragma once

// The three SAM 2.1 Small models of the scene-family delineation and the once-per-process state
// of loading them. The state goes from not yet attempted to loaded or failed and never back to
// loaded (a later stage may turn a loaded state into failed); its failure message is what every
// later composition reports. The files do not ship with the program: the user installs them as
// "<resource name>.onnx" in one of the model folders.
//
// The state lives in a context object (the application makes one for the process; tests make
// their own); it is read and written only on the delineation queue.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Brisane/platform/OnnxModel.h"
#include "Brisane/platform/TensorModel.h"
#include "app/scene/SAMEmbeddingCache.h"
#include "app/scene/SAMSceneReferenceCache.h"

namespace quessel::RVSAMDelineation {

inline constexpr std::string_view imageEncoderName = "SAM2_1SmallImageEncoderFLOAT16";
inline constexpr std::string_view promptEncoderName = "SAM2_1SmallPromptEncoderFLOAT16";
inline constexpr std::string_view maskDecoderName = "SAM2_1SmallMaskDecoderFLOAT16";
inline constexpr std::string_view modelsMissingMessage = "SAM 2.1 packages are missing from the application bundle.";
inline constexpr std::string_view modelsNotLoadedMessage = "SAM 2.1 packages could not be loaded.";
inline constexpr std::string_view delineationLogCategory = "RVSAMDelineation";

struct SAMModelSet {
    std::shared_ptr<const brisane::TensorModel> imageEncoder;
    std::shared_ptr<const brisane::TensorModel> promptEncoder;
    std::shared_ptr<const brisane::TensorModel> maskDecoder;
};

struct ModelLoadState {
    enum class Case { notAttempted, loaded, failed };
    Case stateCase = Case::notAttempted;
    SAMModelSet models;   // when loaded
    std::string message;  // when failed
};

class DelineationContext {
public:
    // Loads one model file; throws (any std::exception, what() is logged) when it cannot. The
    // default reads an ONNX file.
    using Loader = std::function<std::shared_ptr<const brisane::TensorModel>(const std::filesystem::path&)>;

    explicit DelineationContext(brisane::ModelFolders folders, Loader loader = {});

    // The state after the first attempt, attempting it on the first call: the three files looked
    // up, then loaded image encoder first, prompt encoder, mask decoder. Logs once:
    // "RVSAMDelineation: SAM 2.1 packages are missing from the application bundle." or
    // "RVSAMDelineation: SAM 2.1 packages could not be loaded. <description>".
    const ModelLoadState& loadedModelSet();

    // The state as it is, without attempting anything.
    const ModelLoadState& state() const { return state_; }

    // Turns the state into failed with `message` (never back to loaded); the models are released.
    void fail(std::string message);

    // The embeddings of the last scenes encoded, kept for the life of the context.
    EmbeddingCache& embeddingCache() { return embeddings_; }

    // The water and sky references and the ground arbitration of the last scenes, kept for the
    // life of the context.
    SceneReferenceCaches& sceneReferences() { return sceneReferences_; }

private:
    ModelLoadState attempt();

    brisane::ModelFolders folders_;
    Loader loader_;
    ModelLoadState state_;
    EmbeddingCache embeddings_;
    SceneReferenceCaches sceneReferences_;
};

}  // namespace quessel::RVSAMDelineation
