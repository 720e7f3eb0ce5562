#pragma once

// Breadth-first growth of 4-connected components for the refinement stages: neighbours in the
// order of fourNeighbours (left, right, up, down); the seed first, then every pixel in the order
// it was reached. The caller owns the visited marks (a frame-sized array reused from component to
// component) and decides with `joins(from, to)` whether an unvisited neighbour `to` of `from`
// joins.

#include <cstdint>
#include <vector>

#include "app/scene/PixelNeighbourhoods.h"

namespace quessel::RVSceneFamilyRefinement {

template <typename Joins>
void growComponent(std::int64_t seed, std::vector<bool>& visited, std::int64_t width, std::int64_t height,
                   std::vector<std::int64_t>& component, Joins joins)
{
    component.clear();
    component.push_back(seed);
    visited[std::size_t(seed)] = true;
    for (std::size_t head = 0; head < component.size(); ++head) {
        const std::int64_t from = component[head];
        for (std::int64_t to : fourNeighbours(from, width, height)) {
            if (!visited[std::size_t(to)] && joins(from, to)) {
                visited[std::size_t(to)] = true;
                component.push_back(to);
            }
        }
    }
}

}  // namespace quessel::RVSceneFamilyRefinement
