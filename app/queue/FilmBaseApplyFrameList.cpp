/*
 * Builds the checklist of frames and keeps it in step with the sheet's state. The state decides
 * the order, the checks and the texts; the widgets here hold no selection of their own. A click
 * goes to the state first and then to the changed_ callback, while refresh() works the other way
 * and writes the state into the widgets. Rows are kept by frame id and reused between refreshes,
 * so only frames that come or go have widgets made or removed.
 */
#include "app/queue/FilmBaseApplyFrameList.h"

#include <cmath>

#include <QBoxLayout>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/Image.h"
#include "app/queue/FilmBaseApplySheetLook.h"
#include "app/queue/FilmBaseApplySheetState.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/queue/QueueThumbnailPixmaps.h"
#include "app/queue/RoundedThumbnail.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/ShownThumbnail.h"

namespace quessel {

namespace {

const char* const selectAllHelp =
    "Check every image in the queue; frames the selected base cannot serve stay disabled";

// The frame's picture: the positive, else the display, else the queue thumbnail; none.
const brisane::Image* pictureOf(const WorkspaceModel& model, const brisane::Uuid& frame)
{
    // The result points into one of the model's maps, so it is to be used at once and not stored.
    for (const auto* images : {&model.positiveThumbnails(), &model.displayThumbnails(), &model.thumbnails()})
        if (auto found = images->find(frame); found != images->end())
            return &found->second;
    return nullptr;
}

}  // namespace

FilmBaseApplyFrameRow::FilmBaseApplyFrameRow(double scale, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("filmBaseApplyFrameRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(scaledPixels(8, scale), scaledPixels(4, scale), scaledPixels(8, scale),
                            scaledPixels(4, scale));
    row->setSpacing(scaledPixels(8, scale));
    check_ = new QCheckBox;
    check_->setObjectName("filmBaseApplyFrameCheck");
    picture_ = new RoundedThumbnail(QSize(scaledPixels(40, scale), scaledPixels(30, scale)), 3, Palette::panelBackground);
    picture_->setObjectName("filmBaseApplyFramePicture");
    name_ = new MiddleElidedLabel;
    name_->setObjectName("filmBaseApplyFrameName");
    setSheetFont(*name_, 12 * scale);
    trailing_ = sheetLabel(QString(), 10 * scale, Palette::textTertiary);
    trailing_->setObjectName("filmBaseApplyFrameTrailing");
    row->addWidget(check_);
    row->addWidget(picture_);
    row->addWidget(name_, 1);  // keeps its width before the trailing text
    row->addSpacing(scaledPixels(4, scale));
    row->addWidget(trailing_);
}

FilmBaseApplyFrameList::FilmBaseApplyFrameList(FilmBaseApplySheetState& state, double scale,
                                               std::function<void()> changed, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , scale_(scale)
    , changed_(std::move(changed))
    , pixmaps_(std::make_unique<QueueThumbnailPixmaps>(4 * 1024 * 1024))
{
    setObjectName("filmBaseApplyFrameList");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaledPixels(6, scale));

    auto* header = new QHBoxLayout;
    header->setSpacing(scaledPixels(8, scale));
    header->addWidget(sheetLabel(QStringLiteral("Frames"), 10 * scale, Palette::textSecondary));
    count_ = sheetLabel(QString(), 10 * scale, Palette::textTertiary);
    count_->setObjectName("filmBaseApplyFrameCount");
    header->addWidget(count_);
    header->addStretch(1);
    selectAll_ = new QPushButton(QStringLiteral("Select All"));
    selectAll_->setObjectName("filmBaseApplySelectAll");
    selectAll_->setToolTip(selectAllHelp);
    // Inside a dialog a push button is auto-default unless told otherwise, and would then take
    // Return while it has the focus.
    selectAll_->setAutoDefault(false);
    header->addWidget(selectAll_);
    column->addLayout(header);
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        state_.selectAll();
        changed_();
    });

    list_ = new RoundedListArea;
    list_->setObjectName("filmBaseApplyFrameScroll");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    fillBackground(*holder, Palette::panelSurface);
    rowsLayout_ = new QVBoxLayout(holder);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    // The stretch stays the last item: it takes the spare height, so a few rows sit together at
    // the top.
    rowsLayout_->addStretch(1);
    list_->setWidget(holder);
    fillBackground(*list_->viewport(), Palette::panelSurface);
    column->addWidget(list_);
    refresh();
}

// Defined here, where QueueThumbnailPixmaps is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
FilmBaseApplyFrameList::~FilmBaseApplyFrameList() = default;

FilmBaseApplyFrameRow* FilmBaseApplyFrameList::row(const brisane::Uuid& frame) const
{
    auto found = rows_.find(frame);
    return found == rows_.end() ? nullptr : found->second;
}

std::vector<FilmBaseApplyFrameRow*> FilmBaseApplyFrameList::rows() const
{
    std::vector<FilmBaseApplyFrameRow*> shown;
    // The layout also holds the stretch, whose widget() is null; the cast passes null on and the
    // item is left out.
    for (int at = 0; at < rowsLayout_->count(); ++at)
        if (auto* row = qobject_cast<FilmBaseApplyFrameRow*>(rowsLayout_->itemAt(at)->widget()))
            shown.push_back(row);
    return shown;
}

FilmBaseApplyFrameRow* FilmBaseApplyFrameList::makeRow(const brisane::Uuid& frame)
{
    // Made without a parent; refresh() puts it into the layout, which gives it to the list's
    // holder widget.
    auto* made = new FilmBaseApplyFrameRow(scale_);
    // A click of the user, never a change made by refresh, with the Shift key of that click.
    connect(made->check_, &QCheckBox::clicked, this, [this, frame](bool value) {
        // Read while the click is being handled, because the clicked signal carries only the new
        // check value.
        const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        state_.toggleFrame(frame, value, shift);
        changed_();
    });
    return made;
}

void FilmBaseApplyFrameList::refresh()
{
    const WorkspaceModel& model = state_.model();
    count_->setText(QString::fromStdString(state_.selectionCountText()));
    // With an empty queue it stays enabled and does nothing visible.
    selectAll_->setEnabled(!state_.allServableChecked());

    // Rows still wanted move from rows_ to kept, so what is left in rows_ belongs to frames no
    // longer displayed. With rows A, B, C and displayed C, A, D, the rows of C and A are reused, D
    // gets a new one, and B is left over and removed.
    std::map<brisane::Uuid, FilmBaseApplyFrameRow*> kept;
    const WorkspaceModel::FrameIDList displayed = state_.displayedFrames();
    for (const brisane::Uuid& id : displayed) {
        FilmBaseApplyFrameRow* shown = row(id);
        if (!shown)
            shown = makeRow(id);
        rows_.erase(id);
        kept[id] = shown;
        // The job is dereferenced unchecked, so every displayed id must belong to a job in the
        // model.
        showFrame(*shown, *model.job(id));
    }
    for (auto& [id, gone] : rows_) {
        // Leaves the layout at once, so the positions compared below count only the rows that
        // stay; hidden too, since the deletion waits for the event loop.
        rowsLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();  // its checkbox may be the sender of the click being handled
    }
    rows_ = std::move(kept);
    const double rowPoints = 40 * scale_;
    int at = 0;
    for (const brisane::Uuid& id : displayed) {
        FilmBaseApplyFrameRow* shown = rows_.at(id);
        // Only rows out of place are moved. Going from A, B, C to C, A, B, row C is taken from
        // position 2 and put at 0; A and B are then already at 1 and 2. A new row is not in the
        // layout, gives -1 and is always inserted. As positions are filled from 0 upward, the
        // stretch is pushed to the end.
        if (rowsLayout_->indexOf(shown) != at) {
            rowsLayout_->removeWidget(shown);
            rowsLayout_->insertWidget(at, shown);
        }
        // The rows share the list's height: five rows fill it exactly and never scroll.
        shown->setFixedHeight(listRowPixels(at, rowPoints));
        // A child added to a parent already on screen does not appear at once by itself.
        shown->setVisible(true);
        ++at;
    }
    showListRows(*list_, filmBaseFrameListRows(model.jobs().size()), rowPoints);
}

void FilmBaseApplyFrameList::showFrame(FilmBaseApplyFrameRow& row, const brisane::NegativeConversionJob& frame)
{
    const bool servable = state_.isServable(frame);
    const std::string name = FilmBaseApplySheetState::frameName(frame);
    // setChecked does not emit clicked, so showing the state here never runs toggleFrame again.
    row.check_->setChecked(state_.isChecked(frame));
    row.check_->setEnabled(servable);
    // The checkbox has no text of its own, so a screen reader needs the frame's name from here.
    row.check_->setAccessibleName(QString::fromStdString("Apply film base to " + name));
    row.name_->setFullText(QString::fromStdString(name));
    setSheetTextColour(*row.name_, servable ? Palette::textPrimary : Palette::textTertiary);
    const std::optional<std::string> trailing = state_.trailingText(frame);
    row.trailing_->setText(trailing ? QString::fromStdString(*trailing) : QString());
    row.trailing_->setVisible(trailing.has_value());
    row.setToolTip(plainTooltip(QString::fromStdString(state_.frameRowHelp(frame))));

    // The pixmap is asked for in device pixels: a box of 40 by 30 on a screen with ratio 2 needs
    // 80 by 60. Without a picture an empty pixmap replaces what a reused row showed before.
    const QSize box = row.picture_->size();
    const brisane::Image* picture = pictureOf(state_.model(), frame.id());
    row.picture_->setPixmap(picture ? pixmaps_->pixmap(*picture, box * row.devicePixelRatioF(), row.devicePixelRatioF())
                                    : QPixmap());
}

}  // namespace quessel
