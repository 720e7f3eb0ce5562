#pragma once

// One prediction of the scene-segmentation model, and the decoding of its output tensor into a
// class grid. Neither knows anything of crops or votes.

#include <optional>

#include "app/scene/ClassGrid.h"

namespace brisane {
class Image;
class Tensor;
}  // namespace brisane

namespace quessel {
class SceneSegmentationModel;
}

namespace quessel::RVSceneAnalysis {

// The model's class grid for the whole image; nothing on any failure, which is logged:
// "RVSceneAnalysis: DETR request failed: <description>" when the prediction throws,
// "RVSceneAnalysis: DETR returned no valid semanticPredictions output" when the output is missing
// or does not decode.
std::optional<ClassGrid> runDETR(const brisane::Image& image, const SceneSegmentationModel& model);

// Decodes "semanticPredictions" (16-, 32- or 64-bit float or 32-bit integer, any dense strides):
//   - three axes of size above 1: exactly one holds the 201 classes, the other two are rows then
//     columns in axis order; each pixel's class is the index of its largest score (the lower
//     index on ties); any non-finite value fails;
//   - two axes of size above 1: rows then columns of class ids, each finite, within 1e-4 of an
//     integer (rounded half away from zero) in 0…200;
//   - anything else fails, as does a layout whose strides overlap or reach past the elements.
std::optional<ClassGrid> decodeSemanticPredictions(const brisane::Tensor& tensor);

}  // namespace quessel::RVSceneAnalysis
