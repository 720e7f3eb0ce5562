/*
 * Shows what an export would start with and how the active frame's last export ended, and offers
 * to open the export dialog or reveal the exported file. ExportSection::refresh does the updating:
 * it takes the summaries from the settings and the rest from the model. The settings' signals and
 * two model properties trigger it here, so after a change of the active frame its owner has to
 * call refresh. ExportedFileButton holds the file it was last given and fits the name to its own
 * width.
 */
#include "app/inspector/ExportSection.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ExportSummaries.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/ExportedCheckGlyph.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/ports/ModelHost.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Gives the last component of the path alone, so "/scans/roll/frame.tif" becomes "frame.tif".
QString nameText(const std::filesystem::path& path)
{
    return QString::fromStdString(path.filename().string());
}

}  // namespace

// The face is a glyph and a label in a layout, not the button's own text. QPushButton therefore
// neither colours nor measures them: colourText takes care of the label's colour, and the minimum
// height is taken from the row.
ExportedFileButton::ExportedFileButton(QWidget* parent)
    : QPushButton(parent)
    , text_(new QLabel)
{
    const double s = inspectorScale();
    auto* row = new QHBoxLayout(this);
    const int margin = int(std::lround(4 * s));
    row->setContentsMargins(margin, margin / 2, margin, margin / 2);
    row->setSpacing(int(std::lround(4 * s)));
    auto* glyph = new ExportedCheckGlyph;
    setInspectorFont(*glyph, 10);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    setInspectorFont(*text_, 10);
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(0);
    // With its size hint ignored, a long file name cannot widen the button or keep it from
    // shrinking; the label takes the width left over, and elide fits the text to it.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The mouse passes through the label, so a press on the text is a press on the button.
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text_, 1);
    // textLit_ starts as true, so this first call gets past the check for an unchanged state and
    // really sets the resting colour.
    colourText(false);
    setRestingForeground(*this, Palette::textPrimary);
    setMinimumHeight(row->sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ExportedFileButton::setFile(const std::filesystem::path& file)
{
    // The same file again needs no work. The test for an empty label lets the first call through
    // even when its path equals the still empty file_.
    if (file == file_ && !text_->text().isEmpty())
        return;
    file_ = file;
    setToolTip("Show " + pathText(file) + " in File Manager");
    setAccessibleName("Show the exported file " + nameText(file) + " in File Manager");
    elide();
}

QString ExportedFileButton::fullText() const
{
    return "Exported: " + nameText(file_);
}

QString ExportedFileButton::shownText() const
{
    return text_->text();
}

void ExportedFileButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    elide();
}

// Works from the full text each time and not from what is shown, so a name shortened in a narrow
// panel grows back when the panel widens. A label without any width yet gets the whole text, and a
// later resize shortens it.
void ExportedFileButton::elide()
{
    const int room = text_->width() > 0 ? text_->width() : QWIDGETSIZE_MAX;
    text_->setText(text_->fontMetrics().elidedText(fullText(), Qt::ElideMiddle, room));
}

void ExportedFileButton::paintEvent(QPaintEvent* event)
{
    // The text follows the button's face: dark on the lit face, else the resting foreground.
    colourText(isEnabled() && (underMouse() || isDown()));
    QPushButton::paintEvent(event);
}

// Called from each paint, and setting a palette asks for another paint of the label. The early
// return ends that cycle as soon as the colour matches the state.
void ExportedFileButton::colourText(bool lit)
{
    if (lit == textLit_)
        return;
    textLit_ = lit;
    QPalette colours = text_->palette();
    colours.setColor(QPalette::WindowText, toQColor(lit ? Palette::buttonLitText : Palette::textPrimary));
    text_->setPalette(colours);
}

ExportSection::ExportSection(WorkspaceModel& model, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , settings_(settings)
    , size_(new LabeledRow("Size", {}))
    , format_(new LabeledRow("Format", {}))
    , failure_(new WrappedLabel)
    , exported_(new ExportedFileButton)
    , exportItems_(new QPushButton(QStringLiteral("Export Items\u2026")))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(6 * inspectorScale())));
    column->addWidget(size_);
    column->addWidget(format_);
    exportItems_->setObjectName("export-items-button");
    exportItems_->setToolTip(QStringLiteral(
        "Open the export dialog to choose which images go out, and their size, format, and quality"));
    column->addWidget(exportItems_, 0, Qt::AlignLeading);
    // The active frame is looked up at the click, not when the section is built, so the dialog
    // opens for the frame that is active then.
    connect(exportItems_, &QPushButton::clicked, this, [this] {
        if (const brisane::NegativeConversionJob* job = model_.activeJob())
            model_.showExportItemsSheet({job->id()});
    });
    // Exports and a quit waiting for them change whether the button can act.
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, [this](WorkspaceProperty property) {
        if (property == WorkspaceProperty::activeExportOperationCount
            || property == WorkspaceProperty::deferredTerminationRequested)
            refresh();
    });
    setInspectorFont(*failure_, 10);
    QPalette amber = failure_->palette();
    amber.setColor(QPalette::WindowText, toQColor(Palette::caution));
    failure_->setPalette(amber);
    column->addWidget(failure_);
    column->addWidget(exported_);
    connect(exported_, &QPushButton::clicked, this, [this] {
        // The path stays empty until setFile is first called with one, and then there is nothing
        // to reveal.
        if (!exported_->file().empty())
            model_.environment().host->revealInFileManager({exported_->file()});
    });

    // The summaries follow the remembered export choices and the export defaults.
    for (void (AppSettings::*changed)() :
         {&AppSettings::exportLastFormatChanged, &AppSettings::exportLastSizeChoiceChanged,
          &AppSettings::exportLastLongEdgeChanged, &AppSettings::exportRawFormatChanged,
          &AppSettings::exportDefaultSizeChanged, &AppSettings::exportMediumLongEdgeChanged,
          &AppSettings::exportSmallLongEdgeChanged})
        connect(&settings_, changed, this, &ExportSection::refresh);
    refresh();
}

void ExportSection::refresh()
{
    const ExportSheetInitialState state = settings_.exportSheetInitialState();
    size_->setValueText(QString::fromStdString(exportSizeSummary(state)));
    format_->setValueText(QString::fromStdString(exportFormatSummary(state.format)));

    const brisane::NegativeConversionJob* job = model_.activeJob();
    // With no active frame the line is empty, which hides both the failure and the exported file.
    const LastExportLine line = job ? lastExportLine(job->exportState) : LastExportLine{};
    failure_->setVisible(line.failure.has_value());
    if (line.failure)
        failure_->setText(QString::fromStdString(*line.failure));
    // Needs an active frame, and each of the other conditions blocks on its own: a quit waiting
    // for exports, this frame exporting, an export in progress anywhere in the model, or a film
    // base being applied to a batch.
    exportItems_->setEnabled(job && !model_.deferredTerminationRequested()
                             && !job->exportState.is<brisane::ConversionExportState::Exporting>()
                             && !model_.isExportInProgress() && !model_.filmBaseApplyProgress());
    // Without a file the button is hidden and keeps its earlier path; setFile replaces that path
    // before the next result is seen.
    exported_->setVisible(line.exportedFile.has_value());
    if (line.exportedFile)
        exported_->setFile(*line.exportedFile);
}

}  // namespace quessel
