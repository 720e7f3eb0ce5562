// Adding files and folders to the queue, on folders and files the tests write and through the
// library's real listing: which files become frames, the bookmarks of new and queued files,
// the selection, the notice of each outcome and its lifetime, the generation rule, additions
// held during the restore, and the Open panel.

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/EmptyDropProbe.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/UnsupportedFiles.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Outcome = WorkspaceModel::QueueAddOutcome;
using Phase = WorkspaceModel::WorkspaceRestorePhase;
using Paths = std::vector<fs::path>;

// The detail line expected for both outcomes that involve unsupported files: some skipped beside
// new frames, and nothing but unsupported files. The two tables of cases below compare it in full,
// so a change of wording has to be made here too.
const char* const unsupportedDetail =
    "Quessel opens JPEG, TIFF, PNG and HEIC scans and NEF, ARW, CR2, CR3, RAF and DNG RAW files. "
    "Other image types are skipped.";

// Creates the missing parent folders first, because std::ofstream does not make them. The single
// byte is no image data, yet such a file becomes a frame: these tests depend on the file's name
// and place, not on its content. Returning the path lets a call stand inside a list of paths.
fs::path touchFile(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    return file;
}

// The bookmark these tests expect for a path: the path's own bytes, so "/a" gives the two bytes
// 0x2f and 0x61. A frame's bookmark can thus be checked against the very file it belongs to.
std::vector<std::uint8_t> bytesOf(const fs::path& path)
{
    const std::string text = path.string();
    return {text.begin(), text.end()};
}

class QueueAdditionTest : public ::testing::Test {
protected:
    // The phase has to be completed before a test adds anything. While it is running, an addition
    // that found images is held and creates no frames, as AdditionsWaitWhileTheWorkspaceIsRestored
    // shows.
    void SetUp() override
    {
        WorkspaceModel& made = bench.makeModel();
        made.setWorkspaceRestorePhase(Phase::completed);
    }

    WorkspaceModel& model() { return bench.model(); }

    // Adds and runs until the addition and the bookmark tasks it started have ended (the
    // notice's timer alone may still wait).
    void add(const Paths& urls, bool focus = false)
    {
        model().addToQueue(urls, focus);
        settle();
    }

    // Runs the scheduler until no task but the notice's timer is left. The ASSERT returns from
    // this helper alone, so after a failure here the calling test still goes on to its own checks.
    void settle()
    {
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            const auto& timer = model().queueAddNoticeTask();
            // A notice on show keeps one unfinished timer task, so the count to wait for is 1 then
            // and 0 otherwise. Waiting for 0 in both cases would mean waiting for the notice to
            // run out, and the tests could not read it afterwards.
            const std::size_t waitingTimers = timer && !timer->isDone() ? 1 : 0;
            return bench.unfinishedTasksBesidesSaving() == waitingTimers;
        }));
    }

    // The source files in queue order, so that one comparison checks which frames exist, their
    // order and the absence of duplicates. RAW partners are not part of it.
    Paths sources()
    {
        Paths paths;
        for (const brisane::NegativeConversionJob& job : bench.model().jobs())
            paths.push_back(job.sourceURL());
        return paths;
    }

    std::optional<std::string> notice() { return model().queueAddNotice(); }
    std::optional<std::string> detail() { return model().queueAddNoticeDetail(); }

    test::ModelTestBench bench;
    test::TemporaryDirectory folder;
};

// Covers duplicates at three points: within one addition, between an addition and the queue, and
// within one direct call of appendJobs.
TEST_F(QueueAdditionTest, AFileAddedTwiceIsOneFrameAndAddingItAgainRefreshesItsBookmark)
{
    const fs::path scan = touchFile(folder / "frame 01.tif");

    // The same file arrives three times: twice by its own path and once through the listing of its
    // folder.
    add({scan, scan, folder.path()});

    ASSERT_EQ(sources(), Paths{scan});
    // This reference is used only up to the modifyJobs call below. The later checks index jobs()
    // again.
    const brisane::NegativeConversionJob& frame = model().jobs()[0];
    EXPECT_EQ(frame.displayName, "frame 01.tif");
    EXPECT_EQ(frame.sourceBookmark, bytesOf(scan));
    EXPECT_FALSE(frame.rawURL);
    EXPECT_FALSE(notice()) << "an addition that added frames shows no notice";
    EXPECT_EQ(bench.bookmarks->mintedURLs(), Paths{scan});

    // Without this reset, the bookmark left by the first addition would satisfy the later check
    // even if nothing had been minted again.
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].sourceBookmark.reset(); });
    // Created after the reset above, so that a save caused by that modification is not counted
    // with those of the second addition.
    test::PropertyChangeRecorder changes(model());
    const int decodes = bench.imageLoader->decodeCount();
    add({scan});

    EXPECT_EQ(sources(), Paths{scan});
    EXPECT_EQ(notice(), "Nothing added: already in the queue");
    EXPECT_EQ(detail(), "That image is already in the queue, so no new row was added.");
    EXPECT_EQ(model().jobs()[0].sourceBookmark, bytesOf(scan)) << "the queued frame's bookmark is minted again";
    EXPECT_EQ(bench.imageLoader->decodeCount(), decodes + 1) << "it has no thumbnail yet: it is loaded again";
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1) << "nothing appended: only the bookmark task saves";

    const fs::path other = folder / "frame 02.tif";
    // The file was never written, so appendJobs is shown to take pairs without looking at the
    // disk. The pair is given twice and the outcome counts 1: duplicates inside one call are
    // dropped before they are counted.
    EXPECT_EQ(model().appendJobs({{other, std::nullopt}, {other, std::nullopt}}), Outcome::added(1));
    EXPECT_EQ(sources(), (Paths{scan, other}));
    settle();
}

// Runs each case through the real listing, from files on disk to the title and detail of the
// notice. A case without a title expects no notice.
TEST_F(QueueAdditionTest, EachOutcomeShowsItsNotice)
{
    struct Case {
        const char* what;
        std::vector<const char*> files;  // written in the case's own folder; a name ending in / is a folder
        std::vector<const char*> added;  // of those, what is given
        std::size_t newFrames;
        std::optional<std::string> title;
        std::optional<std::string> detail;
    };
    // The title sorts extensions: x.gif is given first, yet .BMP is named and the ellipsis stands
    // for the other. The depth cases mark a limit: in "roll/strip 1/a/b" the image lies three
    // folders below the one given and is reported as being in subfolders, while one folder deeper
    // it counts as not found. Hidden folders are not searched, and images in a subfolder take
    // precedence over unsupported files beside it.
    const Case cases[] = {
        {"new images", {"a.jpg", "b.png"}, {"a.jpg", "b.png"}, 2, std::nullopt, std::nullopt},
        {"two new images and a GIF",
         {"a.jpg", "b.tif", "c.gif"},
         {"a.jpg", "b.tif", "c.gif"},
         2,
         "Skipped 1 unsupported file (.GIF)",
         unsupportedDetail},
        {"only a GIF and a BMP",
         {"x.gif", "y.bmp"},
         {"x.gif", "y.bmp"},
         0,
         "Nothing added: 2 unsupported files (.BMP, \u2026)",
         unsupportedDetail},
        {"a text file", {"notes.txt"}, {"notes.txt"}, 0, "Nothing added: no images found",
         "Nothing you added is an image Quessel can open."},
        {"an empty folder", {"roll/"}, {"roll"}, 0, "Nothing added: no images found",
         "Nothing you added is an image Quessel can open."},
        {"a missing file", {}, {"gone.tif"}, 0, "Nothing added: no images found",
         "Nothing you added is an image Quessel can open."},
        {"images three levels into a subfolder",
         {"roll/strip 1/a/b/frame.dng", "roll/readme.txt"},
         {"roll"},
         0,
         "Nothing added: the images are inside subfolders",
         "A folder is read one level deep, and the images are in folders inside it. Add those folders themselves."},
        {"images four levels into a subfolder", {"roll/strip 1/a/b/c/frame.dng"}, {"roll"}, 0,
         "Nothing added: no images found", "Nothing you added is an image Quessel can open."},
        {"images only in a hidden subfolder", {"roll/.cache/frame.jpg"}, {"roll"}, 0,
         "Nothing added: no images found", "Nothing you added is an image Quessel can open."},
        {"a folder of GIFs with images in a subfolder",
         {"roll/a.gif", "roll/strip/frame.jpg"},
         {"roll"},
         0,
         "Nothing added: the images are inside subfolders",
         "A folder is read one level deep, and the images are in folders inside it. Add those folders themselves."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case gets its own model and folder. With shared ones, a.jpg from an earlier case
        // would turn up in later listings, and frames already queued would change the counts.
        test::ModelTestBench caseBench;
        caseBench.makeModel().setWorkspaceRestorePhase(Phase::completed);
        test::TemporaryDirectory caseFolder;
        for (const char* file : test.files) {
            const std::string name = file;
            // The slash only tells the table's folders from its files. An empty folder needs this
            // form, since touchFile makes folders only as parents of a file.
            if (name.ends_with('/'))
                fs::create_directories(caseFolder / name);
            else
                touchFile(caseFolder / name);
        }
        Paths urls;
        for (const char* url : test.added)
            urls.push_back(caseFolder / url);

        caseBench.model().addToQueue(urls, false);
        // The fixture's settle() watches the fixture's own bench, so this case needs its own wait.
        // It asks for the frames and for the presence or absence of a notice, then leaves room for
        // one unfinished task, the notice's timer, where a title is expected. Bookmark tasks must
        // have ended.
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] {
            return caseBench.model().jobs().size() == test.newFrames
                   && caseBench.model().queueAddNotice().has_value() == test.title.has_value()
                   && caseBench.unfinishedTasksBesidesSaving() <= (test.title ? 1u : 0u);
        }));
        EXPECT_EQ(caseBench.model().queueAddNotice(), test.title);
        EXPECT_EQ(caseBench.model().queueAddNoticeDetail(), test.detail);
    }
}

TEST_F(QueueAdditionTest, AFolderThatCannotBeListedIsReported)
{
    // Root is not held back by permission bits, so the folder would be listed and its image
    // queued.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    const fs::path locked = folder / "locked";
    // The folder holds a supported image, so the expected notice can come only from the failed
    // listing and not from an empty folder.
    touchFile(locked / "frame.jpg");
    fs::permissions(locked, fs::perms::none);

    add({locked});
    // Gives the permissions back as soon as the addition has ended, since the content of the
    // folder cannot be removed without them.
    fs::permissions(locked, fs::perms::owner_all);

    EXPECT_EQ(notice(), "Nothing added: that folder could not be read");
    EXPECT_EQ(detail(), "Quessel could not look inside that folder. It may not have permission to read it.");
}

// The folder's listing yields the same three files that were added one by one, so the detail takes
// its plural form with the number 3. The singular form, for one file, is checked in the first
// test.
TEST_F(QueueAdditionTest, AllQueuedFilesAreCountedInTheDetail)
{
    const Paths scans = {touchFile(folder / "1.tif"), touchFile(folder / "2.tif"), touchFile(folder / "3.tif")};
    add(scans);
    add({folder.path()});

    EXPECT_EQ(sources().size(), 3u);
    EXPECT_EQ(notice(), "Nothing added: already in the queue");
    EXPECT_EQ(detail(), "All 3 images are already in the queue, so no new rows were added.");
}

TEST_F(QueueAdditionTest, TheFirstNewFrameIsActivatedOnlyWhenNoneIsActive)
{
    // Given in the order 10, 9, 2 and expected as 2, 9, 10. A plain character comparison would put
    // "frame 10" first, so the numbers in the names must be compared as numbers.
    add({touchFile(folder / "frame 10.jpg"), touchFile(folder / "frame 9.jpg"), touchFile(folder / "frame 2.jpg")});

    ASSERT_EQ(sources(), (Paths{folder / "frame 2.jpg", folder / "frame 9.jpg", folder / "frame 10.jpg"}))
        << "in the loader's name order";
    const brisane::Uuid first = model().jobs()[0].id();
    EXPECT_EQ(model().activeJobID(), first);
    EXPECT_EQ(model().selectedJobIDs(), WorkspaceModel::FrameIDSet{first});

    // Selects the last frame, so that the active one is neither the first in the queue nor the one
    // about to be added. Either wrong choice would then show in the checks below.
    model().selectFrames({model().jobs()[2].id()});
    // A copy of the id, taken before the addition changes the queue.
    const brisane::Uuid active = *model().activeJobID();
    add({touchFile(folder / "frame 11.jpg")});

    EXPECT_EQ(sources().size(), 4u);
    EXPECT_EQ(model().activeJobID(), active);
    EXPECT_EQ(model().selectedJobIDs(), WorkspaceModel::FrameIDSet{active});
}

// With focus set, an addition that creates no frame still moves the selection to the queued frame
// of that file, and the notice is shown as usual.
TEST_F(QueueAdditionTest, OpeningAQueuedFileThroughTheSystemSelectsItsFrame)
{
    const fs::path first = touchFile(folder / "a.tif");
    const fs::path second = touchFile(folder / "b.tif");
    add({first, second});
    ASSERT_EQ(model().activeJobID(), model().jobs()[0].id());

    add({second}, true);

    EXPECT_EQ(model().activeJobID(), model().jobs()[1].id());
    EXPECT_EQ(model().selectedJobIDs(), WorkspaceModel::FrameIDSet{model().jobs()[1].id()});
    EXPECT_EQ(notice(), "Nothing added: already in the queue");

    // The folder "sub" is never created, so the match has to work for a path that the file system
    // could not open as spelled.
    model().selectQueuedFrame(folder / "sub" / ".." / "a.tif");  // spelled otherwise, the same file
    EXPECT_EQ(model().activeJobID(), model().jobs()[0].id());
    // Neither a path without a frame nor a missing path clears the selection: a.tif stays active.
    model().selectQueuedFrame(folder.path());  // a folder: no frame
    model().selectQueuedFrame(std::nullopt);
    EXPECT_EQ(model().activeJobID(), model().jobs()[0].id());
}

// Each folder holds one image and one unsupported file, so either addition would show a notice on
// its own. The extension in the title, .GIF and not .BMP, tells whose notice was shown.
TEST_F(QueueAdditionTest, OnlyTheLatestAdditionsNoticeIsShown)
{
    const fs::path first = touchFile(folder / "one" / "a.tif");
    touchFile(folder / "one" / "skip.bmp");
    const fs::path second = touchFile(folder / "two" / "b.tif");
    touchFile(folder / "two" / "skip.gif");
    test::PropertyChangeRecorder changes(model());

    // Not settled before the next addition starts, so both are under way together and the first
    // ends with an outdated generation.
    model().addToQueue({folder / "one"}, false);
    add({folder / "two"});

    EXPECT_EQ(sources(), (Paths{first, second})) << "both additions add their frames";
    EXPECT_EQ(notice(), "Skipped 1 unsupported file (.GIF)");
    EXPECT_EQ(changes.count(WorkspaceProperty::queueAddNotice), 1) << "the first addition's notice never showed";
}

// The first notice is posted at 0 s and would end at 4 s. The second is posted at 3 s and ends at
// 7 s. The checks fall at 5 s, 6.999 s and 7 s, so they fail if the first timer clears the second
// notice or if the second one inherits the first one's time.
TEST_F(QueueAdditionTest, ANoticeLastsFourSecondsUnlessANewerOneReplacesIt)
{
    model().postQueueAddNotice("First", "first detail");
    bench.scheduler.advance(3s);
    model().postQueueAddNotice("Second", "second detail");
    bench.scheduler.advance(2s);  // past the first notice's end
    EXPECT_EQ(notice(), "Second");
    EXPECT_EQ(detail(), "second detail");
    bench.scheduler.advance(2s - 1ms);
    EXPECT_EQ(notice(), "Second");
    bench.scheduler.advance(1ms);
    EXPECT_FALSE(notice());
    EXPECT_FALSE(detail());
    EXPECT_FALSE(model().queueAddNoticeToken());
    EXPECT_FALSE(model().queueAddNoticeTask());
}

TEST_F(QueueAdditionTest, AnAddedOutcomeClearsTheNoticeAndAStaleOneChangesNothing)
{
    model().postQueueAddNotice("Nothing added: no images found", "Nothing you added is an image Quessel can open.");
    // A copy of the task handle. The model lets go of its own when the notice is cleared, and the
    // test still has to ask whether the timer was cancelled.
    const Task<void> timer = *model().queueAddNoticeTask();

    // An outcome is told only if its generation equals the model's current one. The number passed
    // here differs from it by one, so the notice on show has to stay.
    model().announceQueueAddOutcome(Outcome::nothingFound(), model().queueAddGeneration() + 1);
    EXPECT_EQ(notice(), "Nothing added: no images found") << "an older addition's outcome is not told";

    model().announceQueueAddOutcome(Outcome::added(2), model().queueAddGeneration());
    EXPECT_FALSE(notice());
    EXPECT_FALSE(model().queueAddNoticeToken());
    EXPECT_TRUE(timer.isCancelled());

    // Clearing when there is no notice must not signal a change.
    test::PropertyChangeRecorder changes(model());
    model().clearQueueAddNotice();
    EXPECT_TRUE(changes.changes().empty()) << "nothing to clear";
}

// Hands outcomes straight to the announcement, without files, which allows large counts and exact
// lists of extensions.
TEST_F(QueueAdditionTest, AnnouncesEachOutcomeInItsOwnWords)
{
    // The count in the title is grouped by the default locale, so it is fixed here: 1234 becomes
    // "1,234" whatever machine runs the test. The detail for queued images is expected without
    // grouping, as "1234".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        Outcome outcome;
        std::optional<std::string> title;
        std::optional<std::string> detail;
    };
    // Of the three extensions, two are named in the order given and the ellipsis stands for the
    // third. A single extension gets no ellipsis.
    const Case cases[] = {
        {Outcome::alreadyQueued(1), "Nothing added: already in the queue",
         "That image is already in the queue, so no new row was added."},
        {Outcome::alreadyQueued(1234), "Nothing added: already in the queue",
         "All 1234 images are already in the queue, so no new rows were added."},
        {Outcome::skippedUnsupported(1234, {".GIF", ".BMP", ".PSD"}),
         "Skipped 1,234 unsupported files (.GIF, .BMP, \u2026)", unsupportedDetail},
        {Outcome::unsupportedOnly(2, {".GIF"}), "Nothing added: 2 unsupported files (.GIF)", unsupportedDetail},
        {Outcome::nothingFound(), "Nothing added: no images found", "Nothing you added is an image Quessel can open."},
        {Outcome::imagesInSubfolders(), "Nothing added: the images are inside subfolders",
         "A folder is read one level deep, and the images are in folders inside it. Add those folders themselves."},
        {Outcome::unreadableFolder(), "Nothing added: that folder could not be read",
         "Quessel could not look inside that folder. It may not have permission to read it."},
        {Outcome::added(3), std::nullopt, std::nullopt},
    };
    // The cases share one model and run in order. The added outcome comes last on purpose of the
    // check: a notice from the case before it is still on show and has to disappear.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title.value_or("added"));
        model().announceQueueAddOutcome(test.outcome, model().queueAddGeneration());
        EXPECT_EQ(notice(), test.title);
        EXPECT_EQ(detail(), test.detail);
    }
    // The default locale belongs to the whole process, so it must not stay on US English for tests
    // that run later.
    QLocale::setDefault(QLocale::c());
}

// Follows an addition from being held to being replayed. The second addition, which finds nothing,
// raises the generation to 2, and the replay still carries 1.
TEST_F(QueueAdditionTest, AdditionsWaitWhileTheWorkspaceIsRestored)
{
    model().setWorkspaceRestorePhase(Phase::running);
    const brisane::Uuid restored = bench.addFrame(folder / "restored.tif");
    const fs::path scan = touchFile(folder / "new.tif");
    const fs::path gif = touchFile(folder / "skip.gif");

    add({scan, gif}, true);
    // This file is never written, so the addition finds no image.
    add({folder / "notes.txt"});  // found no image: never held, told at once

    EXPECT_EQ(model().jobs().size(), 1u);
    ASSERT_EQ(model().pendingRestoreAdditions().size(), 1u);
    // The held entry keeps what is needed to finish later: the pairs found, the files skipped, its
    // generation and the file to focus.
    const WorkspaceModel::HeldQueueAddition& held = model().pendingRestoreAdditions()[0];
    EXPECT_EQ(held.pairs, (std::vector<brisane::SourcePair>{{scan, std::nullopt}}));
    EXPECT_EQ(held.unsupported, Paths{gif});
    EXPECT_EQ(held.generation, 1u);
    EXPECT_EQ(held.focusURL, scan);
    EXPECT_EQ(notice(), "Nothing added: no images found");

    // What the restore does with it once it has completed and selected its own frame.
    model().setWorkspaceRestorePhase(Phase::completed);
    // Makes the restored frame active before the replay. With no active frame, the first new one
    // would be activated anyway, and the check of the focus file would prove nothing.
    model().selectFrames({restored});
    // Must be a copy: held refers into the list that the next line empties.
    const WorkspaceModel::HeldQueueAddition replay = held;
    model().setPendingRestoreAdditions({});
    // The replay appends the frame and moves the selection, but its skipped GIF is not reported,
    // because generation 1 is no longer the latest.
    model().completeQueueAddition(replay.pairs, replay.unsupported, replay.generation, replay.focusURL);
    settle();

    ASSERT_EQ(sources(), (Paths{folder / "restored.tif", scan})) << "after the restored frames";
    EXPECT_EQ(model().activeJobID(), model().jobs()[1].id()) << "the focus file is selected";
    EXPECT_EQ(notice(), "Nothing added: no images found") << "its generation is no longer the latest";
}

// A file that is already the RAW partner of a queued scan does not count as queued itself. Adding
// it creates a second frame and also renews the bookmark that the scan's frame keeps for it.
TEST_F(QueueAdditionTest, AQueuedFramesRawFileAddedGetsItsBookmarkAndAFrameOfItsOwn)
{
    const fs::path raw = touchFile(folder / "frame.nef");
    const brisane::Uuid scanFrame = bench.addFrame(folder / "frame.tif", raw);

    add({raw});

    ASSERT_EQ(sources(), (Paths{folder / "frame.tif", raw}));
    EXPECT_EQ(model().jobs()[0].id(), scanFrame);
    EXPECT_EQ(model().jobs()[0].rawBookmark, bytesOf(raw)) << "the RAW bookmark of the scan's frame is minted again";
    EXPECT_EQ(model().jobs()[1].sourceBookmark, bytesOf(raw));
}

TEST_F(QueueAdditionTest, ABookmarkThatCannotBeMintedLeavesTheStoredOneAndStillSaves)
{
    const fs::path scan = touchFile(folder / "a.tif");
    add({scan});
    // Set only after the first addition, so the frame already has a bookmark that the failed
    // minting could wrongly erase.
    bench.bookmarks->unmintable.insert(scan);
    test::PropertyChangeRecorder changes(model());

    add({scan});

    EXPECT_EQ(model().jobs()[0].sourceBookmark, bytesOf(scan));
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1) << "one save scheduled";
}

// Removes the frame at the one moment that matters: after its bookmark task has started and before
// the result is back.
TEST_F(QueueAdditionTest, AFrameRemovedBeforeItsBookmarkArrivesIsNotBroughtBack)
{
    test::Gate gate;
    bench.bookmarks->mintGate = &gate;
    const fs::path scan = touchFile(folder / "a.tif");

    model().addToQueue({scan}, false);
    // The frame has to be in the queue first, as its bookmark task starts only once it has been
    // appended.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().jobs().empty(); }));
    bench.scheduler.runUntilIdle();  // the bookmark task hands its mint to a worker
    // Returns once the worker is waiting at the gate. Without this, the frame could be removed
    // before the minting had begun, and the test would cover a different course of events.
    gate.awaitWaiters(1);
    model().setJobs({});
    // Created after the removal, so that a save caused by setJobs is not counted as one by the
    // bookmark task.
    test::PropertyChangeRecorder changes(model());
    gate.open();
    settle();

    EXPECT_TRUE(model().jobs().empty());
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0) << "the task ended without saving";
}

TEST_F(QueueAdditionTest, APathThatIsNotUtf8IsLeftOutAsIfItWereNotThere)
{
    // The byte 0xff does not occur in UTF-8, so this name cannot be valid text. The escape ends at
    // the dot, which is no hexadecimal digit.
    const fs::path unwritable = touchFile(folder / fs::path(std::string("frame \xff.tif")));
    // Without this check, a file system that refuses such names would leave the folder empty, and
    // the test would pass for the wrong reason.
    ASSERT_TRUE(fs::exists(unwritable));

    add({folder.path()});

    EXPECT_TRUE(model().jobs().empty());
    EXPECT_EQ(notice(), "Nothing added: no images found");
}

TEST_F(QueueAdditionTest, TheOpenPanelAddsWhatWasChosen)
{
    const fs::path scan = touchFile(folder / "a.tif");
    // The host has no answer set yet, which stands for a cancelled panel.
    model().showOpenPanel();
    settle();
    ASSERT_EQ(bench.host->openPanels.size(), 1u);
    // Used only until the panel is shown again, because another entry in openPanels may move the
    // existing ones.
    const ModelHost::OpenPanel& panel = bench.host->openPanels[0];
    EXPECT_EQ(panel.message, "Choose negative scans or a folder of scans");
    EXPECT_TRUE(panel.canChooseFiles && panel.canChooseDirectories && panel.allowsMultipleSelection);
    EXPECT_TRUE(model().jobs().empty()) << "a cancelled panel changes nothing";
    // A cancelled panel does not start an addition, so it does not make the notice of an earlier
    // one outdated.
    EXPECT_EQ(model().queueAddGeneration(), 0u);

    bench.host->openPanelAnswer = {folder.path()};
    model().showOpenPanel();
    settle();

    EXPECT_EQ(sources(), Paths{scan});
    EXPECT_EQ(model().queueAddGeneration(), 1u);
}

TEST_F(QueueAdditionTest, TheOpenPanelOffersTheLoadersImageTypesAndOpensWhereItWasLastConfirmed)
{
    // Qt holds the path as a QString. encodeName turns it into the bytes the file system uses,
    // which is what fs::path takes here.
    const fs::path home(QFile::encodeName(QDir::homePath()).toStdString());
    model().showOpenPanel();
    settle();
    ASSERT_EQ(bench.host->openPanels.size(), 1u);
    // The order is compared as well as the content.
    EXPECT_EQ(bench.host->openPanels[0].allowedExtensions,
              (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff", "png", "heic", "nef", "dng", "cr2", "cr3",
                                        "arw", "raf"}));
    EXPECT_EQ(bench.host->openPanels[0].directory, std::optional<fs::path>(home))
        << "the first time, the home folder: not the program's working folder";
    EXPECT_EQ(bench.host->lastOpenFolder, std::nullopt) << "a cancelled panel remembers nothing";

    const fs::path roll = folder / "roll 7";
    const fs::path scan = touchFile(roll / "frame 1.tif");
    fs::create_directories(roll / "outtakes");
    // A file and a folder chosen side by side in "roll 7". The folder to remember is the one that
    // contains them, not the chosen subfolder.
    bench.host->openPanelAnswer = {scan, roll / "outtakes"};
    model().showOpenPanel();
    settle();
    EXPECT_EQ(bench.host->lastOpenFolder, std::optional<fs::path>(roll)) << "the folder the choice was made in";

    // An empty answer cancels the third panel. The fourth is cancelled too, so the remembered
    // folder stays the one confirmed before.
    bench.host->openPanelAnswer.clear();
    model().showOpenPanel();
    settle();
    EXPECT_EQ(bench.host->openPanels[2].directory, std::optional<fs::path>(roll));

    // The remembered folder is now missing from the disk, so the next panel has to fall back to
    // the home folder.
    fs::remove_all(roll);
    model().showOpenPanel();
    settle();
    EXPECT_EQ(bench.host->openPanels[3].directory, std::optional<fs::path>(home)) << "a folder that is gone";
}

}  // namespace
}  // namespace quessel
