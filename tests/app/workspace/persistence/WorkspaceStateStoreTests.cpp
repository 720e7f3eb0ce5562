// The workspace file through real files: round trips and the exact text, jobs and files that
// cannot be read, setting files aside, stale temporaries and failing writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/Json.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/persistence/SetAside.h"
#include "support/TestPaths.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using brisane::atomicfile::FaultPoint;
using brisane::atomicfile::InjectedFault;
using test::namesIn;
using test::readText;
using test::writeText;
using Store = WorkspaceStateStore;

// A job with every optional member present; bookmarks whose Base64 needs "+", "/" and padding.
Store::PersistedJob fullJob()
{
    // The job's path and rawPath contain a space, so both members are also exercised with a
    // character that a path may hold and JSON leaves unescaped.
    Store::PersistedJob job = test::jobAt("/scans/roll 12/frame-07.tif");
    job.rawPath = "/scans/roll 12/frame-07.nef";
    // Four bytes fill one Base64 group of three and leave one over, which gives the "==" at the
    // end. 0xFB 0xFF begins with the six-bit values 62 and 63, "+" and "/". The golden test looks
    // for the result as "+\/8APg==", so a change here has to be made there too.
    job.sourceBookmark = std::vector<std::uint8_t>{0xFB, 0xFF, 0x00, 0x3E};
    job.rawBookmark = std::vector<std::uint8_t>{'r', 'a', 'w'};
    job.recipe.exposure = 0.35;
    job.recipe.rotationDegrees = 90;
    Store::PersonLabel first;
    first.anchor.bounds = {0.1, 0.2, 0.3, 0.4};
    first.anchor.centroid = {0.25, 0.4};
    first.anchor.areaFraction = 0.05;
    first.anchor.faceBounds = {{0.15, 0.22, 0.05, 0.06}};
    first.ordinal = 1;
    first.position = "left";
    first.customName = "Ada";
    // Sets nothing but its ordinal, so the written text also covers a label whose other members
    // keep their defaults.
    Store::PersonLabel second;
    second.ordinal = 2;
    job.personLabels = std::vector{first, second};
    // Given in lower case while the golden test expects upper case, so the writer's own spelling
    // is tested and not an echo of this text.
    job.appliedFilmBaseID = brisane::Uuid::fromString("0f8fad5b-d9cb-469f-a165-70867728950e");
    job.appliedFilmBaseName = "Portra 400 base";
    job.masterPath = "/exports/frame-07_positive.tif";
    job.jpegPath = "/exports/frame-07_positive.jpg";
    return job;
}

// Pairs the two extremes, so that one file shows the optional members of a job both written and
// left out. The active path names the second job, so it cannot be mistaken for the first in the
// list.
Store::State fullAndBareState()
{
    return test::stateOf({fullJob(), test::jobAt("/scans/bare.jpg")}, "/scans/bare.jpg");
}

// A job element of a file that reads as test::jobAt(sourcePath). (A stored recipe without
// "denoiseChromaOnly" reads it as true, a new recipe has it false.)
std::string readableJobText(const std::string& sourcePath)
{
    // The path is pasted in without escaping: it must contain no quote and no backslash, or the
    // text is no longer the JSON the caller means.
    return R"({"sourcePath": ")" + sourcePath + R"(", "recipe": {"denoiseChromaOnly": false}})";
}

// Members are built in the order of their declaration, and the store needs the folder and the
// clock that stand before it; keep it last. On the way out the order reverses, so the store is
// gone before its folder, and the former time zone comes back after the store.
class WorkspaceStateStoreTest : public ::testing::Test {
protected:
    // Tests plant and inspect the file through this path, so the name has to be the one the store
    // itself uses.
    fs::path file() const { return folder / "WorkspaceState.json"; }
    // Replaces the whole content of the file, then loads through the fixture's one store. Whatever
    // that store remembers of an earlier load is still in force when a loop calls this again.
    Store::LoadOutcome loadText(const std::string& text)
    {
        writeText(file(), text);
        return store.load();
    }

    test::TemporaryDirectory folder;
    // Names of files set aside carry local time. The clock's instant is 21:59:58 UTC, and two
    // hours east of it gives the 235958 in the names the tests expect.
    test::ScopedTimeZone zone;
    // This clock stands still, so two files set aside in one test carry the same stamp. One test
    // relies on that; others have to clear the name away between cases.
    std::shared_ptr<test::FixedWallClock> clock = std::make_shared<test::FixedWallClock>(test::lateOnTheFifthOfMarch());
    Store store{folder.path(), clock};
};

TEST_F(WorkspaceStateStoreTest, StatesRoundTripThroughTheFile)
{
    const Store::State states[] = {
        test::stateOf({}),
        test::stateOf({test::jobAt("/a.tif")}),
        fullAndBareState(),
    };
    // Each state is saved over the one before, in the same folder, so this also covers replacing
    // an existing file.
    for (const Store::State& state : states) {
        ASSERT_TRUE(store.save(state, {}));
        // A second store on the same folder does the reading, so nothing that the saving store
        // remembers can stand in for the file. The empty second member expected below says that no
        // job was found unreadable.
        const Store::LoadOutcome outcome = Store(folder.path()).load();
        ASSERT_TRUE(test::loadedOf(outcome));
        EXPECT_EQ(*test::loadedOf(outcome), (Store::LoadedState{state, {}}));
    }
}

// Sorted keys, absent members left out (never null), padded standard Base64, upper-case UUIDs.
// To write the file anew after a deliberate change of the format:
//   QUESSEL_WRITE_GOLDEN=1 build/tests/app/app_workspace_tests --gtest_filter='*ExactText*'
TEST_F(WorkspaceStateStoreTest, WritesTheExactTextOfTheGoldenFile)
{
    ASSERT_TRUE(store.save(fullAndBareState(), {}));
    const fs::path golden = test::fixturePath("workspace/WorkspaceState.golden.json");
    // With the variable set, the text just written becomes the golden file and is then compared
    // with itself. Such a run proves nothing about the format beyond the fragments checked below,
    // so read the difference in the golden file before keeping it.
    if (std::getenv("QUESSEL_WRITE_GOLDEN"))
        fs::copy_file(file(), golden, fs::copy_options::overwrite_existing);
    const std::string text = readText(file());
    EXPECT_EQ(text, readText(golden));
    // Searches the whole text and not just the values, so no path or name in the state may contain
    // these four letters.
    EXPECT_EQ(text.find("null"), std::string::npos);
    // Pins two habits of the writer besides the Base64: a slash is written as "\/", and a space
    // stands on each side of the colon.
    EXPECT_NE(text.find(R"("sourceBookmark" : "+\/8APg==")"), std::string::npos);
    EXPECT_NE(text.find(R"("appliedFilmBaseID" : "0F8FAD5B-D9CB-469F-A165-70867728950E")"), std::string::npos);
}

// A job that cannot be read is kept whole at its position; the jobs around it still load.
TEST_F(WorkspaceStateStoreTest, AJobThatCannotBeReadLeavesTheOthersReadable)
{
    struct Case {
        const char* name;
        std::string job;
    };
    // The defect named in a row is the one reason its job fails. An empty recipe is readable in
    // itself, because members left out get a value on reading, so the rows with "recipe": {} fail
    // through their other members. A job needs a path and a recipe object; a member that may be
    // absent still spoils the job when it is present and malformed.
    const Case cases[] = {
        {"bookmark not Base64", R"({"sourcePath": "/b", "recipe": {}, "sourceBookmark": "not base64!"})"},
        {"bookmark unpadded", R"({"sourcePath": "/b", "recipe": {}, "sourceBookmark": "Zg"})"},
        {"bookmark a number", R"({"sourcePath": "/b", "recipe": {}, "sourceBookmark": 12})"},
        {"RAW bookmark not Base64", R"({"sourcePath": "/b", "recipe": {}, "rawBookmark": "Zm9v\n"})"},
        {"film base not a UUID", R"({"sourcePath": "/b", "recipe": {}, "appliedFilmBaseID": "portra"})"},
        {"recipe missing", R"({"sourcePath": "/b"})"},
        {"recipe null", R"({"sourcePath": "/b", "recipe": null})"},
        {"recipe member of the wrong kind", R"({"sourcePath": "/b", "recipe": {"exposure": "bright"}})"},
        {"source path missing", R"({"recipe": {}})"},
        {"person label without anchor", R"({"sourcePath": "/b", "recipe": {}, "personLabels": [{"ordinal": 1}]})"},
        {"not an object", R"("/b")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad job stands between two good ones, and the active path names the one after it.
        // This shows that reading goes on past the defect and that the active path still finds its
        // job.
        const std::string text = R"({"version": 2, "activeSourcePath": "/c", "jobs": [)" + readableJobText("/a") + ", " +
                                 c.job + ", " + readableJobText("/c") + "]}";
        const Store::LoadOutcome outcome = loadText(text);
        ASSERT_TRUE(test::loadedOf(outcome));
        const Store::LoadedState& loaded = *test::loadedOf(outcome);
        EXPECT_EQ(loaded.state, test::stateOf({test::jobAt("/a"), test::jobAt("/c")}, "/c"));
        ASSERT_EQ(loaded.unreadableJobs.size(), 1u);
        // Counts places in the file's array, not among the jobs that loaded: the bad element was
        // at 1, although the loaded list now has "/c" at 1.
        EXPECT_EQ(loaded.unreadableJobs[0].originalIndex, 1);
        // Compared as parsed values, so what must survive is the element's content, with members
        // the program could not use, and not its spacing.
        EXPECT_EQ(loaded.unreadableJobs[0].json, Store::JSONValue::fromJson(brisane::parseJson(c.job)));
    }
}

TEST_F(WorkspaceStateStoreTest, EveryJobUnreadableLoadsWithEachAtItsPosition)
{
    // One number, one object without a recipe and one null. A file whose outer form is sound
    // counts as loaded even when none of its jobs can be read, so it is not set aside.
    const Store::LoadOutcome outcome = loadText(R"({"version": 2, "jobs": [1, {"sourcePath": "/x"}, null]})");
    ASSERT_TRUE(test::loadedOf(outcome));
    const Store::LoadedState& loaded = *test::loadedOf(outcome);
    EXPECT_TRUE(loaded.state.jobs.empty());
    ASSERT_EQ(loaded.unreadableJobs.size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.unreadableJobs[i].originalIndex, i);
    // A null in the array is an element like the others and is kept as a value. Dropping it would
    // lose a place in the file's order.
    EXPECT_EQ(loaded.unreadableJobs[2].json, Store::JSONValue::null());
}

// What becomes of whole files: loaded, left untouched as a newer version's, or set aside.
TEST_F(WorkspaceStateStoreTest, FilesAreLoadedLeftToANewerVersionOrSetAside)
{
    enum class Expect { loaded, newer, setAside };
    struct Case {
        const char* name;
        std::string text;
        Expect expect;
        std::int64_t version = 0;        // loaded or newer
        std::size_t unreadableJobs = 0;  // loaded
    };
    const std::string job = readableJobText("/a");
    // A file with a jobs array loads at version 1, 2 or 3. Without one, the version decides: 3 and
    // 12 belong to a newer program, while 2 means damage and is set aside. "3" and 3.5 are not
    // taken as versions, so they cannot claim that protection. In the last row the job lacks a
    // recipe and would have to be carried along, but its number has more digits than a double
    // holds; the whole file is set aside rather than carry an altered value.
    const Case cases[] = {
        {"current and empty", R"({"version": 2, "jobs": []})", Expect::loaded, 2},
        {"version 1 reads through the same records", R"({"version": 1, "jobs": [)" + job + "]}", Expect::loaded, 1},
        {"version 3, every job readable", R"({"version": 3, "jobs": [)" + job + "]}", Expect::loaded, 3},
        {"version 3, one job unreadable", R"({"version": 3, "jobs": [)" + job + ", 7]}", Expect::loaded, 3, 1},
        {"version 3, jobs not an array", R"({"version": 3, "jobs": {}})", Expect::newer, 3},
        {"version 12, not even jobs", R"({"version": 12})", Expect::newer, 12},
        {"version 2, jobs not an array", R"({"version": 2, "jobs": {}})", Expect::setAside},
        {"only {}", "{}", Expect::setAside},
        {"version as the string \"3\"", R"({"version": "3", "jobs": {}})", Expect::setAside},
        {"version as a fraction", R"({"version": 3.5, "jobs": {}})", Expect::setAside},
        {"jobs missing", R"({"version": 2})", Expect::setAside},
        {"active path not a string", R"({"version": 2, "jobs": [], "activeSourcePath": 4})", Expect::setAside},
        {"not JSON", R"({"version": 2, "jobs": [)", Expect::setAside},
        {"empty", "", Expect::setAside},
        {"an array", "[]", Expect::setAside},
        {"an unreadable job that cannot be carried exactly",
         R"({"version": 2, "jobs": [{"sourcePath": "/a", "x": 0.10000000000000000001}]})", Expect::setAside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own folder and store. In a shared folder the second file set aside
        // would get a name ending in "-2", since the clock stands still, and the name expected
        // below would be wrong.
        test::TemporaryDirectory caseFolder;
        Store caseStore(caseFolder.path(), clock);
        const fs::path caseFile = caseFolder / "WorkspaceState.json";
        writeText(caseFile, c.text);
        const Store::LoadOutcome outcome = caseStore.load();
        switch (c.expect) {
        case Expect::loaded:
            ASSERT_TRUE(test::loadedOf(outcome));
            EXPECT_EQ(test::loadedOf(outcome)->state.version, c.version);
            EXPECT_EQ(test::loadedOf(outcome)->unreadableJobs.size(), c.unreadableJobs);
            break;
        case Expect::newer:
            EXPECT_EQ(outcome, Store::LoadOutcome(Store::NewerUnreadable{c.version}));
            // Both the bytes and the folder's listing must be unchanged, so that the newer program
            // finds its file as it left it.
            EXPECT_EQ(readText(caseFile), c.text);
            EXPECT_EQ(namesIn(caseFolder.path()), std::vector<std::string>{"WorkspaceState.json"});
            break;
        case Expect::setAside: {
            // The outcome names both the old and the new place, so the caller can tell the user
            // where the file went.
            const fs::path kept = caseFolder / "WorkspaceState.unreadable-20240305-235958.json";
            EXPECT_EQ(outcome, Store::LoadOutcome(Store::Unreadable{caseFile, kept}));
            EXPECT_EQ(readText(kept), c.text);
            // The file is moved, not copied: the old name must be free, or the next save would
            // write over an unread file.
            EXPECT_FALSE(fs::exists(caseFile));
            // The next save writes a fresh file under the same name.
            EXPECT_TRUE(caseStore.save(test::stateOf({}), {}));
            // The same store that set the file aside saves and loads again. A successful move
            // leaves no refusal behind, unlike the failed one tested further down.
            EXPECT_TRUE(test::loadedOf(caseStore.load()));
            break;
        }
        }
    }
}

TEST_F(WorkspaceStateStoreTest, NoFileCreatesNothingUntilTheFirstSave)
{
    // Neither of the two folder levels exists yet. Loading must create neither, which the check on
    // the upper one shows, and the first save must create both.
    const fs::path dataFolder = folder / "share" / "Quessel";
    Store fresh(dataFolder, clock);
    EXPECT_EQ(fresh.load(), Store::LoadOutcome(Store::NoFile{}));
    EXPECT_FALSE(fs::exists(folder / "share"));
    EXPECT_TRUE(fresh.save(test::stateOf({test::jobAt("/a.tif")}), {}));
    EXPECT_TRUE(fs::is_regular_file(dataFolder / "WorkspaceState.json"));
}

TEST_F(WorkspaceStateStoreTest, WithoutADataFolderNothingIsReadOrWritten)
{
    // With no folder there is nothing to fail on: load reports no file, save reports failure by
    // its result, and no call throws.
    Store nowhere(std::nullopt, clock);
    EXPECT_EQ(nowhere.stateFileURL(), std::nullopt);
    EXPECT_EQ(nowhere.load(), Store::LoadOutcome(Store::NoFile{}));
    EXPECT_FALSE(nowhere.save(test::stateOf({}), {}));
    // There is no result to compare; the test passes if this returns.
    nowhere.clear();
}

TEST_F(WorkspaceStateStoreTest, ADataFolderThatIsAFileMeansNoFileAndSavesFail)
{
    writeText(folder / "occupied", "a file");
    // The data folder's path leads to a regular file, so no file can exist beneath it.
    Store blocked(folder / "occupied", clock);
    EXPECT_EQ(blocked.load(), Store::LoadOutcome(Store::NoFile{}));  // ENOTDIR is "no such file"
    EXPECT_FALSE(blocked.save(test::stateOf({}), {}));
    // The failed save must not have replaced the occupying file with a folder of that name.
    EXPECT_EQ(readText(folder / "occupied"), "a file");
}

TEST_F(WorkspaceStateStoreTest, FilesSetAsideInTheSameSecondAreNumbered)
{
    // The three texts are not JSON, so each load sets one file aside and frees the name for the
    // next. With the clock standing still all three want the same name: the first gets it plain,
    // the others get "-2" and "-3".
    for (const char* text : {"first", "second", "third"}) {
        writeText(file(), text);
        EXPECT_FALSE(test::loadedOf(store.load()));
    }
    // The list is in sorted order, and "-" sorts before ".", so the numbered names come ahead of
    // the plain one although they were made later.
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"WorkspaceState.unreadable-20240305-235958-2.json",
                                                                "WorkspaceState.unreadable-20240305-235958-3.json",
                                                                "WorkspaceState.unreadable-20240305-235958.json"}));
    EXPECT_EQ(readText(folder / "WorkspaceState.unreadable-20240305-235958.json"), "first");
    EXPECT_EQ(readText(folder / "WorkspaceState.unreadable-20240305-235958-2.json"), "second");
}

// When the file cannot be moved aside it stays as it is, and the store never writes or removes
// it again.
TEST_F(WorkspaceStateStoreTest, AFailedSetAsideRefusesSavesAndClearsForTheRestOfTheStoresLife)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int moveError = 0;  // injected into every move
    };
    const Case cases[] = {
        {"all 1000 names taken",
         [this] {
             // Counts from 1, which stands for the plain name without a number, up to and
             // including the limit. One free name would be enough for the move to succeed.
             for (int n = 1; n <= setAsideNameLimit; ++n)
                 writeText(folder / setAsideName("WorkspaceState", "20240305-235958", n, ".json"), "taken");
         }},
        {"the move fails otherwise", [] {}, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder between rows; otherwise the names taken by the first row would make
        // the second fail for the first row's reason.
        fs::remove_all(folder.path());
        fs::create_directory(folder.path());
        c.prepare();
        writeText(file(), "not JSON");
        Store once(folder.path(), clock);
        {
            // The fault lives in this inner block and is gone before the saves below. Their
            // refusal therefore comes from what the store remembers, not from a move that still
            // fails.
            std::optional<InjectedFault> fault;
            if (c.moveError)
                fault.emplace(FaultPoint::rename, c.moveError);
            EXPECT_EQ(once.load(), Store::LoadOutcome(Store::Unreadable{file(), std::nullopt}));
        }
        EXPECT_FALSE(once.save(test::stateOf({}), {}));
        // Clear reports nothing, so the file's text on the next line is the evidence that it was
        // left alone.
        once.clear();
        EXPECT_EQ(readText(file()), "not JSON");
        EXPECT_FALSE(once.save(test::stateOf({}), {}));  // still refused after a clear
        EXPECT_EQ(readText(file()), "not JSON");
    }
}

// Failures to read that say nothing about the file: an interrupted call is retried; a lack
// of resources leaves the file in place and protects it; anything else sets it aside.
TEST_F(WorkspaceStateStoreTest, TransientReadFailuresNeverSetTheFileAside)
{
    enum class Expect { loaded, leftInPlace, setAside };
    struct Case {
        const char* name;
        FaultPoint point;
        int error;
        // Two or three interruptions let a retry get through to the file. The rows with -1 are
        // those where the store is not expected to succeed by trying again.
        int times;
        Expect expect;
    };
    // The error decides what happens, not the call that failed: open and read both appear among
    // the retried rows, among those left in place and among those set aside. An error missing from
    // this table belongs with the last group.
    const Case cases[] = {
        {"interrupted open", FaultPoint::open, EINTR, 2, Expect::loaded},
        {"interrupted read", FaultPoint::read, EINTR, 3, Expect::loaded},
        {"too many open files", FaultPoint::open, EMFILE, -1, Expect::leftInPlace},
        {"too many open files in the system", FaultPoint::open, ENFILE, -1, Expect::leftInPlace},
        {"no memory", FaultPoint::read, ENOMEM, -1, Expect::leftInPlace},
        {"input/output error", FaultPoint::read, EIO, -1, Expect::setAside},
        {"permission denied", FaultPoint::open, EACCES, -1, Expect::setAside},
    };
    const std::string text = R"({"version": 2, "jobs": [)" + readableJobText("/a") + "]}";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(file(), text);
        // A new store for each row, because one that left a file in place refuses every later save
        // and clear, and would fail the rows after it.
        Store caseStore(folder.path(), clock);
        Store::LoadOutcome outcome;
        {
            // Ends with this block, so the calls below meet a file that can be read again.
            InjectedFault fault(c.point, c.error, c.times);
            outcome = caseStore.load();
        }
        switch (c.expect) {
        case Expect::loaded:
            EXPECT_TRUE(test::loadedOf(outcome));
            EXPECT_TRUE(caseStore.save(test::stateOf({}), {}));
            break;
        // The content may be perfectly good, so it is neither moved nor overwritten. The outcome
        // looks like that of a failed move: an old path and no new one.
        case Expect::leftInPlace:
            EXPECT_EQ(outcome, Store::LoadOutcome(Store::Unreadable{file(), std::nullopt}));
            EXPECT_FALSE(caseStore.save(test::stateOf({}), {}));
            caseStore.clear();
            EXPECT_EQ(readText(file()), text);
            break;
        // Moving a file does not need its content to be read, so the text arrives whole even
        // though the load could not get at it.
        case Expect::setAside: {
            const fs::path kept = folder / "WorkspaceState.unreadable-20240305-235958.json";
            EXPECT_EQ(outcome, Store::LoadOutcome(Store::Unreadable{file(), kept}));
            EXPECT_EQ(readText(kept), text);
            // Frees the plain name for the next row. The folder is shared and the clock stands
            // still, so a leftover would push the next file to "-2".
            fs::remove(kept);
            break;
        }
        }
    }
}

TEST_F(WorkspaceStateStoreTest, LoadRemovesTheTemporariesOfInterruptedSavesOnly)
{
    // A temporary's name is a dot, the name of the file being saved, a UUID and ".saving". Of the
    // two that must stay, one belongs to another file and the other has no UUID in that place.
    const std::string stale = ".WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving";
    const std::vector<std::string> others = {".QueueThumbnailAnalyses.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving",
                                             ".WorkspaceState.json.draft.saving"};
    writeText(folder / stale, R"({"version": 2, "jo)");
    for (const std::string& name : others)
        writeText(folder / name, "left alone");
    // The temporary holds the beginning of a state, yet the outcome is that there is no file: a
    // half-written save is removed and not read.
    EXPECT_EQ(store.load(), Store::LoadOutcome(Store::NoFile{}));
    // The two names are listed above in sorted order, which this comparison needs.
    EXPECT_EQ(namesIn(folder.path()), others);
}

// Each failing call of the write leaves the earlier file whole and no temporary behind.
TEST_F(WorkspaceStateStoreTest, FailedWritesKeepTheEarlierFile)
{
    // The write goes to a temporary that takes the file's name by the rename, so a failure at any
    // of these points leaves the old text under the real name.
    const FaultPoint points[] = {FaultPoint::create, FaultPoint::write, FaultPoint::flush, FaultPoint::close,
                                 FaultPoint::rename};
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/earlier.tif")}), {}));
    const std::string earlier = readText(file());
    for (FaultPoint point : points) {
        SCOPED_TRACE(static_cast<int>(point));
        InjectedFault fault(point, EIO);
        EXPECT_FALSE(store.save(test::stateOf({test::jobAt("/later.tif")}), {}));
        // Shows that the save really reached the faulty call. A save that gave up earlier for
        // another reason would pass the other checks.
        EXPECT_EQ(fault.failures(), 1);
        EXPECT_EQ(readText(file()), earlier);
        EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"WorkspaceState.json"});
    }
}

// A save is done when it is durable: a folder that cannot be flushed fails the save.
TEST_F(WorkspaceStateStoreTest, ASaveWhoseFolderCannotBeFlushedFails)
{
    // This flush comes after the rename, so the file already stands under its name and no
    // temporary is left. The result is false all the same, because the new name might not survive
    // a power failure.
    InjectedFault fault(FaultPoint::flushFolder, EIO);
    EXPECT_FALSE(store.save(test::stateOf({test::jobAt("/a.tif")}), {}));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"WorkspaceState.json"});
}

TEST_F(WorkspaceStateStoreTest, AStateThatCannotBeWrittenFailsTheSaveAndKeepsTheEarlierFile)
{
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/earlier.tif")}), {}));
    const std::string earlier = readText(file());
    // Two states that have no valid text: JSON has no form for NaN, and the byte 0xFF does not
    // occur in UTF-8. Both must be noticed before the earlier file is replaced.
    Store::PersistedJob notFinite = test::jobAt("/later.tif");
    notFinite.recipe.exposure = std::numeric_limits<double>::quiet_NaN();
    // The dot ends the hex escape. A digit or a letter from a to f in its place would be read as
    // part of it.
    Store::PersistedJob notUtf8 = test::jobAt("/later-\xFF.tif");
    for (const Store::PersistedJob& job : {notFinite, notUtf8}) {
        EXPECT_FALSE(store.save(test::stateOf({job}), {}));
        EXPECT_EQ(readText(file()), earlier);
    }
}

TEST_F(WorkspaceStateStoreTest, ClearRemovesTheFile)
{
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/a.tif")}), {}));
    store.clear();
    EXPECT_EQ(store.load(), Store::LoadOutcome(Store::NoFile{}));
    store.clear();  // nothing to remove is fine
}

// The model awaits the store through a work item of the store's own queue.
TEST_F(WorkspaceStateStoreTest, OperationsCalledOnTheStoresQueueRunAtOnce)
{
    ASSERT_TRUE(store.save(test::stateOf({test::jobAt("/a.tif")}), {}));
    // Here load is called from the queue it belongs to. If it queued its work and waited for it,
    // it would wait for the very item it runs in and never return, so it has to notice where it is
    // and run directly. The save above takes the other way in, from outside the queue.
    const Store::LoadOutcome outcome = store.queue().sync([this] {
        EXPECT_TRUE(store.queue().isCurrent());
        return store.load();
    });
    EXPECT_TRUE(test::loadedOf(outcome));
    EXPECT_EQ(store.queue().label(), "com.orvel.Quessel.stateStore");
}

TEST(SetAside, StampIsTheLocalTimeOfTheInstant)
{
    struct Case {
        const char* zone;
        const char* stamp;
    };
    // POSIX writes the offset with its sign reversed: "QST-2" is two hours east, 21:59:58 + 2 =
    // 23:59:58, and "QST+10" is ten hours west, 11:59:58.
    const Case cases[] = {{"QST-2", "20240305-235958"}, {"UTC0", "20240305-215958"}, {"QST+10", "20240305-115958"}};
    for (const Case& c : cases) {
        // Each pass restores the previous zone at its end, so the rows do not build on one
        // another.
        test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(setAsideStamp(test::lateOnTheFifthOfMarch()), c.stamp) << c.zone;
    }
}

TEST(SetAside, NamesCarryTheStampAndFromTheSecondOnANumber)
{
    // The first name has no number, so "-1" is never written; numbering begins with 2.
    EXPECT_EQ(setAsideName("WorkspaceState", "20240305-235958", 1, ".json"), "WorkspaceState.unreadable-20240305-235958.json");
    EXPECT_EQ(setAsideName("WorkspaceState", "20240305-235958", 2, ".json"),
              "WorkspaceState.unreadable-20240305-235958-2.json");
    // Called without an extension, the name ends with the number. The dot inside the base name is
    // kept and not taken for the start of an extension.
    EXPECT_EQ(setAsideName("savedFilmBaseLibrary.v1", "20240305-235958", 1000),
              "savedFilmBaseLibrary.v1.unreadable-20240305-235958-1000");
}

}  // namespace
}  // namespace quessel
