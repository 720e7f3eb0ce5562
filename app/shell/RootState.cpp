/*
 * Makes the workspace model on first request and keeps it; the factory is dropped once it has
 * returned, so a null result is not retried.
 */
#include "app/shell/RootState.h"

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

RootState::RootState(bool claimedSingleCopy, ModelFactory makeModel)
    : claimedSingleCopy_(claimedSingleCopy)
    , makeModel_(std::move(makeModel))
{
}

RootState::~RootState() = default;

std::shared_ptr<WorkspaceModel> RootState::model()
{
    if (!model_ && claimedSingleCopy_ && makeModel_) {
        model_ = makeModel_();
        makeModel_ = nullptr;
    }
    return model_;
}

}  // namespace quessel
