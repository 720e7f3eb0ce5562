#pragma once

// The frontier of one water-growth round: a binary min-heap of paths, kept in an array.
//
// Costs closer than 1e-6 count as equal; equal costs fall back to the shorter path, the smaller
// water subtype, the lower profile index and the lower pixel index. Because of that tolerance the
// order is not a strict weak order (a ≈ b and b ≈ c do not make a ≈ c), so it must never be handed
// to a standard sort or heap: a standard heap pops near-equal costs in another order and changes
// which profile owns a pixel. The heap below sifts exactly as written here. It keeps duplicates
// instead of lowering a key: a node whose pixel has since been reached more cheaply is recognised
// as stale by the round when it is popped.

#include <cstdint>
#include <vector>

#include "app/scene/SceneClassID.h"

namespace quessel::RVWaterMask {

struct FrontierNode {
    float cost = 0;                  // bottleneck cost of the path to `index` (0 for a seed)
    std::int64_t distance = 0;       // steps from the seed pixel
    std::int64_t index = 0;          // pixel index
    std::int64_t profileIndex = 0;   // the seed profile the path belongs to
    SceneClassID classID = 0;        // that profile's subtype

    friend bool operator==(const FrontierNode&, const FrontierNode&) = default;
};

// Costs within this of each other are equal, in the frontier and in the round's relaxation.
inline constexpr float frontierCostTolerance = 1e-6f;

// `a` comes out of the frontier before `b`.
bool precedes(const FrontierNode& a, const FrontierNode& b);

class Frontier {
public:
    bool empty() const { return nodes_.empty(); }
    std::size_t size() const { return nodes_.size(); }
    // Drops every node and keeps the memory.
    void clear() { nodes_.clear(); }

    // Appends and sifts up.
    void push(const FrontierNode& node);
    // Takes the root, moves the last node to the root and sifts it down. The frontier must not be
    // empty.
    FrontierNode pop();

private:
    std::vector<FrontierNode> nodes_;
};

}  // namespace quessel::RVWaterMask
