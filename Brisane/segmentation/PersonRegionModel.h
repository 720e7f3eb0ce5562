#pragma once

// What the person region analysis asks of its model: one square crop of a person in, six class
// scores per pixel out.
//   input   [1, 256, 256, 3]  32-bit floats, channels last (red, green, blue), each in −1…1
//   output  [1, 256, 256, 6]  class scores, channels last: 0 and 5 take part in the per-pixel
//           decision but are no region, 1 is hair, 2 body skin, 3 facial skin, 4 clothes
// The output may come in any layout and in half or single precision; the analysis checks its
// shape, strides and element type. Implementations may be called from several threads.

#include <optional>

#include "Brisane/platform/Tensor.h"

namespace brisane {

class PersonRegionModel {
public:
    virtual ~PersonRegionModel() = default;

    // The model's class scores for the input, or nothing when the model gave no score output.
    // A failure of the model throws its own error.
    virtual std::optional<Tensor> predict(const Tensor& input) const = 0;
};

}  // namespace brisane
