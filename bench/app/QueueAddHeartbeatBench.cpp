// Adding 1,000 small TIFFs in one call: the real model over the real services in a throwaway
// home, the real queue view offscreen, and the program's own scheduler on the Qt event loop. A
// 10 ms heartbeat on the main thread measures the longest lag between its beats (goal ≤ 100 ms)
// until every row shows its picture; the time until then is reported too.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/Image.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/queue/QueueView.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/services/ApplicationModel.h"
#include "bench/app/SyntheticNegativeFile.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ThrowawayHome.h"

namespace {

namespace fs = std::filesystem;
using namespace quessel;

// Sets both how many files are written and how many rows everyRowHasAPicture waits for, so the two
// cannot drift apart.
constexpr int fileCount = 1000;
constexpr int heartbeatMs = 10;

// mkdtemp replaces the six trailing X characters in place and creates the folder, which is why the
// pattern is a writable string and is itself the result. The caller removes the folder.
fs::path freshFolder(const char* name)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// 1,000 scans of 320 × 214 pixels; the first is written, the others are copies of it.
std::vector<fs::path> writeScans(const fs::path& folder)
{
    std::vector<fs::path> files;
    const fs::path first = folder / "frame-0000.tif";
    bench::writeSyntheticNegative(first, 320, 214);
    files.push_back(first);
    for (int index = 1; index < fileCount; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.tif", index);
        fs::copy_file(first, folder / name);
        files.push_back(folder / name);
    }
    return files;
}

// A row counts as settled by a thumbnail or by a recorded reason for having none, so one
// unreadable file does not hold up the run. The size check comes first because all_of is true for
// an empty list, and the first beat would otherwise end the run before any row existed.
bool everyRowHasAPicture(const WorkspaceModel& model)
{
    if (model.jobs().size() < std::size_t(fileCount))
        return false;
    return std::all_of(model.jobs().begin(), model.jobs().end(), [&](const brisane::NegativeConversionJob& job) {
        return model.thumbnails().contains(job.id()) || model.thumbnailUnavailableReasons().contains(job.id());
    });
}

void BM_AddThousandTIFFsHeartbeat(benchmark::State& state)
{
    const fs::path home = freshFolder("quessel-heartbeat-home");
    const fs::path scans = freshFolder("quessel-heartbeat-scans");
    const std::vector<fs::path> files = writeScans(scans);
    test::ThrowawayHome throwaway(home);

    for (auto _ : state) {
        QtScheduler scheduler;
        TaskRuntime runtime(scheduler);
        const SharedServices services = SharedServices::open(ApplicationLocations::standard());
        std::unique_ptr<WorkspaceModel> model =
            makeApplicationModel(runtime, services, std::make_shared<test::FakeModelHost>());
        // No restore runs here, so the phase is set by hand before files are added.
        model->setWorkspaceRestorePhase(WorkspaceModel::WorkspaceRestorePhase::completed);
        PreferencesStore preferences{std::nullopt};
        SecurityScopedBookmarks bookmarks;
        AppSettings settings{preferences, bookmarks, runtime};
        QueueView view(*model, settings);
        view.resize(320, 900);
        view.show();
        // Handles the events of the first show before the clock starts, so they are not counted as
        // lag.
        QCoreApplication::processEvents();

        QElapsedTimer clock;
        qint64 lastBeat = 0;
        qint64 longestLag = 0;
        // Stays at -1 if the backstop ends the loop first.
        qint64 allPictures = -1;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            // Beats at 40 and 75 ms give 75 - 40 - 10 = 25 ms of lag. An early beat gives a
            // negative value, which max drops.
            longestLag = std::max(longestLag, now - lastBeat - heartbeatMs);
            lastBeat = now;
            // Runs after the beat is noted, so the cost of this scan falls into the next interval.
            if (everyRowHasAPicture(*model)) {
                allPictures = now;
                QCoreApplication::exit(0);
            }
        });
        clock.start();
        heartbeat.start(heartbeatMs);
        // The clock and heartbeat already run, so time this call blocks the main thread shows up
        // in the first beat: 60 ms before it gives a lag of 50.
        model->addToQueue(files, false);
        QTimer::singleShot(120000, [] { QCoreApplication::exit(1); });  // a backstop, never the goal
        const int ended = QCoreApplication::exec();
        heartbeat.stop();
        // The manual time is in seconds, hence the division.
        state.SetIterationTime(double(clock.elapsed()) / 1000.0);
        state.counters["longest_lag_ms"] = double(longestLag);
        state.counters["all_pictures_ms"] = double(allPictures);
        state.counters["rows"] = double(model->jobs().size());
        if (ended != 0)
            state.SkipWithError("not every row had a picture within two minutes");
        model.reset();
    }
    fs::remove_all(scans);
    fs::remove_all(home);
}

// One iteration, because the two-minute shot is not cancelled when the loop ends and could end the
// loop of a later iteration.
BENCHMARK(BM_AddThousandTIFFsHeartbeat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // QApplication chooses its platform plugin when constructed, so the variable must be set
    // before it. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
