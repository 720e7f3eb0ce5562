// The Quessel program: the workspace model over the real services and one main window on the Qt
// event loop. The window stays empty until the shell's views join it.

#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/services/ApplicationModel.h"
#include "app/workspace/services/LoggingModelHost.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// Test hook: with QUESSEL_TEST_CONTROL set, the program writes "running" on its standard output
// once its event loop runs, and closes its window (which quits) when a line "quit" arrives on its
// standard input, or when that input ends. The start-up test drives the real program this way.
void acceptTestControl(QMainWindow& window)
{
    if (!qEnvironmentVariableIsSet("QUESSEL_TEST_CONTROL"))
        return;
    QTimer::singleShot(0, &window, [] {
        std::fputs("running\n", stdout);
        std::fflush(stdout);
    });
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &window);
    QObject::connect(input, &QSocketNotifier::activated, &window, [&window, input, received = std::string()]() mutable {
        char buffer[256];
        ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
        bool ended = count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR);
        if (ended || received.find("quit\n") != std::string::npos) {
            input->setEnabled(false);
            window.close();
        }
    });
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quessel");

    // The model's tasks run on the main thread; it ends before the runtime and the scheduler.
    // Until the shell shows alerts and panels, a host that logs them stands in.
    quessel::QtScheduler scheduler;
    quessel::TaskRuntime runtime(scheduler);
    const quessel::SharedServices services = quessel::SharedServices::open(quessel::ApplicationLocations::standard());
    std::unique_ptr<quessel::WorkspaceModel> model =
        quessel::makeApplicationModel(runtime, services, std::make_shared<quessel::LoggingModelHost>());

    QMainWindow window;
    window.setWindowTitle("Quessel");
    window.resize(1480, 900);
    window.show();
    acceptTestControl(window);

    return QApplication::exec();
}
