#pragma once

// One preview denoise task's inputs, taken when it starts, and how its model call ended.

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

struct WorkspaceModel::PreviewDenoiseRun {
    bool full = false;
    brisane::Uuid jobID;
    std::vector<brisane::HealSpot> spots;
    brisane::Uuid token;
    brisane::Image source;
    std::optional<DenoiseLocalUpdateCandidate> candidate;  // none: a walk
    std::shared_ptr<brisane::DenoisePass> pass;
    bool brushAtStart = false;
    std::optional<Task<void>> proxyTask;  // full size: the proxy task to wait for

    bool isLocalUpdate() const { return candidate.has_value(); }
    DenoiseLocalFailureKey key() const { return {jobID, spots}; }
};

struct WorkspaceModel::PreviewDenoiseOutcome {
    std::optional<brisane::Image> image;  // the model's result
    std::exception_ptr error;             // or its failure
    bool cancelled = false;               // the task was cancelled when the call returned
};

}  // namespace quessel
