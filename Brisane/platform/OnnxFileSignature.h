#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Brisane/platform/Tensor.h"

namespace brisane {

// The inputs and outputs an ONNX file declares, read straight from its protobuf bytes.
struct OnnxFileSignature {
    std::vector<TensorInfo> inputs;   // graph inputs that are not initializers (weights)
    std::vector<TensorInfo> outputs;
};

// Walks ModelProto.graph (field 7) → GraphProto.initializer (5), .input (11), .output (12) →
// ValueInfoProto.name (1), .type (2) → TypeProto.tensor_type (1) → .elem_type (1), .shape (2) →
// TensorShapeProto.dim (1) → dim_value (1) or dim_param (2). Every other field is skipped by its
// wire type. A dimension given by name or not at all is -1. Nothing when the bytes are not a
// well-formed protobuf message or hold no graph.
std::optional<OnnxFileSignature> readOnnxFileSignature(std::span<const std::uint8_t> bytes);

}  // namespace brisane
