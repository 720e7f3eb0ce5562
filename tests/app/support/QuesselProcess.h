#pragma once

// The real program run as a test's second process: started in a throwaway home with its own XDG
// folders and its test control on, read line by line from its standard output.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>

#include <signal.h>

#include "tests/support/HangBackstop.h"

class QTemporaryDir;

namespace quessel::test {

// A loaded machine may take seconds to start a Qt program: the backstop only ends a hang.
inline constexpr int programStartBackstopMs = int(std::chrono::milliseconds(hangBackstop).count());

// The system's environment with HOME and every XDG folder inside `home` (made there), the
// offscreen platform with one 1920 × 1080 screen at a scale of 1 (whatever scaling the desktop
// asks of Qt's programs) and the program's test control ("running", "added-to-queue …", "quit").
QProcessEnvironment throwawayEnvironment(const QTemporaryDir& home);

// The signals a test sends the program (besides SIGKILL), and SIGQUIT, which a shell ignores
// together with SIGINT in the jobs it starts in the background.
inline constexpr int signalsTestsSend[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signals the program starts with ignored: none unless a test says (as nohup starts a
// program with SIGHUP ignored).
class SignalsIgnoredAtStart {
public:
    SignalsIgnoredAtStart() { sigemptyset(&signals_); }
    SignalsIgnoredAtStart(std::initializer_list<int> signals)
        : SignalsIgnoredAtStart()
    {
        for (int signalNumber : signals)
            sigaddset(&signals_, signalNumber);
    }
    bool contains(int signalNumber) const { return sigismember(&signals_, signalNumber) == 1; }

private:
    sigset_t signals_;
};

// One run of the program; killed when still running at the end of the test. The program starts
// with each of the signals tests send unblocked and at its default disposition, but for those
// `ignoredAtStart` names, whatever dispositions and mask this test program inherited: a test
// program started as a background job of a non-interactive shell has SIGINT ignored, and the
// program keeps an ignored signal ignored, so a test's SIGINT would never reach it.
class QuesselProcess {
public:
    QuesselProcess(const QString& program, const QProcessEnvironment& environment, const QStringList& arguments,
                   const QString& workingFolder = {}, SignalsIgnoredAtStart ignoredAtStart = {});
    ~QuesselProcess();
    QuesselProcess(const QuesselProcess&) = delete;
    QuesselProcess& operator=(const QuesselProcess&) = delete;

    QProcess& process() { return process_; }

    // Waits for the next line of its output; empty when the program ended or the backstop passed.
    QByteArray nextLine();
    // Waits until a line that begins with `start` comes, skipping the others; it, or empty. A
    // refusal of the test control ("no-field <name>": what a command named is not there) ends
    // the wait at once and is returned, so that the test fails naming it.
    QByteArray waitForLine(const QByteArray& start);
    // Its answer to "describe <name>": the line "widget <name> …" or "no-widget <name>", the
    // others skipped; empty when the program ended or the backstop passed.
    QByteArray describe(const QByteArray& name);
    // Asks until the answer is `awaited`, a moment apart, for a state the program reaches in its
    // own time (a window that opens once a task has run, a folder's name once it is chosen);
    // the last answer, which is another only when the program ended or the backstop passed.
    QByteArray askUntil(const std::function<QByteArray()>& ask, const QByteArray& awaited);
    // Describes the widget `name` until the answer is `awaited` ("widget <name> shown <text>").
    QByteArray describeUntil(const QByteArray& name, const QByteArray& awaited);
    // Asks it to quit and waits for its end; its exit status, or -1 when it did not end normally.
    int quit();
    int waitForExit();
    std::string errors();

private:
    QProcess process_;
    QByteArray seen_;
};

}  // namespace quessel::test
