/*
 * Runs the Help window of the process through one global pointer. setEnvironment has to come
 * before the first show, because the constructor dereferences what it stored; it also routes
 * contextual help requests to show. The first show builds the model, the content and the window,
 * and later ones steer the existing model. Closing clears the pointer at once but defers the
 * deletion, so a show in between builds a fresh controller.
 */
#include "app/help/HelpWindowController.h"

#include "app/help/HelpContentView.h"
#include "app/help/HelpWindow.h"
#include "app/help/core/HelpWindowModel.h"
#include "app/viewkit/ContextualHelpOpening.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ScreenFittedWindow.h"
#include "app/viewkit/WindowForward.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>

#include <cassert>

namespace quessel {

namespace {

HelpEnvironment& storedEnvironment()
{
    static HelpEnvironment environment;
    return environment;
}

HelpWindowController* sharedController = nullptr;

// The Help window's own text: 13 points, whatever the main window's text size.
constexpr double helpWindowFontSize = 13;

}  // namespace

HelpContentSource HelpWindowController::applicationContent()
{
    // QImageReader::size gets the size without decoding the image; the result is an invalid QSize
    // when the size can't be read.
    return {QStringLiteral(":/help"), [](const QString& filePath) { return QImageReader(filePath).size(); }};
}

void HelpWindowController::setEnvironment(HelpEnvironment environment)
{
    storedEnvironment() = std::move(environment);
    setContextualHelpOpener([](const QString& topicId) { show(topicId); });
}

const HelpEnvironment& HelpWindowController::environment()
{
    return storedEnvironment();
}

HelpWindowController::HelpWindowController(const std::optional<QString>& topicId)
{
    const HelpEnvironment& help = environment();
    assert(help.runtime && help.preferences && help.settings);
    model_ = std::make_unique<HelpWindowModel>(*help.runtime, help.source, topicId);
    auto* content = new HelpContentView(*model_, *help.preferences, *help.settings, help.source.root);
    window_ = std::make_unique<HelpWindow>(content);
    window_->setFont(fontOfLogicalSize(QGuiApplication::font(), helpWindowFontSize, window_.get()));
    // The callback holds a QPointer, which turns null when the model is destroyed, so a find
    // request arriving after that does nothing.
    QPointer<HelpWindowModel> model(model_.get());
    window_->requestFind = [model] {
        if (model)
            model->requestFind();
    };
    window_->willClose = [this] { windowWillClose(); };
}

HelpWindowController::~HelpWindowController()
{
    // A newer controller may already be shared when this one's deferred deletion runs, and its
    // pointer must survive.
    if (sharedController == this)
        sharedController = nullptr;
    window_.reset();
    model_.reset();
}

HelpContentView& HelpWindowController::contentView() const
{
    return *window_->findChild<HelpContentView*>();
}

void HelpWindowController::show(const std::optional<QString>& topicId)
{
    if (!sharedController) {
        sharedController = new HelpWindowController(topicId);
        // Centred on creation and not again, so later calls leave the window where the user put
        // it.
        openCentredOnItsScreen(sharedController->window());
        bringWindowForward(sharedController->window());
        return;
    }
    if (topicId)
        sharedController->model().openTopic(*topicId);
    else
        sharedController->model().goHome();
    bringWindowForward(sharedController->window());
}

HelpWindowController* HelpWindowController::shared()
{
    return sharedController;
}

void HelpWindowController::closeWindow()
{
    // Closing runs windowWillClose, which nulls the shared pointer and queues a deletion. The
    // local copy still allows deleting here, and QObject's destructor drops the queued one.
    HelpWindowController* controller = sharedController;
    if (!controller)
        return;
    controller->window().close();
    delete controller;
}

void HelpWindowController::windowWillClose()
{
    if (sharedController != this)
        return;
    sharedController = nullptr;
    // The window is still inside its close event: it, the model and this controller go once
    // the event is over.
    deleteLater();
}

}  // namespace quessel
