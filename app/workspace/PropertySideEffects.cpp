// What assigning a property does besides storing it, for the properties the list marks
// sideEffect and whose reaction belongs to the model core. Each runs after the store and the
// announcement, on every assignment; `changed` tells the rows that act only on a change.

#include <algorithm>

#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/PreferencesPort.h"

namespace quessel {

void WorkspaceModel::activeJobIDDidSet(const std::optional<brisane::Uuid>&, bool changed)
{
    if (!changed)
        return;
    cancelHealDonorProposalRequest();
    dismissClippedChannelNotice();
    refreshClippedChannelNotice();
}

void WorkspaceModel::activeToolDidSet(const std::optional<Tool>& previous, bool)
{
    activeToolDidChange(previous);  // the handler itself acts only when the tool changed
}

void WorkspaceModel::analysesDidSet(const AnalysesByFrame&, bool)
{
    refreshClippedChannelNotice();
}

void WorkspaceModel::savedFilmBasesDidSet(const SavedFilmBaseList&, bool)
{
    updateSavedFilmBasesNewestFirst();  // an equal list rebuilds it too
}

void WorkspaceModel::filmBaseApplySheetPresentedDidSet(const bool&, bool)
{
    if (!state_->filmBaseApplySheetPresented && state_->filmBaseApplySheetSeed)
        setFilmBaseApplySheetSeed(std::nullopt);
}

void WorkspaceModel::densityInsetDragActiveDidSet(const bool&, bool changed)
{
    if (!changed)
        return;
    requestRender(false);
    invalidateActiveDisplayTransform();
}

void WorkspaceModel::showsAnalysisBoundaryDidSet(const bool& previous, bool)
{
    showsAnalysisBoundaryDidChange(previous);
}

void WorkspaceModel::selectedMaskLayerIDDidSet(const std::optional<brisane::Uuid>&, bool changed)
{
    if (changed)
        refreshMaskOverlay();
}

void WorkspaceModel::maskOverlayVisibleDidSet(const bool&, bool)
{
    refreshMaskOverlay();
}

void WorkspaceModel::activeMaskCanvasToolDidSet(const std::optional<EditorMaskCanvasTool>&, bool changed)
{
    if (changed)
        setMaskBrushRingPreviewActive(false);
}

void WorkspaceModel::healFillModeColorDidSet(const HealFillMode&, bool)
{
    state_->healFillModeDefaults->setString("healFillMode", std::string(toString(state_->healFillModeColor)));
}

void WorkspaceModel::healFillModeBlackAndWhiteDidSet(const HealFillMode&, bool)
{
    state_->healFillModeDefaults->setString("healFillModeBlackAndWhite",
                                            std::string(toString(state_->healFillModeBlackAndWhite)));
}

}  // namespace quessel
