#include "support/QtEvents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "tests/support/HangBackstop.h"

namespace quessel::test {

bool processEventsUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer backstop(std::chrono::duration_cast<std::chrono::milliseconds>(hangBackstop).count());
    QTimer heartbeat;  // wakes a loop that waits for events, so the backstop is looked at
    heartbeat.start(20);
    while (!condition()) {
        if (backstop.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace quessel::test
