#pragma once

// The first model stage of the SAM delineation: the proxy encoded once per scene.
//
// The image encoder's contract: one input "image", single precision, NCHW [1, 3, 1024, 1024],
// RGB in 0 … 1 (the proxy's premultiplied sRGB bytes divided by 255, stretched to the square
// without keeping its aspect ratio, so prompt coordinates scale per axis). Any normalisation the
// network wants lives in the model file. Outputs read by name: "image_embedding", "feats_s0",
// "feats_s1"; their types and shapes are the model's and are passed on unchanged.
//
// An embedding whose largest magnitude exceeds the sanity bound is taken for corrupt model
// output: it is not cached, the context's model state turns failed for the process, and the
// encoder is not run again.

#include <optional>
#include <string_view>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Tensor.h"
#include "Brisane/platform/TensorModel.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/SAMEmbeddingCache.h"

namespace quessel::RVSAMDelineation {

class DelineationContext;

inline constexpr int encoderInputSide = 1024;
inline constexpr float embeddingSanityBound = 50.0f;
inline constexpr std::string_view sanityBoundMessage =
    "SAM image embedding failed the sanity bound — the Neural Engine corruption signature. SAM disabled for this "
    "process; deliveries fall back to seed-only.";

// The largest absolute element value; +infinity for a tensor without elements. A NaN never raises
// it.
float maxAbsoluteValue(const brisane::Tensor& tensor);

// The proxy as the encoder's "image" input (see the contract above); nothing when it cannot be
// drawn.
std::optional<brisane::Tensor> encoderInput(const brisane::Image& proxy);

// The embedding of `result.key`: the cached one when there is one (no drawing, no model run);
// otherwise the proxy is drawn and encoded, and the embedding cached when it passes the bound.
// Nothing when the proxy cannot be drawn, the encoder has no "image" input, the prediction throws
// (logged "RVSAMDelineation: image encode failed: <description>"), an output is missing, or the
// bound fails (logged, and the context's state turned failed). Once the context's state is failed
// nothing is encoded or looked up any more.
std::optional<Embedding> encodeImage(DelineationContext& context, const brisane::TensorModel& encoder,
                                     const RVSceneAnalysis::Result& result, const brisane::Image& proxy);

}  // namespace quessel::RVSAMDelineation
