// The person labels of a frame: each detected person's ordinal and position word follow the
// latest detection, while a name the user gave moves with the person through the anchor match and
// survives a detection in which that person was not found.

#include <span>
#include <vector>

#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskNaming.h"
#include "app/workspace/persistence/PersistedPersonLabel.h"

namespace quessel {

std::optional<WorkspaceModel::PersonLabel> WorkspaceModel::personLabel(const brisane::SemanticInstanceAnchor& anchor,
                                                                        const brisane::Uuid& frame) const
{
    const auto labels = state_->personLabelsByJobID.find(frame);
    if (labels == state_->personLabelsByJobID.end())
        return std::nullopt;
    const std::optional<std::size_t> index = indexOfMatchingInstanceAnchor(anchor, labels->second);
    if (!index)
        return std::nullopt;
    return labels->second[*index];
}

void WorkspaceModel::updatePersonLabels(const brisane::Uuid& frame,
                                        const std::vector<brisane::SegmentationService::SemanticMaskInstance>& instances)
{
    if (instances.empty())
        return;
    const std::vector<std::optional<std::string>> positions = personPositionLabel(instances);
    std::vector<PersonLabel> stored;
    if (const auto labels = state_->personLabelsByJobID.find(frame); labels != state_->personLabelsByJobID.end())
        stored = labels->second;

    std::vector<PersonLabel> updated;
    for (std::size_t k = 0; k < instances.size(); ++k) {
        PersonLabel label{instances[k].anchor, static_cast<std::int64_t>(k + 1), positions[k], std::nullopt};
        if (const std::optional<std::size_t> match = indexOfMatchingInstanceAnchor(instances[k].anchor, stored)) {
            label.customName = stored[*match].customName;
            stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(*match));  // serves one detection only
        }
        updated.push_back(std::move(label));
    }
    for (PersonLabel& leftover : stored)
        if (leftover.customName && !leftover.customName->empty())
            updated.push_back(std::move(leftover));

    modifyPersonLabelsByJobID([&](PersonLabelsByFrame& labels) { labels.insert_or_assign(frame, std::move(updated)); });
    scheduleWorkspaceSave();
}

}  // namespace quessel
