/*
 * Starts the program with a controlled environment and signal state, then talks to it in lines:
 * commands go to its standard input, and answers are picked out of its standard output. All
 * reading goes through nextLine(), which keeps text beyond the first newline in seen_ for the next
 * call. A line that a waiting method skips is used up, so a later wait can't find it. A null
 * QByteArray means that no further line came.
 */
#include "support/QuesselProcess.h"

#include "app/help/pictures/OffscreenDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

namespace quessel::test {

namespace {

// How long a test waits before it asks again after an answer that is not yet the awaited one.
constexpr unsigned long askAgainMs = 50;

// Sets, in the child between fork and exec (so with async-signal-safe calls only), each signal
// tests send to its default disposition or, when named, to ignored, and unblocks them all.
void setSignalsTestsSend(const SignalsIgnoredAtStart& ignoredAtStart)
{
    sigset_t sent;
    sigemptyset(&sent);
    for (int signalNumber : signalsTestsSend) {
        struct sigaction disposition {};
        // An ignored signal stays ignored across exec, so the default has to be set explicitly
        // here.
        disposition.sa_handler = ignoredAtStart.contains(signalNumber) ? SIG_IGN : SIG_DFL;
        sigemptyset(&disposition.sa_mask);
        ::sigaction(signalNumber, &disposition, nullptr);
        sigaddset(&sent, signalNumber);
    }
    ::sigprocmask(SIG_UNBLOCK, &sent, nullptr);
}

}  // namespace

// Starts from the inherited environment and overrides parts of it, so variables such as PATH still
// reach the program. `home` must outlive the program, as its folder normally goes with it.
QProcessEnvironment throwawayEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir root(home.path());
    const char* folders[][2] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [variable, folder] : folders) {
        root.mkpath(folder);
        environment.insert(variable, root.filePath(folder));
    }
    // The XDG rules want the runtime folder open to its owner alone (mode 0700), whatever the
    // umask gave it.
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert("HOME", home.path());
    useOffscreenDesktop(environment, root);
    environment.insert("QUESSEL_TEST_CONTROL", "1");
    environment.remove("QUESSEL_SCREENSHOT");
    return environment;
}

QuesselProcess::QuesselProcess(const QString& program, const QProcessEnvironment& environment,
                               const QStringList& arguments, const QString& workingFolder,
                               SignalsIgnoredAtStart ignoredAtStart)
{
    // Has to be set before start(), and captures the set by value because the modifier outlives
    // this constructor's parameter.
    process_.setChildProcessModifier([ignoredAtStart] { setSignalsTestsSend(ignoredAtStart); });
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    if (!workingFolder.isEmpty())
        process_.setWorkingDirectory(workingFolder);
    process_.start(program, arguments);
}

QuesselProcess::~QuesselProcess()
{
    // Waiting after the kill lets the child be reaped before process_ is destroyed.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(programStartBackstopMs);
    }
}

QByteArray QuesselProcess::nextLine()
{
    while (!seen_.contains('\n')) {
        // Output can remain to be read after the program has ended, so only both together mean the
        // end. A last piece without a newline is not returned.
        if (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0)
            return {};
        if (!process_.waitForReadyRead(programStartBackstopMs) && process_.bytesAvailable() == 0)
            return {};
        seen_ += process_.readAllStandardOutput();
    }
    const qsizetype end = seen_.indexOf('\n');
    // A blank line comes back empty but not null, so the loops that test isNull() read on past it.
    QByteArray line = seen_.left(end);
    seen_.remove(0, end + 1);
    return line;
}

QByteArray QuesselProcess::waitForLine(const QByteArray& start)
{
    for (QByteArray line = nextLine(); !line.isNull(); line = nextLine())
        if (line.startsWith(start) || line.startsWith("no-"))
            return line;
    return {};
}

QByteArray QuesselProcess::describe(const QByteArray& name)
{
    process_.write("describe " + name + "\n");
    // The space after the name keeps a longer name from matching: asking for "save" passes over
    // "widget save-as shown".
    for (QByteArray line = nextLine(); !line.isNull(); line = nextLine())
        if (line.startsWith("widget " + name + " ") || line == "no-widget " + name)
            return line;
    return {};
}

QByteArray QuesselProcess::askUntil(const std::function<QByteArray()>& ask, const QByteArray& awaited)
{
    const QDeadlineTimer backstop(programStartBackstopMs);
    QByteArray answer = ask();
    // The backstop is looked at only between asks, so an ask under way runs to its own end first.
    while (answer != awaited && !answer.isNull() && !backstop.hasExpired()) {
        QThread::msleep(askAgainMs);
        answer = ask();
    }
    return answer;
}

QByteArray QuesselProcess::describeUntil(const QByteArray& name, const QByteArray& awaited)
{
    return askUntil([this, &name] { return describe(name); }, awaited);
}

int QuesselProcess::quit()
{
    process_.write("quit\n");
    return waitForExit();
}

int QuesselProcess::waitForExit()
{
    // Death by a signal counts as a crash exit, so it gives -1 and not the signal's number.
    if (!process_.waitForFinished(programStartBackstopMs) || process_.exitStatus() != QProcess::NormalExit)
        return -1;
    return process_.exitCode();
}

std::string QuesselProcess::errors()
{
    // Reading empties the buffer, so each call returns only what came since the last one.
    return process_.readAllStandardError().toStdString();
}

}  // namespace quessel::test
