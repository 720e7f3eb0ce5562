#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include "tests/support/HangBackstop.h"

namespace quessel::test {

// Runs `work` (a blocking client call) on another thread while this thread delivers Qt events,
// so that a listener living here can serve it; returns what `work` returns. The client calls
// carry their own timeouts; the backstop only keeps a broken test from hanging.
template <class Work>
auto whileServing(Work work)
{
    QEventLoop loop;
    auto result = std::async(std::launch::async, [&loop, work = std::move(work)]() mutable {
        struct QuitWhenDone {
            QEventLoop& loop;
            ~QuitWhenDone() { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } quitWhenDone{loop};
        return work();
    });
    QTimer::singleShot(std::chrono::milliseconds(hangBackstop), &loop, &QEventLoop::quit);
    loop.exec();
    return result.get();
}

// A client connected to `socket` that has sent nothing; -1 when it could not connect.
inline int connectedTo(const std::filesystem::path& socket)
{
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
    timeval backstop{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &backstop, sizeof backstop);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// A client that speaks raw bytes: connects to `socket`, sends `bytes` (as far as the peer
// takes them), ends its side and returns everything the peer answers before it closes.
inline std::string exchangeRawBytes(const std::filesystem::path& socket, std::string_view bytes)
{
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.native().size() + 1);
    timeval backstop{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &backstop, sizeof backstop);
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &backstop, sizeof backstop);
    std::string answer;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;  // the peer stopped reading: it may have answered already
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        ::shutdown(descriptor, SHUT_WR);
        char buffer[64];
        for (ssize_t received; (received = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(received));
    }
    ::close(descriptor);
    return answer;
}

}  // namespace quessel::test
