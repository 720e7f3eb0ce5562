// The workspace lock on real files, with stand-ins for the system calls where a failure cannot
// be provoked otherwise (the test machines run as root).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <variant>

#include <gtest/gtest.h>

#include "app/workspace/persistence/SingleInstanceLock.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Lock = SingleInstanceLock;

// F_GETFD fails on a closed descriptor and changes nothing on an open one. The system reuses
// numbers, so ask before anything else is opened, or a closed descriptor may look open again.
bool isOpen(int descriptor)
{
    return ::fcntl(descriptor, F_GETFD) != -1;
}

// The fallback text lets this serve both in failure messages and in comparisons, where it matches
// no expected reason.
std::string reasonOf(const Lock::AcquireOutcome& outcome)
{
    auto* unavailable = std::get_if<Lock::Unavailable>(&outcome);
    return unavailable ? unavailable->reason : "(not unavailable)";
}

// The real calls, remembering every descriptor opened.
struct RecordingCalls {
    // Numbers stay here after they are closed, so a test can ask afterwards whether each one was
    // let go.
    std::vector<int> opened;
    int flockCalls = 0;

    Lock::SystemCalls calls()
    {
        // The real calls are copied into the lambdas, but the recorder is held by pointer: it must
        // outlive the returned calls.
        Lock::SystemCalls real = Lock::SystemCalls::posix();
        return {
            .open = [this, real](const char* path, int flags, unsigned mode) {
                int descriptor = real.open(path, flags, mode);
                // A failed open yields no descriptor to check later.
                if (descriptor >= 0)
                    opened.push_back(descriptor);
                return descriptor;
            },
            .flock = [this, real](int descriptor, int operation) {
                ++flockCalls;
                return real.flock(descriptor, operation);
            },
        };
    }
};

// Zero leaves that call real. A replaced call behaves as the system's does on failure: the comma
// expression sets errno first and then yields -1.
Lock::SystemCalls failing(int openError, int flockError)
{
    Lock::SystemCalls calls = Lock::SystemCalls::posix();
    if (openError)
        calls.open = [openError](const char*, int, unsigned) { return errno = openError, -1; };
    if (flockError)
        calls.flock = [flockError](int, int) { return errno = flockError, -1; };
    return calls;
}

class SingleInstanceLockTest : public ::testing::Test {
protected:
    test::TemporaryDirectory home;
    // Neither "share" nor "Quessel" exists at the start, so acquiring has to create both levels.
    fs::path dataFolder = home / "share" / "Quessel";
    fs::path lockFile = dataFolder / "WorkspaceState.lock";
};

TEST_F(SingleInstanceLockTest, FirstLaunchCreatesTheFolderAndAnEmptyLockFileAndHoldsIt)
{
    auto outcome = Lock::acquire(lockFile);
    auto* acquired = std::get_if<Lock::Acquired>(&outcome);
    ASSERT_TRUE(acquired) << reasonOf(outcome);
    EXPECT_EQ(acquired->lock->url(), lockFile);
    ASSERT_GE(acquired->lock->descriptor(), 0);
    EXPECT_TRUE(::fcntl(acquired->lock->descriptor(), F_GETFD) & FD_CLOEXEC);  // programs it starts inherit nothing
    EXPECT_TRUE(fs::is_regular_file(lockFile));
    EXPECT_EQ(fs::file_size(lockFile), 0u);
}

TEST_F(SingleInstanceLockTest, ASecondCopyFindsItHeldAndKeepsNothingOpen)
{
    // A flock lock belongs to the open file description, so a second open in this same process
    // conflicts as another program's would. `first` must stay alive to the end of the test, since
    // its lock goes with it.
    auto first = Lock::acquire(lockFile);
    ASSERT_TRUE(std::holds_alternative<Lock::Acquired>(first)) << reasonOf(first);

    RecordingCalls second;
    auto outcome = Lock::acquire(lockFile, second.calls());
    EXPECT_TRUE(std::holds_alternative<Lock::HeldByAnotherCopy>(outcome));
    ASSERT_EQ(second.opened.size(), 1u);
    EXPECT_FALSE(isOpen(second.opened.front()));
}

TEST_F(SingleInstanceLockTest, TheNextCopyAcquiresOnceTheHolderIsGoneThoughTheFileStays)
{
    // Kept outside the block because the lock object, and with it the descriptor, is gone when the
    // block ends.
    int firstDescriptor;
    {
        auto first = Lock::acquire(lockFile);
        ASSERT_TRUE(std::holds_alternative<Lock::Acquired>(first)) << reasonOf(first);
        firstDescriptor = std::get<Lock::Acquired>(first).lock->descriptor();
    }
    // Checked before the next acquire, which may be given the same number.
    EXPECT_FALSE(isOpen(firstDescriptor));
    ASSERT_TRUE(fs::exists(lockFile));
    auto next = Lock::acquire(lockFile);
    EXPECT_TRUE(std::holds_alternative<Lock::Acquired>(next)) << reasonOf(next);
}

TEST_F(SingleInstanceLockTest, AnInterruptedLockAttemptIsRetried)
{
    RecordingCalls recording;
    Lock::SystemCalls calls = recording.calls();
    int interruptions = 2;
    // The capture copies the recording call before the assignment replaces it; calling
    // `calls.flock` inside would lead back to this lambda.
    calls.flock = [&, real = calls.flock](int descriptor, int operation) {
        if (interruptions-- > 0) {
            // Interrupted attempts do not reach the recorder, so they are counted here: two
            // interruptions and one real call make 3.
            ++recording.flockCalls;
            errno = EINTR;
            return -1;
        }
        return real(descriptor, operation);
    };
    auto outcome = Lock::acquire(lockFile, calls);
    EXPECT_TRUE(std::holds_alternative<Lock::Acquired>(outcome)) << reasonOf(outcome);
    EXPECT_EQ(recording.flockCalls, 3);
}

TEST_F(SingleInstanceLockTest, FailuresMakeTheLockUnavailableWithTheirReason)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        fs::path lockFile;
        int openError;
        int flockError;
        std::string reason;
    };
    const fs::path regularFile = home / "share";  // a file where the data folder should be
    // The length is explicit because a plain literal would end at the null: 9 characters, the null
    // and 10 more make 20. As a C string the path would name a different, shorter file.
    const fs::path noRepresentation = dataFolder / std::string("Workspace\0State.lock", 20);
    // The numbers in the reasons are Linux errno values. The last reason stops after the colon,
    // leaving the system's own wording open.
    const std::vector<Case> cases = {
        {"the folder is not writable", {}, lockFile, EACCES, 0,
         "could not open " + lockFile.string() + ": Permission denied (errno 13)"},
        {"a path the system cannot take", {}, noRepresentation, 0, 0,
         "could not open " + noRepresentation.string() + ": Invalid argument (errno 22)"},
        {"a folder where the lock file should be", [this] { fs::create_directories(lockFile); }, lockFile, 0, 0,
         "could not open " + lockFile.string() + ": Is a directory (errno 21)"},
        {"locking fails otherwise", {}, lockFile, 0, ENOLCK,
         "could not lock " + lockFile.string() + ": No locks available (errno 37)"},
        {"a file where the data folder should be",
         [regularFile] { std::ofstream(regularFile) << "not a folder"; }, regularFile / "Quessel" / "WorkspaceState.lock",
         0, 0, "could not create " + (regularFile / "Quessel").string() + ": "},
    };
    for (const Case& c : cases) {
        // Earlier cases leave a folder at the lock path or a file in place of "share", so each
        // case starts from nothing.
        fs::remove_all(home / "share");
        if (c.arrange)
            c.arrange();
        auto outcome = Lock::acquire(c.lockFile, failing(c.openError, c.flockError));
        // Just the expected length is compared, so a longer reason passes; substr clamps when the
        // reason is shorter.
        EXPECT_EQ(reasonOf(outcome).substr(0, c.reason.size()), c.reason) << c.name;
    }
}

TEST_F(SingleInstanceLockTest, ALockFailureClosesTheOpenedFile)
{
    RecordingCalls recording;
    Lock::SystemCalls calls = recording.calls();
    // Opening still goes through the recorder, so the failure comes when a descriptor is already
    // held and has to be closed.
    calls.flock = [](int, int) { return errno = ENOLCK, -1; };
    auto outcome = Lock::acquire(lockFile, calls);
    ASSERT_TRUE(std::holds_alternative<Lock::Unavailable>(outcome));
    ASSERT_EQ(recording.opened.size(), 1u);
    EXPECT_FALSE(isOpen(recording.opened.front()));
}

TEST(SingleInstanceLockFile, LiesInTheQuesselFolderOfTheDataLocation)
{
    test::TemporaryDirectory home;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Later the pointer is
    // tested for null alone, to tell an unset variable, which is unset again, from an empty one.
    std::string previous = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    // Asked while the variable points into the temporary home; the environment is restored before
    // the result is checked, as it is shared by the whole test program.
    auto url = Lock::lockFileURL();
    if (saved)
        ::setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(url, home / "Quessel" / "WorkspaceState.lock");
}

TEST(ErrnoDescription, IsTheSystemMessageWithTheNumber)
{
    EXPECT_EQ(errnoDescription(EACCES), "Permission denied (errno 13)");
    // On Linux EWOULDBLOCK is the same number as EAGAIN, hence this text and 11.
    EXPECT_EQ(errnoDescription(EWOULDBLOCK), "Resource temporarily unavailable (errno 11)");
}

}  // namespace
}  // namespace quessel
