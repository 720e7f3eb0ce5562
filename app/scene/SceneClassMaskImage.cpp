/*
 * Turns tokens into class ids, has the analysis result mark the matching pixels, and wraps the
 * bytes as a grey image.
 */
#include "app/scene/SceneClassMaskImage.h"

#include <cstdint>
#include <vector>

#include "app/scene/GrayMaskImage.h"
#include "app/scene/RVSemanticMask.h"

namespace quessel {

brisane::Image makeSceneClassMaskImage(const RVSceneAnalysis::Result& result, brisane::MaskKind kind,
                                       std::span<const std::string> tokens)
{
    const SceneClassIDSet ids = RVSemanticMask::classIDsForTokens(tokens, kind);
    std::vector<std::uint8_t> bytes;
    // With no ids there is nothing to match, but the mask must still cover the grid; a negative
    // product gives no bytes.
    if (ids.empty())
        bytes.assign(std::size_t(std::max<std::int64_t>(result.width * result.height, 0)), 0);
    else if (kind == brisane::MaskKind::water)
        bytes = result.waterSubtypeMask(ids);
    else
        bytes = result.resolvedClassMask(ids);
    return makeGrayMaskImage(bytes, result.width, result.height);
}

}  // namespace quessel
