#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Brisane/platform/OnnxModel.h"
#include "Brisane/retouch/InpaintingModel.h"
#include "Brisane/retouch/TileModel.h"

namespace brisane {

// One image-to-image model that works on square tiles of a fixed side: LaMa (inpainting, used by
// the heal compositor), SCUNet (denoising) and NAFNet (sharpening). The runtime knows where the
// model files are, how they load, which version each carries and how one tile goes in and out;
// it does no tiling, blending or colour conversion. Immutable after creation and shared by
// reference; `denoiseTile` and `inpaintTile` may be called from several threads.
//
// Model files are ONNX files named after the resource ("SCUNet.onnx"), found in the model
// folders the caller hands in (the first folder holding the file wins). Tensors are 32-bit float,
// batch first and channel planar, [1, C, side, side]: input "image" (C = 3, values 0…1) and, for
// inpainting, "mask" (C = 1); output "output" (C = 3). A file whose inputs and outputs are not
// named and shaped so is refused when it loads. A missing or unloadable model is no runtime:
// the loaders log why and return null; nothing crashes.
class MLTileRuntime final : public TileModel, public InpaintingModel {
public:
    class RuntimeError;

    static constexpr int tileSize = 512;         // LaMa tile side
    static constexpr int denoiseTileSize = 512;  // SCUNet tile side
    static constexpr int sharpenTileSize = 512;  // NAFNet tile side
    static constexpr int tileOverlap = 64;       // the denoise pass's overlap, part of two versions

    static constexpr const char* lamaResourceName = "LaMa";
    static constexpr const char* scunetResourceName = "SCUNet";
    static constexpr const char* nafnetResourceName = "NAFNet";
    static constexpr const char* loadQueueLabel = "com.orvel.Quessel.mltile.load";
    static constexpr const char* logCategory = "MLTileRuntime";

    // Stored in recipes ("denoiseModelVersion", "sharpenModelVersion") and in heal engine ids.
    static const std::string& lamaModelVersion();    // "lama-fp16-coreml-1"
    static const std::string& scunetModelVersion();  // "scunet-color-real-psnr-fp16-512ov64-coreml-1"
    static const std::string& nafnetModelVersion();  // "nafnet-gopro-w64-fp16-512ov64-autopos-coreml-1"

    // A runtime over a model already loaded; checks its inputs and outputs as `make` does.
    MLTileRuntime(std::shared_ptr<const TensorModel> model, std::string modelVersion, int side);

    // Loads the ONNX file at `file`. Throws OnnxModelError when OpenCV cannot read it or its
    // inputs and outputs are not those above; std::invalid_argument for a side of 64 or less
    // (a tiled pass needs a positive stride between tiles of side − 64).
    static std::shared_ptr<MLTileRuntime> make(const std::filesystem::path& file, std::string modelVersion, int side);

    // The shipped models. The presence flags only look for the file. The loaders return null when
    // it is missing (logging "<name>.onnx is not in the package resource bundle or the app
    // bundle") or does not load (logging "<name> failed to load: <description>"). The
    // "asynchronous" loaders are the same load, for a background caller: loads run on the
    // caller's thread, so any number may run at once.
    static bool healModelIsBundled(const ModelFolders& folders);
    static bool denoiseModelIsBundled(const ModelFolders& folders);
    static bool sharpenModelIsBundled(const ModelFolders& folders);
    static std::shared_ptr<MLTileRuntime> loadBundled(const ModelFolders& folders);
    static std::shared_ptr<MLTileRuntime> loadBundledDenoise(const ModelFolders& folders);
    static std::shared_ptr<MLTileRuntime> loadBundledSharpen(const ModelFolders& folders);
    static std::shared_ptr<MLTileRuntime> makeIfAvailable(const ModelFolders& folders);
    static std::shared_ptr<MLTileRuntime> makeDenoiseIfAvailable(const ModelFolders& folders);
    static std::shared_ptr<MLTileRuntime> makeSharpenIfAvailable(const ModelFolders& folders);

    const std::string& modelVersion() const override { return modelVersion_; }
    int side() const override { return side_; }

    // Throws RuntimeError badInput when the tile does not hold 3 × side × side values (nothing
    // runs), badOutput when the output "output" is missing or holds another count; the model's
    // own errors pass through unchanged. A non-finite output value is handed back as it is.
    std::vector<float> denoiseTile(std::span<const float> tile) const override;
    // The tiles run side by side, each on a network of its own.
    void denoiseTiles(std::span<const float> tiles, std::span<float> outputs) const override;
    std::size_t workingBytesPerTile() const override;

    // An image tile of exactly 3 × 512 × 512 values and a mask of 512 × 512 (the 512 is fixed and
    // does not follow `side`); the same errors.
    std::vector<float> inpaintTile(std::span<const float> tile, std::span<const float> mask) const override;

private:
    TensorMap predictTiles(std::span<const float> tiles, std::int64_t count) const;

    std::string modelVersion_;
    int side_;
    std::shared_ptr<const TensorModel> model_;
};

// The runtime's errors; what() is the sentence shown to the user. Every model's errors speak of
// inpainting.
class MLTileRuntime::RuntimeError : public std::exception {
public:
    enum class Case { modelCompilationFailed, badInput, badOutput };
    explicit RuntimeError(Case errorCase) : case_(errorCase) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override;

private:
    Case case_;
};

}  // namespace brisane
