// The person-region step, the people selection preview and the commit of a people or object
// session. Not built yet: the members note their calls.

#include "app/workspace/segmentation/PersonRegionStep.h"

#include "app/platform/Task.h"
#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::preparePersonRegionsIfNeeded(bool force)
{
    noteNotYetBuilt(std::string("preparePersonRegionsIfNeeded(force: ") + (force ? "true" : "false") + ")");
}

void WorkspaceModel::startPersonRegionAnalysis(const SemanticMaskEditingSession&, const SemanticInstanceAnalysis&)
{
    noteNotYetBuilt("startPersonRegionAnalysis()");
}

Task<void> WorkspaceModel::runPersonRegionAnalysis(PersonRegionAnalysisInputs)
{
    noteNotYetBuilt("runPersonRegionAnalysis()");
    co_return;
}

void WorkspaceModel::updatePersonRegionSelection()
{
    noteNotYetBuilt("updatePersonRegionSelection()");
}

void WorkspaceModel::renderPeopleSelectionPreview(const brisane::Image&, const brisane::Uuid&, const brisane::Uuid& frame)
{
    noteNotYetBuilt("renderPeopleSelectionPreview(jobID: " + callDescription::of(frame) + ")");
}

Task<void> WorkspaceModel::runPeopleSelectionPreview(PeopleSelectionPreviewInputs)
{
    noteNotYetBuilt("runPeopleSelectionPreview()");
    co_return;
}

void WorkspaceModel::commitSemanticMaskSession(bool separateMasks)
{
    noteNotYetBuilt(std::string("commitSemanticMaskSession(separateMasks: ") + (separateMasks ? "true" : "false") + ")");
}

}  // namespace quessel
