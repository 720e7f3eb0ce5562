/*
 * Lets the workspace lock's holder receive files from other copies on a local socket, driven by
 * the Qt event loop. listen() binds the socket and builds the object; acceptPendingConnections()
 * takes in peers of the accepted user and hold() gives each a notifier, a timer and a message
 * reader. readFrom() feeds the reader until the message is whole or refused, then answers, closes
 * and, if whole, emits filesHandedOver. connections_, keyed by descriptor, is the shared state,
 * and dropConnection() is where entries leave it.
 */
#include "app/workspace/persistence/OpenFilesListener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <QSocketNotifier>
#include <QTimer>

#include "app/workspace/persistence/OpenFilesHandOver.h"
#include "app/workspace/persistence/OpenFilesMessage.h"
#include "app/workspace/persistence/SingleInstanceLock.h"

namespace quessel {

struct OpenFilesListener::Connection {
    std::uint64_t number = 0;  // in the order of acceptance
    QSocketNotifier* notifier = nullptr;
    QTimer* patience = nullptr;  // drops the connection when its message is not whole in time
    OpenFilesMessageReader reader;
};

namespace {

constexpr int backlog = 16;

// lstat does not follow a symbolic link, so a link at this path is judged as itself and not as the
// socket it may point to.
std::optional<brisane::FileObjectIdentity> socketFileAt(const std::filesystem::path& path, bool* isSocket = nullptr)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    if (isSocket)
        *isSocket = S_ISSOCK(status.st_mode);
    return brisane::FileObjectIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// A socket file left behind by a copy that was killed is removed; anything else is not ours.
void removeStaleSocketFile(const std::filesystem::path& path)
{
    bool isSocket = false;
    if (!socketFileAt(path, &isSocket))
        return;
    if (!isSocket)
        throw HandOverError("could not listen on " + path.string() + ": another kind of file is in the way");
    // ENOENT is accepted because the file being gone already is the result wanted.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw HandOverError("could not remove the stale socket " + path.string() + ": " + errnoDescription(errno));
}

std::optional<uid_t> peerUser(int descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    // The kernel supplies these credentials, so the peer cannot choose them in its message.
    return credentials.uid;
}

[[noreturn]] void failToListen(int descriptor, const std::filesystem::path& path, bool bound)
{
    // Saved first because unlink and close may change errno before the message is built.
    int error = errno;
    if (bound)
        ::unlink(path.c_str());
    ::close(descriptor);
    throw HandOverError("could not listen on " + path.string() + ": " + errnoDescription(error));
}

}  // namespace

std::unique_ptr<OpenFilesListener> OpenFilesListener::listen(const SingleInstanceLock& lock, uid_t acceptedUser)
{
    auto path = handOverSocketURL(lock.url());
    if (!path)
        throw HandOverError("no socket address fits the data folder " + lock.url().parent_path().string());
    // bind fails with EADDRINUSE while a file exists at the path, so the leftover has to go first.
    // The caller passes the instance lock it holds, which is why a socket found here is taken as
    // stale.
    removeStaleSocketFile(*path);

    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        throw HandOverError("could not make a socket: " + errnoDescription(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->c_str(), path->native().size() + 1);
    // A failed bind created no file, hence false: unlinking could remove one that belongs to
    // something else.
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        failToListen(descriptor, *path, false);
    // Nobody can connect before listen(), and after the chmod only this user may.
    if (::chmod(path->c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(descriptor, backlog) != 0)
        failToListen(descriptor, *path, true);
    // Remembers the device and inode of the file just made, so the destructor can tell it from a
    // later one at the same path.
    auto socketFile = socketFileAt(*path);
    if (!socketFile)
        failToListen(descriptor, *path, false);
    return std::unique_ptr<OpenFilesListener>(new OpenFilesListener(descriptor, *path, *socketFile, acceptedUser));
}

OpenFilesListener::OpenFilesListener(int descriptor, std::filesystem::path socketURL,
                                     brisane::FileObjectIdentity socketFile, uid_t acceptedUser)
    : descriptor_(descriptor),
      socketURL_(std::move(socketURL)),
      socketFile_(socketFile),
      acceptedUser_(acceptedUser),
      listening_(new QSocketNotifier(descriptor, QSocketNotifier::Read, this))
{
    connect(listening_, &QSocketNotifier::activated, this, &OpenFilesListener::acceptPendingConnections);
}

OpenFilesListener::~OpenFilesListener()
{
    // dropConnection() erases the entry it is given, so this loop ends. It takes the descriptor by
    // value, so the key may vanish during the call.
    while (!connections_.empty())
        dropConnection(connections_.begin()->first);
    listening_->setEnabled(false);
    ::close(descriptor_);
    // Removes the path only if it still leads to the socket file made here. If another copy has
    // replaced the file, that copy's socket stays; a missing file compares unequal too.
    if (socketFileAt(socketURL_) == socketFile_)
        ::unlink(socketURL_.c_str());
}

void OpenFilesListener::acceptPendingConnections()
{
    // One activation can stand for several waiting peers, so it accepts until the system reports
    // none left.
    for (;;) {
        int descriptor = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            const int error = errno;
            // A signal or a peer that gave up while queued says nothing about the next one, so
            // accepting continues.
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;  // nothing more waiting
            if (makeRoomAfterFailedAccept(error))
                continue;
            return;
        }
        // An empty optional differs from any user, so a peer whose credentials cannot be read is
        // turned away too.
        if (peerUser(descriptor) != acceptedUser_) {
            ::close(descriptor);
            continue;
        }
        // Makes room before adding, so the map does not grow beyond maximumConnections.
        if (connections_.size() >= maximumConnections)
            dropOldestConnection();
        hold(descriptor);
    }
}

// Out of descriptors or memory: the oldest peer makes room for the one waiting. With none to
// drop, or after another failure, listening pauses: the waiting connection would wake the
// notifier again at once, and retrying at once would spin.
bool OpenFilesListener::makeRoomAfterFailedAccept(int error)
{
    const bool outOfResources = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
    if (outOfResources && !connections_.empty()) {
        dropOldestConnection();
        return true;
    }
    listening_->setEnabled(false);
    // Passing this as the context cancels the callback if the listener is destroyed during the
    // pause.
    QTimer::singleShot(acceptPause, this, [this] { listening_->setEnabled(true); });
    return false;
}

void OpenFilesListener::hold(int descriptor)
{
    auto connection = std::make_unique<Connection>();
    connection->number = ++connectionsAccepted_;
    connection->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    // Captures the descriptor and not the Connection, because readFrom() looks it up again and
    // returns if the entry has gone.
    connect(connection->notifier, &QSocketNotifier::activated, this, [this, descriptor] { readFrom(descriptor); });
    connection->patience = new QTimer(this);
    connection->patience->setSingleShot(true);
    connect(connection->patience, &QTimer::timeout, this, [this, descriptor] { dropConnection(descriptor); });
    connection->patience->start(messagePatience);
    // The entry must be in the map before readFrom() runs, which otherwise finds nothing and
    // returns.
    connections_.emplace(descriptor, std::move(connection));
    readFrom(descriptor);  // a copy handing files over has usually sent its whole message already
}

void OpenFilesListener::dropOldestConnection()
{
    // Compares acceptance numbers because the map's keys are descriptors, which the system reuses:
    // a low descriptor may belong to the newest peer.
    auto oldest = std::min_element(connections_.begin(), connections_.end(), [](const auto& a, const auto& b) {
        return a.second->number < b.second->number;
    });
    if (oldest != connections_.end())
        dropConnection(oldest->first);
}

void OpenFilesListener::readFrom(int descriptor)
{
    auto found = connections_.find(descriptor);
    if (found == connections_.end())
        return;
    // This reference dies with the connection, so each path below that drops the connection
    // returns without using it again.
    OpenFilesMessageReader& reader = found->second->reader;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t received = ::recv(descriptor, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0 && errno == EAGAIN)
            return;  // the rest comes later
        if (received <= 0) {
            dropConnection(descriptor);  // the peer left (or failed) before its message was whole
            return;
        }
        switch (reader.feed(std::string_view(buffer, static_cast<std::size_t>(received)))) {
        case OpenFilesMessageReader::State::incomplete:
            // Leaves the switch only; the loop then reads the next piece.
            break;
        case OpenFilesMessageReader::State::refused:
            answerAndClose(descriptor, openFilesRefused);
            return;
        case OpenFilesMessageReader::State::complete: {
            // Taken out before answerAndClose(), which destroys the reader. The signal comes last,
            // so the sender has its answer and need not wait for what the receivers do with the
            // files.
            std::vector<std::filesystem::path> files = reader.files();
            answerAndClose(descriptor, openFilesAccepted);
            Q_EMIT filesHandedOver(files);
            return;
        }
        }
    }
}

void OpenFilesListener::answerAndClose(int descriptor, char answer)
{
    ::send(descriptor, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);  // a peer that already left misses it
    dropConnection(descriptor);
}

void OpenFilesListener::dropConnection(int descriptor)
{
    auto found = connections_.find(descriptor);
    if (found == connections_.end())
        return;
    // Silenced before the descriptor is closed. The system may give the same number to the next
    // peer, and a late signal from this notifier or timer would then act on that peer's
    // connection.
    found->second->notifier->setEnabled(false);
    found->second->notifier->deleteLater();  // it may be delivering the signal that got us here
    found->second->patience->stop();
    found->second->patience->deleteLater();
    connections_.erase(found);
    ::close(descriptor);
}

}  // namespace quessel
