/*
 * Builds the window's widgets once in the constructor and afterwards keeps them current through
 * signals. A text size change arrives in applyTextSize() and a screen change in
 * setNarrowestScreenWidth(); both end in applyColumnLimits(), which recomputes limits_ and sets it
 * on the columns. The first show takes its starting widths from limits_ and launches the restore.
 * A change of the model's export error opens, rewrites or closes a single alert, and closing that
 * alert clears the error in the model. The model and the settings are held by reference and must
 * outlive the view.
 */
#include "app/shell/WorkspaceView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <vector>

#include "app/canvas/PreviewView.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/queue/FilmBaseApplySheetPresenter.h"
#include "app/queue/QueueView.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/viewkit/AlertBox.h"
#include "app/shell/BracketKeyMonitor.h"
#include "app/shell/CanvasToolLayers.h"
#include "app/viewkit/ControlFonts.h"
#include "app/shell/ExportItemsSheetPresenter.h"
#include "app/shell/OpenedFiles.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "app/shell/StatusStrip.h"
#include "app/shell/TitlebarBrand.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/adjustments/HealStrokes.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

constexpr int dividerWidth = 1;

// The column is made without a parent; the splitter takes ownership when it is added. Its
// background is painted from the palette's Window colour, which is why auto-fill is switched on
// too.
QWidget* makeColumn(const char* name, SRGBColor background)
{
    auto* column = new QWidget;
    column->setObjectName(name);
    column->setAutoFillBackground(true);
    QPalette palette = column->palette();
    palette.setColor(QPalette::Window, toQColor(background));
    column->setPalette(palette);
    return column;
}

int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

// The start of the window's work: access to the last export folder first, and only once that
// has settled, the saved workspace.
Task<void> restoreAtLaunch(AppSettings& settings, WorkspaceModel& model)
{
    co_await settings.restoreExportDestinationAccess();
    co_await model.restoreWorkspace();
}

}  // namespace

WorkspaceView::WorkspaceView(WorkspaceModel& model, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , settings_(settings)
    , tasks_(std::make_unique<TaskOwner>(*model.environment().runtime))
{
    setObjectName("workspaceView");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::panelBackground));
    setPalette(palette);
    setAcceptDrops(true);
    // The columns size their controls by the style's text size as they are made.
    giveStyleTheTextSize();

    titlebarBrand_ = new TitlebarBrand;
    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName("workspaceColumns");
    splitter_->setHandleWidth(dividerWidth);
    // A column dragged narrow stops at its minimum width instead of snapping shut.
    splitter_->setChildrenCollapsible(false);
    queueColumn_ = makeColumn("queueColumn", Palette::panelBackground);
    auto* queueLayout = new QVBoxLayout(queueColumn_);
    queueLayout->setContentsMargins(0, 0, 0, 0);
    queueLayout->addWidget(new QueueView(model, settings));
    previewColumn_ = makeColumn("previewColumn", Palette::imageBackdrop);
    inspectorColumn_ = new AdaptiveInspectorView(model, settings);
    splitter_->addWidget(queueColumn_);
    splitter_->addWidget(previewColumn_);
    splitter_->addWidget(inspectorColumn_);
    // The preview takes the width the side columns leave.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(2, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titlebarBrand_);
    layout->addWidget(splitter_, 1);
    // The brush keys, and the model's main window.
    new BracketKeyMonitor(model, *this, [](WorkspaceModel& brushes, int direction, bool feather) {
        return stepBrushSize(brushes, direction, feather);
    });
    // Created before the status strip, which is placed in this view's canvas area.
    previewView_ = new PreviewView(model, makeCanvasToolLayers);
    auto* previewLayout = new QVBoxLayout(previewColumn_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(previewView_);
    // At the lower left of the canvas, over the image.
    statusStrip_ = new StatusStrip(model, settings, &previewView_->canvasArea());

    // The widgets must all exist by now, because applyTextSize() dereferences the preview and the
    // columns. The screen width is stored first so that the limits computed there already take it
    // into account.
    narrowestScreenWidth_ = narrowestAvailableScreenWidth();
    applyTextSize();
    followScreens();
    connect(&settings_, &AppSettings::textSizeChanged, this, &WorkspaceView::applyTextSize);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &WorkspaceView::modelPropertyChanged);
    // An error set before the connection above sends no signal here, so the current value is
    // looked at once.
    presentExportErrorIfNeeded();
    // The batch sheets, each presented while its model value says so.
    exportItemsSheetPresenter_ = new ExportItemsSheetPresenter(model, settings, *this);
    new FilmBaseApplySheetPresenter(model_, settings_, *this);
}

// Defined here, where TaskOwner is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
WorkspaceView::~WorkspaceView() = default;

std::optional<double> WorkspaceView::narrowestAvailableScreenWidth()
{
    // The window manager's frame borders the window at both sides: a window as wide as the
    // screen's area would put one of them off the screen.
    const int frameSides = frameAllowance.left() + frameAllowance.right();
    // Stays empty when no screen is listed, and the preview's minimum is then not lowered for any
    // screen.
    std::optional<double> narrowest;
    for (QScreen* screen : QGuiApplication::screens()) {
        const double width = screen->availableGeometry().width() - frameSides;
        if (!narrowest || width < *narrowest)
            narrowest = width;
    }
    return narrowest;
}

void WorkspaceView::setNarrowestScreenWidth(std::optional<double> width)
{
    narrowestScreenWidth_ = width;
    applyColumnLimits();
}

void WorkspaceView::followScreens()
{
    // Measures all screens afresh rather than the one that changed, since the narrowest may now be
    // a different one.
    auto screensChanged = [this] { setNarrowestScreenWidth(narrowestAvailableScreenWidth()); };
    auto watch = [this, screensChanged](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // A screen plugged in later needs its own geometry watch, and may itself be the narrowest, so
    // both steps run.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, screensChanged](QScreen* screen) {
        watch(screen);
        screensChanged();
    });
    // A screen that goes is still listed while this signal runs: look again afterwards.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, screensChanged, Qt::QueuedConnection);
}

void WorkspaceView::giveStyleTheTextSize()
{
    // The application may be running with another style; the text size is then simply not passed
    // on.
    if (QuesselStyle* style = QuesselStyle::ofApplication())
        style->setTextSize(settings_.textSize());
}

void WorkspaceView::applyTextSize()
{
    const TextSizeStep step = settings_.textSize();
    // Comes before setFont(), so that controls laying themselves out again on the font change find
    // the new size in the style.
    giveStyleTheTextSize();
    // The window's font: every control in it inherits it and lays out again.
    setFont(fontOfLogicalSize(QGuiApplication::font(), controlMetrics(step).labelFontSize, this));
    previewView_->setTextScale(textSizeScale(step));
    applyColumnLimits();
}

void WorkspaceView::applyColumnLimits()
{
    // The one place limits_ is written. Both inputs are read anew, so it can be called after
    // either has changed, in any order.
    limits_ = workspaceColumnLimits(settings_.textSize(), narrowestScreenWidth_);
    queueColumn_->setMinimumWidth(rounded(limits_.queueMinimum));
    queueColumn_->setMaximumWidth(rounded(limits_.queueMaximum));
    previewColumn_->setMinimumWidth(rounded(limits_.previewMinimum));
    inspectorColumn_->setMinimumWidth(rounded(limits_.inspectorMinimum));
    inspectorColumn_->setMaximumWidth(rounded(limits_.inspectorMaximum));
    updateGeometry();
}

void WorkspaceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and reshown. Running the rest twice
    // would undo the widths the user has dragged and restore the workspace over the current one.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The side columns start at their ideal widths; the preview takes the rest.
    const int queue = rounded(limits_.queueIdeal);
    const int inspector = rounded(limits_.inspectorIdeal);
    // With a splitter 1500 wide at the small text size, the queue gets 299 and the inspector 375,
    // leaving 1500 - 299 - 375 - 2 = 824 for the preview. A splitter too narrow for both side
    // columns gives 0 instead of a negative size.
    splitter_->setSizes({queue, std::max(0, splitter_->width() - queue - inspector - 2 * dividerWidth), inspector});
    (void)tasks_->start(restoreAtLaunch(settings_, model_));  // ends with the view
}

void WorkspaceView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting here is what makes Qt go on to send the move and drop events; a drag without URLs
    // is left unaccepted.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void WorkspaceView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void WorkspaceView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    std::vector<std::filesystem::path> files = localFilePaths(event->mimeData()->urls());
    // URLs that yield no local path leave the list empty, and the queue is then not touched.
    if (!files.empty())
        model_.addToQueue(std::move(files), false);
}

void WorkspaceView::modelPropertyChanged(WorkspaceProperty property)
{
    if (property == WorkspaceProperty::exportErrorMessage)
        presentExportErrorIfNeeded();
}

// Brings the alert in line with the model, and can be called at any time: no message closes an
// open alert, a message with an alert open replaces its text, and a message without one opens a
// new alert.
void WorkspaceView::presentExportErrorIfNeeded()
{
    const std::optional<std::string>& message = model_.exportErrorMessage();
    if (!message) {
        if (exportFailedAlert_)
            exportFailedAlert_->close();
        return;
    }
    // A second error while the first is still on screen reuses the same box, so alerts do not
    // stack up.
    if (exportFailedAlert_) {
        setPlainInformativeText(*exportFailedAlert_, QString::fromStdString(*message));
        return;
    }
    QMessageBox* alert = makeAlertBox(window(), QMessageBox::Warning, QStringLiteral("Export Failed"),
                                      QString::fromStdString(*message));
    QPushButton* ok = alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    ok->setToolTip(QStringLiteral("Dismiss this export error"));
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    exportFailedAlert_ = alert;
    // However it closes, the error is read: cleared, and announced only when still set.
    connect(alert, &QMessageBox::finished, this, [this] {
        // Forgotten before the message is cleared: clearing can signal a property change that
        // leads back into presentExportErrorIfNeeded(), which would otherwise find this finished
        // alert and close it again. The box deletes itself on close, so nothing is freed here.
        exportFailedAlert_ = nullptr;
        model_.setExportErrorMessage(std::nullopt);
    });
    // Returns at once instead of waiting for an answer; the outcome arrives through the finished
    // handler above.
    alert->open();
}

}  // namespace quessel
