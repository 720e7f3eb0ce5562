#pragma once

// The model seam: what every machine-learning feature of the library asks of a model.
//
// A `TensorModel` takes named input tensors and gives back named output tensors. The one real
// implementation reads an ONNX file through OpenCV's DNN module (OnnxModel.h); tests hand
// features a fake that returns whatever layout, precision or failure they need. Each feature
// wraps a model in a narrow interface of its own (a tile model, a segmenter…) and checks the
// declared inputs and outputs once, when it takes the model.
//
// Implementations are thread-safe: `predict` may be called from several threads at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Brisane/platform/Tensor.h"

namespace brisane {

class TensorModel {
public:
    virtual ~TensorModel() = default;

    // What the model file declares about its inputs and outputs, in the file's order.
    virtual const std::vector<TensorInfo>& inputs() const = 0;
    virtual const std::vector<TensorInfo>& outputs() const = 0;

    // One prediction: every declared input by name in, every declared output by name out.
    // A failure of the model throws the implementation's error (OnnxModelError for ONNX files).
    virtual TensorMap predict(const TensorMap& inputs) const = 0;

    // The memory one prediction holds inside the model (its layers' intermediate values) when
    // the first input has `inputShape`; 0 when the model cannot tell.
    virtual std::size_t predictionWorkingBytes(const std::vector<std::int64_t>& inputShape) const
    {
        (void)inputShape;
        return 0;
    }
};

}  // namespace brisane
