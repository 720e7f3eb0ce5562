/*
 * Has the segmentation service make the grey mask and rethrows any std::exception from it as
 * bufferConversionFailed, dropping the original message; exceptions of other types pass through
 * unchanged.
 */
#include "app/scene/GrayMaskImage.h"

#include <exception>

#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/scene/RVSceneAnalysisError.h"

namespace quessel {

brisane::Image makeGrayMaskImage(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height)
{
    try {
        return brisane::SegmentationService::grayMaskImage(bytes, width, height);
    } catch (const std::exception&) {
        throw RVSceneAnalysis::RVSceneAnalysisError(RVSceneAnalysis::RVSceneAnalysisError::Case::bufferConversionFailed);
    }
}

}  // namespace quessel
