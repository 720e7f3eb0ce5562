/*
 * Shows and edits the format, size, long edge, JPEG quality and folder of an export. Signals from
 * the widgets write to the shared sheet state or start one of its tasks, and refresh() reads the
 * state back and decides which lines are visible. setTextSize() stores the scale, resizes the
 * widgets and then refreshes, because the folder title is cut to a scaled width. The constructor
 * ends with that same call, so the widgets show the state from the start.
 */
#include "app/queue/ExportSheetOutputControls.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "app/platform/Task.h"
#include "app/queue/ExportItemsSheetState.h"
#include "app/queue/ExportSegmentRow.h"
#include "app/queue/ExportSheetText.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/ReadOnlyValueBox.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

using Format = CustomExportOptions::Format;

// Both arrays follow the order of the titles passed to the segment rows in the constructor. A
// chosen index is used on them unchecked, so titles and values must be reordered or extended
// together.
constexpr Format formats[] = {Format::jpeg, Format::tiff16, Format::dng};
constexpr ExportSizeChoice sizes[] = {ExportSizeChoice::small, ExportSizeChoice::medium, ExportSizeChoice::large,
                                      ExportSizeChoice::original};
constexpr const char* longEdgeTooltip = "Type the output's longest edge in pixels; exports never upscale beyond the original";
constexpr const char* originalTooltip = "Original exports at the source's own size, so there is no size to type";
constexpr int folderTitleWidth = 260;  // points·s before the path is elided

int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

// Gives the position of a value, so dng in formats gives 2. The -1 for a value not listed makes
// setSelectedIndex() clear the row.
template <typename T, std::size_t N>
int indexOf(const T (&values)[N], T value)
{
    for (std::size_t index = 0; index < N; ++index) {
        if (values[index] == value)
            return static_cast<int>(index);
    }
    return -1;
}

}  // namespace

QString exportFolderDisplayPath(const std::filesystem::path& folder)
{
    QString path = QString::fromStdString(folder.string());
    // "/a/b//" becomes "/a/b", and the length test keeps the root "/" from turning into an empty
    // string.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The widgets start without parents and gain them as they are added to layouts, so a new one has
// to be placed in a line that joins the main layout below.
ExportSheetOutputControls::ExportSheetOutputControls(ExportItemsSheetState& state, ExportFolderOpener openFolder,
                                                     QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , openFolder_(std::move(openFolder))
    , format_(new ExportSegmentRow("Format", {"JPEG", "16-bit TIFF", "DNG"}, true))
    , size_(new ExportSegmentRow("Size", {"Small", "Medium", "Large", "Original"}, true))
    , dngNote_(new WrappedLabel(QStringLiteral(
          "A linear DNG is a full-resolution archival master. It always exports at the original size.")))
    , longEdge_(new QLineEdit)
    , originalBox_(new ReadOnlyValueBox(QStringLiteral("Original"), Qt::AlignLeft | Qt::AlignVCenter))
    , pixels_(new QLabel(QStringLiteral("px")))
    , originalSize_(new QLabel)
    , quality_(new QSlider(Qt::Horizontal))
    , qualityValue_(new QLabel)
    , noFolder_(new QLabel(QStringLiteral("None chosen")))
    , folderButton_(new QPushButton)
    , choose_(new QPushButton(QStringLiteral("Choose\u2026")))
{
    format_->setObjectName("export-format");
    size_->setObjectName("export-size");
    formatLine_ = makeLine("Format", format_, "Choose JPEG, 16-bit TIFF, or linear DNG output");
    dngNote_->setObjectName("export-dng-note");
    setSheetTextColour(*dngNote_, Palette::textTertiary);
    sizeLine_ = makeLine("Size", size_, "Choose a saved size preset or the original source dimensions");

    // The long-edge field with the Original value box drawn over its place.
    longEdge_->setObjectName("export-long-edge");
    longEdge_->setPlaceholderText(QStringLiteral("pixels"));
    // Sends the field's key presses through eventFilter() before the field itself handles them.
    longEdge_->installEventFilter(this);
    QSizePolicy keepsPlace = longEdge_->sizePolicy();
    // Without this the cell could change width when the field is hidden, and the controls after it
    // would shift.
    keepsPlace.setRetainSizeWhenHidden(true);
    longEdge_->setSizePolicy(keepsPlace);
    originalBox_->setObjectName("export-original-box");
    originalBox_->setToolTip(QString::fromUtf8(originalTooltip));
    auto* fieldCell = new QWidget;
    auto* cell = new QGridLayout(fieldCell);
    cell->setContentsMargins(0, 0, 0, 0);
    // Both widgets share one grid cell, and refresh() shows one of them at a time.
    cell->addWidget(longEdge_, 0, 0);
    cell->addWidget(originalBox_, 0, 0);
    auto* longEdgeControls = new QWidget;
    auto* longEdgeLayout = new QHBoxLayout(longEdgeControls);
    longEdgeLayout->setContentsMargins(0, 0, 0, 0);
    longEdgeLayout->addWidget(fieldCell);
    pixels_->setObjectName("export-px");
    setSheetTextColour(*pixels_, Palette::textTertiary);
    longEdgeLayout->addWidget(pixels_);
    originalSize_->setObjectName("export-original-size");
    setSheetTextColour(*originalSize_, Palette::textSecondary);
    longEdgeLayout->addWidget(originalSize_);
    longEdgeLayout->addStretch(1);
    longEdgeLine_ = makeLine("Long edge", longEdgeControls);

    quality_->setObjectName("export-quality");
    // Raises the slider from its initial 0 to 10, which emits valueChanged. The signal is
    // connected further down, so this step does not overwrite the quality in the state.
    quality_->setRange(10, 100);
    quality_->setSingleStep(1);
    quality_->setToolTip(QStringLiteral("Set JPEG compression quality from 10 to 100"));
    qualityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSheetTextColour(*qualityValue_, Palette::textPrimary);
    auto* qualityControls = new QWidget;
    auto* qualityLayout = new QHBoxLayout(qualityControls);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    qualityLayout->addWidget(quality_, 1);
    qualityLayout->addWidget(qualityValue_);
    qualityLine_ = makeLine("Quality", qualityControls);

    noFolder_->setObjectName("export-no-folder");
    noFolder_->setToolTip(QStringLiteral("Every exported file lands in this folder; choose one with the button"));
    setSheetTextColour(*noFolder_, Palette::textSecondary);
    folderButton_->setObjectName("export-folder");
    setRestingForeground(*folderButton_, Palette::textPrimary);
    choose_->setObjectName("export-choose-folder");
    choose_->setToolTip(QStringLiteral("Pick the folder every exported file lands in"));
    auto* folderControls = new QWidget;
    auto* folderLayout = new QHBoxLayout(folderControls);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(noFolder_);
    folderLayout->addWidget(folderButton_);
    folderLayout->addStretch(1);
    folderLayout->addWidget(choose_);
    folderLine_ = makeLine("Folder", folderControls);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The order of this list is the order on screen. The cast gives the list a single pointer
    // type, which the loop needs to deduce it.
    for (QWidget* line : {formatLine_, static_cast<QWidget*>(dngNote_), sizeLine_, longEdgeLine_, qualityLine_, folderLine_})
        layout->addWidget(line);

    connect(format_, &ExportSegmentRow::chosen, this, [this](int index) { state_.setFormat(formats[index]); });
    connect(size_, &ExportSegmentRow::chosen, this, [this](int index) { state_.setSizeChoice(sizes[index]); });
    connect(longEdge_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.setLongEdgeText(text.toStdString()); });
    // valueChanged also fires when refresh() moves the slider. Comparing whole numbers keeps a
    // stored 92.7 intact: the slider goes to 92, the state truncates to 92, and nothing is written
    // back.
    connect(quality_, &QSlider::valueChanged, this, [this](int value) {
        if (static_cast<int>(state_.quality()) != value)
            state_.setQuality(value);
    });
    connect(folderButton_, &QPushButton::clicked, this, [this] {
        // The click does nothing when no folder is set or no opener was supplied.
        if (state_.folder() && openFolder_)
            openFolder_(*state_.folder());
    });
    connect(choose_, &QPushButton::clicked, this, [this] { (void)state_.start(state_.chooseFolder()); });
    setTextSize(TextSizeStep::small);
}

// Puts a caption and a control side by side and makes both children of the returned line. The line
// itself has no parent until the caller adds it to a layout.
QWidget* ExportSheetOutputControls::makeLine(const char* label, QWidget* control, const char* tooltip)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(QString::fromUtf8(label));
    setSheetTextColour(*name, Palette::textSecondary);
    // Remembered so that setTextSize() can resize the captions, which have no members of their
    // own.
    lineLabels_.push_back(name);
    layout->addWidget(name);
    layout->addWidget(control, 1);
    // Lines made without a tooltip hold controls that carry their own.
    if (tooltip)
        line->setToolTip(QString::fromUtf8(tooltip));
    return line;
}

void ExportSheetOutputControls::setTextSize(TextSizeStep step)
{
    // Kept in a member because refresh() can run without a size change and still needs the scale
    // for the folder title.
    scale_ = textSizeScale(step);
    for (QLabel* label : lineLabels_)
        setSheetFont(*label, 10 * scale_);
    for (QLabel* label : {dngNote_, pixels_, originalSize_, qualityValue_, noFolder_})
        setSheetFont(*label, 10 * scale_);
    // Has to precede refresh(), which measures the path with this button's font.
    setSheetFont(*folderButton_, 10 * scale_);
    format_->setTextSize(step);
    size_->setTextSize(step);
    for (QWidget* line : {formatLine_, sizeLine_, folderLine_})
        static_cast<QHBoxLayout*>(line->layout())->setSpacing(rounded(8 * scale_));
    // The field keeps its space while hidden, so this width holds room in the cell for the value
    // box too.
    longEdge_->setFixedWidth(rounded(90 * scale_));
    qualityValue_->setFixedWidth(rounded(30 * scale_));
    refresh();
}

void ExportSheetOutputControls::refresh()
{
    const Format format = state_.format();
    format_->setSelectedIndex(indexOf(formats, format));
    size_->setSelectedIndex(indexOf(sizes, state_.sizeChoice()));
    // DNG shows the note and drops the size, long edge and quality lines. TIFF keeps size and long
    // edge, and JPEG is the one format that shows quality as well.
    const bool dng = format == Format::dng;
    dngNote_->setVisible(dng);
    sizeLine_->setVisible(!dng);
    longEdgeLine_->setVisible(!dng);
    qualityLine_->setVisible(format == Format::jpeg);

    const QString text = QString::fromStdString(state_.longEdgeText());
    // Writing the same text again would throw the cursor to the end while the user is typing.
    if (longEdge_->text() != text)
        longEdge_->setText(text);
    const bool original = state_.sizeChoice() == ExportSizeChoice::original;
    const std::optional<std::int64_t>& source = state_.sourceLongEdge();
    // For Original the field keeps its place, disabled and out of sight (and so out of the
    // accessibility tree); the value box shows there instead.
    longEdge_->setEnabled(!original);
    longEdge_->setVisible(!original);
    longEdge_->setToolTip(QString::fromUtf8(original ? originalTooltip : longEdgeTooltip));
    originalBox_->setVisible(original);
    // With a source of 6000 the line reads "6000 px (original 6000 px)". With no known source the
    // box says "Original", and both the unit and the bracketed size are hidden.
    originalBox_->setText(source ? QString::number(*source) : QStringLiteral("Original"));
    pixels_->setVisible(!(original && !source));
    originalSize_->setVisible(source.has_value());
    if (source)
        originalSize_->setText(QStringLiteral("(original %1 px)").arg(static_cast<qlonglong>(*source)));

    const int quality = static_cast<int>(state_.quality());  // truncated toward zero
    // setValue() runs the slot connected in the constructor, which compares against the same
    // truncated number.
    if (quality_->value() != quality)
        quality_->setValue(quality);
    qualityValue_->setText(QString::number(quality));

    // A single image is named in the save panel, so the folder matters only from two checked items
    // on.
    folderLine_->setVisible(state_.checkedItems().size() >= 2);
    const std::optional<std::filesystem::path>& folder = state_.folder();
    // Either the "None chosen" text or the folder button is visible, never both.
    noFolder_->setVisible(!folder);
    folderButton_->setVisible(folder.has_value());
    if (folder) {
        const QString path = exportFolderDisplayPath(*folder);
        // Cut in the middle, so the start and the end of a long path stay readable. At a scale of
        // 1.25 the limit is 325, and the tooltip and accessible name still carry the whole path.
        const QString shown = folderButton_->fontMetrics().elidedText(path, Qt::ElideMiddle,
                                                                      rounded(folderTitleWidth * scale_));
        folderButton_->setText(literalTitle(shown));
        folderButton_->setToolTip(plainTooltip("Open " + path + " in File Manager"));
        folderButton_->setAccessibleName("Open export folder " + path + " in File Manager");
    }
    // Keeps the button from starting a second folder choice while one is under way.
    choose_->setEnabled(!state_.isChoosingFolder());
}

bool ExportSheetOutputControls::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the long-edge field clamps it, with the alert, and is not also the sheet's default action.
    if (watched == longEdge_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main key as Key_Return and the keypad key as Key_Enter, so both are
        // tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            (void)state_.start(state_.clampLongEdgeToSource());
            // Ends the event here, so neither the field nor its parent widgets receive the key.
            return true;
        }
    }
    // Other keys, events and watched objects take the normal path, so typing in the field still
    // works.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quessel
