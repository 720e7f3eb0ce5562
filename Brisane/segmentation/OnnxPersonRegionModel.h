#pragma once

// The person region model as an ONNX file: the MediaPipe Selfie Multiclass model, with the input
// "input_29" [1, 256, 256, 3] (channels last) and the output "Identity" [1, 256, 256, 6].

#include <filesystem>
#include <memory>

#include "Brisane/platform/OnnxModel.h"
#include "Brisane/segmentation/PersonRegionModel.h"

namespace brisane {

class OnnxPersonRegionModel final : public PersonRegionModel {
public:
    static constexpr const char* inputName = "input_29";
    static constexpr const char* outputName = "Identity";

    // Refuses (OnnxModelError) a model without that input and output.
    explicit OnnxPersonRegionModel(std::shared_ptr<const TensorModel> model);

    // Reads the file; throws OnnxModelError when it cannot be read or is not that model.
    static std::shared_ptr<OnnxPersonRegionModel> read(const std::filesystem::path& file);

    std::optional<Tensor> predict(const Tensor& input) const override;

private:
    std::shared_ptr<const TensorModel> model_;
};

}  // namespace brisane
