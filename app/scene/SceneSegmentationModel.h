#pragma once

// The seam between scene analysis and its semantic-segmentation network: an image goes in, the
// network's output tensor comes out. The one real implementation runs an ONNX file through
// OpenCV (OnnxSceneSegmentationModel.h); tests hand scene analysis fakes that return any layout,
// precision or failure.
//
// The contract of the network's input, which a model file must meet (the model, not this code,
// owns its normalisation):
//   - one input "image", 32-bit float, NCHW [1, 3, H, W] with H and W fixed by the file;
//   - the whole image stretched to W × H (aspect ratio not kept), drawn in sRGB;
//   - channels R, G, B in that order, each sample byte / 255 (0…1); any mean and deviation
//     normalisation the network was trained with is part of the model file (a first layer that
//     subtracts and divides), as it was for the platform's image inputs.
// Its output "semanticPredictions" is either a probability volume with one axis of 201 classes or
// a map of class ids (RVSceneAnalysis::decodeSemanticPredictions reads both).
//
// Implementations are thread-safe.

#include <optional>

#include "Brisane/platform/Tensor.h"

namespace brisane {
class Image;
}

namespace quessel {

class SceneSegmentationModel {
public:
    virtual ~SceneSegmentationModel() = default;

    // One prediction over the whole image: the output "semanticPredictions", or nothing when the
    // network gave no output of that name. Throws (any std::exception) when the prediction fails;
    // what() is the description that is logged.
    virtual std::optional<brisane::Tensor> semanticPredictions(const brisane::Image& image) const = 0;
};

}  // namespace quessel
