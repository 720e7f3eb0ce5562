/*
 * Raster steps on flat row-major byte arrays, where pixel (x, y) sits at y · width + x. Grid masks
 * go through one table of sampled cells per axis, and the seed footprint uses the same resampling
 * after its dilation. Hole filling first asks the border flood which clear pixels are outside,
 * then walks the remaining clear regions one at a time and fills those small enough. The functions
 * share no state. Sizes are tested before a buffer is indexed, and a mismatch gives an empty,
 * all-zero or unchanged result instead of an error.
 */
#include "app/scene/SAMMaskMorphology.h"

#include <algorithm>
#include <limits>

#include "app/scene/SAMGridRoutines.h"

namespace quessel::RVSAMDelineation {
namespace {

// Both sides must be positive before the product is compared, because two negative sizes would
// multiply to a plausible length: −4 × −4 would match 16 values.
bool holds(std::span<const std::uint8_t> values, std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && std::int64_t(values.size()) == width * height;
}

// The grid index along one axis that each proxy position samples; computed once per call.
std::vector<std::int64_t> cellCentreSamples(std::int64_t gridSize, std::int64_t proxySize)
{
    std::vector<std::int64_t> cells(static_cast<std::size_t>(proxySize));
    // The centre of proxy pixel i is (i + 0.5) · gridSize / proxySize, doubled above and below to
    // stay in integers. With 4 cells over 8 pixels, pixel 1 gives 12 / 16 = 0 and pixel 2 gives 20
    // / 16 = 1, so each cell covers two pixels.
    for (std::int64_t i = 0; i < proxySize; ++i)
        cells[std::size_t(i)] = std::min((2 * i + 1) * gridSize / (2 * proxySize), gridSize - 1);
    return cells;
}

}  // namespace

std::vector<std::uint8_t> nearestUpsampledMask(std::span<const std::uint8_t> gridMask, std::int64_t gridWidth,
                                               std::int64_t gridHeight, std::int64_t proxyWidth,
                                               std::int64_t proxyHeight)
{
    if (!holds(gridMask, gridWidth, gridHeight) || proxyWidth < 1 || proxyHeight < 1)
        return {};
    const auto columns = cellCentreSamples(gridWidth, proxyWidth);
    const auto rows = cellCentreSamples(gridHeight, proxyHeight);
    std::vector<std::uint8_t> proxy(std::size_t(proxyWidth * proxyHeight), 0);
    for (std::int64_t r = 0; r < proxyHeight; ++r) {
        const std::uint8_t* gridRow = gridMask.data() + rows[std::size_t(r)] * gridWidth;
        std::uint8_t* out = proxy.data() + r * proxyWidth;
        for (std::int64_t c = 0; c < proxyWidth; ++c)
            out[c] = gridRow[columns[std::size_t(c)]] != 0 ? 255 : 0;
    }
    return proxy;
}

std::vector<std::uint8_t> dilatedSeedFootprint(std::span<const SeedComponent> components, std::int64_t gridWidth,
                                               std::int64_t gridHeight, std::int64_t proxyWidth,
                                               std::int64_t proxyHeight)
{
    if (gridWidth < 1 || gridHeight < 1 || proxyWidth < 1 || proxyHeight < 1)
        return {};
    const std::int64_t cells = gridWidth * gridHeight;
    std::vector<std::uint8_t> marks(std::size_t(cells), 0);
    for (const SeedComponent& component : components)
        for (std::int64_t index : component.memberIndices)
            if (index >= 0 && index < cells)
                marks[std::size_t(index)] = 1;
    // Dilation writes to a second buffer. Within `marks` a freshly set cell would be met later in
    // the same scan and spread again, so one mark at (0, 0) would fill the whole grid.
    std::vector<std::uint8_t> dilated(std::size_t(cells), 0);
    for (std::int64_t y = 0; y < gridHeight; ++y)
        for (std::int64_t x = 0; x < gridWidth; ++x) {
            if (!marks[std::size_t(y * gridWidth + x)])
                continue;
            for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, gridHeight - 1); ++ny)
                for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, gridWidth - 1); ++nx)
                    dilated[std::size_t(ny * gridWidth + nx)] = 1;
        }
    auto proxy = nearestUpsampledMask(dilated, gridWidth, gridHeight, proxyWidth, proxyHeight);
    // The resampler returns 0 or 255, while a footprint is a boolean map, so the set value is
    // brought down to 1.
    for (std::uint8_t& value : proxy)
        value = value != 0 ? 1 : 0;
    return proxy;
}

std::vector<std::uint8_t> borderConnectedBackground(std::span<const std::uint8_t> mask, std::int64_t width,
                                                    std::int64_t height)
{
    if (width < 1 || height < 1)
        return {};
    // Allocated before the length test, so a mask of the wrong length still yields a map of the
    // requested size that callers can index.
    std::vector<std::uint8_t> outside(std::size_t(width * height), 0);
    if (!holds(mask, width, height))
        return outside;
    std::vector<std::int32_t> stack;
    floodFromBorder(stack, height, width, mask, outside);
    return outside;
}

std::int64_t enclosedHoleLimit(std::int64_t width, std::int64_t height)
{
    const std::int64_t pixels = width * height;
    // The two branches meet at the threshold, since 64,000 / 250 = 256. An image of 1024 × 768
    // allows holes of up to 786,432 / 250 = 3,145 pixels.
    return pixels < 64'000 ? 256 : pixels / 250;
}

std::int64_t absorbEnclosedHoles(std::vector<std::uint8_t>& mask, std::int64_t width, std::int64_t height)
{
    // Pixel indices are kept as 32-bit integers below, so a larger image is refused and its mask
    // left untouched.
    if (!holds(mask, width, height) || width * height > std::numeric_limits<std::int32_t>::max())
        return 0;
    // Outside pixels and pixels of holes already examined share one visited map.
    std::vector<std::uint8_t> visited = borderConnectedBackground(mask, width, height);
    const std::int64_t limit = enclosedHoleLimit(width, height);
    const auto count = std::int32_t(width * height);
    const auto w = std::int32_t(width);
    std::vector<std::int32_t> hole;
    std::int64_t filled = 0;
    for (std::int32_t start = 0; start < count; ++start) {
        // What passes this test is a clear pixel that the border flood did not reach and no
        // earlier region contained, hence the first pixel of a new enclosed hole.
        if (mask[std::size_t(start)] != 0 || visited[std::size_t(start)])
            continue;
        hole.clear();
        hole.push_back(start);
        visited[std::size_t(start)] = 1;
        const auto take = [&](std::int32_t p) {
            if (mask[std::size_t(p)] == 0 && !visited[std::size_t(p)]) {
                // Marking on entry rather than on expansion keeps a pixel with several neighbours
                // in the hole from being listed twice, so the list's length is the hole's exact
                // area.
                visited[std::size_t(p)] = 1;
                hole.push_back(p);
            }
        };
        // The list is both queue and result: it grows while `head` advances. It is walked by index
        // because push_back may reallocate and invalidate iterators.
        for (std::size_t head = 0; head < hole.size(); ++head) {
            const std::int32_t p = hole[head];
            if (p >= w)
                take(p - w);
            if (p < count - w)
                take(p + w);
            // Left and right neighbours need a column test, as adjacent indices can belong to
            // different rows: at width 5, pixel 5 starts row 1 and pixel 4 ends row 0.
            if (p % w != 0)
                take(p - 1);
            if (p % w != w - 1)
                take(p + 1);
        }
        // The size is known only once the region is complete, so nothing is filled before this
        // point. An oversized hole stays clear, and its visited marks keep the scan from walking
        // it again.
        if (std::int64_t(hole.size()) > limit)
            continue;
        for (std::int32_t p : hole)
            mask[std::size_t(p)] = 255;
        filled += std::int64_t(hole.size());
    }
    return filled;
}

std::vector<std::uint8_t> extendDownward(std::span<const std::uint8_t> mask, std::int64_t rows, std::int64_t width,
                                         std::int64_t height)
{
    std::vector<std::uint8_t> result(mask.begin(), mask.end());
    if (rows < 1 || !holds(mask, width, height))
        return result;
    for (std::int64_t y = 1; y < height; ++y) {
        std::uint8_t* out = result.data() + y * width;
        // The bound min(y, rows) keeps the source row inside the image. With rows = 2, a pixel set
        // only in row 3 also sets rows 4 and 5.
        for (std::int64_t j = 1; j <= std::min(y, rows); ++j) {
            // Reads come from the input, never from `result`; otherwise each extended row would
            // feed the next and the mask would run to the bottom edge.
            const std::uint8_t* above = mask.data() + (y - j) * width;
            for (std::int64_t x = 0; x < width; ++x)
                if (above[x] != 0)
                    out[x] = above[x];
        }
    }
    return result;
}

}  // namespace quessel::RVSAMDelineation
