// The hand-over in one process: a listener of the lock holder served by this thread's event
// loop, a client on another thread. The socket's place, its permissions, refusals of foreign
// peers and broken messages, and a socket file left behind.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/workspace/persistence/OpenFilesHandOver.h"
#include "app/workspace/persistence/OpenFilesListener.h"
#include "app/workspace/persistence/OpenFilesMessage.h"
#include "app/workspace/persistence/SingleInstanceLock.h"
#include "tests/app/workspace/persistence/HandOverTestSupport.h"
#include "tests/support/HangBackstop.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using Files = std::vector<fs::path>;

constexpr auto patience = test::hangBackstop;  // a backstop: answers come at once

// Leaves a socket file at `path` as a killed copy does: bound, then closed without removing it.
void leaveSocketFileBehind(const fs::path& path)
{
    // Closing a bound Unix socket does not unlink its path, so the file stays while nobody accepts
    // on it. bind() creates no folders, which is why the test that uses this takes the lock first.
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // ASSERT_EQ only leaves this helper. The calling test would go on with the failure recorded.
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
}

// Tests take the lock first and the listener second, so that at scope end the listener goes before
// the lock it was made from. The listener lives on the test's thread and is served only while an
// event loop runs there, which is what handOver() provides.
class HandOverTest : public ::testing::Test {
protected:
    // gtest's ASSERT macros need a void function, so a failure is recorded with EXPECT and shows
    // as nullptr. On success the lock is moved out of the outcome and the caller owns it.
    std::unique_ptr<SingleInstanceLock> acquireLock()
    {
        auto outcome = SingleInstanceLock::acquire(lockFile);
        auto* acquired = std::get_if<SingleInstanceLock::Acquired>(&outcome);
        EXPECT_TRUE(acquired);
        return acquired ? std::move(acquired->lock) : nullptr;
    }

    // Connecting after listen() loses no message, because a client is served only once the event
    // loop runs. The lambda has no receiver object, so it runs directly where the signal is
    // emitted, and it captures the fixture, which outlives the listener held by a test body.
    std::unique_ptr<OpenFilesListener> listenRecording(const SingleInstanceLock& lock, uid_t acceptedUser = ::geteuid())
    {
        auto listener = OpenFilesListener::listen(lock, acceptedUser);
        QObject::connect(listener.get(), &OpenFilesListener::filesHandedOver,
                         [this](const Files& files) { handedOver.push_back(files); });
        return listener;
    }

    // The hand-over's error text, or "" when the files were acknowledged.
    std::string handOver(const Files& files)
    {
        // The error is turned into text on the client's thread so that a test can compare it as a
        // plain value. An exception of another type would come out of whileServing() through the
        // future.
        return test::whileServing([&] {
            try {
                handOverOpenFiles(lockFile, files, patience);
                return std::string();
            } catch (const HandOverError& error) {
                return std::string(error.what());
            }
        });
    }

    test::TemporaryDirectory home;
    // Not const, because one test moves it to a deep folder. Listener and client both start from
    // this path, so changing it before acquireLock() moves both ends together.
    fs::path lockFile = home / "Quessel" / "WorkspaceState.lock";
    fs::path socketFile = home / "Quessel" / "WorkspaceState.socket";
    // One entry per signal, so the size counts messages taken and not files.
    std::vector<Files> handedOver;
};

TEST_F(HandOverTest, FilesReachTheLockHolderInOrderAndAbsolute)
{
    auto lock = acquireLock();
    auto listener = listenRecording(*lock);
    EXPECT_EQ(listener->socketURL(), socketFile);

    // b.tif is named before a.tif so that any sorting on the way would show. The relative path has
    // to be resolved on the client's side, since the message carries absolute paths only.
    EXPECT_EQ(handOver({"/scans/roll 4/b.tif", "/scans/roll 4/a.tif", "relative.tif"}), "");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(handedOver[0], (Files{"/scans/roll 4/b.tif", "/scans/roll 4/a.tif", fs::current_path() / "relative.tif"}));

    EXPECT_EQ(handOver({"/scans/c.tif"}), "");
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_EQ(handedOver[1], Files{"/scans/c.tif"});
}

TEST_F(HandOverTest, TheSocketFileIsForItsUserAloneAndGoesWithTheListener)
{
    auto lock = acquireLock();
    {
        auto listener = listenRecording(*lock);
        // lstat() looks at the directory entry itself, so a link to a socket elsewhere would not
        // pass.
        struct stat status {};
        ASSERT_EQ(::lstat(socketFile.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    // symlink_status() does not follow links, so a dangling link in this place would count as a
    // file left over.
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketFile)));
    EXPECT_NE(handOver({"/scans/a.tif"}), "");  // nobody listens any more
}

TEST_F(HandOverTest, APeerOfAnotherUserIsDisconnectedUnheard)
{
    auto lock = acquireLock();
    auto listener = listenRecording(*lock, ::geteuid() + 1);  // this process now counts as a stranger
    // The peer is turned away by closing the connection, which the client has to report as an
    // error and not as an acknowledgement.
    EXPECT_EQ(handOver({"/scans/a.tif"}), "the running copy closed the connection without taking the files");
    EXPECT_TRUE(handedOver.empty());
}

TEST_F(HandOverTest, AMessageBeyondTheLimitsIsRefusedAndTheListenerServesOn)
{
    auto lock = acquireLock();
    auto listener = listenRecording(*lock);
    struct Case {
        const char* name;
        std::string bytes;
        std::string answer;
    };
    // The answer is what comes back before the connection closes: "R" for a refusal, nothing when
    // the client ends its side with one of two announced paths missing. The s suffix keeps the NUL
    // bytes inside the literals. In the second case the slash plus the maximum number of x makes a
    // path one byte over the limit.
    const Case cases[] = {
        {"too many files", std::to_string(maximumOpenFilesCount + 1) + "\0"s, "R"},
        {"a path too long", "1\0/"s + std::string(maximumOpenFilePathLength, 'x') + "\0"s, "R"},
        {"a relative path", "1\0scan.tif\0"s, "R"},
        {"a message that ends early", "2\0/a.tif\0"s, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::whileServing([&] { return test::exchangeRawBytes(socketFile, c.bytes); }), c.answer) << c.name;
    EXPECT_TRUE(handedOver.empty());
    EXPECT_EQ(handOver({"/scans/a.tif"}), "");
    EXPECT_EQ(handedOver.size(), 1u);
}

// Peers that connect and say nothing: the listener holds only so many at once, pushing out the
// oldest, so a hand-over behind them still gets through; and it drops those whose message is
// not whole within its patience.
TEST_F(HandOverTest, IdlePeersAreHeldWithinABoundAndDroppedWhenTheirPatienceEnds)
{
    auto lock = acquireLock();
    auto listener = listenRecording(*lock);
    const int idlePeers = int(OpenFilesListener::maximumConnections) * 3;
    std::vector<int> idle = test::whileServing([&] {
        std::vector<int> descriptors;
        for (int peer = 0; peer < idlePeers; ++peer)
            descriptors.push_back(test::connectedTo(socketFile));
        return descriptors;
    });
    // Being let in means that connect() succeeded. Most of these peers may already have been
    // pushed out again by now.
    EXPECT_EQ(std::count(idle.begin(), idle.end(), -1), 0) << "every peer was let in";
    EXPECT_LE(listener->connectionCount(), OpenFilesListener::maximumConnections);

    EXPECT_EQ(handOver({"/scans/a.tif"}), "");
    EXPECT_EQ(handedOver.size(), 1u);

    QEventLoop loop;
    // The wait starts after the last idle peer connected, so the patience of all of them has run
    // out when the loop ends. The extra 500 ms leaves room for the timers to fire.
    QTimer::singleShot(OpenFilesListener::messagePatience + 500ms, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(listener->connectionCount(), 0u);
    // Closed only after the count was checked, so the drop to zero comes from the listener and not
    // from peers hanging up.
    for (int descriptor : idle)
        ::close(descriptor);
}

TEST_F(HandOverTest, TheLockHolderReplacesASocketFileLeftBehind)
{
    auto lock = acquireLock();
    // bind() fails on a path that already exists, even when no process listens there, so the
    // listener has to clear this file before it can take the place.
    leaveSocketFileBehind(socketFile);
    auto listener = listenRecording(*lock);
    EXPECT_EQ(handOver({"/scans/a.tif"}), "");
    EXPECT_EQ(handedOver.size(), 1u);
}

TEST_F(HandOverTest, AFileOfAnotherKindInTheSocketsPlaceIsLeftAlone)
{
    auto lock = acquireLock();
    std::ofstream(socketFile) << "notes";
    EXPECT_THROW(OpenFilesListener::listen(*lock), HandOverError);
    std::string kept;
    std::getline(std::ifstream(socketFile), kept);
    EXPECT_EQ(kept, "notes");
}

TEST(HandOverSocketURL, LiesBesideTheLockFileOrInTheRuntimeFolderWhenThatIsTooLong)
{
    const fs::path shortLock = "/home/anna/.local/share/Quessel/WorkspaceState.lock";
    // The socket beside this lock would need 11 + 100 + 8 + 22 = 141 bytes, more than the 108 that
    // sun_path holds on Linux.
    const fs::path longFolder = "/home/anna/" + std::string(100, 'd') + "/Quessel";
    const fs::path runtime = "/run/user/1000";

    EXPECT_EQ(handOverSocketURL(shortLock, runtime), shortLock.parent_path() / "WorkspaceState.socket");

    auto fallback = handOverSocketURL(longFolder / "WorkspaceState.lock", runtime);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->parent_path(), runtime);
    EXPECT_EQ(fallback->filename().string().rfind("Quessel-", 0), 0u);
    EXPECT_EQ(fallback->extension(), ".socket");
    auto otherFolder = handOverSocketURL(longFolder.parent_path() / "x" / "WorkspaceState.lock", runtime);
    EXPECT_NE(otherFolder, fallback);  // two data folders never share a socket

    EXPECT_EQ(handOverSocketURL(longFolder / "WorkspaceState.lock", std::nullopt), std::nullopt);
    // The runtime folder is itself 119 bytes long here, so the fallback does not fit either and
    // there is no socket path at all.
    EXPECT_EQ(handOverSocketURL(longFolder / "WorkspaceState.lock", longFolder), std::nullopt);
}

TEST_F(HandOverTest, BothEndsMeetInTheRuntimeFolderWhenTheDataFolderIsDeep)
{
    test::TemporaryDirectory runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv(), which may invalidate the text getenv() points to. Afterwards the
    // pointer only tells whether the variable was set.
    std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    lockFile = home / std::string(120, 'd') / "Quessel" / "WorkspaceState.lock";
    {
        auto lock = acquireLock();
        auto listener = listenRecording(*lock);
        EXPECT_EQ(listener->socketURL().parent_path(), runtime.path());
        EXPECT_EQ(handOver({"/scans/a.tif"}), "");
    }
    // A variable that was unset must be unset again, because an empty value is not the same to
    // code that reads it later in this process.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(handedOver.size(), 1u);
}

}  // namespace
}  // namespace quessel
