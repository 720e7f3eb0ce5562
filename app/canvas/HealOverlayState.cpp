/*
 * Keeps the revealed stroke and the source drag consistent with the frame's strokes. A change of
 * strokes first drops what is no longer valid, then settles an owed reveal. A drag cut short
 * leaves its press location in abortedPress.
 */
#include "app/canvas/HealOverlayState.h"

#include <algorithm>

namespace quessel {

void HealOverlayState::abortDrag()
{
    if (!drag)
        return;
    abortedPress = drag->pressLocation;
    drag.reset();
}

void healRevealKeyChanged(HealOverlayState& state, const HealRevealKey& before, const HealRevealKey& now,
                          int pendingHealStrokeCount)
{
    if (before.jobID != now.jobID) {
        state.revealed.reset();
        state.revealPending = false;
        state.abortDrag();
        return;
    }
    // True when the old ids are a prefix of the new: [A, B] to [A, B, C] counts, [A, B] to [B]
    // does not. The size test keeps std::equal within now.ids.
    const bool appended = before.ids.size() <= now.ids.size()
        && std::equal(before.ids.begin(), before.ids.end(), now.ids.begin());
    const auto stillValid = [&](const HealStrokeID& id) {
        if (std::ranges::find(now.ids, id) == now.ids.end())
            return false;
        return appended || !std::holds_alternative<HealStrokeID::UnstrokedSpot>(id.value);
    };
    if (state.revealed && !stillValid(state.revealed->id))
        state.revealed.reset();
    if (state.drag && !stillValid(state.drag->stroke))
        state.abortDrag();

    if (state.revealPending && !state.drag) {
        std::optional<std::int64_t> newest;
        for (const HealStrokeID& id : now.ids) {
            const auto* stroke = std::get_if<HealStrokeID::Stroke>(&id.value);
            // The highest number wins, not the last position: if strokes 6 and 4 appear, 6 is
            // revealed.
            if (stroke && std::ranges::find(before.ids, id) == before.ids.end())
                newest = std::max(newest.value_or(stroke->number), stroke->number);
        }
        if (newest) {
            state.revealed = RevealedHealStroke{now.jobID, HealStrokeID::stroke(*newest)};
            state.revealPending = pendingHealStrokeCount > 0;
        }
    }
}

void resetHealOverlay(HealOverlayState& state, bool keep)
{
    state.revealed.reset();
    state.revealPending = false;
    // With keep but no drag, an earlier abortedPress stays as it was.
    if (keep && state.drag)
        state.abortedPress = state.drag->pressLocation;
    else if (!keep)
        state.abortedPress.reset();
    state.drag.reset();
}

}  // namespace quessel
