/*
 * Shows the model's apply report as a title, a few sentences and a list of skipped frames, with a
 * Done button below. The constructor builds the fixed widgets once; applyTextSize() then sets
 * fonts and widths and calls refresh(), which fills in the texts and has rebuildRows() make the
 * list. A changed report enters at refresh(), a changed text size at applyTextSize(). Closing
 * takes two steps: Done, Escape or the window's close button only call onDismiss_, and the sheet
 * goes away when its owner calls dismiss().
 */
#include "app/queue/FilmBaseApplyReportSheet.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

#include "app/queue/FilmBaseApplySheetLook.h"
#include "app/queue/FilmBaseReportSheetMetrics.h"
#include "app/queue/FilmBaseReportTexts.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/viewkit/DialogContentArea.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

const char* const listHelp =
    "Every frame the base was not stored to, with the reason it was refused. These frames are untouched.";

// Rounds to the nearest whole pixel, with halves away from zero: 13.8 gives 14 and 2.5 gives 3.
int pixels(double points)
{
    return static_cast<int>(std::lround(points));
}

QLabel* plainLabel(bool wraps)
{
    QLabel* label = wraps ? new WrappedLabel : new QLabel;
    // By default a QLabel guesses whether its text is markup; a reason or header holding "<b>"
    // must show as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

FilmBaseApplyReportSheet::FilmBaseApplyReportSheet(WorkspaceModel& model, const AppSettings& settings,
                                                   std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , settings_(settings)
    , onDismiss_(std::move(onDismiss))
{
    setObjectName("filmBaseApplyReportSheet");
    setWindowTitle(QStringLiteral("Film Base Applied"));
    setWindowModality(Qt::WindowModal);
    fillBackground(*this, Palette::raisedBackground);

    column_ = new QVBoxLayout(this);
    column_->setSpacing(14);
    // The dialog is held at its layout's size hint, so it grows and shrinks by itself when a
    // sentence or the skipped section is shown or hidden, and the user cannot resize it.
    column_->setSizeConstraint(QLayout::SetFixedSize);

    reportBlock_ = new QWidget;
    reportLayout_ = new QVBoxLayout(reportBlock_);
    reportLayout_->setContentsMargins(0, 0, 0, 0);
    reportLayout_->setSpacing(14);
    title_ = plainLabel(false);
    title_->setObjectName("filmBaseReportTitle");
    setSheetTextColour(*title_, Palette::textPrimary);
    reportLayout_->addWidget(title_);

    // A layout of their own lets the sentences stand 4 pixels apart while the blocks around them
    // keep 14.
    sentences_ = new QVBoxLayout;
    sentences_->setSpacing(4);
    summary_ = plainLabel(true);
    summary_->setObjectName("filmBaseReportSummary");
    sceneMask_ = plainLabel(true);
    sceneMask_->setObjectName("filmBaseReportSceneMask");
    caution_ = plainLabel(true);
    caution_->setObjectName("filmBaseReportCaution");
    for (QLabel* sentence : {summary_, sceneMask_, caution_}) {
        setSheetTextColour(*sentence, Palette::textTertiary);
        sentences_->addWidget(sentence);
    }
    reportLayout_->addLayout(sentences_);

    skippedSection_ = new QWidget;
    skippedSection_->setObjectName("filmBaseReportSkipped");
    skippedLayout_ = new QVBoxLayout(skippedSection_);
    skippedLayout_->setContentsMargins(0, 0, 0, 0);
    skippedHeader_ = plainLabel(false);
    skippedHeader_->setObjectName("filmBaseReportSkippedHeader");
    setSheetTextColour(*skippedHeader_, Palette::textSecondary);
    skippedLayout_->addWidget(skippedHeader_);
    list_ = new RoundedListArea;
    list_->setObjectName("filmBaseReportSkippedList");
    list_->setToolTip(listHelp);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* holder = new QWidget;
    fillBackground(*holder, Palette::panelSurface);
    rowsLayout_ = new QVBoxLayout(holder);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    // Rows are inserted before this stretch, which keeps them at the top; rebuildRows() and
    // skippedRows() both count on it being there.
    rowsLayout_->addStretch(1);
    list_->setWidget(holder);
    fillBackground(*list_->viewport(), Palette::panelSurface);
    skippedLayout_->addWidget(list_);
    reportLayout_->addWidget(skippedSection_);
    // The report scrolls on a screen too short for it once the list has given its rows; Done
    // stays in view below it.
    content_ = new DialogContentArea;
    content_->column().addWidget(reportBlock_);
    column_->addWidget(content_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName("filmBaseReportDone");
    done_->setToolTip(QStringLiteral("Dismiss this summary"));
    done_->setAutoDefault(false);
    done_->setDefault(true);  // Return
    buttons->addWidget(done_);
    column_->addLayout(buttons);

    connect(done_, &QPushButton::clicked, this, [this] {
        // The callback may be empty, in which case the button does nothing; the sheet does not
        // close itself.
        if (onDismiss_)
            onDismiss_();
    });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &FilmBaseApplyReportSheet::modelPropertyChanged);
    connect(&settings_, &AppSettings::textSizeChanged, this, &FilmBaseApplyReportSheet::applyTextSize);
    // Also does the first fill, since it ends in refresh(); all the widgets it touches must exist
    // by now.
    applyTextSize();
}

FilmBaseApplyReportSheet::~FilmBaseApplyReportSheet() = default;

std::vector<std::pair<MiddleElidedLabel*, QLabel*>> FilmBaseApplyReportSheet::skippedRows() const
{
    std::vector<std::pair<MiddleElidedLabel*, QLabel*>> rows;
    for (int at = 0; at < rowsLayout_->count(); ++at) {
        // Null for the stretch, which is skipped. The reason is found by the object name
        // rebuildRows() gives it, so the two strings must stay the same; a search for any QLabel
        // could find a different label.
        QWidget* row = rowsLayout_->itemAt(at)->widget();
        if (!row)
            continue;
        rows.emplace_back(row->findChild<MiddleElidedLabel*>(), row->findChild<QLabel*>("filmBaseReportReason"));
    }
    return rows;
}

void FilmBaseApplyReportSheet::applyTextSize()
{
    const FilmBaseReportSheetMetrics metrics = filmBaseReportSheetMetrics(settings_.textSize());
    const int padding = pixels(metrics.padding);
    column_->setContentsMargins(padding, padding, padding, padding);
    // Children without a font of their own inherit this one; the labels below then get their own
    // sizes.
    setSheetFont(*this, metrics.titleFontSize);
    setSheetFont(*title_, metrics.titleFontSize, true);
    for (QLabel* label : {summary_, sceneMask_, caution_, skippedHeader_})
        setSheetFont(*label, metrics.summaryFontSize);
    skippedLayout_->setSpacing(pixels(metrics.sectionSpacing));
    rowsLayout_->setSpacing(pixels(metrics.rowSpacing));
    // Every block is as wide as the sheet's content, so the sentences wrap at that width.
    const int contentWidth = pixels(metrics.width) - 2 * padding;
    for (QWidget* block : {static_cast<QWidget*>(reportBlock_), static_cast<QWidget*>(title_),
                           static_cast<QWidget*>(summary_), static_cast<QWidget*>(sceneMask_),
                           static_cast<QWidget*>(caution_), static_cast<QWidget*>(skippedSection_)})
        block->setFixedWidth(contentWidth);
    // Without this, rebuildRows() would find the same ids as before and return early, leaving the
    // rows in the old fonts and paddings.
    shownSkips_.clear();  // the rows are made again at the new sizes
    refresh();
}

void FilmBaseApplyReportSheet::modelPropertyChanged(WorkspaceProperty property)
{
    if (property == WorkspaceProperty::filmBaseApplyReport)
        refresh();
}

void FilmBaseApplyReportSheet::refresh()
{
    const std::optional<WorkspaceModel::FilmBaseApplyReport>& report = model_.filmBaseApplyReport();
    // While the sheet closes with the report already cleared, only Done shows.
    reportBlock_->setVisible(report.has_value());
    content_->setVisible(report.has_value());
    if (!report)
        return;
    const FilmBaseReportTexts texts = filmBaseReportTexts(*report);
    setWindowTitle(QString::fromStdString(texts.title));
    title_->setText(QString::fromStdString(texts.title));
    summary_->setText(QString::fromStdString(texts.summary));
    // An absent sentence is both emptied and hidden; a hidden widget takes no room in the layout,
    // so no gap is left between its neighbours.
    sceneMask_->setText(QString::fromStdString(texts.sceneMask.value_or(std::string())));
    sceneMask_->setVisible(texts.sceneMask.has_value());
    caution_->setText(QString::fromStdString(texts.caution));
    skippedSection_->setVisible(texts.skippedHeader.has_value());
    skippedHeader_->setText(QString::fromStdString(texts.skippedHeader.value_or(std::string())));
    // Comes after the check for a report above, because rebuildRows() dereferences the report
    // without testing it.
    rebuildRows();
}

void FilmBaseApplyReportSheet::rebuildRows()
{
    const std::vector<WorkspaceModel::FilmBaseApplySkip>& skips = model_.filmBaseApplyReport()->skips;
    std::vector<brisane::Uuid> ids;
    ids.reserve(skips.size());
    for (const WorkspaceModel::FilmBaseApplySkip& skip : skips)
        ids.push_back(skip.id);
    if (ids == shownSkips_)
        return;
    // Remembered for the comparison in the next call; ids is empty after the move, so the loop
    // below reads the skips themselves.
    shownSkips_ = std::move(ids);

    while (rowsLayout_->count() > 1) {  // the stretch stays last
        // takeAt hands the layout item to the caller, and deleting the item does not delete the
        // widget it holds, so each needs its own delete. The row's two labels go with it as its
        // children.
        QLayoutItem* item = rowsLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    const FilmBaseReportSheetMetrics metrics = filmBaseReportSheetMetrics(settings_.textSize());
    const int side = pixels(metrics.rowSidePadding);
    const int vertical = pixels(metrics.rowVerticalPadding);
    int at = 0;
    for (const WorkspaceModel::FilmBaseApplySkip& skip : skips) {
        auto* row = new QWidget;
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(side, vertical, side, vertical);
        // Keeps the name and its reason close together as a pair; the space between rows is
        // rowsLayout_'s own spacing.
        lines->setSpacing(1);
        auto* name = new MiddleElidedLabel;
        name->setObjectName("filmBaseReportFrameName");
        setSheetFont(*name, metrics.frameNameFontSize);
        setSheetTextColour(*name, Palette::textPrimary);
        name->setFullText(QString::fromStdString(skip.frameName));
        auto* reason = plainLabel(true);
        reason->setObjectName("filmBaseReportReason");
        setSheetFont(*reason, metrics.summaryFontSize);
        setSheetTextColour(*reason, Palette::textTertiary);
        reason->setText(QString::fromStdString(skip.reason));
        lines->addWidget(name);
        lines->addWidget(reason);
        // Inserting at a rising index keeps the report's order and pushes the stretch along: after
        // three rows they are at 0, 1 and 2 and the stretch is at 3.
        rowsLayout_->insertWidget(at++, row);
    }
    // Done on each rebuild, because the height of the list depends on how many skips there are as
    // well as on the text size.
    showListRows(*list_, filmBaseReportVisibleRows(skips.size()), metrics.rowHeight);
}

// Replaces QDialog's own reject without calling it, so the sheet stays open until the owner has
// dealt with the dismissal and calls dismiss().
void FilmBaseApplyReportSheet::reject()
{
    // Escape and closing the window dismiss the summary as Done does.
    if (onDismiss_)
        onDismiss_();
}

void FilmBaseApplyReportSheet::dismiss()
{
    if (dismissed_)
        return;
    // Set before done(), whose signals could lead back here; a repeated call then returns at once.
    dismissed_ = true;
    // Closes through the base class directly, without passing through reject(), which would call
    // onDismiss_ again. It hides the dialog but does not delete it; that is left to the owner.
    QDialog::done(QDialog::Rejected);
}

}  // namespace quessel
