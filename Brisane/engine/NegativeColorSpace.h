#pragma once

#include <optional>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// The working colour spaces of the negative pipeline: Display P3 (encoded) and linear Display
// P3, the space in which the negative is measured and inverted.
struct NegativeColorSpace {
    NegativeColorSpace() = delete;
    static constexpr NamedColorSpace encodedName = NamedColorSpace::displayP3;
    static constexpr NamedColorSpace linearName = NamedColorSpace::linearDisplayP3;
    static std::optional<ColorSpace> encoded() { return ColorSpace::named(encodedName); }
    static std::optional<ColorSpace> linear() { return ColorSpace::named(linearName); }
};

}  // namespace brisane
