#pragma once

// The scene-segmentation network as an ONNX file run by OpenCV's DNN module (the contract of its
// input and output is in SceneSegmentationModel.h).
//
//   if (auto file = brisane::findModelFile(folders, RVSceneAnalysis::detrResourceName))
//       auto model = OnnxSceneSegmentationModel::read(*file);   // throws brisane::OnnxModelError

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Brisane/platform/TensorModel.h"
#include "app/scene/SceneSegmentationModel.h"

namespace quessel {

class OnnxSceneSegmentationModel final : public SceneSegmentationModel {
public:
    static constexpr std::string_view inputName = "image";
    static constexpr std::string_view outputName = "semanticPredictions";

    // Takes a loaded network after checking what it declares: an input "image" of four dimensions
    // [1 or open, 3, H, W] with H and W fixed and positive, and an output "semanticPredictions".
    // Throws brisane::OnnxModelError with a description of what is wrong otherwise.
    explicit OnnxSceneSegmentationModel(std::shared_ptr<const brisane::TensorModel> network);

    // Reads the file and checks it as above; throws brisane::OnnxModelError.
    static std::shared_ptr<const OnnxSceneSegmentationModel> read(const std::filesystem::path& file);

    std::int64_t inputWidth() const { return inputWidth_; }
    std::int64_t inputHeight() const { return inputHeight_; }

    // Draws the image at the input size (medium interpolation), hands it to the network and
    // returns its "semanticPredictions". A null image or the network's failure throws.
    std::optional<brisane::Tensor> semanticPredictions(const brisane::Image& image) const override;

private:
    std::shared_ptr<const brisane::TensorModel> network_;
    std::int64_t inputWidth_ = 0;
    std::int64_t inputHeight_ = 0;
};

}  // namespace quessel
