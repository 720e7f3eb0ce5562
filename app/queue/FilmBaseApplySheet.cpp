/*
 * Builds the dialog and keeps it showing what the model and its state object hold. The two panels
 * and the buttons act on the shared state object, and a change in a panel or in a watched model
 * property leads back to `refresh`, which rereads everything. The first show seeds the state, so
 * the checklist's starting choice is made then and not in the constructor. Cancel, Apply and
 * `reject` go through the state, which calls back into `dismiss`; that is where the dialog really
 * closes.
 */
#include "app/queue/FilmBaseApplySheet.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/queue/FilmBaseApplyFrameList.h"
#include "app/queue/FilmBaseApplySheetLook.h"
#include "app/queue/FilmBaseApplySheetState.h"
#include "app/queue/SavedFilmBaseLibraryPanel.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/DialogContentArea.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/persistence/AppSettings.h"

namespace quessel {

namespace {

const char* const explanationText =
    "Each frame keeps its own automatic analysis and takes the saved base as evidence, so frames become more "
    "consistent, not identical. Frames the base cannot fit are skipped and named at the end.";

}  // namespace

FilmBaseApplySheet::FilmBaseApplySheet(WorkspaceModel& model, const AppSettings& settings,
                                       std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , scale_(textSizeScale(settings.textSize()))
{
    setObjectName("filmBaseApplySheet");
    setWindowTitle(QStringLiteral("Apply Saved Film Base"));
    setWindowModality(Qt::WindowModal);
    fillBackground(*this, Palette::raisedBackground);
    setSheetFont(*this, 13 * scale_);
    // Made before the panels, which hold a reference to it. The callback is how the state closes
    // this dialog after running `onCancel`.
    state_ = std::make_unique<FilmBaseApplySheetState>(model, std::move(onCancel), [this] { dismiss(); });

    auto* column = new QVBoxLayout(this);
    const int padding = scaledPixels(20, scale_);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
    // Ties the dialog to its layout's size hint: it cannot be resized by hand, and it grows or
    // shrinks when the refusal line appears or goes.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Everything above the buttons scrolls on a screen too short for it once the lists have given
    // their rows; the buttons stay in view below it.
    auto* content = new DialogContentArea;
    QVBoxLayout& parts = content->column();
    parts.setSpacing(column->spacing());
    column->addWidget(content);

    auto* title = sheetLabel(QStringLiteral("Apply Saved Film Base"), 13 * scale_, Palette::textPrimary);
    title->setObjectName("filmBaseApplySheetTitle");
    setSheetFont(*title, 13 * scale_, true);
    parts.addWidget(title);

    // Both panels run this after changing the state, because a choice in one affects the other:
    // another base changes which frames can be served.
    auto changed = [this] { refresh(); };
    library_ = new SavedFilmBaseLibraryPanel(*state_, scale_, changed);
    parts.addWidget(library_);
    frames_ = new FilmBaseApplyFrameList(*state_, scale_, changed);
    parts.addWidget(frames_);

    auto* explanationBlock = new QVBoxLayout;
    explanationBlock->setSpacing(3);
    refusal_ = sheetLabel(QString(), 10 * scale_, Palette::caution, true);
    refusal_->setObjectName("filmBaseApplyRefusal");
    explanation_ = sheetLabel(QString::fromUtf8(explanationText), 10 * scale_, Palette::textTertiary, true);
    explanation_->setObjectName("filmBaseApplyExplanation");
    explanationBlock->addWidget(refusal_);
    explanationBlock->addWidget(explanation_);
    parts.addLayout(explanationBlock);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName("filmBaseApplyCancel");
    cancel_->setToolTip(QStringLiteral("Close without applying a film base"));
    // Without this, a focused Cancel would become the dialog's default button and take Return away
    // from Apply.
    cancel_->setAutoDefault(false);
    apply_ = new QPushButton;
    apply_->setObjectName("filmBaseApplyButton");
    apply_->setAutoDefault(false);
    apply_->setDefault(true);  // Return
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    // Every part is as wide as the sheet's content.
    const int contentWidth = scaledPixels(480, scale_) - 2 * padding;
    // At a scale of 1 the width is 480 - 2 × 20 = 440 pixels, and at 1.25 it is 600 - 2 × 25 =
    // 550. Fixing it lets the wrapped sentences settle their height from a known width.
    for (QWidget* part : {static_cast<QWidget*>(title), static_cast<QWidget*>(library_),
                          static_cast<QWidget*>(frames_), static_cast<QWidget*>(refusal_),
                          static_cast<QWidget*>(explanation_)})
        part->setFixedWidth(contentWidth);

    connect(cancel_, &QPushButton::clicked, this, [this] { state_->cancel(); });
    connect(apply_, &QPushButton::clicked, this, [this] { state_->apply(); });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &FilmBaseApplySheet::modelPropertyChanged);
    // Fills in the texts and the enabled state before the first show, so that the dialog's first
    // size is worked out from real content.
    refresh();
}

FilmBaseApplySheet::~FilmBaseApplySheet() = default;

void FilmBaseApplySheet::showEvent(QShowEvent* event)
{
    // Show events can come more than once, for instance when a minimized window is restored.
    // Seeding only the first time keeps the base and frames the user has chosen since.
    QDialog::showEvent(event);
    if (state_->didSeedState())
        return;
    state_->seedState();
    refresh();
}

// Rereads everything rather than tracking what changed, so it can be called after any change. Once
// the sheet is dismissed it does nothing, although model signals may still arrive until the object
// is deleted.
void FilmBaseApplySheet::refresh()
{
    if (dismissed_)
        return;
    library_->refresh();
    frames_->refresh();
    const std::optional<std::string>& refusal = state_->refusal();
    refusal_->setText(refusal ? QString::fromStdString(*refusal) : QString());
    // A hidden label takes no room in the layout, so the explanation moves up when there is no
    // refusal.
    refusal_->setVisible(refusal.has_value());
    apply_->setText(literalTitle(QString::fromStdString(state_->applyButtonTitle())));
    apply_->setEnabled(state_->canApply());
    const QString help = QString::fromStdString(state_->applyHelp());
    apply_->setToolTip(help);
    apply_->setAccessibleDescription(help);
}

void FilmBaseApplySheet::modelPropertyChanged(WorkspaceProperty property)
{
    // Export and termination changes matter here because they decide whether Apply is enabled. The
    // queue's selection is not among the cases: it is read once, when the state is seeded.
    switch (property) {
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::savedFilmBases:
    case WorkspaceProperty::savedFilmBasesNewestFirst:
    case WorkspaceProperty::appliedFilmBaseNamesByJob:
    case WorkspaceProperty::filmBaseApplyProgress:
    case WorkspaceProperty::activeExportOperationCount:
    case WorkspaceProperty::deferredTerminationRequested:
    case WorkspaceProperty::thumbnails:
    case WorkspaceProperty::displayThumbnails:
    case WorkspaceProperty::positiveThumbnails:
        refresh();
        break;
    default:
        break;
    }
}

void FilmBaseApplySheet::reject()
{
    // Escape and closing the window count as Cancel.
    state_->cancel();
}

// The flag is set before `done`, which emits `finished`, so a handler that calls back in finds the
// sheet already dismissed. `done` is used because `reject` is overridden to cancel, which would
// run `onCancel`.
void FilmBaseApplySheet::dismiss()
{
    if (dismissed_)
        return;
    dismissed_ = true;
    QDialog::done(QDialog::Rejected);
}

}  // namespace quessel
