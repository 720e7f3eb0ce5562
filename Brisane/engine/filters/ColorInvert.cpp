/*
 * Inverts straight colour in one point stage; a second pass restores the input up to rounding.
 */
#include "Brisane/engine/filters/ColorInvert.h"

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorInvert(const RenderImage& input)
{
    return mapStraightColor(input, [](Rgba s) { return Rgba{1 - s.r, 1 - s.g, 1 - s.b, s.a}; });
}

}  // namespace brisane
