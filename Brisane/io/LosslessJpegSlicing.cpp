/*
 * Tests a frame's sample count and slice widths against the raw image in 64-bit unsigned
 * arithmetic, without touching any samples.
 */
#include "Brisane/io/LosslessJpegSlicing.h"

namespace brisane {

bool frameFillsSlices(const LosslessJpegFrame& frame, const LosslessJpegSlicing& slicing, std::uint32_t rawWidth,
                      std::uint32_t rawHeight)
{
    if (frame.width < 1 || frame.height < 1 || frame.components < 1)
        return false;
    const std::uint64_t samples = std::uint64_t(static_cast<std::uint32_t>(frame.width))
        * static_cast<std::uint32_t>(frame.components) * static_cast<std::uint32_t>(frame.height);
    const std::uint64_t photosites = std::uint64_t(rawWidth) * rawHeight;
    if (photosites == 0)
        return false;
    if (!slicing.sliced())
        return samples >= photosites;
    // With count 2, width 1728 and lastWidth 1888 this is 3456 + 1888 = 5344, which must equal
    // rawWidth exactly.
    const std::uint64_t slicedWidth = std::uint64_t(slicing.count) * slicing.width + slicing.lastWidth;
    return slicing.width > 0 && slicing.lastWidth > 0 && slicedWidth == rawWidth && samples == photosites;
}

}  // namespace brisane
