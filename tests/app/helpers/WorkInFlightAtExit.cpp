// A test program that ends while work it started still runs on one of the process's queues, as a
// test program whose last test leaves work in flight does: it makes that work, lets it begin and
// holds it, ends its model (or the owner of its task) and returns from main; the work is let go
// only once the program's exit has destroyed the static objects made after a given point, and
// the exit waits until the work has done what it came to do. Exit status 0 when all went well;
// 3 when the work found something the exit had taken away; a crash otherwise.
//
//   work_in_flight_at_exit model-load       a heal model load on its queue (never destroyed)
//                                           that finds no model file and logs so once spdlog's
//                                           registry is destroyed
//   work_in_flight_at_exit scene-analysis   a scene analysis on the scene-analysis queue (ended
//                                           with the program's static objects) that reads the
//                                           scene-class tables made after the queue, once they
//                                           would have been destroyed, before the queue ends

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>

#include "app/platform/Tasks.h"
#include "app/scene/ClassFamilyTable.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/RVSemanticMask.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/ports/RetouchModelsPort.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/FakeSegmentation.h"
#include "support/workspace/GreyImages.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

// Where the work waits until the exit lets it go, and how the exit learns that it has ended.
// Never destroyed: both sides use it during the exit.
class HeldUntilExit {
public:
    static HeldUntilExit& shared()
    {
        static HeldUntilExit* const held = new HeldUntilExit;
        return *held;
    }

    // The work, on its queue: says it is there and waits to be let go.
    void holdHere()
    {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    void ended()
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    // The program: waits until the work is held.
    void waitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return arrived_; });
    }

    // From std::atexit: lets the work go and waits for its end.
    static void releaseAndWaitForTheEnd()
    {
        HeldUntilExit& held = shared();
        std::unique_lock lock(held.mutex_);
        held.released_ = true;
        held.changed_.notify_all();
        held.changed_.wait(lock, [&] { return held.ended_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool released_ = false;
    bool ended_ = false;
};

// Ends the process at once with status 3: the held work found something the exit had taken away.
[[noreturn]] void failed(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(3);
}

// The retouch models as the program has them (no model file, which each load logs), the heal load
// held until the exit lets it go. The other two loads end while the program runs: their logging
// makes the loggers (and spdlog's registry) the held load finds.
class HeldHealLoad final : public RetouchModelsPort {
public:
    bool healModelIsBundled() const override { return real_->healModelIsBundled(); }
    bool denoiseModelIsBundled() const override { return real_->denoiseModelIsBundled(); }
    bool sharpenModelIsBundled() const override { return real_->sharpenModelIsBundled(); }
    std::shared_ptr<brisane::MLTileRuntime> loadHealModel() override
    {
        HeldUntilExit::shared().holdHere();
        std::shared_ptr<brisane::MLTileRuntime> runtime;
        try {
            runtime = real_->loadHealModel();
        } catch (...) {
            failed("the model load threw once the exit had begun");
        }
        HeldUntilExit::shared().ended();
        return runtime;
    }
    std::shared_ptr<brisane::MLTileRuntime> loadDenoiseModel() override { return real_->loadDenoiseModel(); }
    std::shared_ptr<brisane::MLTileRuntime> loadSharpenModel() override { return real_->loadSharpenModel(); }

private:
    const std::shared_ptr<RetouchModelsPort> real_ = makeBundledRetouchModels({});
};

// The model's three loads start with it; the heal load is on its queue and held when the model
// ends, as at the end of a test.
int modelLoadInFlight()
{
    test::ModelTestBench bench;
    ModelEnvironment environment = bench.environment();
    environment.retouchModels = std::make_shared<HeldHealLoad>();
    auto model = std::make_unique<WorkspaceModel>(environment);
    bench.scheduler.runUntil([&] { return model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished(); });
    HeldUntilExit::shared().waitUntilHeld();
    model.reset();
    return 0;
}

// What a scene analysis reads of the scene-class tables.
struct TablesRead {
    std::vector<std::vector<std::string>> tokens;
    RVSceneFamilyRefinement::FamilyTable families;
    std::string analysisVersion;
    bool unassigned = false;

    friend bool operator==(const TablesRead&, const TablesRead&) = default;
};

TablesRead readTables()
{
    TablesRead read;
    for (brisane::MaskKind kind : {brisane::MaskKind::land, brisane::MaskKind::water, brisane::MaskKind::vegetation,
                                   brisane::MaskKind::buildings})
        read.tokens.push_back(RVSemanticMask::allTokens(kind));
    read.families = RVSceneFamilyRefinement::classFamilyTable();
    read.analysisVersion = RVSceneAnalysis::analysisVersion();
    read.unassigned = RVSceneFamilyRefinement::isUnassignedClass(0);
    return read;
}

// The scene-analysis queue is made first, as by the program's first analysis; the tables after
// it (by the user's class picker, by analyses). A scene analysis is on the queue, held, when the
// owner of its task ends; the exit lets it go after the tables made after the queue would be
// destroyed and before the queue ends, and it reads them as an analysis does.
int sceneAnalysisInFlight()
{
    (void)RVSceneAnalysis::queue();
    std::atexit(&HeldUntilExit::releaseAndWaitForTheEnd);
    // Kept for the comparison; never destroyed, as the exit reads it.
    static const TablesRead* const before = new TablesRead(readTables());

    auto segmentation = std::make_shared<test::FakeSegmentation>();
    segmentation->onCall = [](const std::string& entry) {
        if (entry != "scene")
            return;
        HeldUntilExit::shared().holdHere();
        bool same = false;
        try {
            same = readTables() == *before;
        } catch (...) {
        }
        if (!same)
            failed("the scene analysis read scene-class tables that the exit had destroyed");
        HeldUntilExit::shared().ended();
    };
    test::ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, WorkerPoolSizes{1, 1});
    {
        TaskOwner owner(runtime);
        const brisane::Image image = test::greyColourImage();
        RVSceneAnalysisKey key{brisane::Uuid::random(), image.width(), image.height(),
                               RVSceneAnalysis::analysisVersion()};
        (void)owner.start(runSharedSceneAnalysis(segmentation, image, key, std::make_shared<SharedSceneAnalysis>()));
        scheduler.runUntilIdle();
        HeldUntilExit::shared().waitUntilHeld();
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "model-load" && mode != "scene-analysis") {
        std::fprintf(stderr, "usage: %s model-load | scene-analysis\n", argv[0]);
        return 2;
    }
    // Before anything logs: the exit lets the load go after spdlog's registry, made later, is
    // destroyed.
    if (mode == "model-load")
        std::atexit(&HeldUntilExit::releaseAndWaitForTheEnd);
    QCoreApplication application(argc, argv);
    return mode == "model-load" ? modelLoadInFlight() : sceneAnalysisInFlight();
}
