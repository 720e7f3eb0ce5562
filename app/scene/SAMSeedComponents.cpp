#include "app/scene/SAMSeedComponents.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app/scene/SAMGridRoutines.h"

namespace quessel::RVSAMDelineation {

std::vector<SeedComponent> seedComponents(std::span<const std::uint8_t> seeds, std::int64_t width, std::int64_t height,
                                          double floorFraction)
{
    if (width < 1 || height < 1 || width * height != std::int64_t(seeds.size()))
        return {};
    const std::int64_t count = width * height;
    std::vector<std::uint8_t> visited(std::size_t(count), 0);
    std::vector<std::int64_t> queue;
    std::vector<SeedComponent> components;
    const double floor = floorFraction * double(count);
    for (std::int64_t start = 0; start < count; ++start) {
        if (!seeds[std::size_t(start)] || visited[std::size_t(start)])
            continue;
        queue.clear();
        queue.push_back(start);
        visited[std::size_t(start)] = 1;
        SeedComponent component;
        component.minX = component.minY = std::numeric_limits<std::int64_t>::max();
        component.maxX = component.maxY = std::numeric_limits<std::int64_t>::min();
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const std::int64_t cell = queue[head], row = cell / width, column = cell % width;
            component.minX = std::min(component.minX, column), component.maxX = std::max(component.maxX, column);
            component.minY = std::min(component.minY, row), component.maxY = std::max(component.maxY, row);
            for (std::int64_t r = row - 1; r <= row + 1; ++r)
                for (std::int64_t c = column - 1; c <= column + 1; ++c) {
                    if ((r == row && c == column) || r < 0 || r >= height || c < 0 || c >= width)
                        continue;
                    const std::int64_t next = r * width + c;
                    if (seeds[std::size_t(next)] && !visited[std::size_t(next)]) {
                        visited[std::size_t(next)] = 1;
                        queue.push_back(next);
                    }
                }
        }
        if (!(floor <= double(queue.size())))
            continue;
        component.memberIndices = queue;
        std::sort(component.memberIndices.begin(), component.memberIndices.end());
        component.pixelCount = std::int64_t(queue.size());
        components.push_back(std::move(component));
    }
    sortSeedComponentsLargestFirst(components);
    return components;
}

std::vector<double> squaredDistanceField(std::span<const std::uint8_t> set, std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1 || width * height != std::int64_t(set.size()))
        return {};
    const double big = double(width * width + height * height + 4);
    std::vector<double> field(set.size());
    for (std::size_t i = 0; i < set.size(); ++i)
        field[i] = set[i] ? big : 0.0;
    std::vector<double> line(std::size_t(std::max(width, height)));
    for (std::int64_t x = 0; x < width; ++x) {
        for (std::int64_t y = 0; y < height; ++y)
            line[std::size_t(y)] = field[std::size_t(y * width + x)];
        squaredDistanceTransform1D(std::span<double>(line.data(), std::size_t(height)));
        for (std::int64_t y = 0; y < height; ++y)
            field[std::size_t(y * width + x)] = line[std::size_t(y)];
    }
    for (std::int64_t y = 0; y < height; ++y)
        squaredDistanceTransform1D(std::span<double>(field.data() + y * width, std::size_t(width)));
    return field;
}

std::vector<std::optional<Family>> sceneArbitrationWinners(std::span<const std::uint8_t> land,
                                                           std::span<const std::uint8_t> vegetation,
                                                           std::span<const std::uint8_t> buildings, std::int64_t width,
                                                           std::int64_t height)
{
    const std::int64_t count = std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0);
    std::vector<std::optional<Family>> winners(static_cast<std::size_t>(count));
    const std::array<std::pair<Family, std::span<const std::uint8_t>>, 3> masks = {
        std::pair{Family::land, land}, std::pair{Family::vegetation, vegetation},
        std::pair{Family::buildings, buildings}};
    std::vector<double> best(std::size_t(count), 0.0);
    for (const auto& [family, mask] : masks) {
        if (count == 0 || std::int64_t(mask.size()) != count
            || std::none_of(mask.begin(), mask.end(), [](std::uint8_t v) { return v != 0; }))
            continue;
        std::vector<std::uint8_t> absent(mask.size());
        for (std::size_t i = 0; i < mask.size(); ++i)
            absent[i] = mask[i] ? 0 : 1;
        const std::vector<double> field = squaredDistanceField(absent, width, height);
        for (std::size_t i = 0; i < field.size(); ++i)
            if (!winners[i] || field[i] < best[i]) {
                winners[i] = family;
                best[i] = field[i];
            }
    }
    return winners;
}

}  // namespace quessel::RVSAMDelineation
