#pragma once

// Where a mask layer of the active frame sits: what the layer and component edits look up before
// they change anything.

#include <cstddef>
#include <optional>

#include "Brisane/platform/Uuid.h"

namespace quessel {

class WorkspaceModel;

struct ActiveFrameLayerPlace {
    brisane::Uuid frame;
    std::size_t frameIndex = 0;  // in the queue
    std::size_t layerIndex = 0;  // in the frame's recipe
};

// The active frame and the position of its layer `layer`; none without an active frame or when
// the frame has no such layer.
std::optional<ActiveFrameLayerPlace> activeFrameLayerPlace(const WorkspaceModel& model, const brisane::Uuid& layer);

}  // namespace quessel
