#include "app/shell/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

#include <QSocketNotifier>

namespace quessel {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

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

void restoreDefaultActions()
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &defaultAction, nullptr);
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
    for (int signalNumber : handledSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            const int error = errno;
            restoreDefaultActions();  // all or none: a half-installed set would swallow signals
            ::close(signalWriteEnd.exchange(-1));
            ::close(readEnd_);
            errno = error;
            throwErrno("could not handle a termination signal");
        }
    }
}

TerminationSignals::~TerminationSignals()
{
    restoreDefaultActions();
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
