// Opening a people or object session on the active frame: whatever another mask tool or an
// earlier session was doing ends, the mask tool comes up with the overlay on, and the frame's
// converted positive is analysed in the background. While the film type of a negative is still
// being detected the session opens with a message and analyses nothing.

#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Task.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

const char* const analysingMessage = "Analyzing the converted positive…";
const char* const filmTypeUndeterminedMessage = "The film type is still being analyzed. Try again in a moment.";

// The opening values of a session; everything else starts empty. A session that cannot analyse
// yet opens with the message that says why.
WorkspaceModel::SemanticMaskEditingSession newSemanticSession(const brisane::Uuid& frame, brisane::MaskKind kind,
                                                              const WorkspaceModel::SemanticMaskEditIntent& intent,
                                                              const std::optional<brisane::Uuid>& selectedLayer,
                                                              bool canAnalyse)
{
    return {.id = brisane::Uuid::random(),
            .jobID = frame,
            .kind = kind,
            .intent = intent,
            .priorSelectedLayerID = selectedLayer,
            .analysis = std::nullopt,
            .personHeadshots = {},
            .selectedOffsets = {},
            .personSelectionTouched = false,
            .personStep = WorkspaceModel::PersonMaskChooserStep::people,
            .selectedPersonRegions = {brisane::PersonRegion::entirePerson},
            .personRegionAnalyses = {},
            .personRegionPreparationComplete = false,
            .positiveIsRawNegative = false,
            .guidancePoint = std::nullopt,
            .message = canAnalyse ? analysingMessage : filmTypeUndeterminedMessage,
            .messageIsError = !canAnalyse};
}

}  // namespace

void WorkspaceModel::beginSemanticMaskSession(brisane::MaskKind kind, const SemanticMaskEditIntent& intent)
{
    if (state_->isSettlingForTermination || (kind != brisane::MaskKind::person && kind != brisane::MaskKind::object))
        return;
    const brisane::NegativeConversionJob* frame = activeJob();
    if (!frame || !state_->proxySources.contains(frame->id()))
        return;
    const brisane::Uuid frameID = frame->id();
    // A positive scan is analysed at once; a negative only once its film type is known.
    const auto analysis = state_->analyses.find(frameID);
    const bool canAnalyse =
        frame->recipe.conversionStage == brisane::ConversionStage::identity
        || effectiveFilmType(frame->recipe, analysis == state_->analyses.end() ? nullptr : &analysis->second)
               != brisane::FilmType::automatic;

    // The earlier session's work stops here: a cancelled task publishes nothing.
    if (state_->semanticAnalysisTask) {
        state_->semanticAnalysisTask->cancel();
        setSemanticAnalysisTask(std::nullopt);
    }
    if (state_->personRegionAnalysisTask) {
        state_->personRegionAnalysisTask->cancel();
        setPersonRegionAnalysisTask(std::nullopt);
    }
    cancelMaskOverlay();
    setPersonRegionPreparationRunning(false);

    endRangeMaskSession();
    setPendingLinearPlacement(std::nullopt);
    endBrushTool();
    if (state_->activeTool != Tool::mask)
        setActiveTool(Tool::mask);

    // An earlier session is replaced as it stands: its selection is not given back.
    setSemanticMaskEditing(newSemanticSession(frameID, kind, intent, state_->selectedMaskLayerID, canAnalyse));
    if (std::holds_alternative<SemanticMaskEditIntent::CreateLayer>(intent.value))
        setSelectedMaskLayerID(std::nullopt);  // the new mask has no layer yet
    setMaskOverlayVisible(true);               // the overlay shows the selection preview
    setSemanticAnalysisRunning(canAnalyse);
    if (!canAnalyse)
        return;
    startSceneAnalysisProgress(false);
    startSemanticInstanceAnalysis();
}

}  // namespace quessel
