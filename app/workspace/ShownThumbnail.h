#pragma once

#include "Brisane/platform/Uuid.h"

namespace brisane {
class Image;
}

namespace quessel {

class WorkspaceModel;

// The picture a frame shows in lists: its positive thumbnail, else its display thumbnail, else
// its plain thumbnail; none while it has none of them.
const brisane::Image* shownThumbnail(const WorkspaceModel& model, const brisane::Uuid& frame);

}  // namespace quessel
