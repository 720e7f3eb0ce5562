#pragma once

// The heal overlay's view state that outlives a single event: the revealed stroke (the one
// whose repair source shows), the reveal owed to the next stroke painted, and the source drag
// with the press a cancelled drag leaves behind. Its rules are pure functions: how a change of
// the frame's strokes moves the reveal and ends a drag, and the overlay's reset.

#include <optional>
#include <vector>

#include <QPointF>
#include <QSizeF>

#include "Brisane/platform/Uuid.h"
#include "app/canvas/HealSourceHandle.h"
#include "app/workspace/adjustments/HealValueTypes.h"

namespace quessel {

struct RevealedHealStroke {
    std::optional<brisane::Uuid> jobID;
    HealStrokeID id;
    friend bool operator==(const RevealedHealStroke&, const RevealedHealStroke&) = default;
};

// The active frame and its strokes in drawing order: what the reveal follows.
struct HealRevealKey {
    std::optional<brisane::Uuid> jobID;
    std::vector<HealStrokeID> ids;
    friend bool operator==(const HealRevealKey&, const HealRevealKey&) = default;
};

struct HealSourceDrag {
    HealStrokeID stroke;
    int dabIndex = 0;
    QPointF startSource;    // display-normalised source centre when the drag began
    HealDragStart anchor;
    QPointF pressLocation;  // overlay points
    QSizeF translation;     // pointer movement since the press
};

struct HealOverlayState {
    std::optional<RevealedHealStroke> revealed;
    bool revealPending = false;  // the next stroke that shows up after a commit is revealed
    std::optional<HealSourceDrag> drag;
    std::optional<QPointF> abortedPress;  // the rest of this press is ignored

    // Drops a drag in progress; the rest of its press is ignored.
    void abortDrag();
};

// The frame's strokes changed from `before` to `now`: another frame forgets the reveal and ends
// a drag; a stroke that went away is no longer revealed or dragged (a spot without a stroke only
// stays valid while strokes were only appended, as removals shift spot indices); an owed reveal
// goes to the newest stroke that appeared, and stays owed while strokes are still pending.
void healRevealKeyChanged(HealOverlayState& state, const HealRevealKey& before, const HealRevealKey& now,
                          int pendingHealStrokeCount);

// The overlay's reset. `keep` (another frame, or the model fill mode) makes a drag in progress
// ignore the rest of its press; otherwise (another tool, the overlay gone) nothing is ignored.
void resetHealOverlay(HealOverlayState& state, bool keep);

}  // namespace quessel
