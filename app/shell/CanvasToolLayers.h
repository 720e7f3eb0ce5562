#pragma once

#include <vector>

class QWidget;

namespace quessel {

class CanvasToolLayer;
class WorkspaceModel;

// The canvas's tool layers, one per on-image tool that has one, made once with the canvas and
// stacked over the fitted view in the order made. The main window hands this maker to the
// canvas: the mask tool's layer belongs to the masking views, which build on the canvas.
//
// Adding a tool's layer: derive it from CanvasToolLayer in a file of its own (FilmBaseLayer.h is
// one) with its isPresent(), painting and pointer handling, and make it in makeCanvasToolLayers
// (CanvasToolLayers.cpp). The canvas then places, shows, hides and scales it; PreviewView
// reaches it through toolLayer<T>().
std::vector<CanvasToolLayer*> makeCanvasToolLayers(WorkspaceModel& model, QWidget* canvasArea);

}  // namespace quessel
