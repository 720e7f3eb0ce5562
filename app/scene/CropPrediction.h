#pragma once

// The crop records of scene analysis: where a crop lies in the analysis source, where it stands in
// the crop layout, and what the model made of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/scene/ClassGrid.h"

namespace quessel::RVSceneAnalysis {

// A rectangle of analysis-source pixels, origin top left. Crops with equal rectangles are one
// crop geometry in the vote.
struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // Whether the pixel (px, py) lies inside: x ≤ px < x + width and y ≤ py < y + height.
    bool contains(std::int64_t px, std::int64_t py) const
    {
        return !isEmpty() && px >= x && px < x + width && py >= y && py < y + height;
    }

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// One place of the crop layout: its position in the layout and its rectangle.
struct CropPlacement {
    std::int64_t row = 0;
    std::int64_t column = 0;
    PixelRect rect;

    friend bool operator==(const CropPlacement&, const CropPlacement&) = default;
};

struct CropPrediction {
    // Stored and logged as the case name.
    enum class Status { available, modelUnavailable, cropCreationFailed, inferenceFailed, notAttempted };

    std::int64_t row = 0;
    std::int64_t column = 0;
    PixelRect sourceRect;            // in analysis-source pixels
    std::optional<ClassGrid> grid;   // present only when status is available
    Status status = Status::notAttempted;

    friend bool operator==(const CropPrediction&, const CropPrediction&) = default;
};

inline constexpr std::array<CropPrediction::Status, 5> allCropPredictionStatuses = {
    CropPrediction::Status::available,       CropPrediction::Status::modelUnavailable,
    CropPrediction::Status::cropCreationFailed, CropPrediction::Status::inferenceFailed,
    CropPrediction::Status::notAttempted,
};

std::string_view toString(CropPrediction::Status status);
std::optional<CropPrediction::Status> cropPredictionStatusFromString(std::string_view text);

}  // namespace quessel::RVSceneAnalysis

template <>
struct std::hash<quessel::RVSceneAnalysis::PixelRect> {
    std::size_t operator()(const quessel::RVSceneAnalysis::PixelRect& rect) const noexcept;
};
