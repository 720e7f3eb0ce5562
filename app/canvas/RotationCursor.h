#pragma once

class QCursor;

namespace quessel {

// The rotate cursor for a compass sector (0 straight above, counter-clockwise on screen, taken
// modulo 8; see rotationCursorSector): a two-headed arc that bulges towards the sector's side,
// 24 × 24 points with the hot spot at the centre, painted for the screen's pixel ratio. Each
// sector's cursor is made once, on first use, and kept for the process. Main thread only.
const QCursor& rotationCursor(int sector);

}  // namespace quessel
