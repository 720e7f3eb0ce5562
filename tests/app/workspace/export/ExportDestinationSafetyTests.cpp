// Export names and destination safety on real folders: the listing, the free-name search, the
// refusal of a destination that reaches a queued source file, and the serial listing queue.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "Brisane/platform/SerialQueue.h"
#include "app/workspace/export/ExportFileWrite.h"
#include "app/workspace/export/ExportQueues.h"
#include "support/Gate.h"
#include "support/TestPaths.h"
#include "tests/app/workspace/export/TaskOutcome.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Names = std::unordered_set<std::string>;

// The parent folders are made first because an ofstream does not create them: the open would fail
// without an exception and the test would go on with no file.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file, so compare the
// result with text that is not empty.
std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// There is no SetUp: a test calls bench.makeModel() itself before it uses model() or runs a task
// on the bench.
class ExportDestinationSafetyTest : public ::testing::Test {
protected:
    WorkspaceModel& model() { return bench.model(); }

    test::ModelTestBench bench;
    test::TemporaryDirectory home;
    // Both paths are built from home, so home must stay declared above them. They are only paths
    // at first; a test creates the folders by writing into them.
    fs::path scans = home / "scans";
    fs::path out = home / "out";
};

TEST_F(ExportDestinationSafetyTest, ListsEveryEntryAndNothingForAFolderItCannotList)
{
    bench.makeModel();
    writeText(out / "a_positive.jpg", "a");
    writeText(out / ".hidden", "h");
    fs::create_directories(out / "sub");
    writeText(out / "sub" / "deeper.jpg", "d");
    // The target is not created, so fs::exists, which follows links, answers false for this entry.
    // The listing still has to report its name.
    fs::create_symlink(out / "missing", out / "dangling");

    // The set holds "sub" but not "deeper.jpg": the listing stays on one level.
    EXPECT_EQ(test::runToEnd(bench, WorkspaceModel::exportFolderExistingNames(out)).value,
              (Names{"a_positive.jpg", ".hidden", "sub", "dangling"}));
    // A missing folder and a path that is a plain file both give an empty set as the task's value,
    // not an error.
    EXPECT_EQ(test::runToEnd(bench, WorkspaceModel::exportFolderExistingNames(home / "gone")).value, Names{});
    EXPECT_EQ(test::runToEnd(bench, WorkspaceModel::exportFolderExistingNames(out / "a_positive.jpg")).value,
              Names{});
}

TEST_F(ExportDestinationSafetyTest, FreeNameSkipsEverythingThatExistsAndTakenSidecars)
{
    bench.makeModel();
    writeText(out / "scan_positive.jpg", "1");
    writeText(out / "scan_positive 2.jpg", "2");
    fs::create_symlink(out / "nowhere", out / "scan_positive 3.jpg");  // dangling: still taken
    fs::create_directories(out / "roll");
    writeText(out / ".profile", "p");
    writeText(out / "roll_positive.quessel.json", "{}");  // a JPEG's record: the TIFF moves on
    struct Case {
        const char* fileName;
        const char* expected;
    };
    // The number starts at 2 and goes before the extension. For scan_positive.jpg the plain name,
    // 2 and 3 are taken, so 4 comes out. For roll_positive.tif the image name is free but its
    // sidecar name is not, so image and record move on to 2 together.
    const std::vector<Case> cases = {
        {"scan_positive.jpg", "scan_positive 4.jpg"},
        {"fresh.tif", "fresh.tif"},
        {"roll", "roll 2"},               // no dot: no extension
        {".profile", " 2.profile"},       // only a leading dot: an empty stem
        {"a.b.dng", "a.b.dng"},
        {"roll_positive.tif", "roll_positive 2.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(test::runToEnd(bench, WorkspaceModel::availableExportDestination(out, c.fileName)).value,
                  out / c.expected);
    }
}

// One folder of scans queued in four frames (one with a RAW sibling, one that is not being
// exported), the names of a second folder that reach them, and what an export there meets.
TEST_F(ExportDestinationSafetyTest, RefusesEveryDestinationThatReachesAQueuedFile)
{
    writeText(scans / "Scan.tif", "scan");
    writeText(scans / "frame.tif", "frame");
    writeText(scans / "frame.NEF", "raw");
    // This name holds the single code point U+00E9, while the case below spells it as e followed
    // by U+0301: the same name to a reader, but different bytes.
    writeText(scans / "caf\u00e9.tif", "nfc");
    writeText(scans / "idle.tif", "idle");
    writeText(scans / "odd.quessel.json", "a scan named like a sidecar");
    fs::create_directories(out);
    fs::create_directory_symlink(scans, home / "link");
    // A hard link shares the file itself and not its path, so comparing paths cannot match it to
    // Scan.tif. The scan must exist before it can be linked.
    fs::create_hard_link(scans / "Scan.tif", out / "hard.tif");
    fs::create_symlink(scans / "idle.tif", out / "alias.tif");
    // The image name b.jpg stays free. It is the sidecar written beside it that would go through
    // this link into the scan.
    fs::create_symlink(scans / "Scan.tif", out / "b.quessel.json");

    bench.makeModel();
    bench.addFrame(scans / "Scan.tif");
    bench.addFrame(scans / "frame.tif", scans / "frame.NEF");
    bench.addFrame(scans / "caf\u00e9.tif");
    bench.addFrame(scans / "idle.tif");
    bench.addFrame(scans / "odd.quessel.json");

    struct Case {
        const char* name;
        fs::path destination;
        std::string refusedFor;  // empty: allowed
    };
    // The last column is the queued file's own spelling, not the destination's: SCAN.TIF is
    // refused for "Scan.tif". Among the allowed rows, out / "Scan.tif" shares just its name with a
    // scan, and Scan.jpg would bring Scan.quessel.json, which no frame has queued.
    const std::vector<Case> cases = {
        {"the scan itself", scans / "Scan.tif", "Scan.tif"},
        {"letter case", scans / "SCAN.TIF", "Scan.tif"},
        {"decomposed accent", scans / "cafe\u0301.tif", "caf\u00e9.tif"},
        {"through a link to the folder", home / "link" / "Scan.tif", "Scan.tif"},
        {"through dots", out / ".." / "scans" / "Scan.tif", "Scan.tif"},
        {"a hard link to the scan", out / "hard.tif", "Scan.tif"},
        {"a link to a scan", out / "alias.tif", "idle.tif"},
        {"the RAW sibling", scans / "FRAME.nef", "frame.NEF"},
        {"a frame that is not exported", scans / "idle.tif", "idle.tif"},
        {"the sidecar is a queued file", scans / "odd.jpg", "odd.quessel.json"},
        {"the sidecar links to a scan", out / "b.jpg", "Scan.tif"},
        {"a fresh name", out / "Scan.tif", ""},
        {"another extension beside the scan", scans / "Scan.jpg", ""},
        {"a name that only starts like a scan", scans / "Scan.tif.jpg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Through the save panel's path of the write step: a refusal writes nothing.
        ExportFileWrite write;
        // The export reads Scan.tif in each row, so the refusals for idle.tif or frame.NEF show
        // that files of other frames are protected too.
        write.decodeURL = scans / "Scan.tif";
        write.folder = c.destination.parent_path();
        write.destination = ChosenExportDestination{c.destination, fs::exists(c.destination), std::nullopt};
        write.format = CustomExportOptions::Format::jpeg;
        write.jpegQuality = 0.9;
        write.fileExtension = "jpg";
        // The exporter's list of calls grows through the loop, so a row is measured against the
        // count just before its own write.
        const std::size_t writesBefore = bench.exporter->calls().size();
        const auto outcome = test::runToEnd(bench, model().writeExportFile(write));
        if (c.refusedFor.empty()) {
            EXPECT_FALSE(outcome.error) << outcome.errorMessage();
            EXPECT_EQ(bench.exporter->calls().size(), writesBefore + 1);
            continue;
        }
        // The next line dereferences the refusal, so the test has to stop here when there is none.
        ASSERT_TRUE(outcome.refusal());
        EXPECT_EQ(outcome.refusal()->kind(), ExportDestinationRefusal::Kind::wouldReplaceOriginalScan);
        EXPECT_EQ(outcome.errorMessage(),
                  "This would replace an original scan (" + c.refusedFor + "). Choose a different name or folder.");
        EXPECT_EQ(bench.exporter->calls().size(), writesBefore);
    }
    EXPECT_EQ(readText(scans / "Scan.tif"), "scan");
}

TEST_F(ExportDestinationSafetyTest, TheSourcesListHoldsEveryQueuedFileInQueueOrder)
{
    bench.makeModel();
    bench.addFrame(scans / "a.tif", scans / "a.cr2");
    bench.addFrame(scans / "b.jpg");
    // Paths repeat: the frame with a sibling gives its scan and then the sibling twice, and the
    // frame without one gives its scan twice. Comparing vectors fixes both the order and the
    // repeats.
    EXPECT_EQ(model().exportSourcesList(), (std::vector<fs::path>{scans / "a.tif", scans / "a.cr2", scans / "a.cr2",
                                                                   scans / "b.jpg", scans / "b.jpg"}));
}

TEST_F(ExportDestinationSafetyTest, ProbesWaitTheirTurnOnTheListingQueue)
{
    bench.makeModel();
    writeText(out / "a.jpg", "a");
    test::Gate gate;
    // This job holds the serial queue until the gate opens, so work queued after it cannot begin.
    // It refers to the local gate, which therefore has to be opened before the test returns.
    exportListingQueue().async([&gate] { gate.wait(); });

    auto names = std::make_shared<test::TaskOutcome<Names>>();
    (void)model().tasks().start(test::detail::keepOutcome(WorkspaceModel::exportFolderExistingNames(out), names));
    auto free = std::make_shared<test::TaskOutcome<fs::path>>();
    (void)model().tasks().start(
        test::detail::keepOutcome(WorkspaceModel::availableExportDestination(out, "a.jpg"), free));
    bench.scheduler.runUntilIdle();
    // These are EXPECTs and not ASSERTs, so a failure here still reaches gate.open() and the queue
    // is released.
    EXPECT_FALSE(names->ended);
    EXPECT_FALSE(free->ended);

    gate.open();
    // The probes finish on the listing queue and not on the scheduler, so the test waits for both
    // results instead of draining the scheduler once.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return names->ended && free->ended; }));
    EXPECT_EQ(names->value, Names{"a.jpg"});
    EXPECT_EQ(free->value, out / "a 2.jpg");
}

}  // namespace
}  // namespace quessel
