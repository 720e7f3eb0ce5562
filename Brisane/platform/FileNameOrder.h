#pragma once

#include <string_view>

namespace brisane {

// Orders file names the way people expect in a list: letters compared without regard to
// case (ASCII), runs of digits compared by their numeric value ("frame 2" before "frame 10").
// Returns a negative number, zero or a positive number like strcmp. Names that compare equal
// this way but differ in text are ordered by their exact text, so the order is total.
int naturalCompare(std::string_view a, std::string_view b);

inline bool naturalLess(std::string_view a, std::string_view b)
{
    return naturalCompare(a, b) < 0;
}

// The same comparison without the final tie-break on the exact text.
int naturalCompareIgnoringTies(std::string_view a, std::string_view b);

}  // namespace brisane
