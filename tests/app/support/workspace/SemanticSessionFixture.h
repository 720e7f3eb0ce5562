#pragma once

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel::test {

// A people session as a test opens it by hand: the given intent, every other field at its
// starting value, written out so that no field is left to the compiler.
inline WorkspaceModel::SemanticMaskEditingSession semanticSessionWith(WorkspaceModel::SemanticMaskEditIntent intent)
{
    return {.id = {},
            .jobID = {},
            .kind = brisane::MaskKind::person,
            .intent = std::move(intent),
            .priorSelectedLayerID = std::nullopt,
            .analysis = std::nullopt,
            .personHeadshots = {},
            .selectedOffsets = {},
            .personSelectionTouched = false,
            .personStep = WorkspaceModel::PersonMaskChooserStep::people,
            .selectedPersonRegions = {},
            .personRegionAnalyses = {},
            .personRegionPreparationComplete = false,
            .positiveIsRawNegative = false,
            .guidancePoint = std::nullopt,
            .message = {},
            .messageIsError = false};
}

// A new people session on the frame that will make a new layer.
inline WorkspaceModel::SemanticMaskEditingSession peopleSessionOn(const brisane::Uuid& frame)
{
    WorkspaceModel::SemanticMaskEditingSession session =
        semanticSessionWith({WorkspaceModel::SemanticMaskEditIntent::CreateLayer{}});
    session.id = brisane::Uuid::random();
    session.jobID = frame;
    return session;
}

}  // namespace quessel::test
