#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Brisane/platform/Hashing.h"

namespace brisane {

// The histogram of a rendered positive: 256 bins each for red, green, blue and rounded
// luminance, the sampled pixels touching 0 or 255 in any channel, and how many were sampled.
struct HistogramData {
    static constexpr int binCount = 256;

    std::vector<std::int64_t> red = std::vector<std::int64_t>(binCount, 0);
    std::vector<std::int64_t> green = std::vector<std::int64_t>(binCount, 0);
    std::vector<std::int64_t> blue = std::vector<std::int64_t>(binCount, 0);
    std::vector<std::int64_t> luminance = std::vector<std::int64_t>(binCount, 0);
    std::int64_t clippedShadows = 0;
    std::int64_t clippedHighlights = 0;
    std::int64_t sampleCount = 0;

    friend bool operator==(const HistogramData&, const HistogramData&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::HistogramData> {
    std::size_t operator()(const brisane::HistogramData& h) const noexcept
    {
        std::size_t seed = 0;
        for (const auto* bins : {&h.red, &h.green, &h.blue, &h.luminance})
            for (std::int64_t v : *bins)
                seed = brisane::hashValues(seed, v);
        return brisane::hashValues(seed, h.clippedShadows, h.clippedHighlights, h.sampleCount);
    }
};
