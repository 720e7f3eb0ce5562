#pragma once

// The prompt of one seed component, in seed-grid coordinates (x to the right, y down, cell (x, y)
// covering [x, x + 1) × [y, y + 1)): either positive points spread over the component's interior,
// or its bounding box and a few points at its thickest places. Both place points where the
// component is deepest, measured by the squared distance field inside the component's padded
// frame (its box widened by one cell on every side that does not touch the grid edge, so the
// image border does not count as the component's boundary).

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/scene/SAMDelineationRecords.h"

namespace quessel::RVSAMDelineation {

using Point = std::pair<double, double>;  // (x, y)

struct SAMPrompt {
    std::optional<std::pair<Point, Point>> box;  // (minX, minY) and (maxX + 1, maxY + 1)
    std::vector<Point> points;                   // positive points at cell centres

    friend bool operator==(const SAMPrompt&, const SAMPrompt&) = default;
};

// The family's prompt mode: no family is overridden here, so the default table decides.
PromptMode promptMode(Family family);

// At most ten points: the deepest member first (the earliest of equals), then farthest-point
// sampling while the farthest member lies at least 2 % of the grid diagonal from every point.
std::vector<Point> interiorPointPrompts(std::span<const std::int64_t> memberIndices, std::int64_t minX,
                                        std::int64_t minY, std::int64_t maxX, std::int64_t maxY,
                                        std::int64_t gridWidth, std::int64_t gridHeight);

// At most five points at the deepest places, each suppressing a disc of its own depth (at least
// one cell) before the next is sought; the first in row-major order wins ties.
std::vector<Point> boxMaximaPrompts(std::span<const std::int64_t> memberIndices, std::int64_t minX, std::int64_t minY,
                                    std::int64_t maxX, std::int64_t maxY, std::int64_t gridWidth,
                                    std::int64_t gridHeight);

// The prompt of a component in the given mode.
SAMPrompt promptFor(const SeedComponent& component, PromptMode mode, std::int64_t gridWidth, std::int64_t gridHeight);

}  // namespace quessel::RVSAMDelineation
