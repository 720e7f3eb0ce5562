/*
 * Shows the queue column and keeps its list and the workspace model in step. Changes in the model
 * arrive through its notifier and are applied to the widgets, while selections made in the list
 * are sent back to the model, with a flag that stops the first from triggering the second. The
 * column switches between the row list and an empty hint depending on whether there are jobs. Row
 * menus are built on demand from a snapshot of the model, and their actions keep the frames they
 * were built for.
 */
#include "app/queue/QueueView.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/OpenWithMenu.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/queue/QueueListModel.h"
#include "app/queue/QueueListView.h"
#include "app/queue/QueueRowDelegate.h"
#include "app/queue/QueueRowMenu.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

namespace {

constexpr const char* emptyQueueSymbol = ":/icons/film.svg";
// The symbol in the title-2 text style: about 20 points square.
constexpr double emptySymbolSide = 20;

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Both roles are set on a copy of the widget's own palette, so its other colours stay as they
// were.
void setTextColour(QWidget& widget, SRGBColor colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, toQColor(colour));
    palette.setColor(QPalette::Text, toQColor(colour));
    widget.setPalette(palette);
}

// Gathers one snapshot per menu, so that all entries are judged against the same state. The busy
// flag is wider than the apply flag: an export or a pending quit also sets it, which blocks
// opening and exporting but not pasting.
QueueMenuValues menuValues(const WorkspaceModel& model)
{
    QueueMenuValues values;
    values.selection = model.selectedJobIDs();
    values.applyRunning = model.filmBaseApplyProgress().has_value();
    values.busyReason = model.filmBaseBusyReason();
    values.busy = model.isExportInProgress() || model.deferredTerminationRequested() || values.applyRunning;
    values.pending = model.filmBaseApplyPendingIDs();
    values.savedBasesNewestFirst = model.savedFilmBasesNewestFirst();
    for (const brisane::NegativeConversionJob& job : model.jobs())
        values.filmTypes.emplace(job.id(), job.recipe.filmType);
    return values;
}

}  // namespace

QueueView::QueueView(WorkspaceModel& model, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , settings_(settings)
{
    setObjectName("queueView");
    // A child widget does not fill its background by default, so without this the window colour
    // set below would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::raisedBackground));
    palette.setColor(QPalette::Base, toQColor(Palette::raisedBackground));
    setPalette(palette);

    title_ = new QLabel("QUEUE");
    title_->setObjectName("queueTitle");
    setTextColour(*title_, Palette::textSecondary);
    clearQueueButton_ = new QPushButton("Clear Queue");
    clearQueueButton_->setObjectName("clearQueueButton");
    connect(clearQueueButton_, &QPushButton::clicked, this,
            [this] { (void)model_.tasks().start(model_.confirmClearQueue()); });  // it asks first
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(8);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(clearQueueButton_);

    // The empty hint: the film symbol over the text, both in the tertiary grey, 6 points apart,
    // in the middle of the column. Nothing in it takes clicks.
    emptyHint_ = new QWidget;
    emptyHint_->setObjectName("queueEmptyHint");
    emptySymbol_ = new QLabel;
    emptySymbol_->setObjectName("queueEmptySymbol");
    emptySymbol_->setAlignment(Qt::AlignCenter);
    emptySymbol_->setPixmap(tintedSymbol(QString::fromLatin1(emptyQueueSymbol), toQColor(Palette::textTertiary),
                                         emptySymbolSide, devicePixelRatioF()));
    emptyText_ = new QLabel("Open or drop negative scans");
    emptyText_->setObjectName("queueEmptyText");
    emptyText_->setAlignment(Qt::AlignCenter);
    setTextColour(*emptyText_, Palette::textTertiary);
    auto* hintLayout = new QVBoxLayout(emptyHint_);
    hintLayout->setSpacing(6);
    hintLayout->addStretch(1);
    hintLayout->addWidget(emptySymbol_);
    hintLayout->addWidget(emptyText_);
    hintLayout->addStretch(1);

    list_ = new QueueListView;
    listModel_ = new QueueListModel(model_, this);
    delegate_ = new QueueRowDelegate(model_, settings_, this);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    content_ = new QStackedWidget;
    content_->addWidget(emptyHint_);
    content_->addWidget(list_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(content_, 1);

    // A reset keeps the scroll position.
    connect(listModel_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { list_->setProperty("keptScroll", list_->verticalScrollBar()->value()); });
    // A Qt model reset clears the selection without reporting it, so the selection is put back
    // from the workspace model. The scroll value saved before the reset is restored after that, so
    // that it has the last word over the position.
    connect(listModel_, &QueueListModel::framesReplaced, this, [this] {
        showModelSelection();
        list_->verticalScrollBar()->setValue(list_->property("keptScroll").toInt());
        showQueueOrHint();
    });
    // This must come after setModel, which gives the view a new selection model. A connection made
    // earlier would listen to one no longer in use.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { sendListSelection(); });
    connect(list_, &QueueListView::rowMenuRequested, this, &QueueView::openRowMenu);
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &QueueView::modelPropertyChanged);
    connect(&settings_, &AppSettings::textSizeChanged, this, &QueueView::applyTextSize);

    // The signals above report only later changes, so the state that already exists is applied
    // once by hand.
    applyTextSize();
    showQueueOrHint();
    showModelSelection();
    updateClearQueueTooltip();
}

QueueView::~QueueView() = default;

bool QueueView::showsList() const
{
    return content_->currentWidget() == list_;
}

// Properties not listed have no effect on this view directly. A change of the jobs only decides
// here between the list and the hint, and whether the clear button is visible.
void QueueView::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::jobs: showQueueOrHint(); break;
    case WorkspaceProperty::selectedJobIDs: showModelSelection(); break;
    case WorkspaceProperty::activeJobID: scrollToActiveFrameSoon(); break;
    case WorkspaceProperty::workspaceSavedByNewerVersion: updateClearQueueTooltip(); break;
    default: break;
    }
}

void QueueView::showQueueOrHint()
{
    const bool hasFrames = !model_.jobs().empty();
    clearQueueButton_->setVisible(hasFrames);
    content_->setCurrentWidget(hasFrames ? static_cast<QWidget*>(list_) : emptyHint_);
}

// Makes the list mirror the model's selection. A selected frame that has no row is skipped, so the
// list can briefly show fewer frames than the model has selected.
void QueueView::showModelSelection()
{
    QItemSelection selection;
    for (const brisane::Uuid& id : model_.selectedJobIDs()) {
        const int row = listModel_->rowOf(id);
        if (row >= 0)
            selection.select(listModel_->index(row), listModel_->index(row));
    }
    // Qt compares the ranges, not the rows they cover. Rows 2 to 4 held as one range differ from
    // three single-row ranges, and in that case the same rows are simply selected again.
    if (selection == list_->selectionModel()->selection())
        return;
    // The select call emits selectionChanged before it returns, and the flag makes
    // sendListSelection ignore it. Without it, a model selection of A and B with no row yet for B
    // would come back as A alone and deselect B.
    showingModelSelection_ = true;
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    showingModelSelection_ = false;
}

void QueueView::scrollToActiveFrameSoon()
{
    // After the rows of the same change are in place (an addition handed over by a second copy,
    // a restore) and the list has restored its scroll position.
    QTimer::singleShot(0, this, [this] {
        // The active frame is read when the timer fires, not when it was started, so after several
        // quick changes the list goes to the latest one. No active frame, or one without a row,
        // leaves the list where it is. The timer is tied to this view and does not fire once the
        // view is gone.
        const std::optional<brisane::Uuid>& active = model_.activeJobID();
        const int row = active ? listModel_->rowOf(*active) : -1;
        if (row >= 0)
            list_->scrollTo(listModel_->index(row), QAbstractItemView::EnsureVisible);
    });
}

// Handles selections made in the list itself. Rows are translated to frame IDs, since row numbers
// change when the queue does.
void QueueView::sendListSelection()
{
    if (showingModelSelection_)
        return;
    WorkspaceModel::FrameIDSet ids;
    for (const QModelIndex& index : list_->selectionModel()->selectedIndexes())
        ids.insert(listModel_->frameID(index.row()));
    // An equal set is not sent, which keeps the model from being told to select what it already
    // has.
    if (ids != model_.selectedJobIDs())
        model_.selectFrames(ids);
}

void QueueView::updateClearQueueTooltip()
{
    clearQueueButton_->setToolTip(model_.workspaceSavedByNewerVersion()
                                      ? "Remove every image from the queue and the workspace saved by the newer version"
                                      : "Remove every image from the queue");
}

// The header and the hint use the same size as the rows' small text: 12.5 × 0.92 = 11.5 at the
// small step and 12.5 × 1.2 = 15 at the large one. The title's letter spacing is absolute and does
// not grow with it.
void QueueView::applyTextSize()
{
    const double small = 12.5 * queueSizeScale(settings_.textSize());
    QFont titleFont = fontOfLogicalSize(font(), small, this);
    titleFont.setWeight(QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title_->setFont(titleFont);
    QFont buttonFont = fontOfLogicalSize(font(), small, this);
    buttonFont.setWeight(QFont::DemiBold);
    clearQueueButton_->setFont(buttonFont);
    emptyText_->setFont(fontOfLogicalSize(font(), small, this));
    // Row heights depend on the text size, so the list must lay its items out again before
    // repainting. A repaint alone would draw the new text into the old rows.
    list_->doItemsLayout();
    list_->viewport()->update();
}

// The submenu belongs to the menu passed in and is deleted with it. The returned action is the
// submenu's own entry in that menu, on which the caller sets the enabled state and tooltip.
QAction* QueueView::addApplyFilmBaseMenu(QMenu& menu, const QueueMenuItem& item)
{
    auto* submenu = new QMenu(literalTitle(qText(item.title)), &menu);
    submenu->setToolTipsVisible(true);
    for (const QueueMenuItem& child : item.children) {
        if (child.divider) {
            submenu->addSeparator();
            continue;
        }
        QAction* action = submenu->addAction(literalTitle(qText(child.title)));
        action->setEnabled(child.enabled);
        if (child.tooltip)
            action->setToolTip(qText(*child.tooltip));
        action->setProperty("queueCommand", static_cast<int>(child.command));
        if (child.command == QueueMenuCommand::chooseFilmBase) {
            // Copied, because the item belongs to a list that is gone by the time the user picks
            // an entry.
            const WorkspaceModel::FrameIDSet targets = child.targets;
            connect(action, &QAction::triggered, this, [this, targets] { openFilmBaseApplySheet(targets); });
            continue;
        }
        // The "No saved film bases" note has no base and therefore gets no handler.
        if (!child.baseID)
            continue;
        const brisane::Uuid baseID = *child.baseID;
        const WorkspaceModel::FrameIDSet targets = child.targets;
        connect(action, &QAction::triggered, this, [this, baseID, targets] {
            // The base is looked up by ID at the moment of the click, because the library may have
            // changed while the menu was open. If the base is no longer there, nothing is applied.
            const auto& library = model_.savedFilmBases();
            auto base = std::find_if(library.begin(), library.end(), [&](const SavedFilmBase& saved) { return saved.id == baseID; });
            if (base == library.end())
                return;
            model_.applySavedFilmBaseToQueuedFrames(*base, inQueueOrder(targets));
        });
    }
    menu.addMenu(submenu);
    return submenu->menuAction();
}

// A set of frames is sorted by ID, which says nothing about their place in the queue, so the order
// is rebuilt by walking the jobs. With a queue of C, A, B and the targets A and C, the result is
// C, A. Frames that have left the queue drop out.
std::vector<brisane::Uuid> QueueView::inQueueOrder(const std::set<brisane::Uuid>& frames) const
{
    WorkspaceModel::FrameIDList ordered;
    for (const brisane::NegativeConversionJob& job : model_.jobs())
        if (frames.contains(job.id()))
            ordered.push_back(job.id());
    return ordered;
}

void QueueView::openFilmBaseApplySheet(const std::set<brisane::Uuid>& targets)
{
    // The seed goes in first, so that the frames are already set when the sheet is asked to
    // appear.
    model_.setFilmBaseApplySheetSeed(inQueueOrder(targets));
    model_.setFilmBaseApplySheetPresented(true);
}

// Builds a fresh menu for the clicked row and hands ownership to the caller. Each entry becomes a
// separator, one of two kinds of submenu or a plain action. Enabled state, tooltip and the command
// property are set in one place for submenus and actions alike.
std::unique_ptr<QMenu> QueueView::makeRowMenu(const brisane::Uuid& clicked)
{
    auto menu = std::make_unique<QMenu>();
    menu->setToolTipsVisible(true);
    for (const QueueMenuItem& item : queueRowMenu(menuValues(model_), clicked)) {
        if (item.divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        // Of the two submenu entries, the film-base one has no command of its own, because its
        // children carry theirs. The application chooser has a command and is handled in the next
        // branch.
        if (item.submenu && item.command == QueueMenuCommand::none) {
            action = addApplyFilmBaseMenu(*menu, item);
        } else if (item.submenu) {
            // The positives open as 16-bit TIFF masters: the applications that open a TIFF.
            const WorkspaceModel::FrameIDSet targets = item.targets;
            auto* submenu = new OpenWithMenu(QStringLiteral("tif"), qText(item.title),
                                             [this, targets](std::filesystem::path application) {
                                                 (void)model_.tasks().start(model_.openPositives(targets, std::move(application)));
                                             },
                                             menu.get());
            menu->addMenu(submenu);
            action = submenu->menuAction();
        } else {
            action = menu->addAction(literalTitle(qText(item.title)));
        }
        action->setEnabled(item.enabled);
        if (item.tooltip)
            action->setToolTip(qText(*item.tooltip));
        if (item.destructive)
            markDestructive(*action);
        action->setProperty("queueCommand", static_cast<int>(item.command));
        // A submenu acts through its own entries, connected where it was built, so its opening
        // action gets no handler here.
        if (item.submenu)
            continue;
        const QueueMenuItem kept = item;  // the targets as the menu was built
        connect(action, &QAction::triggered, this, [this, kept] {
            switch (kept.command) {
            case QueueMenuCommand::removeFromQueue: model_.removeFromQueue(kept.targets); break;
            case QueueMenuCommand::reconvertAndStartFresh:
                (void)model_.tasks().start(model_.confirmReconvertAndStartFresh(kept.targets));
                break;
            case QueueMenuCommand::rotateLeft: model_.rotateFrames(kept.targets, false); break;
            case QueueMenuCommand::rotateRight: model_.rotateFrames(kept.targets, true); break;
            case QueueMenuCommand::mirror: model_.toggleMirror(kept.targets); break;
            // The copy entry is always built with exactly the clicked frame, so the set is not
            // empty and its first element is that frame.
            case QueueMenuCommand::copySettings: model_.copySettings(*kept.targets.begin()); break;
            case QueueMenuCommand::pasteSettings: model_.pasteSettings(kept.targets); break;
            case QueueMenuCommand::exportItems:
                // The targets in queue order (the model keeps the queued ones, in its order).
                model_.showExportItemsSheet({kept.targets.begin(), kept.targets.end()});
                break;
            case QueueMenuCommand::revealOriginals: model_.revealOriginalsInFileManager(kept.targets); break;
            // No application is named here, unlike in the "Open Positive With" submenu, which
            // passes the one picked.
            case QueueMenuCommand::openPositive:
                (void)model_.tasks().start(model_.openPositives(kept.targets, std::nullopt));
                break;
            // The commands left over belong to submenus or their children, which never reach this
            // handler.
            default: break;
            }
        });
    }
    return menu;
}

// exec blocks until the menu closes, and the chosen action's handler runs before it returns, so
// the menu can be deleted at the end of this function.
void QueueView::openRowMenu(int row, QPoint globalPosition)
{
    std::unique_ptr<QMenu> menu = makeRowMenu(listModel_->frameID(row));
    menu->exec(globalPosition);
}

}  // namespace quessel
