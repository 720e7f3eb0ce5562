/*
 * Computes a decile position, a run length, a per-pixel tree test and a list ordering for the
 * refinement stages. The functions keep no state between calls and do not call each other;
 * sortInCoreOrder alone changes its argument.
 */
#include "app/scene/RefinementStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quessel::RVSceneFamilyRefinement {

double upperDecilePosition(std::span<const std::int64_t> histogram, std::int64_t sampleCount)
{
    if (sampleCount <= 0)
        return 0;
    // With 12 samples the target is ⌈10.8⌉ = 11; bins {5, 6, 1} reach it at k = 1, which gives 1 /
    // 2 = 0.5.
    const auto target = std::max<std::int64_t>(1, std::int64_t(std::ceil(0.9 * double(sampleCount))));
    // The lower bound of 1 keeps a single-bin histogram from dividing by zero.
    const auto lastBin = std::max<std::int64_t>(1, std::int64_t(histogram.size()) - 1);
    std::int64_t running = 0;
    for (std::size_t k = 0; k < histogram.size(); ++k) {
        running += histogram[k];
        if (running >= target)
            return double(k) / double(lastBin);
    }
    return 1;
}

std::int64_t longestConsecutiveRun(const std::set<std::int64_t>& values)
{
    std::int64_t longest = 0, run = 0;
    std::int64_t previous = 0;
    for (std::int64_t value : values) {
        // A set iterates in ascending order without duplicates, so comparing with the previous
        // value is enough: {2, 3, 5, 6, 7} gives runs 1, 2, 1, 2, 3.
        run = (run > 0 && value == previous + 1) ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = value;
    }
    return longest;
}

bool isTreeOverMountain(std::int64_t index, std::span<const SceneClassID> fullClassIDs,
                        std::span<const SceneClassID> classIDs, std::span<const RVSceneRawCropEvidence> evidence)
{
    const auto i = std::size_t(index);
    if (index < 0 || i >= fullClassIDs.size() || i >= classIDs.size() || i >= evidence.size())
        return false;
    return fullClassIDs[i] == sceneClass::mountain && classIDs[i] == sceneClass::tree && evidence[i].treeVotes > 1;
}

void sortInCoreOrder(std::vector<std::vector<std::int64_t>>& lists)
{
    const auto smallest = [](const std::vector<std::int64_t>& list) {
        return list.empty() ? std::numeric_limits<std::int64_t>::max() : *std::min_element(list.begin(), list.end());
    };
    // Each smallest index is found once, not at every comparison: {7, 3}, {}, {1, 9} get the keys
    // 3, maximum, 1 and end as {1, 9}, {7, 3}, {}.
    std::vector<std::pair<std::int64_t, std::size_t>> keys;
    keys.reserve(lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k)
        keys.emplace_back(smallest(lists[k]), k);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::int64_t>> sorted;
    sorted.reserve(lists.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(lists[key.second]));
    lists = std::move(sorted);
}

}  // namespace quessel::RVSceneFamilyRefinement
