/*
 * Turns crop statuses into their names and back, and hashes a rectangle over the same four fields
 * that its equality compares, so equal rectangles hash alike.
 */
#include "app/scene/CropPrediction.h"

#include "Brisane/platform/Hashing.h"

namespace quessel::RVSceneAnalysis {

std::string_view toString(CropPrediction::Status status)
{
    switch (status) {
    case CropPrediction::Status::available: return "available";
    case CropPrediction::Status::modelUnavailable: return "modelUnavailable";
    case CropPrediction::Status::cropCreationFailed: return "cropCreationFailed";
    case CropPrediction::Status::inferenceFailed: return "inferenceFailed";
    case CropPrediction::Status::notAttempted: return "notAttempted";
    }
    // Reached only by a value outside the named cases, such as one cast from an integer.
    return "notAttempted";
}

std::optional<CropPrediction::Status> cropPredictionStatusFromString(std::string_view text)
{
    // Matches whole names, case included. A status missing from the array could be written but not
    // read back.
    for (CropPrediction::Status status : allCropPredictionStatuses)
        if (toString(status) == text)
            return status;
    return std::nullopt;
}

}  // namespace quessel::RVSceneAnalysis

std::size_t std::hash<quessel::RVSceneAnalysis::PixelRect>::operator()(
    const quessel::RVSceneAnalysis::PixelRect& rect) const noexcept
{
    return brisane::hashValues(rect.x, rect.y, rect.width, rect.height);
}
