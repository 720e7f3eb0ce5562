#include "app/scene/SAMSeedComponents.h"

#include <algorithm>
#include <array>
#include <limits>

#include "app/scene/SAMGridRoutines.h"

namespace quessel::RVSAMDelineation {

namespace {

struct Cell {
    std::int32_t x, y;
};

// Labels the 8-connected component of `start` with `label`, widening the component's box; returns
// its cell count.
std::int64_t labelComponent(std::span<const std::uint8_t> seeds, std::int64_t width, std::int64_t height, Cell start,
                            std::int32_t label, std::vector<std::int32_t>& labels, std::vector<Cell>& stack,
                            SeedComponent& box)
{
    box.minX = box.maxX = start.x;
    box.minY = box.maxY = start.y;
    labels[std::size_t(start.y * width + start.x)] = label;
    stack.assign(1, start);
    std::int64_t cells = 0;
    while (!stack.empty()) {
        const Cell cell = stack.back();
        stack.pop_back();
        ++cells;
        box.minX = std::min<std::int64_t>(box.minX, cell.x), box.maxX = std::max<std::int64_t>(box.maxX, cell.x);
        box.minY = std::min<std::int64_t>(box.minY, cell.y), box.maxY = std::max<std::int64_t>(box.maxY, cell.y);
        const std::int32_t top = std::max(cell.y - 1, 0), bottom = std::min<std::int32_t>(cell.y + 1, height - 1);
        const std::int32_t left = std::max(cell.x - 1, 0), right = std::min<std::int32_t>(cell.x + 1, width - 1);
        for (std::int32_t y = top; y <= bottom; ++y)
            for (std::int32_t x = left; x <= right; ++x) {
                const std::size_t next = std::size_t(y * width + x);
                if (seeds[next] && labels[next] < 0) {
                    labels[next] = label;
                    stack.push_back({x, y});
                }
            }
    }
    return cells;
}

}  // namespace

std::vector<SeedComponent> seedComponents(std::span<const std::uint8_t> seeds, std::int64_t width, std::int64_t height,
                                          double floorFraction)
{
    if (width < 1 || height < 1 || width * height != std::int64_t(seeds.size())
        || width * height > std::numeric_limits<std::int32_t>::max())
        return {};
    const std::int64_t count = width * height;
    const double floor = floorFraction * double(count);

    // Every seed cell is labelled with its component in scan order, so a component under the floor
    // keeps its cells: they never start or join another.
    std::vector<std::int32_t> labels(std::size_t(count), -1);
    std::vector<SeedComponent> found;
    std::vector<Cell> stack;
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y * width + x);
            if (!seeds[at] || labels[at] >= 0)
                continue;
            SeedComponent component;
            component.pixelCount = labelComponent(seeds, width, height, {std::int32_t(x), std::int32_t(y)},
                                                  std::int32_t(found.size()), labels, stack, component);
            found.push_back(std::move(component));
        }

    // One scan gathers the members of the components kept, already in ascending order.
    std::vector<std::uint8_t> kept(found.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        kept[k] = floor <= double(found[k].pixelCount);
        if (kept[k])
            found[k].memberIndices.reserve(std::size_t(found[k].pixelCount));
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int32_t label = labels[std::size_t(i)];
        if (label >= 0 && kept[std::size_t(label)])
            found[std::size_t(label)].memberIndices.push_back(i);
    }
    std::vector<SeedComponent> components;
    for (std::size_t k = 0; k < found.size(); ++k)
        if (kept[k])
            components.push_back(std::move(found[k]));
    sortSeedComponentsLargestFirst(components);
    return components;
}

std::vector<double> squaredDistanceField(std::span<const std::uint8_t> set, std::int64_t width, std::int64_t height)
{
    if (width < 1 || height < 1 || width * height != std::int64_t(set.size()))
        return {};
    // Down each column, the distance in cells to the nearest unset cell: a sweep down and a sweep
    // up, row by row. On a set/unset grid this is exactly the first pass of the separable
    // transform; a column without an unset cell keeps the "everywhere" value.
    const double infinity = std::numeric_limits<double>::infinity();
    std::vector<double> field(set.size());
    for (std::int64_t y = 0; y < height; ++y) {
        double* row = field.data() + y * width;
        const double* above = y > 0 ? row - width : nullptr;
        const std::uint8_t* cells = set.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x)
            row[x] = !cells[x] ? 0.0 : (above ? above[x] + 1.0 : infinity);
    }
    for (std::int64_t y = height - 2; y >= 0; --y) {
        double* row = field.data() + y * width;
        const double* below = row + width;
        for (std::int64_t x = 0; x < width; ++x)
            row[x] = std::min(row[x], below[x] + 1.0);
    }
    const double big = double(width * width + height * height + 4);
    for (double& value : field)
        value = value == infinity ? big : value * value;

    // Across each row, the exact transform, run by run: a cell at 0 is nearer to every cell on its
    // side than anything beyond it, so each run of non-zero cells needs only itself and the zeros
    // that bound it.
    for (std::int64_t y = 0; y < height; ++y) {
        double* row = field.data() + y * width;
        std::int64_t x = 0;
        while (x < width) {
            if (row[x] == 0.0) {
                ++x;
                continue;
            }
            const std::int64_t runStart = x;
            while (x < width && row[x] != 0.0)
                ++x;
            const std::int64_t from = std::max<std::int64_t>(runStart - 1, 0), to = std::min(x + 1, width);
            squaredDistanceTransform1D(std::span<double>(row + from, std::size_t(to - from)));
        }
    }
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
