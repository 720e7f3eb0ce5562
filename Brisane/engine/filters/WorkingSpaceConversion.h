#pragma once

#include <array>

#include "Brisane/engine/pipeline/Rgba.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// Straight colour of the working space (linear extended sRGB) into a named space and back:
// a 3 × 3 matrix between the linear primaries, then the space's transfer curve. Grey spaces
// take the Rec. 709 luma and hand it back on all three channels. Prepared once per stage.
class WorkingSpaceConversion {
public:
    explicit WorkingSpaceConversion(NamedColorSpace space);

    NamedColorSpace space() const { return space_; }
    bool isIdentity() const { return identity_; }
    Rgba fromWorking(Rgba working) const;  // alpha untouched
    Rgba toWorking(Rgba value) const;

private:
    enum class Curve { linear, srgb, gamma22 };
    NamedColorSpace space_;
    bool identity_ = false;
    bool gray_ = false;
    Curve curve_ = Curve::linear;
    std::array<float, 9> toSpace_{};
    std::array<float, 9> fromSpace_{};
};

}  // namespace brisane
