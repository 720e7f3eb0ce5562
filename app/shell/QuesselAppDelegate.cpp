/*
 * Keeps files opened from outside until a model is there, passes later ones straight on, and turns
 * a close of the main window into a quit. Both kinds of file end in handToQueue, which adds them
 * and then announces them. The quit path turns on shutdownState_: files are taken only while it is
 * running, and a close event gets through only once it is approved. A quit runs in order only
 * after prepareShutdown.
 */
#include "app/shell/QuesselAppDelegate.h"

#include <QCloseEvent>
#include <QEvent>
#include <QWidget>

#include "app/help/HelpWindowController.h"
#include "app/help/LicenseAgreementWindow.h"
#include "app/viewkit/ValueBoxEditEnding.h"
#include "app/viewkit/WindowForward.h"
#include "app/shell/OpenedFiles.h"
#include "app/shell/OrderedShutdown.h"
#include "app/shell/WorkspaceShutdownPort.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

QuesselAppDelegate::QuesselAppDelegate(QObject* parent)
    : QObject(parent)
{
}

// Defaulted here because unique_ptr needs the complete OrderedShutdown to delete it, and the
// header only declares that class.
QuesselAppDelegate::~QuesselAppDelegate() = default;

void QuesselAppDelegate::attachMainWindow(QWidget* window, const std::shared_ptr<WorkspaceModel>& model)
{
    if (mainWindow_ == window && model_.lock() == model)
        return;
    // The filter moves with the role, so a former main window closes normally again.
    if (mainWindow_)
        mainWindow_->removeEventFilter(this);
    mainWindow_ = window;
    model_ = model;
    if (window) {
        window->setObjectName(QStringLiteral("quessel-main-window"));
        window->installEventFilter(this);  // its close button quits in order
    }
    if (!pendingOpenURLs_.empty() && model) {
        // Taken out before the hand-over, so a call that comes back in from the queue or the
        // signal cannot add the same files twice.
        std::vector<std::filesystem::path> files = std::move(pendingOpenURLs_);
        pendingOpenURLs_.clear();
        handToQueue(*model, std::move(files));
    }
}

void QuesselAppDelegate::receiveOpenedURLs(const QList<QUrl>& urls)
{
    if (shutdownState_ != ShutdownState::running)
        return;
    std::vector<std::filesystem::path> files = localFilePaths(urls);
    if (files.empty())
        return;
    std::shared_ptr<WorkspaceModel> model = model_.lock();
    if (!model) {
        pendingOpenURLs_.insert(pendingOpenURLs_.end(), files.begin(), files.end());
        return;
    }
    if (mainWindow_)
        bringWindowForward(*mainWindow_);
    handToQueue(*model, std::move(files));
}

void QuesselAppDelegate::handToQueue(WorkspaceModel& model, std::vector<std::filesystem::path> files)
{
    model.addToQueue(files, true);
    Q_EMIT filesHandedToQueue(files, true);
}

void QuesselAppDelegate::prepareShutdown(TaskRuntime& runtime, ModelHost& alerts, std::function<void()> terminate)
{
    terminate_ = std::move(terminate);
    // The callbacks look up model, window and terminate_ when they run, not now: a model attached
    // after this call is still found.
    OrderedShutdown::Environment environment{
        [this] { return makeWorkspaceShutdownPort(model_.lock()); },
        &alerts,
        [] { endSliderValueBoxEditingForTermination(); },
        [] {
            HelpWindowController::closeWindow();
            LicenseWindowController::closeWindow();
        },
        [this] {
            if (terminate_)
                terminate_();
        },
        [this] {
            Q_EMIT shutdownAbandoned();
            if (!mainWindow_)
                return;
            mainWindow_->raise();
            mainWindow_->activateWindow();
        },
    };
    shutdown_ = std::make_unique<OrderedShutdown>(runtime, shutdownState_, std::move(environment));
}

void QuesselAppDelegate::startShutdown()
{
    if (shutdown_) {
        shutdown_->startShutdown();
        return;
    }
    // Approved is set first: terminating may close the main window, and eventFilter would
    // otherwise swallow that close and come back here.
    shutdownState_ = ShutdownState::approved;
    if (terminate_)
        terminate_();
}

bool QuesselAppDelegate::modelWorkOutlivedSettle() const
{
    return shutdown_ && shutdown_->modelWorkOutlivedSettle();
}

// Ask modelWorkOutlivedSettle before this call; afterwards it answers false, and a further quit
// takes the direct path in startShutdown.
void QuesselAppDelegate::releaseShutdown()
{
    shutdown_.reset();
}

bool QuesselAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainWindow_ && event->type() == QEvent::Close && shutdownState_ != ShutdownState::approved) {
        event->ignore();  // the window never just closes: the shutdown ends the application
        startShutdown();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quessel
