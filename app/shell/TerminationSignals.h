#pragma once

#include <QObject>

class QSocketNotifier;

namespace quessel {

// SIGTERM, SIGINT and SIGHUP (a logout or shutdown, Ctrl+C in a terminal, a closed terminal)
// take the program's ordered quit instead of ending it where it stands, so that pending saves
// are written and the hand-over socket is removed. The handler only writes the signal's number
// to a socket pair; a notifier on the main thread reads it and emits quitRequested. A further
// signal while that quit is under way ends the program at once, as the signal would by
// default. A signal ignored when the program started stays ignored. One object per process,
// made on the main thread.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers. Throws std::system_error when the socket pair or a handler
    // cannot be made (the signals then keep the actions they had).
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;  // the signals' earlier actions again
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The quit a signal started was abandoned (the user chose to keep working): the next
    // signal starts a quit again instead of ending the program.
    void quitAbandoned();

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void readSignals();

    int readEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quessel
