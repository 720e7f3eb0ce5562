// The person labels of a frame. Not built yet: the members note their calls.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"

namespace quessel {

std::optional<WorkspaceModel::PersonLabel> WorkspaceModel::personLabel(const brisane::SemanticInstanceAnchor&,
                                                                        const brisane::Uuid& frame) const
{
    noteNotYetBuilt("personLabel(jobID: " + callDescription::of(frame) + ")");
    return std::nullopt;
}

void WorkspaceModel::updatePersonLabels(const brisane::Uuid& frame,
                                        const std::vector<brisane::SegmentationService::SemanticMaskInstance>&)
{
    noteNotYetBuilt("updatePersonLabels(jobID: " + callDescription::of(frame) + ")");
}

}  // namespace quessel
