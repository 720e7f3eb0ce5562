/*
 * Checks how a tensor reads numbers from storage it shares with its maker: half-precision
 * decoding, row-major order through arbitrary strides, conversion of other element types to float,
 * and refusal of layouts that reach past the storage. Strides count elements, while the storage
 * size is given in bytes. Small hand-built buffers hold known values, so a wrong offset shows up
 * as a wrong number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "Brisane/platform/Tensor.h"

using brisane::Tensor;
using brisane::TensorElementType;

TEST(Tensor, HalfPrecisionValuesConvertExactly)
{
    struct Row {
        const char* name;
        std::uint16_t half;
        float expected;
    };
    // 0x3555 has exponent bits 13 and fraction bits 341, so it is 2^(13 − 15) × (1 + 341 / 1024) =
    // 0.333251953125; the conversion is exact, hence no tolerance.
    const Row rows[] = {
        {"zero", 0x0000, 0.0f},
        {"one", 0x3C00, 1.0f},
        {"minus two", 0xC000, -2.0f},
        {"one third, rounded", 0x3555, 0.333251953125f},
        {"largest", 0x7BFF, 65504.0f},
        {"smallest normal", 0x0400, 6.103515625e-05f},
        {"smallest subnormal", 0x0001, 5.9604644775390625e-08f},
        {"largest subnormal", 0x03FF, 6.097555160522461e-05f},
        {"infinity", 0x7C00, std::numeric_limits<float>::infinity()},
        {"minus infinity", 0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(brisane::halfToFloat(row.half), row.expected) << row.name;
    // NaN is unequal to itself, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(brisane::halfToFloat(0x7E00)));
    // Negative zero compares equal to 0.0f; only the sign bit tells them apart.
    EXPECT_TRUE(std::signbit(brisane::halfToFloat(0x8000)));
}

TEST(Tensor, FromFloatsIsContiguousRowMajor)
{
    Tensor tensor = Tensor::fromFloats({2, 3}, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(tensor.isContiguous());
    EXPECT_EQ(tensor.strides(), (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(tensor.elementCount(), 6);
    EXPECT_EQ(tensor.contiguousFloats().size(), 6u);
    // Row 1, column 0 lies at 1 × 3 + 0 × 1 = 3, the fourth value.
    const std::int64_t index[] = {1, 0};
    EXPECT_EQ(tensor.floatAt(index), 4.0f);
    EXPECT_THROW(Tensor::fromFloats({2, 3}, {1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(Tensor::fromFloats({-1, 3}, {}), std::invalid_argument);
}

TEST(Tensor, StridedHalfPrecisionReadsInRowMajorOrder)
{
    // A 2 × 3 tensor stored transposed (column after column) in half precision, as a model
    // running on other hardware might hand it back.
    auto storage = std::make_shared<std::vector<std::uint16_t>>(
        std::vector<std::uint16_t>{0x3C00, 0x4400, 0x4000, 0x4500, 0x4200, 0x4600});  // 1 4 2 5 3 6
    // Strides {1, 2} put row r, column c at r + 2c: (0, 1) reads the third stored value, 2, and
    // (1, 0) the second, 4.
    Tensor tensor(TensorElementType::float16, {2, 3}, {1, 2}, storage, storage->data(), storage->size() * 2);
    EXPECT_FALSE(tensor.isContiguous());
    EXPECT_TRUE(tensor.contiguousFloats().empty());
    EXPECT_EQ(tensor.floats(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(Tensor, OtherElementTypesConvertToFloat)
{
    auto doubles = std::make_shared<std::vector<double>>(std::vector<double>{0.25, -1.5});
    Tensor wide(TensorElementType::float64, {2}, {1}, doubles, doubles->data(), 16);
    EXPECT_EQ(wide.floats(), (std::vector<float>{0.25f, -1.5f}));

    auto integers = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t>{7, -3, 11});
    // Every other element: a stride of 2 over three stored values gives two.
    Tensor sparse(TensorElementType::int32, {2}, {2}, integers, integers->data(), 12);
    EXPECT_EQ(sparse.floats(), (std::vector<float>{7, 11}));
}

TEST(Tensor, RefusesLayoutsBeyondItsStorage)
{
    auto storage = std::make_shared<std::vector<float>>(6, 0.0f);
    struct Row {
        const char* name;
        std::vector<std::int64_t> shape;
        std::vector<std::int64_t> strides;
        std::size_t bytes;
    };
    // Strides {4, 1} put the last element at 1 × 4 + 2 × 1 = 6, one past the six stored floats; 20
    // bytes hold only five.
    const Row rows[] = {
        {"one element too many", {7}, {1}, 24},
        {"stride runs past the end", {2, 3}, {4, 1}, 24},
        {"shape and strides differ in length", {2, 3}, {1}, 24},
        {"negative stride", {2}, {-1}, 24},
        {"byte count too small", {6}, {1}, 20},
    };
    for (const Row& row : rows)
        EXPECT_THROW(Tensor(TensorElementType::float32, row.shape, row.strides, storage, storage->data(), row.bytes),
                     std::invalid_argument)
            << row.name;
    EXPECT_NO_THROW(Tensor(TensorElementType::float32, {2, 3}, {3, 1}, storage, storage->data(), 24));
}

TEST(Tensor, IndexOutOfRangeThrows)
{
    Tensor tensor = Tensor::fromFloats({2, 2}, {1, 2, 3, 4});
    // A full index outside the shape and an index of the wrong length raise different exceptions.
    const std::int64_t outside[] = {2, 0};
    const std::int64_t tooFew[] = {1};
    EXPECT_THROW(tensor.floatAt(outside), std::out_of_range);
    EXPECT_THROW(tensor.floatAt(tooFew), std::invalid_argument);
}
