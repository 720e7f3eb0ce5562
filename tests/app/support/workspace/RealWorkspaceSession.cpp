/*
 * Starts the application's model over its real services for end-to-end tests and brings it to rest
 * before a test uses it. Frames are added through the model's queue and selected, then the
 * scheduler runs until their preview exists.
 */
#include "support/workspace/RealWorkspaceSession.h"

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel::test {

RealWorkspaceSession::RealWorkspaceSession(std::shared_ptr<FakeModelHost> host, Clock clock) : host_(std::move(host))
{
    // Stays null for the system clock; only the scheduler's clock is handed over, unowned.
    std::shared_ptr<const WallClock> wallClock;
    if (clock == Clock::scheduler)
        wallClock = std::shared_ptr<const WallClock>(std::shared_ptr<void>(), &scheduler.wallClock());
    model_ = makeApplicationModel(runtime, services, host_, wallClock);
    // The retouching models load (or find they are missing) first, as at a launch.
    EXPECT_TRUE(scheduler.runUntil([&] {
        return model_->healModelLoadFinished() && model_->denoiseModelLoadFinished()
               && model_->sharpenModelLoadFinished();
    }));
    stopIdlePrewarm(*model_, scheduler);
}

RealWorkspaceSession::~RealWorkspaceSession()
{
    // Done in the body, while the services, settings and runtime are all still alive.
    endModelAsTheQuitDoes(scheduler, model_);
}

bool RealWorkspaceSession::settled()
{
    return !model_->renderInFlight() && !model_->isRendering();
}

brisane::Uuid RealWorkspaceSession::addConvertedFrame(const std::filesystem::path& file)
{
    brisane::NegativeConversionJob job(file);
    const brisane::Uuid frame = job.id();
    model_->modifyJobs([&](auto& jobs) { jobs.push_back(job); });
    model_->selectFrames({frame});
    // Being settled is not enough, as it may hold before the render has begun; the preview must
    // exist too.
    EXPECT_TRUE(scheduler.runUntil([&] { return settled() && model_->renderedPreviews().contains(frame); }));
    return frame;
}

}  // namespace quessel::test
