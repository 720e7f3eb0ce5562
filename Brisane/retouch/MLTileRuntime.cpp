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

// Version identifiers: prefix, tile side, "ov", overlap, suffix, made once.
const std::string& MLTileRuntime::lamaModelVersion()
{
    static const std::string version = "lama-fp16-coreml-1";
    return version;
}

const std::string& MLTileRuntime::scunetModelVersion()
{
    static const std::string version = "scunet-color-real-psnr-fp16-" + std::to_string(denoiseTileSize) + "ov"
                                       + std::to_string(tileOverlap) + "-coreml-1";
    return version;
}

const std::string& MLTileRuntime::nafnetModelVersion()
{
    static const std::string version = "nafnet-gopro-w64-fp16-" + std::to_string(sharpenTileSize) + "ov"
                                       + std::to_string(tileOverlap) + "-autopos-coreml-1";
    return version;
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
        log->error("{}.onnx is not in the package resource bundle or the app bundle", shipped.resourceName);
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
    const TensorInfo* image = findTensor(model_->inputs(), "image");
    batchable_ = model_->inputs().size() == 1 && image->shape[0] < 0;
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

std::vector<float> MLTileRuntime::outputValues(const TensorMap& outputs, std::size_t expected) const
{
    auto output = outputs.find("output");
    if (output == outputs.end() || std::size_t(output->second.elementCount()) != expected)
        throw RuntimeError(RuntimeError::Case::badOutput);
    if (std::span<const float> direct = output->second.contiguousFloats(); !direct.empty())
        return {direct.begin(), direct.end()};
    return output->second.floats();
}

std::vector<float> MLTileRuntime::denoiseTile(std::span<const float> tile) const
{
    const std::size_t count = std::size_t(side_) * std::size_t(side_) * 3;
    if (tile.size() != count)
        throw RuntimeError(RuntimeError::Case::badInput);
    TensorMap inputs;
    inputs.emplace("image", Tensor::fromFloats({1, 3, side_, side_}, {tile.begin(), tile.end()}));
    return outputValues(model_->predict(inputs), count);
}

std::vector<std::vector<float>> MLTileRuntime::denoiseTiles(std::span<const std::vector<float>> tiles) const
{
    const std::size_t count = std::size_t(side_) * std::size_t(side_) * 3;
    for (const std::vector<float>& tile : tiles)
        if (tile.size() != count)
            throw RuntimeError(RuntimeError::Case::badInput);
    std::vector<std::vector<float>> outputs(tiles.size());
    if (tiles.size() <= 1) {
        for (std::size_t k = 0; k < tiles.size(); ++k)
            outputs[k] = denoiseTile(tiles[k]);
        return outputs;
    }
    if (batchable_) {
        std::vector<float> batch;
        batch.reserve(count * tiles.size());
        for (const std::vector<float>& tile : tiles)
            batch.insert(batch.end(), tile.begin(), tile.end());
        TensorMap inputs;
        inputs.emplace("image", Tensor::fromFloats({std::int64_t(tiles.size()), 3, side_, side_}, std::move(batch)));
        const TensorMap results = model_->predict(inputs);
        const std::vector<float> all = outputValues(results, count * tiles.size());
        for (std::size_t k = 0; k < tiles.size(); ++k)
            outputs[k].assign(all.begin() + std::ptrdiff_t(k * count), all.begin() + std::ptrdiff_t((k + 1) * count));
        return outputs;
    }
    std::vector<std::exception_ptr> failures(tiles.size());
    tbb::parallel_for(std::size_t(0), tiles.size(), [&](std::size_t k) {
        try {
            outputs[k] = denoiseTile(tiles[k]);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return outputs;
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
    inputs.emplace("image", Tensor::fromFloats({1, 3, inpaintSide, inpaintSide}, {tile.begin(), tile.end()}));
    inputs.emplace("mask", Tensor::fromFloats({1, 1, inpaintSide, inpaintSide}, {mask.begin(), mask.end()}));
    return outputValues(model_->predict(inputs), 3 * pixels);
}

}  // namespace brisane
