#pragma once

// An ONNX model file run by OpenCV's DNN module (in a module of the library loaded with the first
// model read: OnnxNetworkModule.h), and where model files are found.
//
//   ModelFolders folders = {appModels, userModels};           // the caller's order
//   if (auto file = findModelFile(folders, "SCUNet"))          // the first "SCUNet.onnx" wins
//       auto model = OnnxModel::read(*file);                   // throws OnnxModelError
//
// The library never looks for folders itself: the application hands it the list. A missing
// file is a value (no path), never an error; a file OpenCV cannot read throws `OnnxModelError`
// carrying OpenCV's own description, which the feature logs or passes on.
//
// Declared inputs and outputs (names, element types, shapes) are read from the file itself by a
// small reader of the ONNX protobuf layout (OpenCV 4.6 has no call listing them); graph inputs
// that are weights (initializers) are not inputs. A `cv::dnn::Net` is not thread-safe, so the
// model keeps a pool of networks made from the file's bytes: each prediction borrows one, and
// concurrent predictions run on separate networks. A network goes back to the pool when the
// outputs of its prediction are released, and writes its next outputs into the same memory.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Brisane/platform/TensorModel.h"

namespace brisane {

// The folders model files are looked for in, first to last.
using ModelFolders = std::vector<std::filesystem::path>;

// The first regular file named `resourceName` + ".onnx" in `folders`; nothing when none holds one.
std::optional<std::filesystem::path> findModelFile(const ModelFolders& folders, std::string_view resourceName);

// A model file that could not be read or run; what() is the description to log.
class OnnxModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OnnxModel final : public TensorModel {
public:
    // Reads and checks the file: throws OnnxModelError when it cannot be read, is no ONNX model,
    // OpenCV cannot build a network from it or OpenCV's network module cannot be loaded.
    static std::shared_ptr<OnnxModel> read(const std::filesystem::path& file);
    ~OnnxModel() override;

    const std::filesystem::path& file() const;
    const std::vector<TensorInfo>& inputs() const override;
    const std::vector<TensorInfo>& outputs() const override;
    // Inputs are handed to OpenCV as single-precision values; outputs come back contiguous single
    // precision, in matrices the network reuses once the caller has let go of the outputs. A
    // missing input or a failure inside OpenCV throws OnnxModelError.
    TensorMap predict(const TensorMap& inputs) const override;
    std::size_t predictionWorkingBytes(const std::vector<std::int64_t>& inputShape) const override;

    struct Impl;

private:
    explicit OnnxModel(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace brisane
