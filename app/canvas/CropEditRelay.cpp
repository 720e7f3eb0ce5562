/*
 * Carries crop edits from the displayed picture back to the model and words the straighten angle
 * for the hint bar.
 */
#include "app/canvas/CropEditRelay.h"

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/NumberFormat.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

CropEdit cropEditRelay(WorkspaceModel& model)
{
    std::int64_t degrees = 0;
    bool mirrored = false;
    if (const brisane::NegativeConversionJob* active = model.activeJob()) {
        degrees = active->recipe.rotationDegrees;
        mirrored = active->recipe.mirrored;
    }
    // The model is held by reference and must outlive the callback; the turn and mirroring are
    // copies.
    return [&model, degrees, mirrored](const brisane::Rect& displayFrame, double angleDegrees) {
        model.commitCrop(brisane::CropGeometry::sourceRect(displayFrame, degrees, mirrored), angleDegrees);
    };
}

std::optional<std::string> cropAngleReadout(const WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return std::nullopt;
    const double angle = brisane::CropGeometry::clampedStraightenDegrees(active->recipe.straightenDegrees);
    // The test comes before rounding, so an angle of 0.04 still shows, as "0.0°".
    if (angle == 0)
        return std::nullopt;
    return brisane::formatFixed(angle, 1) + "°";
}

}  // namespace quessel
