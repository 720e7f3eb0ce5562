/*
 * Sends a list of files to the already running copy over a local stream socket and waits for its
 * one-byte answer. handOverOpenFiles() derives the socket path from the lock file, encodes the
 * absolute paths, then connects, sends and reads the answer. The listener derives its path with
 * the same handOverSocketURL(), which is how the two copies meet. Sending and receiving do not
 * block; they wait in waitUntilReady() against one shared deadline. Failures are reported as
 * HandOverError.
 */
#include "app/workspace/persistence/OpenFilesHandOver.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "app/workspace/persistence/OpenFilesMessage.h"
#include "app/workspace/persistence/SingleInstanceLock.h"

namespace quessel {

namespace {

using Clock = std::chrono::steady_clock;

// A peer that leaves with data unread resets the connection; both mean the same to the sender.
const char* const closedWithoutTakingFiles = "the running copy closed the connection without taking the files";

bool peerClosed(int error)
{
    return error == EPIPE || error == ECONNRESET;
}

// The size must be strictly smaller because the terminating zero is copied into sun_path too. An
// embedded zero would cut the address short and name another file.
bool fitsSocketAddress(const std::filesystem::path& path)
{
    return path.native().size() < sizeof(sockaddr_un::sun_path) && path.native().find('\0') == std::string::npos;
}

// FNV-1a over the path's bytes: a short name that differs for every data folder in practice.
std::string hexDigestOf(const std::string& bytes)
{
    // Both copies must compute the same digest to find each other, so a change here separates a
    // new copy from one still running the old code.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills the text from the last digit backwards and keeps leading zeros, so the result is 16
    // characters long: a hash of 0x1f gives fourteen zeros and then "1f".
    for (int i = 15; i >= 0; --i, hash >>= 4)
        text[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    return text;
}

// Owns one descriptor and closes it on every way out, including a throw. Copying is forbidden
// because two owners would close the same number twice; a negative value means there is nothing to
// close.
class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor()
    {
        if (value_ >= 0)
            ::close(value_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return value_; }

private:
    int value_;
};

int millisecondsLeft(Clock::time_point deadline)
{
    // Rounds down to whole milliseconds: 2.7 ms left gives 2, and 0.4 ms gives 0, which makes poll
    // return at once. A passed deadline must also give 0, because poll takes a negative timeout as
    // no limit. The upper bound keeps the cast within int.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// Waits until the descriptor is ready for `events` or the deadline passes (false).
bool waitUntilReady(int descriptor, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry{.fd = descriptor, .events = events, .revents = 0};
        int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        // poll also returns here for a hang-up or an error on the socket. The caller's next send
        // or recv then reports which it was.
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        // After a signal the loop polls again with the time left recomputed, so interruptions do
        // not extend the deadline.
        if (errno != EINTR)
            throw HandOverError("could not wait for the running copy: " + errnoDescription(errno));
    }
}

std::string patienceText(std::chrono::milliseconds patience)
{
    return std::to_string(patience.count()) + " ms";
}

void connectWithin(int descriptor, const std::filesystem::path& socketPath, std::chrono::milliseconds patience)
{
    // A connect that finds the listener's backlog full waits, at most this long (a zero
    // timeout would mean waiting for ever).
    patience = std::max(patience, std::chrono::milliseconds(1));
    // Splits the patience into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval timeout{.tv_sec = static_cast<time_t>(patience.count() / 1000),
                    .tv_usec = static_cast<suseconds_t>(patience.count() % 1000 * 1000)};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating zero as well. The path must have passed fitsSocketAddress(), or this
    // would write past sun_path.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.native().size() + 1);
    int result;
    do {
        result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        throw HandOverError("could not reach the running copy at " + socketPath.string() + ": " + errnoDescription(errno));
}

void sendWithin(int descriptor, std::string_view message, Clock::time_point deadline, std::chrono::milliseconds patience)
{
    while (!message.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would
        // end the process. MSG_DONTWAIT leaves the waiting to poll, where the deadline applies.
        ssize_t sent = ::send(descriptor, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            // send may take just part of the message. If 6000 of 10000 bytes go out, the view
            // shrinks to the remaining 4000 and the loop goes on.
            message.remove_prefix(static_cast<std::size_t>(sent));
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!waitUntilReady(descriptor, POLLOUT, deadline))
                throw HandOverError("the running copy did not take the files within " + patienceText(patience));
        } else if (peerClosed(errno)) {
            throw HandOverError(closedWithoutTakingFiles);
        } else {
            throw HandOverError("could not send the files to the running copy: " + errnoDescription(errno));
        }
    }
}

char answerWithin(int descriptor, Clock::time_point deadline, std::chrono::milliseconds patience)
{
    for (;;) {
        char answer = 0;
        // Tries to read before waiting, so an answer that has already arrived counts even if the
        // deadline has just passed.
        ssize_t received = ::recv(descriptor, &answer, 1, MSG_DONTWAIT);
        if (received == 1)
            return answer;
        if (received == 0 || (received < 0 && peerClosed(errno)))
            throw HandOverError(closedWithoutTakingFiles);
        if (errno != EAGAIN && errno != EINTR)
            throw HandOverError("could not hear from the running copy: " + errnoDescription(errno));
        if (!waitUntilReady(descriptor, POLLIN, deadline))
            throw HandOverError("the running copy did not answer within " + patienceText(patience));
    }
}

std::vector<std::filesystem::path> absolutePaths(const std::vector<std::filesystem::path>& files)
{
    std::vector<std::filesystem::path> result;
    result.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        std::error_code error;
        // The running copy may have another current folder, so a relative path would name a
        // different file there.
        result.push_back(std::filesystem::absolute(file, error));
        if (error)
            throw HandOverError("could not make " + file.string() + " absolute: " + error.message());
    }
    return result;
}

}  // namespace

std::optional<std::filesystem::path> handOverSocketURL(const std::filesystem::path& lockFileURL,
                                                       const std::optional<std::filesystem::path>& runtimeFolder)
{
    // Adds 22 bytes to the folder's path, slash included. With the 108-byte sun_path of Linux, a
    // folder path of up to 85 bytes fits.
    std::filesystem::path beside = lockFileURL.parent_path() / "WorkspaceState.socket";
    if (fitsSocketAddress(beside))
        return beside;
    if (!runtimeFolder || runtimeFolder->empty())
        return std::nullopt;
    // Hashes the lock file's path so that copies with different data folders do not share a
    // socket. The name has 31 characters however long that path is.
    std::filesystem::path inRuntimeFolder = *runtimeFolder / ("Quessel-" + hexDigestOf(lockFileURL.native()) + ".socket");
    if (fitsSocketAddress(inRuntimeFolder))
        return inRuntimeFolder;
    return std::nullopt;
}

std::optional<std::filesystem::path> handOverSocketURL(const std::filesystem::path& lockFileURL)
{
    std::optional<std::filesystem::path> runtimeFolder;
    // A relative XDG_RUNTIME_DIR is ignored, as is an unset or empty one; it would depend on each
    // copy's current folder.
    if (const char* folder = std::getenv("XDG_RUNTIME_DIR"); folder && *folder == '/')
        runtimeFolder = std::filesystem::path(folder);
    return handOverSocketURL(lockFileURL, runtimeFolder);
}

void handOverOpenFiles(const std::filesystem::path& lockFileURL, const std::vector<std::filesystem::path>& files,
                       std::chrono::milliseconds patience)
{
    // Taken before anything else, so the time spent connecting is deducted from what sending and
    // answering may use.
    const Clock::time_point deadline = Clock::now() + patience;
    auto socketPath = handOverSocketURL(lockFileURL);
    if (!socketPath)
        throw HandOverError("no socket address fits the data folder " + lockFileURL.parent_path().string());
    auto message = encodeOpenFilesMessage(absolutePaths(files));
    if (!message)
        throw HandOverError("the files are too many, or their paths too long, to hand over");

    Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.get() < 0)
        throw HandOverError("could not make a socket: " + errnoDescription(errno));
    connectWithin(connection.get(), *socketPath, patience);
    sendWithin(connection.get(), *message, deadline, patience);
    char answer = answerWithin(connection.get(), deadline, patience);
    // Any byte other than openFilesAccepted counts as a refusal.
    if (answer != openFilesAccepted)
        throw HandOverError("the running copy refused the files");
}

}  // namespace quessel
