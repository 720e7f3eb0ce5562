// Restoring the saved workspace at launch, over the fake store and bookmarks and on files the
// tests write (for the existence checks): every load outcome and its persistence mode, frames in
// saved order with their bookmarks, RAW siblings and exported files as the rules say, the
// selection, additions and a clear that arrive while the restore runs, and a second call.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;
using Reason = WorkspaceModel::QueueThumbnailUnavailableReason;
using PersistedJob = WorkspaceModel::PersistedJob;
using Bookmark = BookmarksPort::Bookmark;
using Strings = std::vector<std::string>;
using Paths = std::vector<fs::path>;

// Writes a single letter, which is enough for an existence check but is no image. Missing parent
// folders are created first, and the temporary stream closes at the end of its statement, so the
// file is complete when its path is returned.
fs::path touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
}

// Takes the bytes from the fake itself, so saved frames and expectations agree with whatever form
// it gives a bookmark.
Bookmark bookmarkOf(const fs::path& path)
{
    return test::FakeBookmarks::bookmarkOf(path);
}

// Builds the smallest saved frame: a path and, unless switched off, its bookmark. The file need
// not exist, which the tests use for missing and unresolvable sources.
PersistedJob savedFrame(const fs::path& source, bool withBookmark = true)
{
    PersistedJob job;
    job.sourcePath = source.native();
    if (withBookmark)
        job.sourceBookmark = bookmarkOf(source);
    return job;
}

// Version 2 is the one the model treats as its own; the cases that pass 3 or 4 get the handling of
// a newer version's file. Unreadable frames are not set here, so a test that wants them adds them
// to the result.
WorkspaceStateStore::LoadedState loadedState(std::vector<PersistedJob> jobs,
                                             std::optional<std::string> activeSourcePath = std::nullopt,
                                             std::int64_t version = 2)
{
    WorkspaceStateStore::LoadedState loaded;
    loaded.state.version = version;
    loaded.state.jobs = std::move(jobs);
    loaded.state.activeSourcePath = std::move(activeSourcePath);
    return loaded;
}

// The messages of the alerts the host was asked to show, in order.
Strings alertMessages(const std::vector<ModelHost::Alert>& alerts)
{
    Strings messages;
    for (const ModelHost::Alert& alert : alerts)
        messages.push_back(alert.message);
    return messages;
}

// Each test sets the fake store's outcome after the model is made and before the restore starts,
// which works because the store is read only during the restore. Tests that loop over cases build
// a bench of their own for each one, since a model restores its workspace once.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.host->alertAnswer = 0;  // the alerts of unreadable and newer files close at once
        bench.makeModel();
    }

    WorkspaceModel& model() { return bench.model(); }

    // Starts the restore and runs until it has completed and the tasks it started have ended.
    void restore()
    {
        (void)model().tasks().start(model().restoreWorkspace());
        settle();
    }

    // The phase can be completed while thumbnail loads and the active frame's render are still
    // running, so their end is awaited too. Saves are left out of the count because a scheduled
    // one waits for the virtual clock, which is not advanced here. A failed assertion leaves only
    // this helper, and the calling test goes on.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return model().workspaceRestorePhase() == Phase::completed && bench.unfinishedTasksBesidesSaving() == 0;
        }));
    }

    // The paths come in queue order, so comparing them with a list checks the order as well as the
    // presence of the frames.
    Paths sources()
    {
        Paths paths;
        for (const brisane::NegativeConversionJob& job : model().jobs())
            paths.push_back(job.sourceURL());
        return paths;
    }

    // An index past the end throws instead of reading stray memory. The reference is good only
    // until the queue next changes.
    const brisane::NegativeConversionJob& frame(std::size_t index) { return model().jobs().at(index); }

    test::ModelTestBench bench;
    test::TemporaryDirectory folder;
};

TEST_F(RestoreTest, EveryLoadOutcomeSetsItsModeAndCompletes)
{
    const fs::path scan = touch(folder / "a.tif");
    // One row pairs a store outcome with the model state it must lead to. An empty setAside means
    // no file was moved, and an empty newerVersion means the file does not count as a newer one.
    struct Case {
        const char* what;
        WorkspaceStateStore::LoadOutcome outcome;
        std::optional<fs::path> setAside;
        bool savingDisabled;
        std::optional<std::int64_t> newerVersion;
        std::size_t frames;
        Strings alerts;  // in order, once the apply is done
    };
    // Neither file is created. The fake store just reports these paths, and the test checks that
    // the one set aside reaches the model unchanged.
    const fs::path original = folder / "WorkspaceState.json";
    const fs::path kept = folder / "WorkspaceState.unreadable-20261214-101500.json";
    const std::string unreadableAlert = "Quessel could not read its saved workspace";
    const std::string newerAlert = "This workspace was saved by a newer version of Quessel";
    // Saving is disabled in a single row, the unreadable file left in place, where a save would
    // overwrite it. Once such a file has been set aside, saving stays on. The two newer versions
    // differ in what comes back: version 5 does not decode and gives no frames, while version 3
    // gives its one frame, yet both are remembered as newer and bring the same alert.
    const Case cases[] = {
        {"no file", WorkspaceStateStore::NoFile{}, std::nullopt, false, std::nullopt, 0, {}},
        {"unreadable, set aside", WorkspaceStateStore::Unreadable{original, kept}, kept, false, std::nullopt, 0,
         {unreadableAlert}},
        {"unreadable, left in place", WorkspaceStateStore::Unreadable{original, std::nullopt}, std::nullopt, true,
         std::nullopt, 0, {unreadableAlert}},
        {"a newer version's unreadable file", WorkspaceStateStore::NewerUnreadable{5}, std::nullopt, false, 5, 0,
         {newerAlert}},
        {"version 2 without frames", loadedState({}), std::nullopt, false, std::nullopt, 0, {}},
        {"version 3 that decodes", loadedState({savedFrame(scan)}, std::nullopt, 3), std::nullopt, false, 3, 1,
         {newerAlert}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh bench for each row, because a second restore on the same model would load
        // nothing.
        test::ModelTestBench caseBench;
        caseBench.workspaceStore->outcome = test.outcome;
        caseBench.host->alertAnswer = 0;
        WorkspaceModel& model = caseBench.makeModel();

        (void)model.tasks().start(model.restoreWorkspace());
        // The tasks are awaited as well as the phase, so the alerts are compared when nothing the
        // restore started can still add one.
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] {
            return model.workspaceRestorePhase() == Phase::completed && caseBench.unfinishedTasksBesidesSaving() == 0;
        }));

        EXPECT_EQ(model.workspaceSetAsideURL(), test.setAside);
        EXPECT_EQ(model.workspaceSavingDisabled(), test.savingDisabled);
        EXPECT_EQ(model.workspaceSavedByNewerVersion(), test.newerVersion);
        EXPECT_EQ(model.jobs().size(), test.frames);
        EXPECT_EQ(model.activeJobID().has_value(), test.frames > 0) << "nothing selected without frames";
        // Cache writes are enabled exactly once for every outcome, including those where nothing
        // could be read.
        EXPECT_EQ(caseBench.thumbnailAnalysisStore->writeEnables, 1);
        EXPECT_EQ(alertMessages(caseBench.host->alerts), test.alerts);
        // The snapshot must exist exactly when the session cannot be saved. The unreadable file
        // left in place has it through savingDisabled and version 3 through newerVersion, while
        // the file set aside has neither and so gets none.
        EXPECT_EQ(model.unsavableSessionRestoredEntries().has_value(), test.savingDisabled || test.newerVersion.has_value())
            << "the read-only snapshot";
    }
}

TEST_F(RestoreTest, FramesComeBackInSavedOrderWithFreshIdsAndTheirSavedState)
{
    const fs::path a = touch(folder / "a.tif");
    const fs::path b = touch(folder / "b.tif");
    // Both frames get the same film base on purpose, so the sample in the recipe is the one thing
    // that decides which of them keeps its mark.
    const brisane::Uuid baseID = brisane::Uuid::random();
    PersistedJob first = savedFrame(a);
    first.recipe.exposure = 0.75;
    // The sample keeps its default values: its presence is what counts for the mark.
    first.recipe.filmBaseSample = brisane::FilmBaseSample{};
    first.appliedFilmBaseID = baseID;
    first.appliedFilmBaseName = "Portra";
    WorkspaceModel::PersonLabel label;
    label.ordinal = 1;
    first.personLabels = std::vector{label};
    PersistedJob second = savedFrame(b);
    second.appliedFilmBaseID = baseID;  // no film-base sample in its recipe: no mark
    second.appliedFilmBaseName = "Portra";
    bench.workspaceStore->outcome = loadedState({first, second});

    restore();

    // Fatal, because the checks below index both frames.
    ASSERT_EQ(sources(), (Paths{a, b}));
    EXPECT_NE(frame(0).id(), frame(1).id());
    EXPECT_EQ(frame(0).displayName, "a.tif");
    // The whole recipe is compared, so the exposure of 0.75 and the film-base sample have to come
    // back together.
    EXPECT_EQ(frame(0).recipe, first.recipe);
    EXPECT_EQ(frame(1).previewState, brisane::ConversionPreviewState::untouched()) << "not the active one: not rendered";
    EXPECT_FALSE(frame(0).sourceImageID());
    EXPECT_EQ(model().personLabelsByJobID().at(frame(0).id()), std::vector{label});
    EXPECT_EQ(model().personLabelsByJobID().at(frame(1).id()), std::vector<WorkspaceModel::PersonLabel>{})
        << "every restored frame has an entry";
    // The size is checked before the entry: one mark in all means that the second frame's saved id
    // and name were dropped.
    EXPECT_EQ(model().appliedFilmBaseByJobID().size(), 1u);
    EXPECT_EQ(model().appliedFilmBaseByJobID().at(frame(0).id()), (WorkspaceModel::AppliedFilmBaseMark{baseID, "Portra"}));
    EXPECT_EQ(bench.imageLoader->decodeCount(), 2 + 1) << "one thumbnail load per present frame, and the active frame's render";
}

TEST_F(RestoreTest, TheSavedActiveFrameIsSelectedElseTheFirstRestoredOne)
{
    const fs::path a = touch(folder / "a.tif");
    const fs::path b = touch(folder / "b.tif");
    struct Case {
        const char* what;
        std::optional<std::string> activePath;
        std::size_t selected;
    };
    const Case cases[] = {
        {"the saved path", b.native(), 1},
        {"a path no frame has", (folder / "c.tif").native(), 0},
        {"no saved path", std::nullopt, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench caseBench;
        // Both files exist and both frames have bookmarks, so the saved active path is the only
        // difference between the rows.
        caseBench.workspaceStore->outcome = loadedState({savedFrame(a), savedFrame(b)}, test.activePath);
        WorkspaceModel& model = caseBench.makeModel();
        // This frame enters the queue before the restore starts. It must end up at index 2, behind
        // the two restored ones, and must not take the selection even when no saved path matches.
        const brisane::Uuid queued = caseBench.addFrame(folder / "queued.tif");

        (void)model.tasks().start(model.restoreWorkspace());
        // The phase alone is awaited here, since the checks read the queue and the selection and
        // not the thumbnails.
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return model.workspaceRestorePhase() == Phase::completed; }));

        ASSERT_EQ(model.jobs().size(), 3u);
        EXPECT_EQ(model.jobs()[2].id(), queued) << "restored frames go before those already queued";
        EXPECT_EQ(model.activeJobID(), model.jobs()[test.selected].id());
        EXPECT_EQ(model.selectedJobIDs(), WorkspaceModel::FrameIDSet{model.jobs()[test.selected].id()});
    }
}

TEST_F(RestoreTest, BookmarksMissingFilesRawSiblingsAndExportsFollowTheirRules)
{
    const fs::path present = touch(folder / "present.tif");
    const fs::path stale = touch(folder / "stale.tif");
    const fs::path unresolved = folder / "unresolved.tif";  // not even there: not tested
    const fs::path gone = folder / "gone.tif";
    const fs::path unmarked = folder / "unmarked.tif";  // no bookmark: never tested either
    const fs::path raw = touch(folder / "present.NEF");
    const fs::path rawUnresolved = folder / "lost.NEF";
    const fs::path jpeg = touch(folder / "out" / "stale.jpg");
    const Bookmark fresh = {'f', 'r', 'e', 's', 'h'};
    // A stale bookmark still resolves to its file, but the fake hands out a new one with it, and
    // that one has to replace the saved bytes.
    bench.bookmarks->stale[stale] = fresh;
    // For these two paths the fake refuses to resolve the bookmark, so the restore has just the
    // saved path to go by.
    bench.bookmarks->unresolvable = {unresolved, rawUnresolved};

    PersistedJob withRaw = savedFrame(present);
    withRaw.rawPath = raw.native();
    withRaw.rawBookmark = bookmarkOf(raw);
    PersistedJob staleOne = savedFrame(stale);
    staleOne.rawPath = (folder / "ignored.NEF").native();  // a path without a bookmark: no RAW sibling
    staleOne.masterPath = (folder / "out" / "stale.tif").native();  // deleted since
    staleOne.jpegPath = jpeg.native();
    PersistedJob unresolvedOne = savedFrame(unresolved);
    unresolvedOne.rawPath = rawUnresolved.native();
    unresolvedOne.rawBookmark = bookmarkOf(rawUnresolved);
    unresolvedOne.masterPath = (folder / "out" / "nothing.tif").native();
    PersistedJob goneOne = savedFrame(gone);
    goneOne.rawBookmark = bookmarkOf(rawUnresolved);  // unresolvable and no path: no RAW sibling
    // The order here gives the indices used below: 0 present, 1 stale, 2 unresolved, 3 gone, 4
    // unmarked.
    bench.workspaceStore->outcome =
        loadedState({withRaw, staleOne, unresolvedOne, goneOne, savedFrame(unmarked, false)});

    restore();

    ASSERT_EQ(sources(), (Paths{present, stale, unresolved, gone, unmarked}));
    // Within a frame the source is resolved before its RAW sibling, and a missing bookmark causes
    // no request. That gives two requests for present, one for stale, two each for unresolved and
    // gone, and none for unmarked: seven in all.
    EXPECT_EQ(bench.bookmarks->resolvedURLs(), (Paths{present, raw, stale, unresolved, rawUnresolved, gone, rawUnresolved}))
        << "one after another, in saved order";

    EXPECT_EQ(frame(0).rawURL, raw);
    EXPECT_EQ(frame(0).rawBookmark, bookmarkOf(raw));
    EXPECT_EQ(frame(1).sourceBookmark, fresh) << "the fresh bookmark of a stale one is kept";
    EXPECT_FALSE(frame(1).rawURL);
    // The master's file does not exist and drops out, while the JPEG was written above and keeps
    // the frame exported. Frame 2 below has a missing master and no JPEG, so it falls back to not
    // exported.
    EXPECT_EQ(frame(1).exportState, brisane::ConversionExportState::exported(std::nullopt, jpeg));
    EXPECT_EQ(frame(2).sourceBookmark, bookmarkOf(unresolved)) << "an unresolved bookmark is kept";
    EXPECT_EQ(frame(2).rawURL, rawUnresolved) << "its saved path stands in";
    EXPECT_EQ(frame(2).rawBookmark, bookmarkOf(rawUnresolved));
    EXPECT_EQ(frame(2).exportState, brisane::ConversionExportState::notExported());
    EXPECT_FALSE(frame(3).rawURL);
    EXPECT_FALSE(frame(4).sourceBookmark);

    const auto& reasons = model().thumbnailUnavailableReasons();
    // Existence is tested only for a source whose bookmark resolved. The files of frames 2 and 4
    // are missing too, but nothing resolved for them, so their thumbnails are still tried.
    EXPECT_EQ(reasons.at(frame(3).id()), Reason::unreadable) << "its resolved file is gone";
    // The four thumbnail loads belong to frames 0, 1, 2 and 4.
    EXPECT_EQ(bench.imageLoader->decodeCount(), 4 + 1)
        << "no thumbnail load for the missing frame only (and one decode for the active frame's render)";
}

TEST_F(RestoreTest, AdditionsDuringTheRestoreFollowTheRestoredFramesInArrivalOrder)
{
    const fs::path saved = touch(folder / "saved" / "a.tif");
    const fs::path first = touch(folder / "dropped" / "b.tif");
    const fs::path second = touch(folder / "dropped" / "c.tif");
    test::Gate gate;
    // The gate holds the store's load, which keeps the restore in its running phase until the test
    // opens it.
    bench.workspaceStore->loadGate = &gate;
    bench.workspaceStore->outcome = loadedState({savedFrame(saved)}, saved.native());

    (void)model().tasks().start(model().restoreWorkspace());
    // Lets the restore begin before anything is added, so both additions meet the running phase.
    bench.scheduler.runUntilIdle();
    model().addToQueue({first}, true);
    // Each addition is awaited before the next step, so the arrival order is fixed and does not
    // depend on how the workers are timed.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().pendingRestoreAdditions().size() == 1; }));
    model().addToQueue({second}, false);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().pendingRestoreAdditions().size() == 2; }));
    EXPECT_TRUE(model().jobs().empty()) << "held until the restore completes";
    EXPECT_EQ(model().workspaceRestorePhase(), Phase::running);
    EXPECT_EQ(bench.thumbnailAnalysisStore->writeEnables, 0) << "no cache writes before the apply";

    gate.open();
    settle();

    // The restored frame comes first although it arrived last; the two additions follow in the
    // order they were made.
    EXPECT_EQ(sources(), (Paths{saved, first, second}));
    EXPECT_TRUE(model().pendingRestoreAdditions().empty());
    // The saved active path names frame 0, so this also shows that an addition asking for
    // selection wins over the saved choice. The second addition passed false and leaves it alone.
    EXPECT_EQ(model().activeJobID(), frame(1).id()) << "the first addition asked for its file";
    // Both additions count although they were held back, one step each.
    EXPECT_EQ(model().queueAddGeneration(), 2u);
}

TEST_F(RestoreTest, AClearConfirmedDuringTheRestoreIsHonoured)
{
    const fs::path a = touch(folder / "a.tif");
    const fs::path raw = touch(folder / "a.NEF");
    const fs::path unresolved = folder / "b.tif";
    WorkspaceModel::UnreadableJob unreadable;
    // The two readable frames take positions 0 and 1, so the unreadable one stands third in the
    // saved file.
    unreadable.originalIndex = 2;
    struct Case {
        const char* what;
        // Every row gives a version, and the loop dereferences it without a check, so a new row
        // must give one too.
        std::optional<std::int64_t> version;  // a loaded file of this version
        bool withUnreadable;
        bool forget;
        bool saves;
        bool removesFile;
        std::optional<std::int64_t> newerAfter;
    };
    // What happens to the file depends on whether unreadable frames are left. With none left, the
    // file is removed, whatever its version. With some left, a version 2 file is rewritten with an
    // empty queue that still carries them, while a newer version's file is neither written nor
    // removed and keeps its mark.
    const Case cases[] = {
        {"unreadable frames stay: the cleared queue is saved", 2, true, false, true, false, std::nullopt},
        {"nothing unreadable: the file is removed", 2, false, false, false, true, std::nullopt},
        {"forgetting the unreadable frames removes the file", 2, true, true, false, true, std::nullopt},
        {"a newer version's file whose unreadable frames stay", 4, true, false, false, false, 4},
        {"a newer version's file forgotten entirely", 4, true, true, false, true, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench caseBench;
        test::Gate gate;
        caseBench.workspaceStore->loadGate = &gate;
        // This frame has two bookmarks that resolve, its source and its RAW sibling, and the other
        // frame has one that does not. So two file accesses are started, and the clear must end
        // exactly those two.
        PersistedJob withRaw = savedFrame(a);
        withRaw.rawPath = raw.native();
        withRaw.rawBookmark = bookmarkOf(raw);
        auto loaded = loadedState({withRaw, savedFrame(unresolved)}, std::nullopt, *test.version);
        if (test.withUnreadable)
            loaded.unreadableJobs = {unreadable};
        caseBench.workspaceStore->outcome = loaded;
        caseBench.bookmarks->unresolvable = {unresolved};
        caseBench.host->alertAnswer = 0;  // the newer version's alert
        WorkspaceModel& model = caseBench.makeModel();

        (void)model.tasks().start(model.restoreWorkspace());
        caseBench.scheduler.runUntilIdle();
        // The two flags are set directly, while the gate still holds the load, as a clear
        // confirmed during the restore would have to leave them. They must be in place before the
        // gate opens, because the restore reads them when it applies what it loaded.
        model.setClearRequestedDuringRestore(true);
        model.setClearDuringRestoreForgetsUnreadableFrames(test.forget);
        gate.open();
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return model.workspaceRestorePhase() == Phase::completed; }));
        caseBench.scheduler.advance(4s);  // the save's wait, and the notice about the unreadable frame
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return caseBench.unfinishedTasksBesidesSaving() == 0; }));
        // Some rows schedule no save, so the task may be null and is tested before it is asked.
        // The result is not asserted here because the number of saves is checked below.
        caseBench.scheduler.runUntil([&] { return !model.persistTask() || model.persistTask()->isDone(); });

        EXPECT_TRUE(model.jobs().empty());
        // Both flags must be used up by the restore, or they would still stand for a clear that
        // has already been carried out.
        EXPECT_FALSE(model.clearRequestedDuringRestore());
        EXPECT_FALSE(model.clearDuringRestoreForgetsUnreadableFrames());
        EXPECT_EQ(caseBench.bookmarks->endedAccesses, (Paths{a, raw})) << "only the accesses the restore started";
        // The thumbnail and analysis cache is emptied only when the unreadable frames are
        // forgotten too; a plain clear leaves it alone.
        EXPECT_EQ(caseBench.thumbnailAnalysisStore->removeAlls, test.forget ? 1 : 0);
        EXPECT_EQ(model.unreadablePersistedJobs().empty(), !test.withUnreadable || test.forget);
        const auto saves = caseBench.workspaceStore->saves();
        ASSERT_EQ(saves.size(), test.saves ? 1u : 0u);
        if (test.saves) {
            EXPECT_TRUE(saves[0].jobs.empty());
            // The queue is empty, but the unreadable frame goes along with the save, so its data
            // is not lost from the file.
            EXPECT_EQ(caseBench.workspaceStore->carried()[0], std::vector{unreadable});
        }
        EXPECT_EQ(caseBench.workspaceStore->clearCount(), test.removesFile ? 1 : 0);
        EXPECT_EQ(model.workspaceSavedByNewerVersion(), test.newerAfter);
    }
}

TEST_F(RestoreTest, ASecondCallRestoresNothing)
{
    // Two restores are started back to back and a third after the first has completed, so the
    // calls are tried both close together and on a finished restore. A second load would show in
    // the load count, and a second apply in the number of frames or of cache enables.
    bench.workspaceStore->outcome = loadedState({savedFrame(touch(folder / "a.tif"))});
    (void)model().tasks().start(model().restoreWorkspace());
    (void)model().tasks().start(model().restoreWorkspace());
    settle();
    restore();

    EXPECT_EQ(bench.workspaceStore->loadCount(), 1);
    EXPECT_EQ(model().jobs().size(), 1u);
    EXPECT_EQ(bench.thumbnailAnalysisStore->writeEnables, 1);
}

TEST_F(RestoreTest, AChangeDuringTheRestoreWritesNothingAndTheNextOneWritesTheQueue)
{
    const fs::path a = touch(folder / "a.tif");
    test::Gate gate;
    bench.workspaceStore->loadGate = &gate;
    // The saved file names no active frame, so the restore selects the first one, and the save at
    // the end must contain that choice.
    bench.workspaceStore->outcome = loadedState({savedFrame(a)});

    (void)model().tasks().start(model().restoreWorkspace());
    bench.scheduler.runUntilIdle();
    // The load is still held, so this save is scheduled against a queue that has not been
    // restored. Writing it would replace the saved frames with an empty list.
    model().scheduleWorkspaceSave();
    // Passes the whole 800 ms delay, so the attempt really runs and is refused, and is not merely
    // still waiting.
    bench.scheduler.advance(800ms);
    bench.scheduler.runUntil([&] { return model().persistTask()->isDone(); });
    EXPECT_TRUE(bench.workspaceStore->saves().empty()) << "not yet restored";

    gate.open();
    settle();
    bench.scheduler.advance(800ms);  // selecting the restored frame scheduled a save
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().persistTask()->isDone(); }));

    const auto saves = bench.workspaceStore->saves();
    // One save in total: the refused attempt left nothing behind to be written later, and the
    // queue is written as it stands after the restore.
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_EQ(saves[0].jobs.size(), 1u);
    EXPECT_EQ(saves[0].jobs[0].sourceBookmark, bookmarkOf(a));
    EXPECT_EQ(saves[0].activeSourcePath, a.native());
}

}  // namespace
}  // namespace quessel
