#include "app/shell/QuesselAppDelegate.h"

#include <QWidget>

#include "app/shell/OpenedFiles.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

QuesselAppDelegate::QuesselAppDelegate(QObject* parent)
    : QObject(parent)
{
}

QuesselAppDelegate::~QuesselAppDelegate() = default;

void QuesselAppDelegate::attachMainWindow(QWidget* window, const std::shared_ptr<WorkspaceModel>& model)
{
    if (mainWindow_ == window && model_.lock() == model)
        return;
    mainWindow_ = window;
    model_ = model;
    if (window)
        window->setObjectName(QStringLiteral("quessel-main-window"));
    if (!pendingOpenURLs_.empty() && model) {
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
    if (mainWindow_) {
        if (mainWindow_->isMinimized())
            mainWindow_->showNormal();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
    handToQueue(*model, std::move(files));
}

void QuesselAppDelegate::handToQueue(WorkspaceModel& model, std::vector<std::filesystem::path> files)
{
    model.addToQueue(files, true);
    Q_EMIT filesHandedToQueue(files, true);
}

}  // namespace quessel
