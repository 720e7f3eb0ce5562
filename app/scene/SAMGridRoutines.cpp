/*
 * Holds the delineation's grid and tensor helpers: a border flood, an ordering, a distance pass
 * and two conversions between plain buffers and tensor layouts. The routines do not call one
 * another; each works on what its caller passes in. Input of the wrong shape makes a routine leave
 * its buffers alone or return nothing, without raising an error. Only the distance pass keeps
 * memory between calls, in buffers private to each thread.
 */
#include "app/scene/SAMGridRoutines.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace quessel::RVSAMDelineation {

// Depth-first flood. A pixel is flagged when it is pushed, not when it is popped, so it enters the
// stack at most once and the reserved capacity is enough. Flags already set on entry act as walls,
// because open() refuses them.
void floodFromBorder(std::vector<std::int32_t>& stack, std::int64_t height, std::int64_t width,
                     std::span<const std::uint8_t> mask, std::vector<std::uint8_t>& visited)
{
    // The 32-bit limit matters because the stack stores pixel indices as std::int32_t.
    if (width < 1 || height < 1 || width * height > std::numeric_limits<std::int32_t>::max()
        || std::int64_t(mask.size()) != width * height || std::int64_t(visited.size()) != width * height)
        return;
    const auto count = std::int32_t(width * height);
    const auto w = std::int32_t(width);
    stack.clear();
    stack.reserve(std::size_t(count));
    const auto open = [&](std::int32_t p) { return mask[std::size_t(p)] == 0 && !visited[std::size_t(p)]; };
    const auto push = [&](std::int32_t p) {
        if (open(p)) {
            visited[std::size_t(p)] = 1;
            stack.push_back(p);
        }
    };
    // The border: each column's top and bottom pixel, then each row's first and last.
    for (std::int32_t x = 0; x < w; ++x) {
        push(x);
        push(count - w + x);
    }
    for (std::int32_t y = 0; y < std::int32_t(height); ++y) {
        push(y * w);
        push(y * w + w - 1);
    }
    while (!stack.empty()) {
        // Copied by value, since the slot is overwritten or popped before p's other neighbours are
        // tried.
        const std::int32_t p = stack.back();
        // The pixel above takes p's place on the stack; otherwise p leaves it.
        if (p >= w && open(p - w)) {
            visited[std::size_t(p - w)] = 1;
            stack.back() = p - w;
        } else {
            stack.pop_back();
        }
        if (p < count - w)
            push(p + w);
        // The column tests keep the flood from wrapping between rows: with w = 5, pixel 5 starts a
        // row, and 5 - 1 = 4 is the far end of the row above.
        if (p % w != 0)
            push(p - 1);
        if (p % w != w - 1)
            push(p + 1);
    }
}

void sortSeedComponentsLargestFirst(std::vector<SeedComponent>& components)
{
    std::stable_sort(components.begin(), components.end(),
                     [](const SeedComponent& a, const SeedComponent& b) { return a.pixelCount > b.pixelCount; });
}

// The first loop builds the lower envelope: v holds the root of each surviving parabola, and z[k]
// to z[k + 1] is the stretch where root v[k] is lowest. The second loop reads the envelope into d,
// because f is still needed as input until the end. Values should be finite; then z[0] = -infinity
// stops the popping at k = 0.
void squaredDistanceTransform1D(std::span<double> f)
{
    const auto n = std::int64_t(f.size());
    if (n == 0)
        return;
    // The envelope's roots, boundaries and the result; kept by the thread, since a distance field
    // runs this once a row and once a column.
    thread_local std::vector<std::int64_t> v;
    thread_local std::vector<double> z, d;
    v.resize(std::size_t(n));
    z.resize(std::size_t(n + 1));
    d.resize(std::size_t(n));
    v[0] = 0;
    const double infinity = std::numeric_limits<double>::infinity();
    const auto height = [&](std::int64_t q) { return f[std::size_t(q)] + double(q) * double(q); };
    std::int64_t k = 0;
    z[0] = -infinity;
    z[1] = infinity;
    for (std::int64_t q = 1; q < n; ++q) {
        double s = (height(q) - height(v[std::size_t(k)])) / double(2 * q - 2 * v[std::size_t(k)]);
        // For f = {0, 10, 10}, root 1 enters at s = 5.5. Root 2 meets it at 1.5, so root 1 is
        // popped and s becomes 14 / 4 = 3.5. Root 0 then covers all three positions, giving {0, 1,
        // 4}.
        while (s <= z[std::size_t(k)]) {
            --k;
            s = (height(q) - height(v[std::size_t(k)])) / double(2 * q - 2 * v[std::size_t(k)]);
        }
        ++k;
        v[std::size_t(k)] = q;
        z[std::size_t(k)] = s;
        z[std::size_t(k + 1)] = infinity;
    }
    k = 0;
    for (std::int64_t q = 0; q < n; ++q) {
        // k never moves back, since q and the boundaries both rise, so this pass stays linear.
        while (z[std::size_t(k + 1)] < double(q))
            ++k;
        const double offset = double(q - v[std::size_t(k)]);
        d[std::size_t(q)] = offset * offset + f[std::size_t(v[std::size_t(k)])];
    }
    std::copy(d.begin(), d.begin() + n, f.begin());
}

void packPointsFloat16(std::span<std::uint16_t> buffer, std::span<const std::pair<double, double>> points,
                       std::span<const std::int64_t> strides)
{
    if (strides.size() < 3)
        return;
    const auto write = [&](std::int64_t offset, double value) {
        if (offset >= 0 && offset < std::int64_t(buffer.size()))
            buffer[std::size_t(offset)] = cv::float16_t(float(value)).bits();
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Strides count elements, not bytes. strides[0] is not needed because the batch holds a
        // single entry.
        const std::int64_t at = strides[1] * std::int64_t(i);
        write(at, points[i].first);
        write(at + strides[2], points[i].second);
    }
}

std::optional<std::vector<float>> selectedLowResMask(const brisane::Tensor& lowResMasks, std::int64_t index)
{
    constexpr std::int64_t side = 256;
    const auto& shape = lowResMasks.shape();
    if (lowResMasks.isEmpty() || shape.size() != 4 || lowResMasks.strides().size() != 4 || index < 0
        || index >= shape[1] || shape[0] < 1 || shape[2] != side || shape[3] != side)
        return std::nullopt;
    std::vector<float> mask(std::size_t(side * side));
    std::array<std::int64_t, 4> at = {0, index, 0, 0};
    for (at[2] = 0; at[2] < side; ++at[2])
        for (at[3] = 0; at[3] < side; ++at[3])
            mask[std::size_t(at[2] * side + at[3])] = lowResMasks.floatAt(at);
    return mask;
}

}  // namespace quessel::RVSAMDelineation
