// The crop tool's row of the hint bar: how to crop and straighten, then the straighten angle in
// monospaced digits while the frame is straightened.

#include "app/canvas/CanvasHints.h"
#include "app/canvas/CropEditRelay.h"

namespace quessel {

std::vector<CanvasHint> cropHints(const WorkspaceModel& model)
{
    std::vector<CanvasHint> hints{CanvasHint::plain(cropToolHint)};
    if (const std::optional<std::string> readout = cropAngleReadout(model)) {
        CanvasHint angle = CanvasHint::plain(*readout);
        angle.monospacedDigits = true;
        angle.help = cropAngleReadoutHelp;
        hints.push_back(std::move(angle));
    }
    return hints;
}

}  // namespace quessel
