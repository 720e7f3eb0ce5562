// Runs the application's model over the real services in HOME and edits the active frame's
// exposure again and again until it is killed. It first restores the workspace HOME holds (on
// the first run there is none: it adds the scans given). Edit number N sets the exposure to
// N / 1000, N counting on from the restored exposure; every few edits the pending save is
// written at once, as the quit does, and when that save was written N is printed on a line of
// its own. Between edits the debounced save runs as it does for the user. The model crash test
// kills it at random moments.
//
//   workspace_model_save_loop HOME SCAN...

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <QCoreApplication>

#include "Brisane/io/SourcePair.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/services/ApplicationModel.h"
#include "app/workspace/services/LoggingModelHost.h"

namespace {

using namespace std::chrono_literals;
using quessel::WorkspaceModel;

// An edit as the exposure slider makes it: the active recipe changed and handed back.
void setExposure(WorkspaceModel& model, long edit)
{
    brisane::NegativeConversionRecipe recipe = model.activeJob()->recipe;
    recipe.exposure = static_cast<double>(edit) / 1000;
    if (!model.updateActiveRecipe(std::move(recipe), true))
        std::abort();
}

quessel::Task<void> editForEver(WorkspaceModel& model, std::vector<std::filesystem::path> scans)
{
    co_await model.restoreWorkspace();
    if (model.jobs().empty()) {
        std::vector<brisane::SourcePair> pairs;
        for (const std::filesystem::path& scan : scans)
            pairs.push_back({scan, std::nullopt});
        (void)model.appendJobs(pairs);
    }
    long edit = std::lround(model.activeJob()->recipe.exposure * 1000);
    std::mt19937 random(std::random_device{}());
    for (;;) {
        const int editsBeforeFlush = std::uniform_int_distribution<int>(1, 4)(random);
        for (int step = 0; step < editsBeforeFlush; ++step) {
            setExposure(model, ++edit);
            co_await quessel::sleepFor(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
        }
        if (co_await model.flushWorkspaceSave()) {
            std::printf("%ld\n", edit);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOME SCAN...\n", argv[0]);
        return 2;
    }
    ::setenv("HOME", argv[1], 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    std::vector<std::filesystem::path> scans(argv + 2, argv + argc);

    QCoreApplication application(argc, argv);
    quessel::QtScheduler scheduler;
    quessel::TaskRuntime runtime(scheduler, quessel::WorkerPoolSizes{2, 2});
    const quessel::SharedServices services =
        quessel::SharedServices::open(quessel::ApplicationLocations::standard());
    std::unique_ptr<WorkspaceModel> model =
        quessel::makeApplicationModel(runtime, services, std::make_shared<quessel::LoggingModelHost>());
    (void)model->tasks().start(editForEver(*model, std::move(scans)));
    return QCoreApplication::exec();
}
