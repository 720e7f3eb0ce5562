/*
 * Turns a row-major pixel index into the list of its neighbours inside the grid, in a fixed order:
 * left, right, up, down for four, row by row from the top left for eight.
 */
#include "app/scene/PixelNeighbourhoods.h"

#include <cassert>

namespace quessel::RVSceneFamilyRefinement {

NeighbourList<4> fourNeighbours(std::int64_t index, std::int64_t width, std::int64_t height)
{
    // The division below needs a positive width; the index itself is not range-checked.
    assert(width > 0);
    const std::int64_t row = index / width, column = index % width;
    NeighbourList<4> neighbours;
    // Without the column test, index 3 in a grid 3 wide would take index 2, the end of the row
    // above, as its left neighbour.
    if (column > 0)
        neighbours.push_back(index - 1);
    if (column + 1 < width)
        neighbours.push_back(index + 1);
    if (row > 0)
        neighbours.push_back(index - width);
    if (row + 1 < height)
        neighbours.push_back(index + width);
    return neighbours;
}

NeighbourList<8> eightNeighbours(std::int64_t index, std::int64_t width, std::int64_t height)
{
    assert(width > 0);
    const std::int64_t row = index / width, column = index % width;
    NeighbourList<8> neighbours;
    for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t r = row + dy, c = column + dx;
            if ((dx == 0 && dy == 0) || r < 0 || r >= height || c < 0 || c >= width)
                continue;
            neighbours.push_back(r * width + c);
        }
    }
    return neighbours;
}

}  // namespace quessel::RVSceneFamilyRefinement
