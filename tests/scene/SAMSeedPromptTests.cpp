// Seed components, the squared distance field, the arbitration of ground families, and the
// prompts built from a component.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/scene/SAMPrompts.h"
#include "app/scene/SAMSeedComponents.h"

namespace quessel {
namespace {

using namespace RVSAMDelineation;

// A row by row byte mask in which 0 is unset and 255 is set. The cell at (x, y) has the index y *
// width + x, the same numbering as a component's member indices.
struct Grid {
    std::int64_t width, height;
    std::vector<std::uint8_t> cells;
    Grid(std::int64_t w, std::int64_t h) : width(w), height(h), cells(std::size_t(w * h), 0) {}
    // Sets a rectangle given by its first cell and its size. Nothing is clipped, so the rectangle
    // must lie within the grid: one that is too wide would run on into the next row.
    void fill(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)
    {
        for (std::int64_t r = y; r < y + h; ++r)
            for (std::int64_t c = x; c < x + w; ++c)
                cells[std::size_t(r * width + c)] = 255;
    }
    // Reads a field laid out like this grid, so the field must come from a grid of the same width.
    double at(const std::vector<double>& field, std::int64_t x, std::int64_t y) const
    {
        return field[std::size_t(y * width + x)];
    }
};

TEST(SAMSeedComponents, EightConnectedComponentsAboveTheFloorLargestFirst)
{
    Grid corners(6, 6);
    corners.fill(1, 1, 1, 1);
    corners.fill(2, 2, 1, 1);
    // The two cells touch at a corner only, which is enough to join them. Their indices are 1 * 6
    // + 1 = 7 and 2 * 6 + 2 = 14.
    const auto touching = seedComponents(corners.cells, 6, 6, 0.0);
    ASSERT_EQ(touching.size(), 1u);
    EXPECT_EQ(touching[0].memberIndices, (std::vector<std::int64_t>{7, 14}));
    EXPECT_EQ(touching[0].minX, 1);
    EXPECT_EQ(touching[0].maxY, 2);

    // The floor is inclusive: a run of 50 cells is kept and one of 49 is dropped.
    for (const std::int64_t size : {49, 50}) {  // 100 × 100: the floor is 50 cells
        Grid grid(100, 100);
        grid.fill(10, 10, size, 1);
        EXPECT_EQ(seedComponents(grid.cells, 100, 100, 0.005).size(), size == 50 ? 1u : 0u) << size;
    }

    Grid three(60, 30);
    three.fill(0, 0, 60, 5);    // 300, found first
    three.fill(0, 10, 60, 2);   // 120
    three.fill(0, 20, 60, 5);   // 300, found third
    // The floor here is 0.005 * 1800 = 9 cells, so all three bands pass. The two bands of 300 tie
    // and stay in the order they were found, which puts row 0 ahead of row 20 and the band of 120
    // last.
    const auto components = seedComponents(three.cells, 60, 30, 0.005);
    ASSERT_EQ(components.size(), 3u);
    EXPECT_EQ(components[0].minY, 0);
    EXPECT_EQ(components[1].minY, 20);
    EXPECT_EQ(components[2].pixelCount, 120);

    // The mask holds 1800 cells but 60 by 29 asks for 1740. A length that does not match the
    // dimensions gives no components.
    EXPECT_TRUE(seedComponents(three.cells, 60, 29, 0.0).empty());
    EXPECT_TRUE(seedComponents({}, 0, 0, 0.0).empty());
}

TEST(SAMSeedComponents, SquaredDistanceFieldToTheNearestUnsetCell)
{
    Grid single(7, 7);
    single.fill(3, 3, 1, 1);
    EXPECT_EQ(single.at(squaredDistanceField(single.cells, 7, 7), 3, 3), 1.0);

    Grid block(9, 9);
    block.fill(2, 2, 5, 5);
    const auto field = squaredDistanceField(block.cells, 9, 9);
    // The block covers columns and rows 2 to 6. From its middle at 4 the nearest unset cells are
    // at 1 and 7, three away, hence 9; a corner of the block has an unset neighbour, hence 1.
    EXPECT_EQ(block.at(field, 4, 4), 9.0);
    EXPECT_EQ(block.at(field, 2, 2), 1.0);
    EXPECT_EQ(block.at(field, 0, 0), 0.0);

    Grid full(6, 4);
    full.fill(0, 0, 6, 4);
    // With no unset cell to measure to, every cell gets width² + height² + 4, here 56. That
    // exceeds any real squared distance in the grid, whose largest is 5² + 3² = 34.
    EXPECT_EQ(squaredDistanceField(full.cells, 6, 4), std::vector<double>(24, 36.0 + 16.0 + 4.0));
}

// Random grids of every density against the definitions: each set cell's squared distance to the
// nearest unset cell found by trying them all, and components that share no cell, cover every seed
// with members in ascending order, and never touch one another.
TEST(SAMSeedComponents, RandomGridsAgreeWithTheDefinitions)
{
    // A fixed start makes each run draw the same grids, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the shift drops the low bits, which repeat soonest in
    // such a generator.
    std::uint32_t state = 7;
    const auto next = [&] { return state = state * 1664525u + 1013904223u, state >> 8; };
    // 0 and 100 percent give grids wholly unset and wholly set, and the sizes include a single
    // column and a single row, where a cell lacks neighbours along one axis.
    for (const int percentSet : {0, 30, 60, 90, 100})
        for (const auto& [width, height] : {std::pair<std::int64_t, std::int64_t>{13, 9}, {1, 17}, {21, 1}}) {
            Grid grid(width, height);
            for (std::uint8_t& cell : grid.cells)
                cell = std::uint32_t(next() % 100) < std::uint32_t(percentSet) ? 255 : 0;
            const std::vector<double> field = squaredDistanceField(grid.cells, width, height);
            for (std::int64_t y = 0; y < height; ++y)
                for (std::int64_t x = 0; x < width; ++x) {
                    const bool set = grid.cells[std::size_t(y * width + x)] != 0;
                    // The search starts from the value expected when no unset cell exists, so a
                    // full grid needs no separate case.
                    double nearest = set ? double(width * width + height * height + 4) : 0.0;
                    if (set) {
                        for (std::int64_t v = 0; v < height; ++v)
                            for (std::int64_t u = 0; u < width; ++u)
                                if (grid.cells[std::size_t(v * width + u)] == 0)
                                    nearest = std::min(nearest, double((u - x) * (u - x) + (v - y) * (v - y)));
                    }
                    // Exact comparison is sound here: squared distances are small whole numbers,
                    // which a double holds without rounding.
                    ASSERT_EQ(grid.at(field, x, y), nearest) << percentSet << "% at " << x << "," << y;
                }

            // Records which component claimed each cell, with -1 for none. A cell claimed twice
            // fails at once, and the pass below compares the claims with the seeds.
            std::vector<int> owner(grid.cells.size(), -1);
            const auto components = seedComponents(grid.cells, width, height, 0.0);
            for (std::size_t k = 0; k < components.size(); ++k) {
                const auto& members = components[k].memberIndices;
                EXPECT_TRUE(std::is_sorted(members.begin(), members.end()));
                EXPECT_EQ(components[k].pixelCount, std::int64_t(members.size()));
                if (k > 0) {
                    EXPECT_GE(components[k - 1].pixelCount, components[k].pixelCount);
                }
                for (const std::int64_t m : members) {
                    ASSERT_EQ(owner[std::size_t(m)], -1);
                    owner[std::size_t(m)] = int(k);
                    EXPECT_GE(m % width, components[k].minX);
                    EXPECT_LE(m % width, components[k].maxX);
                    EXPECT_GE(m / width, components[k].minY);
                    EXPECT_LE(m / width, components[k].maxY);
                }
            }
            for (std::int64_t i = 0; i < width * height; ++i) {
                EXPECT_EQ(owner[std::size_t(i)] >= 0, grid.cells[std::size_t(i)] != 0);
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dx = -1; dx <= 1; ++dx) {
                        const std::int64_t x = i % width + dx, y = i / width + dy;
                        // Neighbours beyond the edge are skipped before indexing: x = -1 would
                        // otherwise land on the last cell of the row above.
                        if (x < 0 || y < 0 || x >= width || y >= height || owner[std::size_t(i)] < 0)
                            continue;
                        const int neighbour = owner[std::size_t(y * width + x)];
                        // An owned neighbour, diagonals included, must have the same owner. Two
                        // components that touched should have been one.
                        EXPECT_TRUE(neighbour < 0 || neighbour == owner[std::size_t(i)]);
                    }
            }
        }
}

TEST(SAMSeedComponents, ArbitrationGoesToTheNearestFamilyTiesToTheEarlier)
{
    Grid land(5, 1), vegetation(5, 1), buildings(5, 1);
    land.fill(0, 0, 1, 1);
    buildings.fill(4, 0, 1, 1);
    vegetation.fill(3, 0, 2, 1);
    // Vegetation covers cells 3 and 4, land cell 0 and buildings cell 4. Cell 4 is at distance
    // zero from two families, so the order land, vegetation, buildings decides.
    const auto winners = sceneArbitrationWinners(land.cells, vegetation.cells, buildings.cells, 5, 1);
    ASSERT_EQ(winners.size(), 5u);
    EXPECT_EQ(winners[0], Family::land);
    EXPECT_EQ(winners[1], Family::land);
    EXPECT_EQ(winners[2], Family::vegetation);  // 2 from land, 1 from vegetation
    EXPECT_EQ(winners[4], Family::vegetation);  // inside vegetation and buildings

    // An empty mask takes vegetation out of the contest. Cell 2 is then two from both land and
    // buildings and goes to land; cell 3 is three from land and one from buildings.
    const auto landOrBuildings = sceneArbitrationWinners(land.cells, {}, buildings.cells, 5, 1);
    EXPECT_EQ(landOrBuildings[2], Family::land);  // equidistant
    EXPECT_EQ(landOrBuildings[3], Family::buildings);

    const std::vector<std::uint8_t> none(5, 0);
    EXPECT_EQ(sceneArbitrationWinners(none, none, none, 5, 1), std::vector<std::optional<Family>>(5));
    // Four set cells cannot describe a grid of five, so the land mask counts for nothing and no
    // cell has a winner.
    EXPECT_EQ(sceneArbitrationWinners(std::vector<std::uint8_t>(4, 1), none, none, 5, 1),
              std::vector<std::optional<Family>>(5));
}

// ---- Prompts --------------------------------------------------------------------------------------

SeedComponent componentOf(const Grid& grid)
{
    // Without a floor even a single cell forms a component. The largest is returned, so a test
    // shape has to be connected to be seen whole; an empty grid gives a default component.
    const auto components = seedComponents(grid.cells, grid.width, grid.height, 0.0);
    return components.empty() ? SeedComponent{} : components.front();
}

std::vector<Point> interior(const SeedComponent& c, const Grid& g)
{
    // The component's bounds are passed on as they are and are inclusive: a single cell has equal
    // minimum and maximum.
    return interiorPointPrompts(c.memberIndices, c.minX, c.minY, c.maxX, c.maxY, g.width, g.height);
}

std::vector<Point> maxima(const SeedComponent& c, const Grid& g)
{
    return boxMaximaPrompts(c.memberIndices, c.minX, c.minY, c.maxX, c.maxY, g.width, g.height);
}

TEST(SAMPrompts, PromptModes)
{
    EXPECT_EQ(promptMode(Family::water), PromptMode::boxAndMaxima);
    EXPECT_EQ(promptMode(Family::sky), PromptMode::pointsOnly);
    EXPECT_EQ(promptMode(Family::buildings), PromptMode::pointsOnly);
}

TEST(SAMPrompts, ASingleCellGivesItsCentreAndItsBox)
{
    Grid grid(10, 8);
    grid.fill(4, 3, 1, 1);
    const SeedComponent cell = componentOf(grid);
    EXPECT_EQ(interior(cell, grid), std::vector<Point>{Point(4.5, 3.5)});
    // Points sit at cell centres, half a cell past the index, while the box runs along the outer
    // edges. Cell (4, 3) therefore gives the point (4.5, 3.5) and a box from (4, 3) to (5, 4).
    const SAMPrompt box = promptFor(cell, PromptMode::boxAndMaxima, 10, 8);
    EXPECT_EQ(box.points, std::vector<Point>{Point(4.5, 3.5)});
    ASSERT_TRUE(box.box);
    EXPECT_EQ(box.box->first, Point(4.0, 3.0));
    EXPECT_EQ(box.box->second, Point(5.0, 4.0));
    EXPECT_FALSE(promptFor(cell, PromptMode::pointsOnly, 10, 8).box);
    EXPECT_TRUE(interiorPointPrompts({}, 0, 0, 0, 0, 10, 8).empty());
    EXPECT_TRUE(boxMaximaPrompts({}, 3, 0, 2, 0, 10, 8).empty());
}

TEST(SAMPrompts, TheGridEdgeIsNoBoundary)
{
    Grid grid(20, 20);
    grid.fill(0, 5, 3, 3);  // touches the left edge: no pad there
    // Cells (0, 6) and (1, 6) are both two away from the nearest unset cell, and the earlier one
    // wins. Were the left edge a boundary, column 0 would have depth one and the point would move
    // to (1.5, 6.5).
    EXPECT_EQ(interior(componentOf(grid), grid).front(), Point(0.5, 6.5));
}

TEST(SAMPrompts, InteriorPointsAreSpreadAtLeastTwoPercentOfTheDiagonalApart)
{
    Grid grid(200, 100);
    grid.fill(10, 50, 60, 1);
    const auto points = interior(componentOf(grid), grid);
    ASSERT_GE(points.size(), 2u);
    EXPECT_LE(points.size(), 10u);
    EXPECT_EQ(points[0], Point(10.5, 50.5));  // all equally deep: the first member
    EXPECT_EQ(points[1], Point(69.5, 50.5));  // then the farthest
    // 50,000 is 200² + 100², the squared diagonal of the grid, so the spacing is about 4.47 cells.
    const double spacing = 0.02 * std::sqrt(50'000.0);
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            EXPECT_GE(std::hypot(points[i].first - points[j].first, points[i].second - points[j].second), spacing);
}

TEST(SAMPrompts, AComponentFillingTheGrid)
{
    Grid grid(6, 4);
    grid.fill(0, 0, 6, 4);
    const SeedComponent all = componentOf(grid);
    EXPECT_EQ(interior(all, grid).front(), Point(0.5, 0.5));
    // Every cell is equally deep when nothing is unset, so the first member stands for the whole
    // plateau and the maxima yield that one point.
    EXPECT_EQ(maxima(all, grid), std::vector<Point>{Point(0.5, 0.5)});
}

TEST(SAMPrompts, BoxMaximaFindEachBlockOfADumbbell)
{
    Grid grid(50, 30);
    grid.fill(2, 5, 20, 20);
    // The single cell joins the blocks into one component. Without it componentOf would return the
    // first block alone and the second maximum could not appear.
    grid.fill(22, 14, 1, 1);  // the bridge
    grid.fill(23, 5, 20, 20);
    const auto points = maxima(componentOf(grid), grid);
    ASSERT_GE(points.size(), 2u);
    EXPECT_LE(points.size(), 5u);
    // In a block 20 cells wide the greatest depth is 10, reached by several cells near the middle;
    // the first in row order is taken. For the left block, columns 2 to 21, that is (11, 14), and
    // the right block lies 21 columns further on.
    EXPECT_EQ(points[0], Point(11.5, 14.5));
    EXPECT_EQ(points[1], Point(32.5, 14.5));
}

}  // namespace
}  // namespace quessel
