#include "app/shell/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <system_error>

#include <QSocketNotifier>

namespace quessel {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t handledSignalCount = std::size(handledSignals);

// What each signal did before the handler took it, put back when the handler goes. A signal the
// program was started with ignored (SIGHUP under nohup, SIGINT for a job started in the
// background) stays ignored.
struct sigaction previousActions[handledSignalCount];

// Shared with the handler, which may only touch lock-free atomics and make async-signal-safe
// calls (write, sigaction, raise).
std::atomic<int> signalWriteEnd{-1};
std::atomic<bool> quitUnderway{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void endAtOnce(int signalNumber)
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    ::raise(signalNumber);  // delivered with its default action once this handler returns
}

void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (quitUnderway.exchange(true)) {
        endAtOnce(signalNumber);
    } else {
        const char byte = static_cast<char>(signalNumber);
        if (::write(signalWriteEnd.load(), &byte, 1) != 1)
            endAtOnce(signalNumber);  // the main thread cannot hear it: the default is all that is left
    }
    errno = savedErrno;
}

[[noreturn]] void throwErrno(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void restorePreviousActions()
{
    for (std::size_t i = 0; i < handledSignalCount; ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        throwErrno("could not make the signal socket pair");
    readEnd_ = ends[0];
    signalWriteEnd.store(ends[1]);
    quitUnderway.store(false);
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : handledSignals)
        sigaddset(&action.sa_mask, signalNumber);  // one handler at a time decides first or further
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignalCount; ++i)
        ::sigaction(handledSignals[i], nullptr, &previousActions[i]);
    for (std::size_t i = 0; i < handledSignalCount; ++i) {
        if (previousActions[i].sa_handler == SIG_IGN)
            continue;
        if (::sigaction(handledSignals[i], &action, nullptr) != 0) {
            const int error = errno;
            restorePreviousActions();  // all or none: a half-installed set would swallow signals
            ::close(signalWriteEnd.exchange(-1));
            ::close(readEnd_);
            errno = error;
            throwErrno("could not handle a termination signal");
        }
    }
}

TerminationSignals::~TerminationSignals()
{
    restorePreviousActions();
    notifier_->setEnabled(false);
    ::close(signalWriteEnd.exchange(-1));
    ::close(readEnd_);
}

void TerminationSignals::quitAbandoned()
{
    quitUnderway.store(false);
}

void TerminationSignals::readSignals()
{
    char bytes[16];
    for (;;) {
        const ssize_t received = ::read(readEnd_, bytes, sizeof bytes);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return;
        Q_EMIT quitRequested(bytes[received - 1]);
    }
}

}  // namespace quessel
