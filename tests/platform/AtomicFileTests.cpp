/*
 * Exercises file writes that build the new content in a temporary near the destination and install
 * it in one step, so that a failure leaves the earlier file whole. Three writing routes are
 * covered: a saving temporary named after its file, an unnamed temporary file, and a hidden folder
 * used when unnamed files are switched off. InjectedFault objects make a chosen step fail while
 * they are in scope. The switch for unnamed files outlasts the call that sets it, so code that
 * turns it off must turn it on again. Other tests cover bounded reads, moves that refuse a taken
 * name, and the removal of what interrupted writes left.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/Uuid.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;
using namespace brisane::atomicfile;
using quessel::test::TemporaryDirectory;

namespace {

// Reads without the library's own readFile, so that the write tests do not depend on it. A missing
// file also gives an empty string, so an empty result does not prove that the file exists.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts hidden names too and leaves out only "." and "..", so a forgotten dot-named temporary
// raises the count. It does not look into subfolders.
std::size_t entryCount(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// POSIX umask can only be read by setting a new one, so the mask is zero for a moment and then put
// back.
mode_t currentUmask()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

TEST(AtomicFile, WritesAndReplacesWholeFilesLeavingNothingBehind)
{
    TemporaryDirectory folder;
    writeFileAtomically(folder / "state.json", std::string_view("{\"a\" : 1}"));
    EXPECT_EQ(readText(folder / "state.json"), "{\"a\" : 1}");
    writeFileAtomically(folder / "state.json", std::string_view("{}"));
    EXPECT_EQ(readText(folder / "state.json"), "{}");
    // One entry means that neither write left its temporary behind.
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicFile, NeverReplaceRefusesAnExistingFileWithEEXIST)
{
    TemporaryDirectory folder;
    writeFileAtomically(folder / "taken", std::string_view("first"));
    try {
        writeFileAtomically(folder / "taken", std::string_view("second"), InstallMode::neverReplace);
        // Without this line the test would also pass when nothing is thrown.
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    // The refusal must spare the existing content and also clean up the temporary that held
    // "second".
    EXPECT_EQ(readText(folder / "taken"), "first");
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicFile, HiddenTemporaryDirectoryLivesBesideTheDestinationUntilDestroyed)
{
    TemporaryDirectory folder;
    fs::path made;
    {
        HiddenTemporaryDirectory directory(folder / "out.tif");
        made = directory.path();
        // Being in the destination's own folder keeps both on one file system, which a rename
        // needs.
        EXPECT_EQ(made.parent_path(), folder.path());
        EXPECT_EQ(made.filename().string().front(), '.');
        // The stream is a temporary object that closes at the end of this statement, so its
        // content is written out before the install below.
        std::ofstream(made / "inside") << "x";
        installFile(made / "inside", folder / "out.tif", InstallMode::neverReplace);
        EXPECT_EQ(readText(folder / "out.tif"), "x");
    }
    // The destructor ran at the end of the block above and removed the folder, while the installed
    // file stays.
    EXPECT_FALSE(fs::exists(made));
}

TEST(AtomicFile, ErrorsCarryTheSystemsCode)
{
    TemporaryDirectory folder;
    try {
        // Missing parent folders are not created; the caller gets the system's own error.
        writeFileAtomically(folder / "no such folder" / "file", std::string_view("x"));
        ADD_FAILURE() << "nothing was thrown";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

// --- saving temporaries, the fault seam, moves that never replace, whole-file reads ---

namespace {

using WriteFunction = void (*)(const fs::path&, std::string_view);

void writeThroughSavingTemporary(const fs::path& destination, std::string_view text)
{
    writeFileThroughSavingTemporary(destination, text);
}

// Forces the hidden folder route and turns the switch back on whether or not the write throws. The
// rethrow passes the original error on to codeOf.
void writeThroughHiddenDirectory(const fs::path& destination, std::string_view text)
{
    setUnnamedTemporaryFilesAllowed(false);
    try {
        writeFileAtomically(destination, text);
    } catch (...) {
        setUnnamedTemporaryFilesAllowed(true);
        throw;
    }
    setUnnamedTemporaryFilesAllowed(true);
}

// Takes the unnamed route only while the switch is on, which is why each user of the switch
// restores it.
void writeThroughUnnamedFile(const fs::path& destination, std::string_view text)
{
    writeFileAtomically(destination, text);
}

// Turns a thrown file error into its code. An empty code means that nothing was thrown, so
// comparing with an expected error fails in that case. Exceptions of other types pass through and
// fail the test.
std::error_code codeOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const fs::filesystem_error& error) {
        return error.code();
    }
    return {};
}

}  // namespace

TEST(AtomicFile, SavingTemporaryIsNamedAfterItsFileBesideIt)
{
    const brisane::Uuid id = *brisane::Uuid::fromString("0F8FAD5B-D9CB-469F-A165-70867728950E");
    // The name is a dot, the file's name, a dot, the id and ".saving". The dot hides it, and the
    // id keeps two saves of the same file from sharing a temporary.
    EXPECT_EQ(savingTemporaryFor("/data/Quessel/WorkspaceState.json", id),
              fs::path("/data/Quessel/.WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving"));
}

TEST(AtomicFile, RecognisesOnlyTheSavingTemporariesOfItsOwnFile)
{
    struct Case {
        const char* name;
        bool temporary;
    };
    // A match needs the leading dot, this file's own name, a complete UUID in either case and the
    // exact ending. The fourth entry is one digit short and is refused, as is a temporary of
    // another file.
    const Case cases[] = {
        {".WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving", true},
        {".WorkspaceState.json.0f8fad5b-d9cb-469f-a165-70867728950e.saving", true},
        {".WorkspaceState.json.not-a-uuid.saving", false},
        {".WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950.saving", false},
        {".WorkspaceState.json..saving", false},
        {"WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving", false},
        {".WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saved", false},
        {".QueueThumbnailAnalyses.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving", false},
        {".WorkspaceState.json", false},
        {"WorkspaceState.json", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSavingTemporaryOf(c.name, "WorkspaceState.json"), c.temporary) << c.name;
}

TEST(AtomicFile, RemovesWhatInterruptedSavesOfTheFileLeftAndNothingElse)
{
    TemporaryDirectory folder;
    const char* removed[] = {".WorkspaceState.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving",
                             ".WorkspaceState.json.6BA7B810-9DAD-41D1-80B4-00C04FD430C8.saving"};
    // The draft name has the right start and ending but no UUID in between, so it may belong to
    // someone else and must stay.
    const char* kept[] = {"WorkspaceState.json", ".WorkspaceState.json.draft.saving",
                          ".QueueThumbnailAnalyses.json.0F8FAD5B-D9CB-469F-A165-70867728950E.saving"};
    for (const char* name : removed)
        std::ofstream(folder / name) << "partial";
    for (const char* name : kept)
        std::ofstream(folder / name) << "kept";
    removeSavingTemporaries(folder / "WorkspaceState.json");
    for (const char* name : removed)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    removeSavingTemporaries(folder / "no such folder" / "WorkspaceState.json");  // passes over
}

TEST(AtomicFile, SavingTemporaryWritesReplaceTheFileAndLeaveNothingElse)
{
    TemporaryDirectory folder;
    writeFileThroughSavingTemporary(folder / "WorkspaceState.json", std::string_view("first"));
    writeFileThroughSavingTemporary(folder / "WorkspaceState.json", std::string_view("second"));
    EXPECT_EQ(readText(folder / "WorkspaceState.json"), "second");
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

// Each failing call leaves the earlier file whole and no temporary; the error is the call's.
TEST(AtomicFile, FailuresLeaveTheEarlierFileWholeAndNoTemporary)
{
    struct Case {
        const char* name;
        FaultPoint point;
        int error;
    };
    // Every step gets a different error number, so the code that comes back shows which step
    // failed.
    const Case cases[] = {
        {"create", FaultPoint::create, EMFILE}, {"write", FaultPoint::write, ENOSPC},
        {"flush", FaultPoint::flush, EIO},      {"close", FaultPoint::close, EDQUOT},
        {"rename", FaultPoint::rename, EXDEV},
    };
    // Holding the routes as plain function pointers lets one loop run each of them against every
    // fault, and lets the unnamed route be recognised by comparison below.
    const std::pair<const char*, WriteFunction> writers[] = {{"saving temporary", writeThroughSavingTemporary},
                                                             {"hidden directory", writeThroughHiddenDirectory},
                                                             {"unnamed file", writeThroughUnnamedFile}};
    for (const auto& writer : writers)
        for (const Case& c : cases) {
            const auto& [writerName, write] = writer;
            if (write == writeThroughUnnamedFile && c.point == FaultPoint::close)
                continue;  // an unnamed file is flushed and linked while it is open: it has no close to check
            SCOPED_TRACE(std::string(writerName) + ", " + c.name);
            TemporaryDirectory folder;
            // The earlier file is written before the fault exists; otherwise this write would use
            // it up.
            write(folder / "state.json", "earlier");
            InjectedFault fault(c.point, c.error);
            // The lambda uses writer.second and not the name write, because capturing a structured
            // binding is not allowed before C++20. The comparison is between two error codes, so
            // the category has to match as well as the number.
            EXPECT_EQ(codeOf([&] { writer.second(folder / "state.json", "later"); }),
                      std::error_code(c.error, std::generic_category()));
            // A count of exactly one shows that the step was really reached and that its failure
            // was not retried.
            EXPECT_EQ(fault.failures(), 1);
            EXPECT_EQ(readText(folder / "state.json"), "earlier");
            EXPECT_EQ(entryCount(folder.path()), 1u);
        }
}

TEST(AtomicFile, AFailedFolderFlushIsReportedWithTheNewFileInPlace)
{
    TemporaryDirectory folder;
    writeFileThroughSavingTemporary(folder / "state.json", std::string_view("earlier"));
    InjectedFault fault(FaultPoint::flushFolder, EIO);
    // The folder is flushed after the rename, so this error arrives when the new content is
    // already in place. A caller must not take the exception to mean that the earlier file is
    // still there.
    EXPECT_EQ(codeOf([&] { writeFileThroughSavingTemporary(folder / "state.json", std::string_view("later")); }),
              std::errc::io_error);
    EXPECT_EQ(readText(folder / "state.json"), "later");
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST(AtomicFile, InjectedFaultsFailOnlyTheirPathsAndOnlyAsOftenAsAsked)
{
    TemporaryDirectory folder;
    {
        InjectedFault interrupted(FaultPoint::write, EINTR, 3);  // writes are retried after EINTR
        writeFileThroughSavingTemporary(folder / "a.json", std::string_view("a"));
        EXPECT_EQ(interrupted.failures(), 3);
    }
    EXPECT_EQ(readText(folder / "a.json"), "a");

    // The filter goes by file name: the image write passes and the sidecar's fails. The write step
    // therefore has to report a path ending in the destination's name, even while it writes to a
    // temporary.
    InjectedFault sidecarsOnly(FaultPoint::write, ENOSPC, -1,
                               [](const fs::path& path) { return path.filename() == "b.quessel.json"; });
    writeFileAtomically(folder / "b.tif", std::string_view("image"));
    EXPECT_EQ(codeOf([&] { writeFileAtomically(folder / "b.quessel.json", std::string_view("{}")); }),
              std::errc::no_space_on_device);
    EXPECT_EQ(readText(folder / "b.tif"), "image");
    // There was no earlier sidecar, so a failed write must leave no file under that name at all.
    EXPECT_FALSE(fs::exists(folder / "b.quessel.json"));
}

TEST(AtomicFile, MoveWithoutReplacingRefusesATakenNameWithEEXIST)
{
    TemporaryDirectory folder;
    std::ofstream(folder / "from") << "moved";
    std::ofstream(folder / "taken") << "taken";
    EXPECT_EQ(codeOf([&] { moveWithoutReplacing(folder / "from", folder / "taken"); }), std::errc::file_exists);
    // Neither the refusal nor the attempt may touch the file that holds the name.
    EXPECT_EQ(readText(folder / "taken"), "taken");
    moveWithoutReplacing(folder / "from", folder / "free");
    EXPECT_EQ(readText(folder / "free"), "moved");
    // A move, not a copy: the source name is gone once the new one exists.
    EXPECT_FALSE(fs::exists(folder / "from"));
}

TEST(AtomicFile, ReadFileReadsWholeFilesAndReportsTheSystemsCode)
{
    TemporaryDirectory folder;
    std::string large(200000, 'x');
    // A different last byte shows that the true end of the file was read and not only the right
    // number of bytes.
    large.back() = 'y';
    writeFileAtomically(folder / "large", std::string_view(large));
    const std::size_t bound = 1 << 20;
    EXPECT_EQ(readFile(folder / "large", bound), large);
    {
        // Two interrupted reads are retried without the caller noticing, and no bytes are lost or
        // read twice.
        InjectedFault interrupted(FaultPoint::read, EINTR, 2);
        EXPECT_EQ(readFile(folder / "large", bound), large);
        EXPECT_EQ(interrupted.failures(), 2);
    }
    {
        // Opening is retried after EINTR in the same way as reading.
        InjectedFault interrupted(FaultPoint::open, EINTR, 2);
        EXPECT_EQ(readFile(folder / "large", bound), large);
    }
    {
        // Only interruptions are retried; another error such as ENOMEM is reported at once.
        InjectedFault noMemory(FaultPoint::read, ENOMEM);
        EXPECT_EQ(codeOf([&] { readFile(folder / "large", bound); }), std::errc::not_enough_memory);
    }
    EXPECT_EQ(codeOf([&] { readFile(folder / "missing", bound); }), std::errc::no_such_file_or_directory);
    EXPECT_EQ(codeOf([&] { readFile(folder / "large" / "below", bound); }), std::errc::not_a_directory);
    // On Linux a folder can be opened for reading, so opening alone would not reveal this error.
    EXPECT_EQ(codeOf([&] { readFile(folder.path(), bound); }), std::errc::is_a_directory);
}

// A file longer than the reader's bound, or one that never ends, is refused with EFBIG before
// it can take the memory: exactly the bound still reads.
TEST(AtomicFile, ReadFileRefusesWhatExceedsItsBoundAndDevicesThatNeverEnd)
{
    TemporaryDirectory folder;
    const std::string text(100000, 'x');
    writeFileAtomically(folder / "text", std::string_view(text));
    // The system reports a size of 0 for this device although its data never ends, so a size check
    // before reading cannot catch it. The bytes have to be counted as they arrive.
    ASSERT_EQ(::symlink("/dev/zero", (folder / "endless").c_str()), 0);
    // The bound is inclusive: 100000 bytes pass with a bound of 100000 and fail with 99999.
    EXPECT_EQ(readFile(folder / "text", text.size()), text);
    EXPECT_EQ(codeOf([&] { readFile(folder / "text", text.size() - 1); }), std::errc::file_too_large);
    EXPECT_EQ(codeOf([&] { readFile(folder / "endless", 1 << 20); }), std::errc::file_too_large);
}

TEST(AtomicFile, ReadFileDoesNotWaitForTheWriterOfANamedPipe)
{
    TemporaryDirectory folder;
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // An ordinary open for reading waits until someone opens the pipe for writing, which would
    // hang the test here. Opened without blocking, a pipe that has no writer reads as ended at
    // once, hence the empty string.
    EXPECT_EQ(readFile(folder / "pipe", 1 << 20), "");
}

// What an install removes before it writes: hidden install folders and files no running process
// holds (a killed export's), never one in use and never anything else.
TEST(AtomicFile, AnInstallRemovesOnlyWhatKilledProcessesLeft)
{
    TemporaryDirectory folder;
    fs::create_directory(folder / ".quessel-install-AbAnDo");
    std::ofstream(folder / ".quessel-install-AbAnDo" / "half.tif") << "half";
    std::ofstream(folder / ".quessel-install-C0FFEE") << "linked but never renamed";
    // These two each have half of the pattern: the first has the dot without the prefix, the
    // second the prefix without the dot. Both must survive.
    std::ofstream(folder / ".hidden") << "the user's";
    std::ofstream(folder / "quessel-install-notHidden") << "the user's";
    // Lives to the end of the test, so its folder counts as in use during both rounds although its
    // name follows the same pattern as the abandoned ones.
    HiddenTemporaryDirectory inUse(folder / "other.tif");
    std::ofstream(inUse.path() / "being-written") << "x";

    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "hidden folder");
        setUnnamedTemporaryFilesAllowed(unnamed);
        writeFileAtomically(folder / "state.json", std::string_view("{}"));
        setUnnamedTemporaryFilesAllowed(true);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.insert(entry.path().filename().string());
        // Comparing the full set of names catches leftovers that stayed as well as files that were
        // wrongly removed.
        EXPECT_EQ(names, (std::set<std::string>{".hidden", "quessel-install-notHidden", "state.json",
                                                 inUse.path().filename().string()}));
        EXPECT_TRUE(fs::exists(inUse.path() / "being-written"));
        fs::create_directory(folder / ".quessel-install-AbAnDo");  // for the second round
    }
}

TEST(AtomicFile, UnnamedAndHiddenFolderWritesGiveTheSameFile)
{
    TemporaryDirectory folder;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "hidden folder");
        setUnnamedTemporaryFilesAllowed(unnamed);
        writeFileAtomically(folder / "a.json", std::string_view(unnamed ? "unnamed" : "hidden"));
        // The switch has to be set before the temporary is made, since that is when its kind is
        // expected to follow the setting.
        TemporaryFile temporary(folder / "b.json", "b.json");
        EXPECT_EQ(temporary.isUnnamed(), unnamed);
        // Even the unnamed kind offers a path that ordinary code can open and write through, so a
        // library that only takes file names can fill it.
        std::ofstream(temporary.path()) << "through the path";
        temporary.install(folder / "b.json", InstallMode::replaceExisting);
        // Restored before the checks, because a failing ASSERT leaves the test at once and would
        // skip a later reset.
        setUnnamedTemporaryFilesAllowed(true);
        EXPECT_EQ(readText(folder / "a.json"), unnamed ? "unnamed" : "hidden");
        EXPECT_EQ(readText(folder / "b.json"), "through the path");
        struct stat status;
        ASSERT_EQ(::stat((folder / "b.json").c_str(), &status), 0);
        // The installed file gets the permissions of any newly created file: with a umask of 022
        // that is 0644. A private mode from the temporary must not carry over to the destination.
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~currentUmask());
    }
    // Two rounds over the same two names leave just those files, whichever route was used.
    EXPECT_EQ(entryCount(folder.path()), 2u);
}

// A flush ahead of the install takes a failed write's error from the file, so a later flush would
// succeed over lost data: the install refuses with that error and the earlier file stays.
TEST(AtomicFile, AFailedWriteBackRefusesTheInstall)
{
    TemporaryDirectory folder;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporary file" : "hidden folder");
        setUnnamedTemporaryFilesAllowed(unnamed);
        writeFileAtomically(folder / "b.json", std::string_view("earlier"));
        {
            TemporaryFile temporary(folder / "b.json", "b.json");
            std::ofstream(temporary.path()) << "later";
            {
                // The fault ends with the inner block, so the later refusal cannot come from a
                // fresh failure: the temporary has to remember this one.
                InjectedFault fault(FaultPoint::writeBack, EIO);
                // The failure is kept and not thrown here; it surfaces at the install.
                temporary.writeBack();
                EXPECT_EQ(fault.failures(), 1);
            }
            EXPECT_EQ(codeOf([&] { temporary.install(folder / "b.json", InstallMode::replaceExisting); }),
                      std::errc::io_error);
        }
        setUnnamedTemporaryFilesAllowed(true);
        EXPECT_EQ(readText(folder / "b.json"), "earlier");
        EXPECT_EQ(entryCount(folder.path()), 1u);
    }
}
