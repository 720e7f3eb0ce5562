#pragma once

// Tensors: the values that go into and come out of a machine-learning model.
//
// A `Tensor` is an immutable, shared view of numbers laid out in memory: an element type
// (half, single or double precision float, or 32-bit integer), a shape and one stride per
// dimension, counted in elements. OpenCV's DNN module only ever hands back contiguous
// single-precision tensors, but model outputs may be strided or half precision, so every reader
// goes through `floats()` (or `contiguousFloats()` for the block copy of the common case) and
// never assumes a layout. Tests build tensors of any layout to stand in for a model's output.
//
// `TensorInfo` is what a model file declares about one of its inputs or outputs: name, element
// type and shape, with -1 for a dimension the file leaves open (a symbolic batch or side).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brisane {

enum class TensorElementType { float16, float32, float64, int32 };

std::size_t elementSize(TensorElementType type);

class Tensor {
public:
    Tensor() = default;  // the empty tensor: no dimensions, no elements, no storage

    // A contiguous single-precision tensor holding `values` in row-major order of `shape`.
    // Throws std::invalid_argument when the counts differ or a dimension is negative.
    static Tensor fromFloats(std::vector<std::int64_t> shape, std::vector<float> values);

    // A contiguous single-precision view of `values`, which the caller keeps alive and unchanged
    // as long as the tensor is used (a prediction's input, without a copy).
    static Tensor viewOfFloats(std::vector<std::int64_t> shape, std::span<const float> values);

    // Any element type and layout over storage kept alive by `owner` (or by the caller when null): element (i₀, i₁, …) is at
    // `data` + Σ iₖ · strides[k] elements. Strides are non-negative. Throws
    // std::invalid_argument when shape and strides differ in length, a dimension or stride is
    // negative, or an element would lie beyond `byteCount` bytes.
    Tensor(TensorElementType type, std::vector<std::int64_t> shape, std::vector<std::int64_t> strides,
           std::shared_ptr<const void> owner, const void* data, std::size_t byteCount);

    TensorElementType elementType() const { return type_; }
    const std::vector<std::int64_t>& shape() const { return shape_; }
    const std::vector<std::int64_t>& strides() const { return strides_; }
    std::int64_t elementCount() const;
    bool isEmpty() const { return data_ == nullptr; }
    // Row-major and without gaps: the elements follow one another in the order of `floats()`.
    bool isContiguous() const;

    // Every element in row-major order of the shape, converted to single precision.
    std::vector<float> floats() const;
    // The same in double precision: exact for every element type (a 64-bit float or a 32-bit
    // integer keeps its value).
    std::vector<double> doubles() const;
    // The elements themselves when the tensor is contiguous single precision; empty otherwise.
    std::span<const float> contiguousFloats() const;
    // One element, converted to single precision; `index` has one entry per dimension.
    float floatAt(std::span<const std::int64_t> index) const;

private:
    TensorElementType type_ = TensorElementType::float32;
    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> strides_;
    std::shared_ptr<const void> owner_;
    const std::byte* data_ = nullptr;
};

// Named tensors: a model's inputs, or the outputs one prediction gave.
using TensorMap = std::map<std::string, Tensor, std::less<>>;

struct TensorInfo {
    std::string name;
    std::optional<TensorElementType> elementType;  // nothing for a type this library does not read
    std::vector<std::int64_t> shape;               // -1 for a dimension left open

    friend bool operator==(const TensorInfo&, const TensorInfo&) = default;
};

// IEEE 754 half precision to single precision (subnormals, infinities and NaN included).
float halfToFloat(std::uint16_t half);

}  // namespace brisane
