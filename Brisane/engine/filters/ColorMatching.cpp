#include "Brisane/engine/filters/ColorMatching.h"

#include "Brisane/engine/filters/WorkingSpaceConversion.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage colorMatchedToWorkingSpace(const RenderImage& input, NamedColorSpace from)
{
    WorkingSpaceConversion space(from);
    if (space.isIdentity())
        return input;
    return mapStraightColor(input, [space](Rgba s) { return space.toWorking(s); });
}

RenderImage colorMatchedFromWorkingSpace(const RenderImage& input, NamedColorSpace to)
{
    WorkingSpaceConversion space(to);
    if (space.isIdentity())
        return input;
    return mapStraightColor(input, [space](Rgba s) { return space.fromWorking(s); });
}

}  // namespace brisane
