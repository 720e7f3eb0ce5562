#pragma once

// Breadth-first growth of 4-connected regions for the vote region checks: neighbours in the order
// up, down, left, right; one visited mark a pixel for the whole pass; the region's own list is the
// queue and is reused from region to region.

#include <cstdint>
#include <vector>

namespace quessel::RVSceneAnalysis {

template <typename Visit>
void forEachVoteNeighbour(std::int64_t p, std::int64_t width, std::int64_t height, Visit visit)
{
    const std::int64_t row = p / width, column = p % width;
    if (row > 0)
        visit(p - width);
    if (row + 1 < height)
        visit(p + width);
    if (column > 0)
        visit(p - 1);
    if (column + 1 < width)
        visit(p + 1);
}

class VoteRegionGrowth {
public:
    VoteRegionGrowth(std::int64_t width, std::int64_t height)
        : width_(width), height_(height), visited_(std::size_t(width * height), 0)
    {
    }

    bool isVisited(std::int64_t p) const { return visited_[std::size_t(p)] != 0; }
    void markVisited(std::int64_t p) { visited_[std::size_t(p)] = 1; }

    // The region of `start`: start first, then every unvisited pixel reached through neighbours
    // that `belongs` accepts, in breadth-first order. All of them are marked visited. The list is
    // valid until the next call.
    template <typename Belongs>
    const std::vector<std::int64_t>& grow(std::int64_t start, Belongs belongs)
    {
        region_.clear();
        region_.push_back(start);
        markVisited(start);
        for (std::size_t head = 0; head < region_.size(); ++head) {
            forEachVoteNeighbour(region_[head], width_, height_, [&](std::int64_t q) {
                if (!isVisited(q) && belongs(q)) {
                    markVisited(q);
                    region_.push_back(q);
                }
            });
        }
        return region_;
    }

private:
    std::int64_t width_, height_;
    std::vector<char> visited_;  // bytes: faster to test than bits
    std::vector<std::int64_t> region_;
};

}  // namespace quessel::RVSceneAnalysis
