/*
 * Describes numbers laid out in memory by element type, shape and strides, and reads them back as
 * floats or doubles. The two factories derive row-major strides and pass through the same
 * constructor, which checks the layout against the byte count once, so the readers index without
 * checking the storage again. Reading takes one of two paths: contiguous single precision is
 * copied as a block, and other layouts are walked element by element, with each value converted by
 * its type. Half precision is decoded by bit manipulation.
 */
#include "Brisane/platform/Tensor.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace brisane {

// The constructor's bounds check and the byte offsets of readAll and floatAt scale by this, so it
// must agree with the type readElement copies.
std::size_t elementSize(TensorElementType type)
{
    switch (type) {
    case TensorElementType::float16: return 2;
    case TensorElementType::float32: return 4;
    case TensorElementType::float64: return 8;
    case TensorElementType::int32: return 4;
    }
    return 4;
}

float halfToFloat(std::uint16_t half)
{
    const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    std::uint32_t mantissa = half & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);  // infinity or NaN
    } else if (exponent != 0) {
        // The exponent bias is 15 in a half and 127 in a float, hence 112. For 0x3C00 the exponent
        // 15 becomes 127 with mantissa 0, which is 1.0.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;  // ±0
    } else {
        // A subnormal half: shift the mantissa up until its leading one is the implicit bit.
        std::uint32_t shifted = 113;
        // Ends because the mantissa is not zero here. For 0x0001 it shifts ten times, leaving 103
        // in shifted, so the result is 2^(103 - 127) = 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --shifted;
        }
        bits = sign | (shifted << 23) | ((mantissa & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(bits);
}

namespace {

// The product of no dimensions is 1, so an empty shape counts as one element; a single zero
// dimension makes the count 0.
std::int64_t countOf(const std::vector<std::int64_t>& shape)
{
    std::int64_t count = 1;
    for (std::int64_t dimension : shape) {
        if (dimension < 0)
            throw std::invalid_argument("Tensor: a dimension is negative");
        count *= dimension;
    }
    return count;
}

// memcpy puts no alignment demand on the address. Conversion to float rounds int32 values beyond
// 2^24: 16777217 reads as 16777216.
template <typename Value>
Value readElement(TensorElementType type, const std::byte* at)
{
    switch (type) {
    case TensorElementType::float16: {
        std::uint16_t half;
        std::memcpy(&half, at, sizeof half);
        return Value(halfToFloat(half));
    }
    case TensorElementType::float32: {
        float value;
        std::memcpy(&value, at, sizeof value);
        return Value(value);
    }
    case TensorElementType::float64: {
        double value;
        std::memcpy(&value, at, sizeof value);
        return Value(value);
    }
    case TensorElementType::int32: {
        std::int32_t value;
        std::memcpy(&value, at, sizeof value);
        return Value(value);
    }
    }
    return 0;
}

// Every element of a tensor in row-major order of its shape, whatever its strides.
template <typename Value>
std::vector<Value> readAll(TensorElementType type, const std::byte* data, const std::vector<std::int64_t>& shape,
                           const std::vector<std::int64_t>& strides, std::int64_t count)
{
    std::vector<Value> values;
    values.reserve(std::size_t(count));
    const std::size_t size = elementSize(type);
    // Works like an odometer whose last dimension turns fastest. For shape {2, 3} the index runs
    // (0,0), (0,1), (0,2), and then the last digit wraps to 0 and carries into (1,0).
    std::vector<std::int64_t> index(shape.size(), 0);
    for (std::int64_t n = 0; n < count; ++n) {
        std::int64_t offset = 0;
        for (std::size_t k = 0; k < shape.size(); ++k)
            offset += index[k] * strides[k];
        values.push_back(readElement<Value>(type, data + std::size_t(offset) * size));
        for (std::size_t k = shape.size(); k-- > 0;) {
            if (++index[k] < shape[k])
                break;
            index[k] = 0;
        }
    }
    return values;
}

}  // namespace

namespace {

// Each stride is the product of the dimensions after it: {2, 3, 4} gives {12, 4, 1}. An empty
// shape skips the loop and gives no strides.
std::vector<std::int64_t> rowMajorStrides(const std::vector<std::int64_t>& shape)
{
    std::vector<std::int64_t> strides(shape.size(), 1);
    for (std::size_t k = shape.size(); k-- > 1;)
        strides[k - 1] = strides[k] * shape[k];
    return strides;
}

}  // namespace

Tensor Tensor::viewOfFloats(std::vector<std::int64_t> shape, std::span<const float> values)
{
    if (countOf(shape) != std::int64_t(values.size()))
        throw std::invalid_argument("Tensor: the values do not fill the shape");
    // Computed before the call below, because shape is moved from among its arguments. The null
    // owner there leaves the lifetime of the values to the caller.
    std::vector<std::int64_t> strides = rowMajorStrides(shape);
    return Tensor(TensorElementType::float32, std::move(shape), std::move(strides), nullptr, values.data(),
                  values.size() * sizeof(float));
}

Tensor Tensor::fromFloats(std::vector<std::int64_t> shape, std::vector<float> values)
{
    if (countOf(shape) != std::int64_t(values.size()))
        throw std::invalid_argument("Tensor: the values do not fill the shape");
    std::vector<std::int64_t> strides = rowMajorStrides(shape);
    auto storage = std::make_shared<std::vector<float>>(std::move(values));
    // The address and size are taken while storage still holds the vector, since the constructor
    // call moves it away as the owner.
    const void* data = storage->data();
    const std::size_t bytes = storage->size() * sizeof(float);
    return Tensor(TensorElementType::float32, std::move(shape), std::move(strides), std::move(storage), data, bytes);
}

Tensor::Tensor(TensorElementType type, std::vector<std::int64_t> shape, std::vector<std::int64_t> strides,
               std::shared_ptr<const void> owner, const void* data, std::size_t byteCount)
    : type_(type), shape_(std::move(shape)), strides_(std::move(strides)), owner_(std::move(owner)),
      data_(static_cast<const std::byte*>(data))
{
    if (shape_.size() != strides_.size())
        throw std::invalid_argument("Tensor: shape and strides differ in length");
    const std::int64_t count = countOf(shape_);
    // Index of the farthest element reached from data_. Shape {2, 3} with strides {4, 1} gives 1·4
    // + 2·1 = 6, so seven elements, or 28 bytes of float32, must be there although only six are
    // read.
    std::int64_t lastElement = 0;
    for (std::size_t k = 0; k < shape_.size(); ++k) {
        if (strides_[k] < 0)
            throw std::invalid_argument("Tensor: a stride is negative");
        if (shape_[k] > 0)
            lastElement += (shape_[k] - 1) * strides_[k];
    }
    if (count > 0 && (data_ == nullptr || std::size_t(lastElement + 1) * elementSize(type_) > byteCount))
        throw std::invalid_argument("Tensor: an element lies beyond the storage");
    // Its address keeps isEmpty() false for a tensor that has a shape but no elements. Being
    // static, it outlives every tensor that points to it.
    static const std::byte noElements{};
    if (data_ == nullptr)
        data_ = &noElements;  // a tensor with a zero dimension: present, without elements
}

// Without the test of data_, a default tensor would count one element, as its shape has no
// dimensions.
std::int64_t Tensor::elementCount() const { return data_ ? countOf(shape_) : 0; }

bool Tensor::isContiguous() const
{
    std::int64_t expected = 1;
    for (std::size_t k = shape_.size(); k-- > 0;) {
        // A dimension of length 1 is never stepped along, so its stride may be anything: shape {1,
        // 3} with strides {7, 1} is contiguous.
        if (shape_[k] != 1 && strides_[k] != expected)
            return false;
        expected *= shape_[k];
    }
    return true;
}

std::vector<float> Tensor::floats() const
{
    const std::int64_t count = elementCount();
    std::vector<float> values;
    if (count == 0)
        return values;
    // With a count of 0 already handled, an empty span here can only mean another element type or
    // a layout with gaps or another order.
    if (std::span<const float> direct = contiguousFloats(); !direct.empty())
        return {direct.begin(), direct.end()};
    return readAll<float>(type_, data_, shape_, strides_, count);
}

std::vector<double> Tensor::doubles() const
{
    const std::int64_t count = elementCount();
    if (count == 0)
        return {};
    if (std::span<const float> direct = contiguousFloats(); !direct.empty())
        return {direct.begin(), direct.end()};
    return readAll<double>(type_, data_, shape_, strides_, count);
}

std::span<const float> Tensor::contiguousFloats() const
{
    if (type_ != TensorElementType::float32 || !isContiguous() || elementCount() == 0)
        return {};
    return {reinterpret_cast<const float*>(data_), std::size_t(elementCount())};
}

float Tensor::floatAt(std::span<const std::int64_t> index) const
{
    if (index.size() != shape_.size())
        throw std::invalid_argument("Tensor: the index has another number of dimensions");
    std::int64_t offset = 0;
    for (std::size_t k = 0; k < shape_.size(); ++k) {
        // Keeps each term within the extent the constructor measured; a dimension of length 0
        // rejects every index.
        if (index[k] < 0 || index[k] >= shape_[k])
            throw std::out_of_range("Tensor: index out of range");
        offset += index[k] * strides_[k];
    }
    return readElement<float>(type_, data_ + std::size_t(offset) * elementSize(type_));
}

}  // namespace brisane
