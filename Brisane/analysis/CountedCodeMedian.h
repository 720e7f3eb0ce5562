#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisane {

// The median the balance takes of one channel's chosen pixels (the element at place `place` of
// their values in ascending order, nth_element's answer), for a channel whose value is a table
// of its 16-bit sample code: `values[code]` is the value of a code, `counts[code]` how many of
// the chosen pixels have it, and `codes` lists, ascending, every code that may be counted.
// Where the values do not rise with the code (the balance's print mapping falls as the code
// rises), the codes are walked down from the largest, adding up their counts, instead of
// selecting among every pixel's value; otherwise every counted value is selected as it stands.
// `place` is below the sum of the counts.
double countedCodeMedian(const std::vector<std::uint16_t>& codes, const std::uint32_t* counts, const double* values,
                         std::size_t place);

}  // namespace brisane
