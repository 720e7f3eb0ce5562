#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/shell/ShutdownState.h"

class QWidget;

namespace quessel {

class ModelHost;
class OrderedShutdown;
class TaskRuntime;
class WorkspaceModel;

// The one delegate of the application and of its main window: it learns the main window and
// the model once the window exists (attachMainWindow), and receives the files the user opens
// from outside (the command line of this copy, files handed over by a later copy). Files that
// arrive before a model is known wait here and are added in one call when the window is
// attached; later ones raise the window and go to the queue at once; during a shutdown they
// are dropped. It holds the window and the model weakly. Quitting (Quit, or the main window's
// close button) runs the ordered shutdown (OrderedShutdown.h): the window never just closes,
// and the application ends once the shutdown approves it. Main thread.
class QuesselAppDelegate : public QObject {
    Q_OBJECT

public:
    explicit QuesselAppDelegate(QObject* parent = nullptr);
    ~QuesselAppDelegate() override;

    QWidget* mainWindow() const { return mainWindow_; }
    std::shared_ptr<WorkspaceModel> model() const { return model_.lock(); }
    const std::vector<std::filesystem::path>& pendingOpenURLs() const { return pendingOpenURLs_; }
    ShutdownState shutdownState() const { return shutdownState_; }
    void setShutdownState(ShutdownState state) { shutdownState_ = state; }

    // The ordered shutdown's tasks run on `runtime`, its alerts through `alerts`; `terminate`
    // ends the application once it is approved. Until then a quit terminates at once.
    void prepareShutdown(TaskRuntime& runtime, ModelHost& alerts, std::function<void()> terminate);
    // Quit and the main window's close button: starts the ordered shutdown, unless one runs
    // or termination was approved already.
    void startShutdown();
    // The model's work outlived the settle bound: the process ends at once, without its
    // normal exit.
    bool modelWorkOutlivedSettle() const;
    // Ends the shutdown's task before the runtime it runs on goes.
    void releaseShutdown();

    // The main window and the model: remembered (again only when either changed), the window
    // named "quessel-main-window", and the files that waited added with focus.
    void attachMainWindow(QWidget* window, const std::shared_ptr<WorkspaceModel>& model);
    // Files opened from outside. Only local files with absolute paths are kept.
    void receiveOpenedURLs(const QList<QUrl>& urls);

Q_SIGNALS:
    // Files were handed to the queue (addToQueue) with this focus flag.
    void filesHandedToQueue(const std::vector<std::filesystem::path>& files, bool focus);
    // The ordered shutdown was abandoned: the program works on.
    void shutdownAbandoned();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handToQueue(WorkspaceModel& model, std::vector<std::filesystem::path> files);

    QPointer<QWidget> mainWindow_;
    std::weak_ptr<WorkspaceModel> model_;
    ShutdownState shutdownState_ = ShutdownState::running;
    std::vector<std::filesystem::path> pendingOpenURLs_;
    std::function<void()> terminate_;
    std::unique_ptr<OrderedShutdown> shutdown_;
};

}  // namespace quessel
