/*
 * Builds the canvas's tool layers over one canvas area and returns them in stacking order.
 */
#include "app/shell/CanvasToolLayers.h"

#include "app/canvas/CropOverlay.h"
#include "app/canvas/FilmBaseLayer.h"
#include "app/canvas/HealLayer.h"
#include "app/canvas/LoupeTargetLayer.h"
#include "app/canvas/WhiteBalanceLayer.h"
#include "app/masking/MaskEditLayer.h"

namespace quessel {

std::vector<CanvasToolLayer*> makeCanvasToolLayers(WorkspaceModel& model, QWidget* canvasArea)
{
    // The braces evaluate left to right, so the listed order is the stacking order: CropOverlay
    // lowest, MaskEditLayer on top.
    return {
        new CropOverlay(model, canvasArea),
        new FilmBaseLayer(model, canvasArea),
        new WhiteBalanceLayer(model, canvasArea),
        new HealLayer(model, canvasArea),
        new LoupeTargetLayer(model, canvasArea),
        new MaskEditLayer(model, canvasArea),
    };
}

}  // namespace quessel
