// quessel_lock_holder_for_tests <lock file>: takes the workspace lock and listens for handed
// over files as the running program does, reporting on its standard output:
//   "listening"                   once it holds the lock and listens
//   "file <path>"                 for each handed-over file, in order
//   "not acquired" / "cannot listen: <reason>"   and exit status 2 otherwise
// It ends when its standard input ends (or it is killed).
#include <unistd.h>

#include <cstdio>
#include <variant>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "app/workspace/persistence/OpenFilesHandOver.h"
#include "app/workspace/persistence/OpenFilesListener.h"
#include "app/workspace/persistence/SingleInstanceLock.h"

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    auto outcome = quessel::SingleInstanceLock::acquire(argv[1]);
    auto* acquired = std::get_if<quessel::SingleInstanceLock::Acquired>(&outcome);
    if (!acquired) {
        std::puts("not acquired");
        return 2;
    }
    std::unique_ptr<quessel::OpenFilesListener> listener;
    try {
        listener = quessel::OpenFilesListener::listen(*acquired->lock);
    } catch (const quessel::HandOverError& error) {
        std::printf("cannot listen: %s\n", error.what());
        return 2;
    }
    QObject::connect(listener.get(), &quessel::OpenFilesListener::filesHandedOver,
                     [](const std::vector<std::filesystem::path>& files) {
                         for (const auto& file : files)
                             std::printf("file %s\n", file.c_str());
                         std::fflush(stdout);
                     });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::puts("listening");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
