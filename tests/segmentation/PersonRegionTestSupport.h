#pragma once

// Helpers of the person region tests: a fake model that scores each model pixel from the colour
// it was given, and score tensors in several layouts.

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/Tensor.h"
#include "Brisane/segmentation/PersonRegionModel.h"

namespace quessel::test {

constexpr int regionSide = 256;
constexpr int regionClasses = 6;
constexpr float unlikely = -1000;  // exp(−1000) is 0 in double precision

// Six class scores per model pixel, channels last: every pixel starts won by class 0 alone.
inline std::vector<float> backgroundScores()
{
    std::vector<float> scores(std::size_t(regionSide) * regionSide * regionClasses, unlikely);
    for (std::size_t p = 0; p < std::size_t(regionSide) * regionSide; ++p)
        scores[p * regionClasses] = 0;
    return scores;
}

// Model pixel p won by `winner` alone (probability 1), or tied with class 5 (probability 0.5).
inline void win(std::vector<float>& scores, std::size_t p, int winner, bool tiedWithClassFive = false)
{
    for (int c = 0; c < regionClasses; ++c)
        scores[p * regionClasses + std::size_t(c)] = unlikely;
    scores[p * regionClasses + std::size_t(winner)] = 0;
    if (tiedWithClassFive)
        scores[p * regionClasses + 5] = 0;
}

inline brisane::Tensor packedScores(std::vector<float> scores)
{
    return brisane::Tensor::fromFloats({1, regionSide, regionSide, regionClasses}, std::move(scores));
}

// The same scores with each pixel's six values in a slot of eight (two unused).
inline brisane::Tensor paddedScores(const std::vector<float>& scores)
{
    auto storage = std::make_shared<std::vector<float>>(std::size_t(regionSide) * regionSide * 8, 77.0f);
    for (std::size_t p = 0; p < std::size_t(regionSide) * regionSide; ++p)
        std::memcpy(&(*storage)[p * 8], &scores[p * regionClasses], regionClasses * sizeof(float));
    const void* data = storage->data();
    return {brisane::TensorElementType::float32, {1, regionSide, regionSide, regionClasses},
            {std::int64_t(regionSide) * regionSide * 8, regionSide * 8, 8, 1}, storage, data,
            storage->size() * sizeof(float)};
}

// IEEE half precision of the few values the tests use (0, ±powers of two, −1000): exact.
inline std::uint16_t halfOf(float value)
{
    if (value == 0)
        return 0;
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    const std::uint32_t mantissa = (bits >> 13) & 0x3FFu;
    return std::uint16_t(sign | (std::uint32_t(exponent) << 10) | mantissa);
}

// The same scores in half precision, class planes one after another (not channels last).
inline brisane::Tensor planarHalfScores(const std::vector<float>& scores)
{
    const std::size_t plane = std::size_t(regionSide) * regionSide;
    auto storage = std::make_shared<std::vector<std::uint16_t>>(plane * regionClasses);
    for (std::size_t p = 0; p < plane; ++p)
        for (std::size_t c = 0; c < regionClasses; ++c)
            (*storage)[c * plane + p] = halfOf(scores[p * regionClasses + c]);
    const void* data = storage->data();
    return {brisane::TensorElementType::float16, {1, regionSide, regionSide, regionClasses},
            {std::int64_t(plane) * regionClasses, regionSide, 1, std::int64_t(plane)}, storage, data,
            storage->size() * sizeof(std::uint16_t)};
}

// A model that hands back what `respond` makes of the input (channels-last floats), counting
// calls and keeping the last input.
class FakeRegionModel final : public brisane::PersonRegionModel {
public:
    using Respond = std::function<std::optional<brisane::Tensor>(const std::vector<float>& input)>;
    explicit FakeRegionModel(Respond respond) : respond_(std::move(respond)) {}

    std::optional<brisane::Tensor> predict(const brisane::Tensor& input) const override
    {
        ++calls;
        std::vector<float> values = input.floats();
        {
            std::lock_guard lock(mutex_);
            lastInput = values;
        }
        return respond_(values);
    }

    mutable std::atomic<int> calls{0};
    mutable std::vector<float> lastInput;

private:
    Respond respond_;
    mutable std::mutex mutex_;
};

// Whether model pixel p of a channels-last input shows the colour (r, g, b) exactly.
inline bool inputShows(const std::vector<float>& input, std::size_t p, int r, int g, int b)
{
    auto normalised = [](int v) { return (float(v) - 127.5f) / 127.5f; };
    return input[p * 3] == normalised(r) && input[p * 3 + 1] == normalised(g) && input[p * 3 + 2] == normalised(b);
}

inline brisane::Image rgbImage(const cv::Mat& pixels)
{
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

inline brisane::Image greyMask(const cv::Mat& pixels)
{
    return brisane::makeImage(pixels, brisane::ColorSpace::named(brisane::NamedColorSpace::linearGray));
}

}  // namespace quessel::test
