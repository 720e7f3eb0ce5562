#include "Brisane/retouch/MLTileRuntime.h"

#include <spdlog/spdlog.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "Brisane/platform/Logging.h"

namespace brisane {

const char* MLTileRuntime::RuntimeError::what() const noexcept
{
    switch (case_) {
    case Case::modelCompilationFailed: return "Inpainting model failed to load";
    case Case::badInput: return "Inpainting input had the wrong shape";
    case Case::badOutput: return "Inpainting model returned an unexpected result";
    }
    return "";
}

// Version identifiers: prefix, tile side, "ov", overlap, suffix, made once and never destroyed
// (a load on a queue that lives as long as the process may still read one while the program exits).
const std::string& MLTileRuntime::lamaModelVersion()
{
    static const std::string* const version = new std::string("lama-fp16-coreml-1");
    return *version;
}

const std::string& MLTileRuntime::scunetModelVersion()
{
    static const std::string* const version = new std::string("scunet-color-real-psnr-fp16-"
                                                              + std::to_string(denoiseTileSize) + "ov"
                                                              + std::to_string(tileOverlap) + "-coreml-1");
    return *version;
}

const std::string& MLTileRuntime::nafnetModelVersion()
{
    static const std::string* const version = new std::string("nafnet-gopro-w64-fp16-"
                                                              + std::to_string(sharpenTileSize) + "ov"
                                                              + std::to_string(tileOverlap) + "-autopos-coreml-1");
    return *version;
}

namespace {

constexpr int inpaintSide = 512;

const TensorInfo* findTensor(const std::vector<TensorInfo>& infos, std::string_view name)
{
    for (const TensorInfo& info : infos)
        if (info.name == name)
            return &info;
    return nullptr;
}

// [batch, channels, side, side] with batch 1 or open, the sides `side` or open.
bool isTileShape(const TensorInfo& info, int channels, int side)
{
    // Tiles are handed over as 32-bit floats; a file may declare half or double precision
    // (OpenCV computes in single precision), never integers.
    if (info.elementType && *info.elementType == TensorElementType::int32)
        return false;
    const std::vector<std::int64_t>& shape = info.shape;
    auto fits = [](std::int64_t dimension, std::int64_t expected) { return dimension == expected || dimension < 0; };
    return shape.size() == 4 && fits(shape[0], 1) && shape[1] == channels && fits(shape[2], side) && fits(shape[3], side);
}

// Refuses a model whose inputs and outputs are not a tile model's.
void checkTileSignature(const TensorModel& model, int side)
{
    const TensorInfo* image = findTensor(model.inputs(), "image");
    const TensorInfo* mask = findTensor(model.inputs(), "mask");
    const TensorInfo* output = findTensor(model.outputs(), "output");
    const std::size_t expectedInputs = mask ? 2 : 1;
    const bool fits = image && isTileShape(*image, 3, side) && (!mask || isTileShape(*mask, 1, inpaintSide))
                      && model.inputs().size() == expectedInputs && output && isTileShape(*output, 3, side);
    if (!fits) {
        const std::string s = std::to_string(side);
        throw OnnxModelError("The model's inputs and outputs are not a tile model's: it needs the input \"image\" of "
                             "shape [1, 3, " + s + ", " + s + "] (and at most \"mask\" [1, 1, 512, 512]) and the "
                             "output \"output\" [1, 3, " + s + ", " + s + "], all floating point");
    }
}

// The shipped models, one row each.
struct ShippedModel {
    const char* resourceName;
    const std::string& (*version)();
    int side;
};

const ShippedModel lama{MLTileRuntime::lamaResourceName, &MLTileRuntime::lamaModelVersion, MLTileRuntime::tileSize};
const ShippedModel scunet{MLTileRuntime::scunetResourceName, &MLTileRuntime::scunetModelVersion,
                          MLTileRuntime::denoiseTileSize};
const ShippedModel nafnet{MLTileRuntime::nafnetResourceName, &MLTileRuntime::nafnetModelVersion,
                          MLTileRuntime::sharpenTileSize};

std::shared_ptr<MLTileRuntime> loadRuntime(const ModelFolders& folders, const ShippedModel& shipped)
{
    auto log = libraryLogger(MLTileRuntime::logCategory);
    std::optional<std::filesystem::path> file = findModelFile(folders, shipped.resourceName);
    if (!file) {
        // A model that is not installed is optional: the features that need it say so.
        log->info("{}.onnx is not in the package resource bundle or the app bundle", shipped.resourceName);
        return nullptr;
    }
    try {
        return MLTileRuntime::make(*file, shipped.version(), shipped.side);
    } catch (const std::exception& error) {
        log->error("{} failed to load: {}", shipped.resourceName, error.what());
        return nullptr;
    }
}

}  // namespace

MLTileRuntime::MLTileRuntime(std::shared_ptr<const TensorModel> model, std::string modelVersion, int side)
    : modelVersion_(std::move(modelVersion)), side_(side), model_(std::move(model))
{
    if (!model_)
        throw std::invalid_argument("MLTileRuntime: no model");
    if (side_ <= tileOverlap)
        throw std::invalid_argument("MLTileRuntime: the tile side must be greater than 64");
    checkTileSignature(*model_, side_);
}

std::shared_ptr<MLTileRuntime> MLTileRuntime::make(const std::filesystem::path& file, std::string modelVersion, int side)
{
    if (side <= tileOverlap)
        throw std::invalid_argument("MLTileRuntime: the tile side must be greater than 64");
    return std::make_shared<MLTileRuntime>(OnnxModel::read(file), std::move(modelVersion), side);
}

bool MLTileRuntime::healModelIsBundled(const ModelFolders& folders) { return findModelFile(folders, lama.resourceName).has_value(); }
bool MLTileRuntime::denoiseModelIsBundled(const ModelFolders& folders) { return findModelFile(folders, scunet.resourceName).has_value(); }
bool MLTileRuntime::sharpenModelIsBundled(const ModelFolders& folders) { return findModelFile(folders, nafnet.resourceName).has_value(); }

std::shared_ptr<MLTileRuntime> MLTileRuntime::loadBundled(const ModelFolders& folders) { return loadRuntime(folders, lama); }
std::shared_ptr<MLTileRuntime> MLTileRuntime::loadBundledDenoise(const ModelFolders& folders) { return loadRuntime(folders, scunet); }
std::shared_ptr<MLTileRuntime> MLTileRuntime::loadBundledSharpen(const ModelFolders& folders) { return loadRuntime(folders, nafnet); }
std::shared_ptr<MLTileRuntime> MLTileRuntime::makeIfAvailable(const ModelFolders& folders) { return loadRuntime(folders, lama); }
std::shared_ptr<MLTileRuntime> MLTileRuntime::makeDenoiseIfAvailable(const ModelFolders& folders) { return loadRuntime(folders, scunet); }
std::shared_ptr<MLTileRuntime> MLTileRuntime::makeSharpenIfAvailable(const ModelFolders& folders) { return loadRuntime(folders, nafnet); }

namespace {

// The output "output", which must hold exactly as many values as `into`, copied there (one block
// copy when it is contiguous single precision).
void copyOutput(const TensorMap& outputs, std::span<float> into)
{
    auto output = outputs.find("output");
    if (output == outputs.end() || std::size_t(output->second.elementCount()) != into.size())
        throw MLTileRuntime::RuntimeError(MLTileRuntime::RuntimeError::Case::badOutput);
    if (std::span<const float> direct = output->second.contiguousFloats(); !direct.empty()) {
        std::copy(direct.begin(), direct.end(), into.begin());
    } else {
        const std::vector<float> values = output->second.floats();
        std::copy(values.begin(), values.end(), into.begin());
    }
}

}  // namespace

TensorMap MLTileRuntime::predictTiles(std::span<const float> tiles, std::int64_t count) const
{
    TensorMap inputs;
    inputs.emplace("image", Tensor::viewOfFloats({count, 3, side_, side_}, tiles));
    return model_->predict(inputs);
}

std::vector<float> MLTileRuntime::denoiseTile(std::span<const float> tile) const
{
    const std::size_t count = std::size_t(side_) * std::size_t(side_) * 3;
    if (tile.size() != count)
        throw RuntimeError(RuntimeError::Case::badInput);
    std::vector<float> output(count);
    copyOutput(predictTiles(tile, 1), output);
    return output;
}

void MLTileRuntime::denoiseTiles(std::span<const float> tiles, std::span<float> outputs) const
{
    const std::size_t count = std::size_t(side_) * std::size_t(side_) * 3;
    if (tiles.empty() || tiles.size() % count != 0 || outputs.size() != tiles.size())
        throw RuntimeError(RuntimeError::Case::badInput);
    const std::size_t tileCount = tiles.size() / count;
    if (tileCount == 1) {
        copyOutput(predictTiles(tiles, 1), outputs);
        return;
    }
    // One network per tile in flight (a network runs one prediction at a time). One batched
    // prediction would be the other way, for models whose batch dimension is open, but OpenCV
    // 4.6 ran a batch of 6 identity tiles 4× slower per tile than single tiles, and whole passes
    // (bench/DenoiseBench, 8 tiles in flight) took 4.1–5.1 s batched against 2.8–3.4 s on
    // separate networks, so tiles always go one per network.
    std::vector<std::exception_ptr> failures(tileCount);
    tbb::parallel_for(std::size_t(0), tileCount, [&](std::size_t k) {
        try {
            copyOutput(predictTiles(tiles.subspan(k * count, count), 1), outputs.subspan(k * count, count));
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

std::size_t MLTileRuntime::workingBytesPerTile() const
{
    return model_->predictionWorkingBytes({1, 3, side_, side_});
}

std::vector<float> MLTileRuntime::inpaintTile(std::span<const float> tile, std::span<const float> mask) const
{
    const std::size_t pixels = std::size_t(inpaintSide) * inpaintSide;
    if (tile.size() != 3 * pixels || mask.size() != pixels)
        throw RuntimeError(RuntimeError::Case::badInput);
    TensorMap inputs;
    inputs.emplace("image", Tensor::viewOfFloats({1, 3, inpaintSide, inpaintSide}, tile));
    inputs.emplace("mask", Tensor::viewOfFloats({1, 1, inpaintSide, inpaintSide}, mask));
    std::vector<float> output(3 * pixels);
    copyOutput(model_->predict(inputs), output);
    return output;
}

}  // namespace brisane
