#pragma once

// Person and foreground instance segmentation over ONNX model files the user installs.
//
// One model file per kind, found by resource name in the model folders the caller hands in
// (the first folder holding it wins): "PersonInstanceSegmentation.onnx" for people,
// "ForegroundInstanceSegmentation.onnx" for foreground objects. What a file must declare:
//   input  "image"  [1, 3, H, W]  32-bit float, RGB planar, 0…1 (the image is stretched to H × W
//                                 as premultiplied 8-bit sRGB; H and W fixed by the file)
//   output "masks"  [1, N, h, w]  soft mask channels, 0 outside and 1 inside
// A person model gives one channel per instance, its index the channel's number; a mask asked
// of the observation is the largest value of the chosen channels at each model pixel, limited
// to 0…1. A foreground model is a salient-object model: the largest value of its channels is one
// mask of everything that stands out, and its instances are the regions of that mask
// (SalientRegions.h). Either mask is scaled bilinearly to the image's size.
//
// scripts/models installs such a foreground model, with this input and output written into it.
//
// Each model loads on the first segmentation of its kind, once for the backend's life; a missing
// or unloadable file is logged once (category "Segmentation") and every segmentation of the kind
// then fails with an error that names the model and says whether it is not installed or did not
// load (unavailableMessage). Nothing crashes.

#include <memory>
#include <string>

#include "Brisane/platform/OnnxModel.h"
#include "Brisane/segmentation/InstanceSegmentationBackend.h"

namespace brisane::SegmentationService {

class OnnxInstanceSegmentationBackend final : public InstanceSegmentationBackend {
public:
    static constexpr const char* personResourceName = "PersonInstanceSegmentation";
    static constexpr const char* foregroundResourceName = "ForegroundInstanceSegmentation";
    static constexpr const char* logCategory = "Segmentation";

    explicit OnnxInstanceSegmentationBackend(ModelFolders folders);
    ~OnnxInstanceSegmentationBackend() override;

    static const char* resourceName(InstanceSegmentationKind kind);
    // Why a kind cannot segment: "The People model" (people) or "The Subject and Object model"
    // (foreground) followed by " is not installed in this copy of Quessel." or, when its file
    // was found, " did not load. Quit and reopen Quessel to try again."
    static std::string unavailableMessage(InstanceSegmentationKind kind, bool installed);

    // Whether the kind's model file is present; does not load it.
    bool isAvailable(InstanceSegmentationKind kind) const override;

    // Runs the kind's model; nothing for an empty image. Throws OnnxModelError when the model is
    // not installed or did not load (with unavailableMessage), when the prediction fails or when
    // its output is not masks of that shape.
    std::optional<Observations> segmentInstances(const Image& image, InstanceSegmentationKind kind) const override;

private:
    struct LoadedModel;
    std::shared_ptr<const TensorModel> model(InstanceSegmentationKind kind) const;

    ModelFolders folders_;
    std::unique_ptr<LoadedModel> person_;
    std::unique_ptr<LoadedModel> foreground_;
};

}  // namespace brisane::SegmentationService
