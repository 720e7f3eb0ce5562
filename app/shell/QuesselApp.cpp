#include "app/shell/QuesselApp.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <system_error>

#include <spdlog/spdlog.h>

#include "Brisane/platform/Image.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/Logging.h"
#include "app/help/HelpMenu.h"
#include "app/help/HelpWindowController.h"
#include "app/help/LicenseAgreementWindow.h"
#include "app/viewkit/InspectorSectionExpansion.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/viewkit/AlertBox.h"
#include "app/shell/MainMenus.h"
#include "app/shell/MainWindowFrame.h"
#include "app/shell/OpenedFiles.h"
#include "app/shell/QtModelHost.h"
#include "app/shell/QuesselAppDelegate.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/ScreenFittedDialogs.h"
#include "app/shell/RootState.h"
#include "app/shell/SettingsView.h"
#include "app/shell/SingleCopyClaim.h"
#include "app/shell/TerminationSignals.h"
#include "app/shell/TestControl.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/OpenFilesHandOver.h"
#include "app/workspace/persistence/OpenFilesListener.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/services/ApplicationModel.h"

namespace quessel {

namespace {

constexpr int mainWindowMinimumHeight = 700;

// The alert of a copy that finds the workspace held by another; quitting is its only way out.
void showAlreadyOpenAlert()
{
    QMessageBox* box = makeAlertBox(
        nullptr, QMessageBox::Information, QStringLiteral("Quessel is already open"),
        QStringLiteral("Another copy of Quessel is open, and its window holds your queue and saved film bases. "
                       "Two copies would overwrite each other's work, so this copy will quit. Switch to the open "
                       "copy to keep working."));
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    QPushButton* quit = box->addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
    quit->setToolTip(QStringLiteral("Quit this copy; the copy already open keeps your work"));
    box->setDefaultButton(quit);
    box->setEscapeButton(quit);
    TestControl::say(QStringLiteral("alert Quessel is already open"));
    box->exec();
    delete box;
}

// A second copy: its files go to the copy that holds the workspace; without files, or when
// they cannot be handed over, it says why it quits. Either way it ends with status 0.
int runAsSecondCopy(const SingleCopyClaim& claim, const QList<QUrl>& opened)
{
    const std::vector<std::filesystem::path> files = localFilePaths(opened);
    if (!files.empty() && claim.lockFileURL()) {
        try {
            handOverOpenFiles(*claim.lockFileURL(), files);
            return 0;
        } catch (const HandOverError& error) {
            std::cerr << "SingleInstance: the opened files could not be handed to the open copy (" << error.what()
                      << ")" << std::endl;
        }
    }
    showAlreadyOpenAlert();
    return 0;
}

// Files that later copies hand over reach the delegate; without the lock nobody listens.
std::unique_ptr<OpenFilesListener> listenForHandedOverFiles(const SingleCopyClaim& claim, QuesselAppDelegate& delegate)
{
    if (!claim.lock())
        return nullptr;
    try {
        std::unique_ptr<OpenFilesListener> listener = OpenFilesListener::listen(*claim.lock());
        QObject::connect(listener.get(), &OpenFilesListener::filesHandedOver, &delegate,
                         [&delegate](const std::vector<std::filesystem::path>& files) {
                             delegate.receiveOpenedURLs(fileURLsOfPaths(files));
                         });
        return listener;
    } catch (const HandOverError& error) {
        std::cerr << "SingleInstance: files opened by later copies cannot reach this copy (" << error.what() << ")"
                  << std::endl;
        return nullptr;
    }
}

// A logout, a shutdown or Ctrl+C quits in order, as Quit does; without the handlers such a
// signal ends the program where it stands.
std::unique_ptr<TerminationSignals> quitOnTerminationSignals(QuesselAppDelegate& delegate)
{
    try {
        auto terminationSignals = std::make_unique<TerminationSignals>();
        QObject::connect(terminationSignals.get(), &TerminationSignals::quitRequested, &delegate,
                         [&delegate](int signalNumber) {
                             brisane::logger(brisane::applicationLogSubsystem, "quit")
                                 ->info("Quit requested by signal {}", signalNumber);
                             delegate.startShutdown();
                         });
        QObject::connect(&delegate, &QuesselAppDelegate::shutdownAbandoned, terminationSignals.get(),
                         &TerminationSignals::quitAbandoned);
        return terminationSignals;
    } catch (const std::system_error& error) {
        std::cerr << "Quit: termination signals end the program without saving (" << error.what() << ")"
                  << std::endl;
        return nullptr;
    }
}

void reportFilesHandedToQueue(const std::vector<std::filesystem::path>& files, bool focus)
{
    TestControl::say(QStringLiteral("added-to-queue %1 %2").arg(focus ? "true" : "false").arg(files.size()));
    for (const std::filesystem::path& file : files)
        TestControl::say(QStringLiteral("file ") + QString::fromStdString(file.string()));
}

// The model's work outlived the settle bound: the process ends now, with status 0, without
// the normal exit (no destructors wait for that work). The loggers are flushed first.
[[noreturn]] void endProcessAtOnce()
{
    brisane::logger(brisane::applicationLogSubsystem, "quit")
        ->info("Quit ended the process with _exit: a model call outlived the settle bound");
    brisane::flushLoggers();
    std::fflush(nullptr);
    _exit(0);
}

// How many frames of the queue show a picture or the reason they have none.
std::size_t framesWithPictureOrReason(const WorkspaceModel& model)
{
    std::size_t settled = 0;
    for (const brisane::NegativeConversionJob& job : model.jobs())
        if (model.thumbnails().contains(job.id()) || model.thumbnailUnavailableReasons().contains(job.id()))
            ++settled;
    return settled;
}

// For the start-up tests: "queue <count>" each time the queue changes, and "queue-pictures
// <settled> <count>" each time the number of rows showing a picture or a reason changes.
void reportQueueLength(WorkspaceModel& model, TestControl& control)
{
    if (!TestControl::isRequested())
        return;
    auto lastSettled = std::make_shared<std::size_t>(0);
    QObject::connect(&model.notifier(), &WorkspaceModelNotifier::propertyChanged, &control,
                     [&model, lastSettled](WorkspaceProperty property) {
                         if (property == WorkspaceProperty::jobs)
                             TestControl::say(QStringLiteral("queue %1").arg(model.jobs().size()));
                         if (property != WorkspaceProperty::jobs && property != WorkspaceProperty::thumbnails &&
                             property != WorkspaceProperty::thumbnailUnavailableReasons)
                             return;
                         const std::size_t settled = framesWithPictureOrReason(model);
                         if (settled == *lastSettled)
                             return;
                         *lastSettled = settled;
                         TestControl::say(QStringLiteral("queue-pictures %1 %2").arg(settled).arg(model.jobs().size()));
                     });
}

// For the maker of the Help's pictures: "previews <count> rendering|idle" each time the number
// of frames with a rendered positive, or whether one is being rendered, changes.
void reportRenderedPreviews(WorkspaceModel& model, TestControl& control)
{
    if (!TestControl::isRequested())
        return;
    auto last = std::make_shared<QString>();
    QObject::connect(&model.notifier(), &WorkspaceModelNotifier::propertyChanged, &control,
                     [&model, last](WorkspaceProperty property) {
                         if (property != WorkspaceProperty::renderedPreviews && property != WorkspaceProperty::isRendering)
                             return;
                         const QString line = QStringLiteral("previews %1 %2")
                                                  .arg(model.renderedPreviews().size())
                                                  .arg(model.isRendering() ? "rendering" : "idle");
                         if (line == *last)
                             return;
                         *last = line;
                         TestControl::say(line);
                     });
}

// For the start-up tests: "restored" once the saved workspace has been read and installed. A
// quit before then rightly saves nothing: a test of what a quit saves waits for this line.
void reportWorkspaceRestored(WorkspaceModel& model, TestControl& control)
{
    if (!TestControl::isRequested())
        return;
    auto told = std::make_shared<bool>(false);
    QObject::connect(&model.notifier(), &WorkspaceModelNotifier::propertyChanged, &control,
                     [&model, told](WorkspaceProperty property) {
                         if (property != WorkspaceProperty::workspaceRestorePhase || *told ||
                             model.workspaceRestorePhase() != WorkspaceModel::WorkspaceRestorePhase::completed)
                             return;
                         *told = true;
                         TestControl::say(QStringLiteral("restored"));
                     });
}

}  // namespace

int QuesselApp::run(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quessel"));
    // The name of its installed desktop entry: window managers and file managers show that
    // entry's name and icon for the program's windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kestrale.Quessel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quessel.svg")));
    TestControl control;

    // The launch: the dark look for every window and alert, every dialog kept on its screen, then
    // the claim of the workspace.
    QuesselStyle::installOn(application);
    ScreenFittedDialogs::installOn(application);
    QuesselAppDelegate delegate;
    const QList<QUrl> opened = fileURLsOfArguments(QApplication::arguments().mid(1), QDir::currentPath());
    SingleCopyClaim& claim = SingleCopyClaim::ofProcess();
    if (!claim.claim())
        return runAsSecondCopy(claim, opened);

    const SharedServices services = SharedServices::open(ApplicationLocations::standard());
    resetInspectorSectionExpansion(*services.preferences);
    std::unique_ptr<OpenFilesListener> listener = listenForHandedOverFiles(claim, delegate);
    QObject::connect(&delegate, &QuesselAppDelegate::filesHandedToQueue, &control, &reportFilesHandedToQueue);
    delegate.receiveOpenedURLs(opened);  // they wait until the main window is attached

    // The model's tasks run on the main thread; the model ends before the runtime.
    QtScheduler scheduler;
    TaskRuntime runtime(scheduler);
    auto host = std::make_shared<QtModelHost>();
    RootState root(true, [&runtime, &services, host] { return makeApplicationModel(runtime, services, host); });
    const std::shared_ptr<WorkspaceModel> model = root.model();
    AppSettings settings(*services.preferences, *services.bookmarks, runtime);
    host->setSettings(&settings);
    HelpWindowController::setEnvironment(
        {&runtime, HelpWindowController::applicationContent(), services.preferences.get(), &settings});

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quessel"));
    auto* view = new WorkspaceView(*model, settings);
    view->setMinimumHeight(mainWindowMinimumHeight);
    window.setCentralWidget(view);
    placeMainWindow(window, settings);  // where it was when the program last quit
    addHelpMenuItems(*window.menuBar());
    auto* menus = new MainMenus(window, settings, [&delegate] { delegate.startShutdown(); });
    menus->setModel(model);
    // Quit and the close button run the ordered shutdown; once approved the event loop ends,
    // whatever is still open: an alert left unanswered (one a signal's quit found up) would
    // refuse the closing that QCoreApplication::quit asks of every window, and the program
    // would never end.
    delegate.prepareShutdown(runtime, *host, [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); });
    const std::unique_ptr<TerminationSignals> terminationSignals = quitOnTerminationSignals(delegate);
    reportQueueLength(*model, control);
    reportWorkspaceRestored(*model, control);
    reportRenderedPreviews(*model, control);
    host->setWindow(&window);
    control.setMainWindow(&window);
    window.show();
    // Once the window exists, the delegate learns it and the model, and the files wait no more.
    QTimer::singleShot(0, &window, [&delegate, &window, model] { delegate.attachMainWindow(&window, model); });
    saveScreenshotWhenShown(window);

    const int status = QApplication::exec();
    // Every way out of a running program ends here (Quit, the close button, a signal).
    rememberMainWindowFrame(window, settings);
    if (delegate.modelWorkOutlivedSettle())
        endProcessAtOnce();
    delegate.releaseShutdown();
    // The windows the main window leaves behind end before the runtime their models run on.
    HelpWindowController::closeWindow();
    LicenseWindowController::closeWindow();
    SettingsWindowController::closeWindow();
    return status;
}

}  // namespace quessel
