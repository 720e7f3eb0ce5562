/*
 * Orders the paths of a growth round and hands out the first of them, using an array heap in which
 * the children of node i lie at 2i + 1 and 2i + 2. Both sifts rely on precedes alone.
 */
#include "app/scene/WaterFrontier.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace quessel::RVWaterMask {

bool precedes(const FrontierNode& a, const FrontierNode& b)
{
    if (std::fabs(a.cost - b.cost) > frontierCostTolerance)
        return a.cost < b.cost;
    if (a.distance != b.distance)
        return a.distance < b.distance;
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.profileIndex != b.profileIndex)
        return a.profileIndex < b.profileIndex;
    return a.index < b.index;
}

void Frontier::push(const FrontierNode& node)
{
    nodes_.push_back(node);
    std::size_t child = nodes_.size() - 1;
    while (child > 0) {
        const std::size_t parent = (child - 1) / 2;
        // A node that does not strictly precede its parent stays below it.
        if (!precedes(nodes_[child], nodes_[parent]))
            break;
        std::swap(nodes_[child], nodes_[parent]);
        child = parent;
    }
}

FrontierNode Frontier::pop()
{
    assert(!nodes_.empty());
    const FrontierNode root = nodes_.front();
    // With a single node this assigns it to itself; pop_back then empties the array and the loop
    // ends at once.
    nodes_.front() = nodes_.back();
    nodes_.pop_back();
    const std::size_t count = nodes_.size();
    std::size_t parent = 0;
    while (true) {
        const std::size_t left = 2 * parent + 1, right = left + 1;
        if (left >= count)
            break;
        // The left child is taken unless the right one strictly precedes it.
        const std::size_t lesser = (right < count && precedes(nodes_[right], nodes_[left])) ? right : left;
        if (!precedes(nodes_[lesser], nodes_[parent]))
            break;
        std::swap(nodes_[lesser], nodes_[parent]);
        parent = lesser;
    }
    return root;
}

}  // namespace quessel::RVWaterMask
