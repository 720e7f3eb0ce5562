/*
 * Finds the element at a given rank among pixel values stored as counts per code, walking the
 * codes when their order already sorts the values and selecting among expanded values otherwise.
 */
#include "Brisane/analysis/CountedCodeMedian.h"

#include <algorithm>

namespace brisane {

namespace {

// Equal neighbours pass; a NaN fails the comparison and leads to the selection.
bool fallsWithTheCode(const std::vector<std::uint16_t>& codes, const double* values)
{
    for (std::size_t k = 1; k < codes.size(); ++k)
        if (!(values[codes[k - 1]] >= values[codes[k]]))
            return false;
    return true;
}

}  // namespace

double countedCodeMedian(const std::vector<std::uint16_t>& codes, const std::uint32_t* counts, const double* values,
                         std::size_t place)
{
    if (fallsWithTheCode(codes, values)) {
        // In ascending order of value the larger codes come first; equal values are one value.
        std::size_t seen = 0;
        // Counts 2, 3 and 1 for codes 10, 20 and 30 with place 3: the sum goes 1, then 4, so the
        // value of code 20 is returned.
        for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
            seen += counts[*code];
            if (seen > place)
                return values[*code];
        }
    }
    std::vector<double> counted;
    for (const std::uint16_t code : codes)
        counted.insert(counted.end(), counts[code], values[code]);
    const auto middle = counted.begin() + static_cast<std::ptrdiff_t>(place);
    std::nth_element(counted.begin(), middle, counted.end());
    return *middle;
}

}  // namespace brisane
