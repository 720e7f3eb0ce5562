/*
 * Creates the tool layers for one canvas area; a new layer joins the returned list.
 */
#include "app/canvas/CanvasToolLayers.h"

#include "app/canvas/FilmBaseLayer.h"

namespace quessel {

std::vector<CanvasToolLayer*> makeCanvasToolLayers(WorkspaceModel& model, QWidget* canvasArea)
{
    return {
        new FilmBaseLayer(model, canvasArea),
    };
}

}  // namespace quessel
