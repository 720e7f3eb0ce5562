/*
 * Lists the saved film bases and lets the user choose, rename or delete one. A row knows nothing
 * of the library: it emits signals, which the panel turns into calls on the shared
 * FilmBaseApplySheetState, followed by changed_. The view is brought up to date by refresh(),
 * which reads that state and reuses the rows it already has. Renaming and deleting take two steps:
 * the state is told that one begins, then a dialog opens without blocking, and its closing signals
 * commit or cancel it.
 */
#include "app/queue/SavedFilmBaseLibraryPanel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include "app/viewkit/HoverIconButton.h"
#include "app/queue/FilmBaseApplySheetLook.h"
#include "app/queue/FilmBaseApplySheetState.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/viewkit/AlertBox.h"
#include "app/viewkit/FilledBadge.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/adjustments/SavedFilmBaseProvenance.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

namespace {

// The row's buttons and its context menu share these two texts, so both ways to the same operation
// explain it alike.
const char* const renameHelp = "Change the name that identifies this saved film base";
const char* const deleteHelp =
    "Remove this saved film base from the library. Frames that already took it keep their sample.";
const char* const renameMessage =
    "This name identifies the saved base in this list. It is display only. Renaming never changes which frames "
    "already carry it.";
const char* const deleteMessage = "This cannot be undone. Frames that already took it keep their sample.";
const char* const emptyLibraryText =
    "No saved film bases. Pick a base on a frame, name it, and press Save Film Base.";
const SRGBColor rowSelection = Palette::accent;
constexpr double badgeCornerRadius = 3;

// "—" for a base that names no film type, "B&W", "Color".
QString badgeText(brisane::FilmType type)
{
    // The automatic type leaves the switch and ends in the dash below, as would a value outside
    // the listed ones.
    switch (type) {
    case brisane::FilmType::blackAndWhite: return QStringLiteral("B&W");
    case brisane::FilmType::colorNegative: return QStringLiteral("Color");
    case brisane::FilmType::automatic: break;
    }
    return QStringLiteral("\u2014");
}

// A button that draws nothing of its own: its content is its children, the whole rectangle
// clicks.
class PlainButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

QString quoted(const std::string& name)
{
    return QStringLiteral("\u201C") + QString::fromStdString(name) + QStringLiteral("\u201D");
}

// The list's frame: grey 56 in a rounded rectangle of radius 4.
}  // namespace

// --- Row ---

SavedFilmBaseRow::SavedFilmBaseRow(double scale, QWidget* parent)
    : QWidget(parent)
    , scale_(scale)
{
    setObjectName("savedFilmBaseRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scaledPixels(8, scale), scaledPixels(5, scale), scaledPixels(8, scale),
                            scaledPixels(5, scale));
    row->setSpacing(scaledPixels(4, scale));

    main_ = new PlainButton;
    main_->setObjectName("savedFilmBaseChooseButton");
    main_->setMinimumHeight(scaledPixels(28, scale));
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Reached with Tab only; a click chooses the base without moving the keyboard focus here.
    main_->setFocusPolicy(Qt::TabFocus);
    auto* label = new QHBoxLayout(main_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(scaledPixels(8, scale));
    name_ = new MiddleElidedLabel;
    setSheetFont(*name_, 12 * scale);
    setSheetTextColour(*name_, Palette::textPrimary);
    // The label covers part of the button, so it must let the mouse through; otherwise a click on
    // the name would not reach main_. The badge needs the same below.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new FilledBadge(Palette::buttonFill, badgeCornerRadius);
    badge_->setObjectName("savedFilmBaseBadge");
    setSheetFont(*badge_, 10 * scale);
    setSheetTextColour(*badge_, Palette::textPrimary);
    badge_->setContentsMargins(scaledPixels(6, scale), scaledPixels(1, scale), scaledPixels(6, scale),
                               scaledPixels(1, scale));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(name_, 1);
    // The badge stays at its own size, so the name, with the only stretch in this layout, takes
    // the remaining width.
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->addWidget(badge_, 0, Qt::AlignVCenter);
    label->addSpacing(scaledPixels(4, scale));
    row->addWidget(main_, 1);

    auto* rename = new HoverIconButton(":/icons/pencil.svg", Palette::textSecondary, 14 * scale);
    rename->setObjectName("savedFilmBaseRenameButton");
    rename->setToolTip(renameHelp);
    auto* remove = new HoverIconButton(":/icons/xmark.svg", Palette::textSecondary, 14 * scale);
    remove->setObjectName("savedFilmBaseDeleteButton");
    remove->setToolTip(deleteHelp);
    rename_ = rename;
    delete_ = remove;
    row->addWidget(rename);
    row->addWidget(remove);

    // The signals carry no base id. The panel binds the id when it connects them, so a row must
    // stay with the base it was created for.
    connect(main_, &QAbstractButton::clicked, this, &SavedFilmBaseRow::chosen);
    connect(rename, &QAbstractButton::clicked, this, &SavedFilmBaseRow::renameAsked);
    connect(remove, &QAbstractButton::clicked, this, &SavedFilmBaseRow::deleteAsked);
}

// Runs for new and kept rows alike on every refresh, so whatever depends on the name, the film
// type or the choice has to be set here and not in the constructor.
void SavedFilmBaseRow::showBase(const SavedFilmBase& base, bool selected)
{
    name_->setFullText(QString::fromStdString(base.name));
    badge_->setText(badgeText(base.fenceFilmType));
    main_->setToolTip(plainTooltip(QString::fromStdString(provenanceDescription(base))));
    main_->setAccessibleName(QString::fromStdString(base.name));
    // The choice is otherwise shown only as a background tint, so it is put into words for
    // accessibility.
    main_->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    rename_->setAccessibleName(QStringLiteral("Rename ") + quoted(base.name));
    delete_->setAccessibleName(QStringLiteral("Delete ") + quoted(base.name));
    // Only the tint depends on selected_, and paintEvent draws it, so a repaint is asked for just
    // when the flag changes.
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

// The entries raise the same signals as the two buttons, so the panel handles both alike. The
// caller owns the menu.
std::unique_ptr<QMenu> SavedFilmBaseRow::makeContextMenu()
{
    auto menu = std::make_unique<QMenu>();
    // A QMenu does not show the tooltips of its actions unless told to.
    menu->setToolTipsVisible(true);
    QAction* rename = menu->addAction(QStringLiteral("Rename…"));
    rename->setToolTip(renameHelp);
    connect(rename, &QAction::triggered, this, &SavedFilmBaseRow::renameAsked);
    QAction* remove = menu->addAction(QStringLiteral("Delete"));
    remove->setToolTip(deleteHelp);
    markDestructive(*remove);
    connect(remove, &QAction::triggered, this, &SavedFilmBaseRow::deleteAsked);
    return menu;
}

void SavedFilmBaseRow::contextMenuEvent(QContextMenuEvent* event)
{
    // exec() returns once the menu has closed, so this local pointer keeps the menu alive for as
    // long as it is open and frees it afterwards.
    std::unique_ptr<QMenu> menu = makeContextMenu();
    menu->exec(event->globalPos());
}

void SavedFilmBaseRow::paintEvent(QPaintEvent*)
{
    // An unselected row paints nothing, and the holder's panel surface shows through.
    if (!selected_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(PaintColor{rowSelection, 0.35}));
}

// --- Panel ---

SavedFilmBaseLibraryPanel::SavedFilmBaseLibraryPanel(FilmBaseApplySheetState& state, double scale,
                                                     std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , scale_(scale)
    , changed_(std::move(changed))
{
    // The state is held by reference and must outlive the panel. changed_ is called without a
    // test, so it must hold a function: an empty one would throw std::bad_function_call.
    setObjectName("savedFilmBaseLibraryPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaledPixels(6, scale));

    auto* header = new QHBoxLayout;
    header->setSpacing(scaledPixels(8, scale));
    header->addWidget(sheetLabel(QStringLiteral("Saved Bases"), 10 * scale, Palette::textSecondary));
    count_ = sheetLabel(QString(), 10 * scale, Palette::textTertiary);
    count_->setObjectName("savedFilmBaseCount");
    header->addWidget(count_);
    header->addStretch(1);
    column->addLayout(header);

    list_ = new RoundedListArea;
    list_->setObjectName("savedFilmBaseList");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsHolder_ = new QWidget;
    fillBackground(*rowsHolder_, Palette::panelSurface);
    rowsLayout_ = new QVBoxLayout(rowsHolder_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    empty_ = sheetLabel(QString::fromUtf8(emptyLibraryText), 10 * scale, Palette::textTertiary, true);
    empty_->setObjectName("savedFilmBaseEmptyText");
    const int pad = scaledPixels(8, scale);
    empty_->setContentsMargins(pad, pad, pad, pad);
    // The empty text and the stretch stay last in this layout. refresh() inserts rows from index
    // 0, ahead of both, and the stretch keeps a short list at the top.
    rowsLayout_->addWidget(empty_);
    rowsLayout_->addStretch(1);
    list_->setWidget(rowsHolder_);
    fillBackground(*list_->viewport(), Palette::panelSurface);
    column->addWidget(list_);
    // Needs the count, the list and the empty text built above. It fills the first rows without
    // calling changed_.
    refresh();
}

SavedFilmBaseLibraryPanel::~SavedFilmBaseLibraryPanel() = default;

SavedFilmBaseRow* SavedFilmBaseLibraryPanel::row(const brisane::Uuid& base) const
{
    auto found = rows_.find(base);
    return found == rows_.end() ? nullptr : found->second;
}

std::vector<SavedFilmBaseRow*> SavedFilmBaseLibraryPanel::rows() const
{
    // Read from the layout because rows_ is ordered by id, not by position. The empty text fails
    // the cast and the stretch has no widget, so both are passed over.
    std::vector<SavedFilmBaseRow*> shown;
    for (int at = 0; at < rowsLayout_->count(); ++at)
        if (auto* row = qobject_cast<SavedFilmBaseRow*>(rowsLayout_->itemAt(at)->widget()))
            shown.push_back(row);
    return shown;
}

void SavedFilmBaseLibraryPanel::refresh()
{
    // A reference into the state, used until the rows are placed; nothing before that point may
    // change the library.
    const std::vector<SavedFilmBase>& bases = state_.basesNewestFirst();
    count_->setText(QString::fromStdString(state_.savedCountText()));
    empty_->setVisible(bases.empty());

    // Rows of bases that left the library go; the others are kept and put in list order.
    std::map<brisane::Uuid, SavedFilmBaseRow*> kept;
    for (const SavedFilmBase& base : bases) {
        SavedFilmBaseRow* shown = row(base.id);
        if (!shown) {
            shown = new SavedFilmBaseRow(scale_);
            // The handlers keep a copy of the id, since they run long after this loop, when `base`
            // may no longer refer to anything.
            const brisane::Uuid id = base.id;
            connect(shown, &SavedFilmBaseRow::chosen, this, [this, id] {
                state_.selectBase(id);
                changed_();
            });
            connect(shown, &SavedFilmBaseRow::renameAsked, this, [this, id] { beginRename(id); });
            connect(shown, &SavedFilmBaseRow::deleteAsked, this, [this, id] { beginDelete(id); });
        }
        // Each row found moves from rows_ to kept, so rows_ ends up with just the rows to drop.
        // With rows for A and B and a library of C and A, C gets a new row, A moves over and B is
        // left. Erasing a new id does nothing.
        rows_.erase(base.id);
        kept[base.id] = shown;
        shown->showBase(base, state_.selectedBaseID() == base.id);
    }
    for (auto& [id, gone] : rows_) {
        // Leaving the layout does not hide a widget, and the row remains a child of the holder
        // until it is deleted, so it is hidden at once.
        rowsLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();  // it may be the sender of the click being handled
    }
    rows_ = std::move(kept);
    // The rows share the list's height: four rows fill it exactly and never scroll.
    const double rowPoints = 38 * scale_;
    int at = 0;
    for (const SavedFilmBase& base : bases) {
        SavedFilmBaseRow* shown = rows_.at(base.id);
        // 38 is the button's least height of 28 plus margins of 5 above and below. At a scale of
        // 1.25 that makes 47.5, which is no whole number of pixels, so the height is worked out
        // from the row's position too.
        shown->setFixedHeight(listRowPixels(at, rowPoints));
        // Inserting a widget that is already in the layout moves it. For B, A turning into A, B,
        // putting A at 0 is enough to push B to 1. A new row also gets its parent here.
        rowsLayout_->insertWidget(at++, shown);
        shown->setVisible(true);
    }
    showListRows(*list_, savedFilmBaseListRows(bases.size()), rowPoints);

    // Kept at the end because close() runs the finished handler straight away, which cancels the
    // deletion and calls changed_, and that may lead back into refresh(). By now the rows and the
    // base list are no longer being walked.
    if (deleteConfirmation_ && !state_.deletingBase())
        deleteConfirmation_->close();  // its base left the library
}

void SavedFilmBaseLibraryPanel::beginRename(const brisane::Uuid& base)
{
    // The state goes first: the alert fills its field from the draft that this call prepares.
    state_.beginRename(base);
    changed_();
    openRenameAlert();
}

void SavedFilmBaseLibraryPanel::beginDelete(const brisane::Uuid& base)
{
    // The confirmation takes its title from the state, and refresh() keeps it open only while
    // deletingBase() is set, so this must come before it opens.
    state_.beginDelete(base);
    changed_();
    openDeleteConfirmation();
}

void SavedFilmBaseLibraryPanel::openRenameAlert()
{
    if (renameAlert_)
        renameAlert_->close();
    auto* alert = new QDialog(window());
    alert->setObjectName("renameSavedFilmBaseAlert");
    // The dialog deletes itself when it closes, so no one else may delete it.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(QStringLiteral("Rename Saved Film Base"));
    setSheetFont(*alert, 13 * scale_);  // its field and buttons in the regular font of the text size
    auto* column = new QVBoxLayout(alert);
    column->setSpacing(scaledPixels(8, scale_));
    auto* title = sheetLabel(QStringLiteral("Rename Saved Film Base"), 13 * scale_, Palette::textPrimary);
    setSheetFont(*title, 13 * scale_, true);
    column->addWidget(title);
    auto* message = sheetLabel(QString::fromUtf8(renameMessage), 11 * scale_, Palette::textSecondary, true);
    column->addWidget(message);
    auto* field = new QLineEdit(QString::fromStdString(state_.renameDraft()));
    field->setObjectName("renameSavedFilmBaseField");
    field->setPlaceholderText(QStringLiteral("Film base name"));
    field->setToolTip(QStringLiteral("Enter the name that should identify this saved film base"));
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName("renameSavedFilmBaseCancel");
    cancel->setToolTip(QStringLiteral("Keep the current name"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would take over Return; with
    // this off, Rename stays the default.
    cancel->setAutoDefault(false);
    auto* rename = new QPushButton(QStringLiteral("Rename"));
    rename->setObjectName("renameSavedFilmBaseConfirm");
    rename->setToolTip(QStringLiteral("Save the new name"));
    rename->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    column->addLayout(buttons);
    alert->setMinimumWidth(scaledPixels(320, scale_));

    auto follow = [this, rename](const QString& text) {
        state_.setRenameDraft(text.toStdString());
        rename->setEnabled(state_.canCommitRename());
    };
    // Called once by hand, because textEdited reports only the user's typing; this sets the Rename
    // button for the starting name.
    follow(field->text());
    connect(field, &QLineEdit::textEdited, alert, follow);
    connect(cancel, &QPushButton::clicked, alert, &QDialog::reject);
    // The draft is tested again at the click, as the button was last set at the latest edit. The
    // commit precedes accept(), so the changed_ run by the accepted signal already sees its
    // outcome.
    connect(rename, &QPushButton::clicked, alert, [this, alert] {
        if (!state_.canCommitRename())
            return;
        state_.commitRename();
        alert->accept();
    });
    // However it closes without Rename, the alert is cancelled.
    connect(alert, &QDialog::finished, this, [this] { renameAlert_ = nullptr; });
    // Cancel, Escape and close() all arrive here through reject().
    connect(alert, &QDialog::rejected, this, [this] {
        state_.cancelRename();
        changed_();
    });
    connect(alert, &QDialog::accepted, this, [this] { changed_(); });
    renameAlert_ = alert;
    // open() returns at once, so the handlers had to be connected before it. The name is then
    // selected, and typing replaces it.
    alert->open();
    field->selectAll();
    field->setFocus();
}

void SavedFilmBaseLibraryPanel::openDeleteConfirmation()
{
    if (deleteConfirmation_)
        deleteConfirmation_->close();
    QMessageBox* alert = makeAlertBox(window(), QMessageBox::Warning, QString::fromStdString(state_.deleteAlertTitle()),
                                      QString::fromUtf8(deleteMessage));
    alert->setObjectName("deleteSavedFilmBaseAlert");
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("deleteSavedFilmBaseCancel");
    cancel->setToolTip(QStringLiteral("Keep this saved film base"));
    QPushButton* remove = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName("deleteSavedFilmBaseConfirm");
    drawAsDestructive(*remove);
    remove->setToolTip(QStringLiteral("Remove this saved film base from the library"));
    // Return keeps the base, and Escape or close() counts as a click on Cancel, so deletion takes
    // a deliberate press of Delete.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // The result code says little for buttons added with a text, so the clicked button decides.
    // Every other way of closing cancels, and changed_ runs in both cases.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        deleteConfirmation_ = nullptr;  // closing: the refresh below must not close it again
        if (alert->clickedButton() == remove)
            state_.confirmDelete();
        else
            state_.cancelDelete();
        changed_();
    });
    deleteConfirmation_ = alert;
    alert->open();
}

}  // namespace quessel
