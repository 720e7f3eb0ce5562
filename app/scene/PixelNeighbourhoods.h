#pragma once

// The neighbours of a pixel of a row-major grid, as the refinement stages walk them. The lists
// live on the stack (no allocation per visited pixel). Breadth-first growth visits neighbours in
// list order, so the order is part of every stage's result:
//   fourNeighbours   left, right, up, down
//   eightNeighbours  raster order of the 3 × 3 block without its centre
// (The vote region checks of the crop vote resolution keep their own order: up, down, left,
// right.) Only neighbours inside the grid are listed; the width must be positive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quessel::RVSceneFamilyRefinement {

// Up to `Capacity` pixel indices, in the order they were added.
template <std::size_t Capacity>
class NeighbourList {
public:
    void push_back(std::int64_t index) { indices_[count_++] = index; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::int64_t operator[](std::size_t k) const { return indices_[k]; }
    const std::int64_t* begin() const { return indices_.data(); }
    const std::int64_t* end() const { return indices_.data() + count_; }
    std::vector<std::int64_t> toVector() const { return {begin(), end()}; }

private:
    std::array<std::int64_t, Capacity> indices_{};
    std::size_t count_ = 0;
};

NeighbourList<4> fourNeighbours(std::int64_t index, std::int64_t width, std::int64_t height);
NeighbourList<8> eightNeighbours(std::int64_t index, std::int64_t width, std::int64_t height);

}  // namespace quessel::RVSceneFamilyRefinement
