/*
 * Shows the active frame under a hint bar and a toolbar, and swaps between two views of it: a
 * fitted view kept for the widget's life and a 1:1 scroll view made when needed and dropped when
 * not. Buttons, Escape and the context menu call the model. When the model announces a property
 * that matters to the canvas, refresh reads the model again and brings the views, hint bar, tool
 * layers and rotate bar in line. The tool layers also follow each resize of the canvas area.
 */
#include "app/canvas/PreviewView.h"

#include <cmath>
#include <functional>

#include <QMenu>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/ActualSizeImage.h"
#include "app/canvas/CanvasContent.h"
#include "app/canvas/CanvasContextMenu.h"
#include "app/canvas/CanvasGeometry.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/CanvasToolLayer.h"
#include "app/canvas/CanvasToolbar.h"
#include "app/canvas/FailureNotice.h"
#include "app/canvas/FittedCanvas.h"
#include "app/viewkit/OpenWithMenu.h"
#include "app/canvas/PermanentScrollView.h"
#include "app/canvas/RotationHandle.h"
#include "app/canvas/ToolEscapeMonitor.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

// The canvas area: the fitted view and the 1:1 view fill it; the floating pieces over them
// (the status strip) place themselves.
class CanvasArea : public QWidget {
public:
    using QWidget::QWidget;
    // Runs after each resize, once the children are placed.
    std::function<void()> resized;

protected:
    // The order matters: the children get their new geometry first, so that the callback, which
    // makes the tool layers follow, finds the views already at their new size.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        placeChildren();
        if (resized)
            resized();
    }

public:
    // Fills the area with the views marked "fillsCanvas"; puts those marked "canvasCorner" at
    // the lower left ("bottomLeading") or lower right ("bottomTrailing"), inset 16 points.
    void placeChildren()
    {
        constexpr int inset = 16;
        for (QObject* child : children()) {
            // children() lists plain objects as well as widgets, and only widgets have a geometry
            // to set.
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget)
                continue;
            // An unset property reads as false here and as an empty text below, so children
            // without a mark stay where they put themselves.
            if (widget->property("fillsCanvas").toBool())
                widget->setGeometry(rect());
            const QString corner = widget->property("canvasCorner").toString();
            const QSize size = widget->sizeHint();
            // In an 800 × 600 area, a 40 × 40 button gets y = 600 - 16 - 40 = 544, with x = 16 on
            // the left or 744 on the right.
            const int y = height() - inset - size.height();
            if (corner == "bottomLeading")
                widget->setGeometry(QRect(QPoint(inset, y), size));
            else if (corner == "bottomTrailing")
                widget->setGeometry(QRect(QPoint(width() - inset - size.width(), y), size));
        }
    }
};

// Decides which model changes cause a refresh. The default is false, so a property that newly
// affects anything on the canvas must be added here; otherwise the canvas keeps its old state
// until some other refresh comes along.
bool showsOnCanvas(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::previewMode:
    case WorkspaceProperty::zoomMode:
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::splitPosition:
    case WorkspaceProperty::sourcePreviews:
    case WorkspaceProperty::displaySourcePreviews:
    case WorkspaceProperty::renderedPreviews:
    case WorkspaceProperty::showsAnalysisBoundary:
    case WorkspaceProperty::densityInsetDragActive:
    case WorkspaceProperty::selectedJobIDs:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
    case WorkspaceProperty::filmBaseSampling:
    case WorkspaceProperty::filmBaseSampleMessage:
    case WorkspaceProperty::filmBaseSampleMessageIsError:
    case WorkspaceProperty::appliedFilmBaseByJobID:
    case WorkspaceProperty::whiteBalanceSampling:
    case WorkspaceProperty::whiteBalanceMessage:
    case WorkspaceProperty::whiteBalanceMessageIsError:
    case WorkspaceProperty::whiteBalanceMarkerSourcePoint:
    case WorkspaceProperty::cropAspect:
    case WorkspaceProperty::healZoomFit:
    case WorkspaceProperty::healZoomFactor:
    case WorkspaceProperty::spotBrushRadius:
    case WorkspaceProperty::pendingHealStrokeCount:
    case WorkspaceProperty::healModelLoadFinished:
    case WorkspaceProperty::selectedMaskLayerID:
    case WorkspaceProperty::maskOverlayVisible:
    case WorkspaceProperty::maskMapVisible:
    case WorkspaceProperty::maskOverlayImage:
    case WorkspaceProperty::pendingLinearPlacement:
    case WorkspaceProperty::rangeMaskEditing:
    case WorkspaceProperty::rangeMaskMessage:
    case WorkspaceProperty::rangeMaskMessageIsError:
    case WorkspaceProperty::rangeMaskSamplingGeneration:
    case WorkspaceProperty::semanticMaskEditing:
    case WorkspaceProperty::activeMaskCanvasTool:
    case WorkspaceProperty::healFillModeColor:
    case WorkspaceProperty::healFillModeBlackAndWhite:
    case WorkspaceProperty::healDonorProposalCache:
    case WorkspaceProperty::healDonorProposalSearching:
    case WorkspaceProperty::sourcePreviewURLs: return true;
    default: return false;
    }
}

QSize roundedSize(brisane::Size size)
{
    // Rounds to whole points and keeps each side at 1 or more, so a tiny image still has a
    // document: 0.4 rounds to 0 and becomes 1, while 1500.5 becomes 1501.
    return {std::max(1, static_cast<int>(std::lround(size.width))), std::max(1, static_cast<int>(std::lround(size.height)))};
}

}  // namespace

// Children of the canvas area stack in the order they are made: the fitted view at the bottom,
// then the failure notice, with the rotate buttons made last so that they stay above both and can
// be clicked. Keep that order when adding a piece.
PreviewView::PreviewView(WorkspaceModel& model, CanvasToolLayerMaker makeToolLayers, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("previewView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Made without a parent; adding it to the layout hands it to this widget, as with the toolbar
    // and the canvas area.
    hintBar_ = new CanvasHintBar(model);
    layout->addWidget(hintBar_);
    toolbar_ = new CanvasToolbar(model);
    layout->addWidget(toolbar_);
    auto* area = new CanvasArea;
    area->resized = [this] { refreshToolLayers(); };
    canvasArea_ = area;
    canvasArea_->setObjectName("canvasArea");
    // A click gives the area the keyboard focus, which the Escape shortcut below needs: it works
    // only while the focus is in this widget or one of its children.
    canvasArea_->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(canvasArea_, 1);
    // The layers over the canvas leave the secondary click to it, so the menu opens anywhere.
    canvasArea_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvasArea_, &QWidget::customContextMenuRequested, this, &PreviewView::openContextMenu);
    fitted_ = new FittedCanvas(model, canvasArea_);
    fitted_->setProperty("fillsCanvas", true);
    // Over the 1:1 view; the fitted view paints its own notice.
    failureNotice_ = new FailureNoticeLayer(canvasArea_);
    failureNotice_->setProperty("fillsCanvas", true);
    failureNotice_->hide();
    toolLayers_ = makeToolLayers(model, canvasArea_);
    // The rotate bar: its buttons carry no shortcut; the menu's Rotate commands have them.
    rotateRight_ = new RotationHandle(QStringLiteral(":/icons/arrow-turn-left-up.svg"), canvasArea_);
    rotateRight_->setObjectName("rotateRightButton");
    rotateRight_->setProperty("canvasCorner", QStringLiteral("bottomLeading"));
    // Acts on the model's target frames, whereas the context menu's rotate commands turn just the
    // frame the menu was built for.
    connect(rotateRight_, &QAbstractButton::clicked, this, [this] { model_.rotateTargetFrames(true); });
    rotateLeft_ = new RotationHandle(QStringLiteral(":/icons/arrow-turn-right-up.svg"), canvasArea_);
    rotateLeft_->setObjectName("rotateLeftButton");
    rotateLeft_->setProperty("canvasCorner", QStringLiteral("bottomTrailing"));
    connect(rotateLeft_, &QAbstractButton::clicked, this, [this] { model_.rotateTargetFrames(false); });

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &PreviewView::exitCommand);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    // Escape leaves the active tool from anywhere in the window, not only inside the canvas.
    new ToolEscapeMonitor(model_, *this);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &PreviewView::modelPropertyChanged);
    // Comes last because it touches every piece made above. It is also what brings in the model's
    // present state, since the connection reports only later changes.
    refresh();
}

PreviewView::~PreviewView() = default;

void PreviewView::setTextScale(double scale)
{
    // Kept because the failure notice takes its scale each time its text is set, not here.
    textScale_ = scale;
    fitted_->setTextScale(scale);
    toolbar_->setTextScale(scale);
    hintBar_->setTextScale(scale);
    for (CanvasToolLayer* layer : toolLayers_)
        layer->setTextScale(scale);
    rotateRight_->setTextScale(scale);
    rotateLeft_->setTextScale(scale);
    refresh();  // places the rotate bar again at its new size
}

void PreviewView::exitCommand()
{
    // The mask tool is left through a call of its own, so it has to be told apart before the
    // general case.
    if (model_.activeTool() == WorkspaceModel::Tool::mask)
        model_.exitMaskTool();
    else
        model_.setActiveTool(std::nullopt);  // runs the tool-change handling even without a tool
}

// Turns the item list computed from the model into a new menu that the caller owns. Plain items
// lead to runContextCommand; an item with a submenu carries its own handler, which receives the
// chosen application.
std::unique_ptr<QMenu> PreviewView::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->setToolTipsVisible(true);
    const CanvasMenuValues values = canvasMenuValues(model_);
    for (const CanvasMenuItem& item : canvasContextMenu(values)) {
        if (item.divider) {
            menu->addSeparator();
            continue;
        }
        // Copied into the handlers, so a command still acts on this frame if another becomes
        // active while the menu is open. The value must be set whenever the list holds an item
        // that is not a divider.
        const brisane::Uuid frame = *values.activeFrame;  // the frame as the menu was built
        QAction* action = nullptr;
        if (item.submenu) {
            // The positive opens as a 16-bit TIFF master: the applications that open a TIFF.
            auto* submenu = new OpenWithMenu(QStringLiteral("tif"), QString::fromStdString(item.title),
                                             [this, frame](std::filesystem::path application) {
                                                 (void)model_.tasks().start(model_.openPositives({frame}, std::move(application)));
                                             },
                                             menu.get());
            menu->addMenu(submenu);
            action = submenu->menuAction();
        } else {
            action = menu->addAction(literalTitle(QString::fromStdString(item.title)));
            connect(action, &QAction::triggered, this, [this, frame, command = item.command] {
                runContextCommand(command, frame);
            });
        }
        // Both branches have set the action by now, a submenu through its menu action, so enabling
        // and tooltip work alike for the two kinds.
        action->setEnabled(item.enabled);
        if (item.tooltip)
            action->setToolTip(QString::fromStdString(*item.tooltip));
    }
    return menu;
}

void PreviewView::runContextCommand(CanvasMenuCommand command, const brisane::Uuid& frame)
{
    switch (command) {
    case CanvasMenuCommand::openPositive: (void)model_.tasks().start(model_.openPositives({frame}, std::nullopt)); break;
    case CanvasMenuCommand::exportItems: model_.showExportItemsSheet({frame}); break;
    case CanvasMenuCommand::rotateLeft: model_.rotateFrames({frame}, false); break;
    case CanvasMenuCommand::rotateRight: model_.rotateFrames({frame}, true); break;
    case CanvasMenuCommand::mirror: model_.toggleMirror({frame}); break;
    case CanvasMenuCommand::revealOriginal: model_.revealOriginalsInFileManager({frame}); break;
    // Nothing to do here: an item with a submenu is handled by the submenu's callback in
    // makeContextMenu and is never connected to this method.
    case CanvasMenuCommand::openPositiveWith:
    case CanvasMenuCommand::none: break;
    }
}

void PreviewView::openContextMenu(QPoint position)
{
    std::unique_ptr<QMenu> menu = makeContextMenu();
    // exec returns only once the menu has closed, so the local pointer keeps the menu alive for as
    // long as it is on screen.
    if (!menu->isEmpty())
        menu->exec(canvasArea_->mapToGlobal(position));
}

void PreviewView::modelPropertyChanged(WorkspaceProperty property)
{
    if (showsOnCanvas(property))
        refresh();
}

// Brings the whole canvas in line with the model, without asking which property changed. It may
// run many times in a row, so each step has to be harmless when nothing is different.
void PreviewView::refresh()
{
    const ActiveFrameImages images = activeFrameImages(model_);
    // The 1:1 view needs both the mode and an image to show in it. If the model asks for actual
    // size while no image fills that role, the fitted view stays up instead of an empty scroll
    // area.
    const CanvasView view = canvasView(images.hasActiveFrame, model_.activeTool(), model_.previewMode(), model_.zoomMode());
    // The heal tool's own zoom is the heal tool's to fill; until then it shows the fitted view.
    if (view == CanvasView::actualSize && scrollViewImages(model_.previewMode(), images.presence()).shown != CanvasImageRole::none)
        showActualSizeView();
    else
        dropActualSizeView();
    fitted_->modelChanged();
    hintBar_->refresh();
    refreshToolLayers();
    refreshRotateBar();
}

void PreviewView::refreshToolLayers()
{
    for (CanvasToolLayer* layer : toolLayers_)
        layer->follow();
}

// Shown while a frame is active and no tool is; disabled, with the waiting message as its
// tooltip, while a frame it would turn awaits its film base.
void PreviewView::refreshRotateBar()
{
    const bool shown = model_.activeJob() != nullptr && !model_.activeTool();
    // The model is asked about waiting frames only when the bar shows at all.
    const bool waits = shown && model_.targetFramesAwaitFilmBase();
    // With three frames selected the text speaks of some of these frames; with one or none it
    // speaks of this frame.
    const QString waiting = model_.selectedJobIDs().size() >= 2
        ? tr("Some of these frames are waiting for the film base")
        : tr("Edits to this frame resume when the film base reaches it.");
    const std::pair<RotationHandle*, QString> buttons[] = {{rotateRight_, tr("Rotate Right (Ctrl+])")},
                                                           {rotateLeft_, tr("Rotate Left (Ctrl+[)")}};
    for (const auto& [button, help] : buttons) {
        button->setEnabled(!waits);
        button->setToolTip(waits ? waiting : help);
        button->setVisible(shown);
    }
    // Places the buttons again because their size hints may have changed, as after a new text
    // scale. Calling this directly skips the resized callback; refresh has already made the tool
    // layers follow. The cast holds because the constructor always puts a CanvasArea here.
    static_cast<CanvasArea*>(canvasArea_)->placeChildren();
}

// Makes the scroll view on first use, then updates it in place for as long as the frame stays the
// same. refresh calls this only when the scroll view has an image to show.
void PreviewView::showActualSizeView()
{
    const ActiveFrameImages images = activeFrameImages(model_);
    const ScrollViewImages roles = scrollViewImages(model_.previewMode(), images.presence());
    // The document is measured from one role and the picture painted comes from another, so the
    // two must not be swapped: the size role alone decides how far the view scrolls.
    const brisane::Image& sizeImage = images.image(roles.size);
    const double ratio = devicePixelRatioF();
    const QSize document = roundedSize(actualSizeDocument(
        {static_cast<double>(sizeImage.width()), static_cast<double>(sizeImage.height())}, ratio));
    const brisane::Uuid frame = model_.activeJob()->id();
    // Each frame gets a view of its own, and with it a fresh scroll position.
    if (actualSize_ && actualSizeFrame_ != frame)
        dropActualSizeView();
    if (!actualSize_) {
        actualSize_ = new PermanentScrollView(new ActualSizeImage, document, canvasArea_);
        actualSize_->setObjectName("actualSizeView");
        actualSize_->setProperty("fillsCanvas", true);
        actualSize_->setGeometry(canvasArea_->rect());
        // A new child starts on top of its siblings and would cover the tool layers and the rotate
        // buttons.
        actualSize_->lower();
        actualSize_->show();
        actualSizeFrame_ = frame;
    }
    // Does nothing for a view just made with this size. For a kept view, an equal size preserves
    // the scroll position and a different one centres it again.
    actualSize_->setDocumentSize(document);
    static_cast<ActualSizeImage*>(actualSize_->widget())->setImage(images.image(roles.shown));
    // Needed on each path: dropping another frame's view above has just shown the fitted view and
    // hidden the notice.
    fitted_->hide();
    failureNotice_->setNotice(images.failure ? QString::fromStdString(*images.failure) : QString(), textScale_);
    failureNotice_->setGeometry(canvasArea_->rect());
    failureNotice_->setVisible(images.failure.has_value());
}

// Goes back to the fitted view. It also runs when there is no 1:1 view, on each refresh in fitted
// mode, so the part below the block must bear repeating.
void PreviewView::dropActualSizeView()
{
    if (actualSize_) {
        // Deletion waits for the event loop, so a refresh set off from within the view's own event
        // handling does not destroy it under its caller. Until then it would still be visible,
        // hence the hide; clearing the pointer makes the next 1:1 display build a new view.
        actualSize_->deleteLater();
        actualSize_->hide();
        actualSize_ = nullptr;
        actualSizeFrame_.reset();
    }
    failureNotice_->hide();
    fitted_->show();
    // Keeps the fitted view beneath the notice and the rotate buttons, which share its parent.
    fitted_->lower();
}

}  // namespace quessel
