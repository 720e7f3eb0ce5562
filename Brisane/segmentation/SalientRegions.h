#pragma once

// The foreground instances of one soft salient mask. A salient-object model answers with a
// single mask of everything that stands out; the foreground analysis wants separate objects, so
// the mask is split into regions:
//
//   - a pixel belongs to a region when its value is at least `supportLevel` (0.05): the soft
//     edge of an object stays with it, faint haze around it does not;
//   - regions are the 8-connected groups of such pixels;
//   - a region is an instance when at least `minimumAreaFraction` (0.1 %) of the mask's pixels
//     are set in it (value 0.5 or more, the level at which a grey mask counts as set); smaller
//     specks are the model's stray responses and belong to no instance;
//   - each instance keeps the mask's soft values inside its region and is 0 elsewhere.
//
// Instances are numbered 0, 1, … in the order their first pixel comes in the mask (row by
// row from the top); the analysis puts them in its own order afterwards.

#include <cstdint>
#include <span>
#include <vector>

namespace brisane::SegmentationService {

struct SalientRegions {
    static constexpr float supportLevel = 0.05f;
    static constexpr float setLevel = 0.5f;
    static constexpr double minimumAreaFraction = 0.001;

    int width = 0;
    int height = 0;
    std::vector<float> values;         // the soft mask, limited to 0…1, row after row
    std::vector<std::int32_t> labels;  // per pixel: the instance's number + 1, or 0 for none
    int count = 0;                     // the number of instances

    // Splits `mask` (width × height values, row after row) by the rule above.
    static SalientRegions split(std::span<const float> mask, int width, int height);

    // The given instances together: the soft values of their regions, 0 elsewhere. Numbers that
    // name no instance add nothing.
    std::vector<float> combined(std::span<const std::int64_t> instances) const;
};

}  // namespace brisane::SegmentationService
