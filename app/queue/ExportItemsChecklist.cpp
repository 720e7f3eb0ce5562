/*
 * Shows the export items as a scrolling list of rows and keeps it in step with
 * ExportItemsSheetState, which decides what is checked. refresh() reads the state, remakes the
 * rows when the items or their order changed, then sets the boxes, the count and the Select All
 * button. A click goes the other way: the box passes its id, new value and Shift key to the state,
 * and refresh() then brings the whole list back in line. rows_, checkBoxes_ and shownIDs_ run in
 * parallel, so one index means the same item in all three.
 */
#include "app/queue/ExportItemsChecklist.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/queue/ExportItemsSheetState.h"
#include "app/queue/ExportSheetText.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/queue/RoundedThumbnail.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

int rounded(double points)
{
    // Rounds to the nearest pixel where a plain cast would cut off: 6 points at a scale of 1.15
    // are 6.9 and become 7, not 6.
    return static_cast<int>(std::lround(points));
}

// Sets both palette roles, so the colour shows whichever of the two the widget paints its
// background with.
void fillBackground(QWidget& widget, SRGBColor colour)
{
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, toQColor(colour));
    palette.setColor(QPalette::Base, toQColor(colour));
    widget.setPalette(palette);
}

QString rowTooltip(const ExportItemRow& item)
{
    const QString name = QString::fromStdString(item.displayLabel);
    if (item.alreadyExported)
        return plainTooltip(name + ": exported once already; leave it checked to export it again");
    return plainTooltip("Include " + name + " in this export");
}

}  // namespace

void ExportItemCheckBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Stored before the base call, because that call emits clicked() synchronously and the click
    // handler reads clickModifiers() while it runs.
    modifiers_ = event->modifiers();
    QCheckBox::mouseReleaseEvent(event);
}

// Toggling with the space bar also emits clicked() from the base handler, so the modifiers are
// stored first here too; otherwise the handler would see those of an earlier click.
void ExportItemCheckBox::keyReleaseEvent(QKeyEvent* event)
{
    modifiers_ = event->modifiers();
    QCheckBox::keyReleaseEvent(event);
}

ExportItemsChecklist::ExportItemsChecklist(ExportItemsSheetState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , title_(new QLabel(QStringLiteral("Items")))
    , count_(new QLabel)
    , selectAll_(new QPushButton(QStringLiteral("Select All")))
    , scroll_(new RoundedListArea)
    , rowsHost_(new QWidget)
    , rowsLayout_(new QVBoxLayout(rowsHost_))
{
    setObjectName("export-items-checklist");
    auto* header = new QHBoxLayout;
    header->addWidget(title_);
    header->addWidget(count_);
    header->addStretch(1);
    header->addWidget(selectAll_);
    selectAll_->setObjectName("export-select-all");
    selectAll_->setToolTip(QStringLiteral("Check every image in the queue"));
    connect(selectAll_, &QPushButton::clicked, this, [this] { state_.selectAll(); });
    setSheetTextColour(*title_, Palette::textSecondary);
    setSheetTextColour(*count_, Palette::textTertiary);

    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->setAlignment(Qt::AlignTop);
    fillBackground(*rowsHost_, Palette::panelSurface);
    scroll_->setObjectName("export-items-list");
    scroll_->setWidget(rowsHost_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillBackground(*scroll_, Palette::panelSurface);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The header's widgets were made without a parent; adding the header to this widget's layout
    // makes them its children, which then own them.
    layout->addLayout(header);
    layout->addWidget(scroll_);
    // Must come last: it needs the installed layout, and its refresh() makes the first rows.
    setTextSize(TextSizeStep::small);
}

void ExportItemsChecklist::setTextSize(TextSizeStep step)
{
    scale_ = textSizeScale(step);
    // The cast relies on the constructor having installed a QVBoxLayout as the top layout.
    static_cast<QVBoxLayout*>(layout())->setSpacing(rounded(6 * scale_));
    setSheetFont(*title_, 10 * scale_);
    setSheetFont(*count_, 10 * scale_);
    shownIDs_.clear();  // rows are made again at the new size
    refresh();
}

void ExportItemsChecklist::refresh()
{
    std::vector<brisane::Uuid> ids;
    for (const ExportItemRow* item : state_.orderedItems())
        ids.push_back(item->id);
    // Compares ids and their order only, so a new label or thumbnail under the same ids does not
    // remake a row. Keeping the rows also keeps the scroll position and focus through an ordinary
    // click.
    if (ids != shownIDs_) {
        shownIDs_ = ids;
        rebuildRows();
    }
    for (std::size_t index = 0; index < checkBoxes_.size(); ++index) {
        const bool checked = state_.isChecked(shownIDs_[index]);
        // setChecked() emits toggled() but not clicked(), so this correction does not come back
        // through the click handler.
        if (checkBoxes_[index]->isChecked() != checked)
            checkBoxes_[index]->setChecked(checked);
    }
    count_->setText(QString::fromStdString(state_.checkedCountText()));
    selectAll_->setEnabled(state_.selectAllEnabled());
}

void ExportItemsChecklist::rebuildRows()
{
    // Deleting a row takes it out of the layout and deletes its checkbox with it, so both vectors
    // hold dangling pointers until they are cleared below.
    for (QWidget* row : rows_)
        delete row;
    rows_.clear();
    checkBoxes_.clear();
    for (const ExportItemRow* item : state_.orderedItems()) {
        QWidget* row = makeRow(*item);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    // Seven items count as 5 rows, a preferred height of 200 at scale 1; a rebuild that leaves no
    // items still keeps the height of one row.
    const std::size_t shown = std::clamp<std::size_t>(rows_.size(), 1, 5);
    // At most five rows show, and more scroll; on a screen too short for the sheet, down to one.
    const int row = rounded(40 * scale_);
    scroll_->setPreferredHeight(rounded(40 * scale_ * static_cast<double>(shown)), row, row);
}

// Also appends the row's checkbox to checkBoxes_, so it has to be called once per item and in
// display order, or the boxes no longer match shownIDs_. The caller adds the returned row to the
// layout, which gives it its parent.
QWidget* ExportItemsChecklist::makeRow(const ExportItemRow& item)
{
    auto* row = new QWidget;
    row->setObjectName("export-item-row");
    row->setToolTip(rowTooltip(item));
    row->setFixedHeight(rounded(40 * scale_));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(rounded(8 * scale_), rounded(4 * scale_), rounded(8 * scale_), rounded(4 * scale_));
    layout->setSpacing(rounded(8 * scale_));

    auto* box = new ExportItemCheckBox;
    const QString displayLabel = QString::fromStdString(item.displayLabel);
    box->setAccessibleName("Export " + displayLabel);
    // Copied because the click comes long after this call, when the item reference may no longer
    // be valid.
    const brisane::Uuid id = item.id;
    connect(box, &QCheckBox::clicked, this, [this, box, id](bool value) {
        state_.setChecked(id, value, box->clickModifiers().testFlag(Qt::ShiftModifier));
        refresh();  // a range can change other rows, and the state may disagree with the box
    });
    layout->addWidget(box);
    checkBoxes_.push_back(box);

    const QSize thumbnailSize(rounded(40 * scale_), rounded(30 * scale_));
    auto* thumbnail = new RoundedThumbnail(thumbnailSize, 3, Palette::panelBackground);
    thumbnail->setObjectName("export-item-thumbnail");
    if (!item.thumbnail.isNull()) {
        const double ratio = devicePixelRatioF();
        // The picture is requested in device pixels: at scale 1 on a display with ratio 2, the 40
        // by 30 box asks for 80 by 60.
        QPixmap picture = pixmaps_.pixmap(item.thumbnail, thumbnailSize * ratio, ratio);
        thumbnail->setPixmap(picture);
    }
    layout->addWidget(thumbnail);

    auto* name = new MiddleElidedLabel(displayLabel);
    name->setObjectName("export-item-name");
    setSheetFont(*name, 12 * scale_);
    setSheetTextColour(*name, Palette::textPrimary);
    // The stretch gives the name all the width left over, which pushes the "exported" label to the
    // right edge.
    layout->addWidget(name, 1);
    layout->addSpacing(rounded(4 * scale_));
    if (item.alreadyExported) {
        auto* exported = new QLabel(QStringLiteral("exported"));
        exported->setObjectName("export-item-exported");
        setSheetFont(*exported, 10 * scale_);
        setSheetTextColour(*exported, Palette::textTertiary);
        layout->addWidget(exported);
    }
    return row;
}

}  // namespace quessel
