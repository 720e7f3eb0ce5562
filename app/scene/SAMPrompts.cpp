/*
 * Turns a seed component into point and box prompts for the mask decoder. Both point pickers lay
 * the members into a small padded frame, take a squared distance field there and start from its
 * deepest cell. One then spreads further points by distance between members, the other repeatedly
 * takes the deepest cell left after clearing a disc around the last. The frame has its own
 * indices, so results are brought back to grid coordinates before they are returned. promptFor
 * chooses the picker by mode and adds the box when the mode asks for one.
 */
#include "app/scene/SAMPrompts.h"

#include <algorithm>
#include <cmath>

#include "app/scene/SAMSeedComponents.h"

namespace quessel::RVSAMDelineation {

namespace {

// The component's box with a one-cell margin on every side that does not touch the grid edge.
struct PaddedFrame {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    std::int64_t minX = 0, minY = 0;

    PaddedFrame(std::int64_t minX_, std::int64_t minY_, std::int64_t maxX, std::int64_t maxY, std::int64_t gridWidth,
                std::int64_t gridHeight)
        : minX(minX_), minY(minY_)
    {
        left = minX > 0 ? 1 : 0;
        top = minY > 0 ? 1 : 0;
        const std::int64_t right = maxX < gridWidth - 1 ? 1 : 0, bottom = maxY < gridHeight - 1 ? 1 : 0;
        // For members in columns 3 to 6 of a 10-column grid, both margins exist and the width is 4
        // + 1 + 1 = 6. For columns 0 to 3 the left margin falls away and the width is 5.
        width = (maxX - minX + 1) + left + right;
        height = (maxY - minY + 1) + top + bottom;
    }
    // The local index of a grid cell.
    std::int64_t local(std::int64_t gridIndex, std::int64_t gridWidth) const
    {
        const std::int64_t x = gridIndex % gridWidth, y = gridIndex / gridWidth;
        // Shifts by the box origin and then past the margin: with minX = 3 and left = 1, grid
        // column 3 becomes frame column 1.
        return (y - minY + top) * width + (x - minX + left);
    }
    // The members' depth: squared distance to the nearest non-member cell of the frame.
    std::vector<double> depth(std::span<const std::int64_t> members, std::int64_t gridWidth) const
    {
        std::vector<std::uint8_t> inside(std::size_t(width * height), 0);
        for (std::int64_t m : members) {
            const std::int64_t at = local(m, gridWidth);
            if (at >= 0 && at < width * height)
                inside[std::size_t(at)] = 1;
        }
        return squaredDistanceField(inside, width, height);
    }
};

}  // namespace

PromptMode promptMode(Family family)
{
    return defaultPromptMode(family);
}

// Greedy farthest-point sampling over the members, seeded with the deepest one. Depth is read at
// each member's frame index, so the members must lie inside the given box.
std::vector<Point> interiorPointPrompts(std::span<const std::int64_t> members, std::int64_t minX, std::int64_t minY,
                                        std::int64_t maxX, std::int64_t maxY, std::int64_t gridWidth,
                                        std::int64_t gridHeight)
{
    constexpr std::size_t maximumPoints = 10;
    if (members.empty() || gridWidth < 1 || maxX < minX || maxY < minY)
        return {};
    const PaddedFrame frame(minX, minY, maxX, maxY, gridWidth, gridHeight);
    const std::vector<double> depth = frame.depth(members, gridWidth);
    if (depth.empty())
        return {};

    std::size_t first = 0;
    double deepest = std::max(depth[std::size_t(frame.local(members[0], gridWidth))], -1.0);
    for (std::size_t k = 0; k < members.size(); ++k) {
        const double d = depth[std::size_t(frame.local(members[k], gridWidth))];
        if (d > deepest) {
            deepest = d;
            first = k;
        }
    }
    // Taken from the grid indices, not the frame, so distances and the resulting points need no
    // shift back.
    std::vector<std::int64_t> xs(members.size()), ys(members.size());
    for (std::size_t k = 0; k < members.size(); ++k)
        xs[k] = members[k] % gridWidth, ys[k] = members[k] / gridWidth;
    const auto squaredDistance = [&](std::size_t a, std::size_t b) {
        const std::int64_t dx = xs[a] - xs[b], dy = ys[a] - ys[b];
        return dx * dx + dy * dy;
    };
    // Distances are compared squared, in whole cells; only the farthest is taken to the root.
    std::vector<std::size_t> chosen = {first};
    // Holds each member's squared distance to its nearest chosen point. A new point can only lower
    // it, so one pass per point is enough and no pair is measured again.
    std::vector<std::int64_t> distance(members.size());
    for (std::size_t k = 0; k < members.size(); ++k)
        distance[k] = squaredDistance(k, first);
    // On a 256 × 192 grid the diagonal is 320 and the spacing 6.4 cells: a farthest member 7 cells
    // away is taken, one 6 cells away ends the search.
    const double spacing = 0.02 * std::sqrt(double(gridWidth * gridWidth + gridHeight * gridHeight));
    while (chosen.size() < maximumPoints) {
        const auto farthest = std::size_t(std::max_element(distance.begin(), distance.end()) - distance.begin());
        // Chosen members have distance 0 and the spacing is positive, so no member is picked
        // twice, and a one-cell component stops here with its single point.
        if (std::sqrt(double(distance[farthest])) < spacing)
            break;
        chosen.push_back(farthest);
        for (std::size_t k = 0; k < members.size(); ++k)
            distance[k] = std::min(distance[k], squaredDistance(k, farthest));
    }
    std::vector<Point> points;
    for (std::size_t k : chosen)
        points.emplace_back(double(xs[k]) + 0.5, double(ys[k]) + 0.5);
    return points;
}

// Works on the frame's cells rather than the member list: take the deepest cell, clear a disc
// around it, repeat. The field is not recomputed between rounds, so remaining cells keep their
// original depth.
std::vector<Point> boxMaximaPrompts(std::span<const std::int64_t> members, std::int64_t minX, std::int64_t minY,
                                    std::int64_t maxX, std::int64_t maxY, std::int64_t gridWidth,
                                    std::int64_t gridHeight)
{
    constexpr int maximumPoints = 5;
    if (maxX < minX || maxY < minY || gridWidth < 1)
        return {};
    const PaddedFrame frame(minX, minY, maxX, maxY, gridWidth, gridHeight);
    // Depths are squared distances in whole cells: as integers, the deepest is found by a plain
    // maximum and the first cell that holds it, both quick scans.
    const std::vector<double> field = frame.depth(members, gridWidth);
    std::vector<std::int32_t> depth(field.begin(), field.end());
    std::vector<Point> points;
    for (int round = 0; round < maximumPoints && !depth.empty(); ++round) {
        std::int32_t deepest = 0;
        for (const std::int32_t value : depth)
            deepest = std::max(deepest, value);
        // Non-member and cleared cells hold 0, so this ends the search early once the discs have
        // covered the whole component.
        if (deepest <= 0)
            break;
        const std::int64_t best = std::find(depth.begin(), depth.end(), deepest) - depth.begin();
        const std::int64_t column = best % frame.width, row = best / frame.width;
        // Reverses the frame's shift: with minX = 3 and left = 1, frame column 1 is grid column 3,
        // and the point lies at x = 3.5.
        points.emplace_back(double(minX + column - frame.left) + 0.5, double(minY + row - frame.top) + 0.5);
        const double radius = std::max(std::sqrt(double(deepest)), 1.0);
        // The root is truncated, so one more cell makes the square window enclose the whole disc;
        // the test inside cuts the corners.
        const auto reach = std::int64_t(radius) + 1;
        for (std::int64_t r = std::max<std::int64_t>(0, row - reach); r <= std::min(frame.height - 1, row + reach); ++r)
            for (std::int64_t c = std::max<std::int64_t>(0, column - reach); c <= std::min(frame.width - 1, column + reach); ++c) {
                const double dr = double(r - row), dc = double(c - column);
                // The picked cell is at distance 0 and is always cleared, so every round makes
                // progress. For a depth of 9 the radius is 3: offsets (3, 0) and (2, 2) are
                // cleared, (3, 1) is kept.
                if (dr * dr + dc * dc <= radius * radius)
                    depth[std::size_t(r * frame.width + c)] = 0;
            }
    }
    return points;
}

SAMPrompt promptFor(const SeedComponent& component, PromptMode mode, std::int64_t gridWidth, std::int64_t gridHeight)
{
    SAMPrompt prompt;
    // The box stays unset in this mode. Either mode keeps within the decoder's limit of 14 points:
    // at most 10 here, or two corners and at most 5 points below.
    if (mode == PromptMode::pointsOnly) {
        prompt.points = interiorPointPrompts(component.memberIndices, component.minX, component.minY, component.maxX,
                                             component.maxY, gridWidth, gridHeight);
        return prompt;
    }
    // The far corner is one past the last cell because a cell covers [x, x + 1): columns 3 to 6
    // give edges 3 and 7.
    prompt.box = std::pair{Point{double(component.minX), double(component.minY)},
                           Point{double(component.maxX + 1), double(component.maxY + 1)}};
    prompt.points = boxMaximaPrompts(component.memberIndices, component.minX, component.minY, component.maxX,
                                     component.maxY, gridWidth, gridHeight);
    return prompt;
}

}  // namespace quessel::RVSAMDelineation
