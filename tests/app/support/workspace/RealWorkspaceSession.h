#pragma once

#include <filesystem>
#include <memory>

#include "Brisane/platform/Uuid.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/TestPaths.h"

namespace quessel::test {

// The program's own model over its real services (loader, engine, stores) in a throwaway home,
// driven by a manual scheduler, with the settings a window needs: where the end-to-end tests of
// the views start. Members are torn down in reverse order, the model before its services.
class RealWorkspaceSession {
public:
    enum class Clock { system, scheduler };

    // `Clock::scheduler` gives the model the scheduler's virtual wall clock, so that only
    // advance() separates two edits into two undo steps.
    explicit RealWorkspaceSession(std::shared_ptr<FakeModelHost> host = std::make_shared<FakeModelHost>(),
                                  Clock clock = Clock::system);
    ~RealWorkspaceSession();  // ends the model as the quit does (ModelEnd.h)

    WorkspaceModel& model() { return *model_; }
    const std::shared_ptr<FakeModelHost>& host() const { return host_; }

    // Adds `file` as a frame, makes it the active one and runs until its preview is rendered.
    brisane::Uuid addConvertedFrame(const std::filesystem::path& file);
    // Whether no render is waiting or running.
    bool settled();

    TemporaryDirectory home;
    ThrowawayHome throwaway{home.path()};
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    const SharedServices services = SharedServices::open(ApplicationLocations::standard());

private:
    std::shared_ptr<FakeModelHost> host_;
    std::unique_ptr<WorkspaceModel> model_;

public:
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, runtime};
};

}  // namespace quessel::test
