#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <QObject>

#include "Brisane/io/ExistingFileIdentity.h"

class QSocketNotifier;

namespace quessel {

class SingleInstanceLock;

// The receiving end of the hand-over: the copy that holds the workspace lock listens on the
// hand-over socket (handOverSocketURL) and passes the files another copy hands it on through
// filesHandedOver. A plain Unix-domain socket watched by QSocketNotifiers keeps this QtCore-only.
//
// The socket file is user-only. A peer of another user is disconnected unheard; a message that
// breaks the format or its limits is refused. An accepted message is acknowledged before the
// signal goes out, so the sending copy can end while the files are being added.
//
// Idle peers cannot starve it: at most `maximumConnections` are held at once (a new one
// pushes out the oldest), a peer whose message is not whole within `messagePatience` is
// dropped, and when accepting fails for want of descriptors or memory the oldest peer is
// dropped to make room, or, holding none, listening pauses for a moment instead of spinning.
// A copy handing files over sends its message with its connection, so it is read at once.
class OpenFilesListener : public QObject {
    Q_OBJECT

public:
    // Listens for the copy that holds `lock`. A socket file left at the path by a copy that
    // ended without removing it is replaced (only the lock holder can know it is stale); any
    // other file in the way is left alone. `acceptedUser` is the user whose peers are served:
    // this process's user (tests name another). Throws HandOverError.
    static std::unique_ptr<OpenFilesListener> listen(const SingleInstanceLock& lock, uid_t acceptedUser = ::geteuid());

    ~OpenFilesListener() override;  // stops listening and removes its socket file

    static constexpr std::size_t maximumConnections = 16;
    static constexpr std::chrono::milliseconds messagePatience{3000};
    static constexpr std::chrono::milliseconds acceptPause{250};

    const std::filesystem::path& socketURL() const { return socketURL_; }
    std::size_t connectionCount() const { return connections_.size(); }

Q_SIGNALS:
    // The files of one hand-over, absolute, in the order they were sent (possibly none).
    void filesHandedOver(const std::vector<std::filesystem::path>& files);

private:
    struct Connection;

    OpenFilesListener(int descriptor, std::filesystem::path socketURL, brisane::FileObjectIdentity socketFile, uid_t acceptedUser);
    void acceptPendingConnections();
    // After a failed accept: false when listening had to pause.
    bool makeRoomAfterFailedAccept(int error);
    void hold(int descriptor);
    void dropOldestConnection();
    void readFrom(int descriptor);
    void answerAndClose(int descriptor, char answer);
    void dropConnection(int descriptor);

    int descriptor_;
    std::filesystem::path socketURL_;
    brisane::FileObjectIdentity socketFile_;  // the file bound, so that only it is removed
    uid_t acceptedUser_;
    QSocketNotifier* listening_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::uint64_t connectionsAccepted_ = 0;  // each connection's number, so the oldest is known
};

}  // namespace quessel
