#pragma once

// Grid-level building blocks of the SAM delineation, on the scene-analysis grid (cell index =
// y × width + x): the seed components of one family, the exact squared distance field, and the
// nearest ground family of every cell.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/scene/SAMDelineationRecords.h"

namespace quessel::RVSAMDelineation {

// The 8-connected components of the non-zero cells (neighbours row by row, column by column)
// that hold at least `floorFraction` × width × height cells (compared in double precision),
// largest first, equal sizes in scan order. Cells of a dropped component never start or join
// another. Empty for an empty grid or seeds of another length.
std::vector<SeedComponent> seedComponents(std::span<const std::uint8_t> seeds, std::int64_t width, std::int64_t height,
                                          double floorFraction);

// For every set (non-zero) cell the squared Euclidean distance in cells to the nearest unset
// cell, 0 on unset cells; without any unset cell width² + height² + 4 everywhere. Empty when the
// grid has another length.
std::vector<double> squaredDistanceField(std::span<const std::uint8_t> set, std::int64_t width, std::int64_t height);

// The nearest of land, vegetation and buildings at every cell (ties to the earlier family); a
// family whose mask is absent, of another length or empty takes no part; nothing where none does.
std::vector<std::optional<Family>> sceneArbitrationWinners(std::span<const std::uint8_t> land,
                                                           std::span<const std::uint8_t> vegetation,
                                                           std::span<const std::uint8_t> buildings, std::int64_t width,
                                                           std::int64_t height);

}  // namespace quessel::RVSAMDelineation
