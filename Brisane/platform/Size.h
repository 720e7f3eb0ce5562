#pragma once

namespace brisane {

// A width and a height in 64-bit floats. Negative values are allowed; rectangles standardise them.
struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace brisane
