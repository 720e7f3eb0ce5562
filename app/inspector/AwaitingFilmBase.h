#pragma once

// A frame waiting for a film base being applied to it holds its edits: the inspector's controls
// that would edit it are disabled and say why.

namespace quessel {

class WorkspaceModel;

// The tooltip of a control held while the active frame waits.
inline constexpr const char* awaitingFilmBaseHelp = "Edits to this frame resume when the film base reaches it.";

// The active frame is among the frames a film-base apply has still to reach.
bool activeFrameAwaitsFilmBase(const WorkspaceModel& model);

}  // namespace quessel
