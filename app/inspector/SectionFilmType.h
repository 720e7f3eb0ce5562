#pragma once

#include "Brisane/model/FilmType.h"

namespace quessel {

class WorkspaceModel;

// The film type the inspector's sections follow for the active frame: its effective film type
// from its recipe and its stored analysis (automatic while an automatic frame has none yet),
// or that of a default recipe without an active frame.
brisane::FilmType sectionFilmType(const WorkspaceModel& model);

}  // namespace quessel
