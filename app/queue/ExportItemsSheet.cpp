/*
 * Builds the export dialog around one ExportItemsSheetState, which every control shares. The
 * state's changed signal calls refresh(), which reads back all that is shown: item rows, naming
 * controls, validation message, filename preview and the Export button. Export starts the state's
 * task, while Cancel goes through reject() to the state; the dialog itself closes in the dismiss
 * service. The constructor therefore fills in missing services first, then makes the state, then
 * the controls that refer to it, and connects the signals last.
 */
#include "app/queue/ExportItemsSheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/queue/ExportItemsChecklist.h"
#include "app/queue/ExportSheetNamingControls.h"
#include "app/queue/ExportSheetText.h"
#include "app/queue/MiddleElidedLabel.h"
#include "app/viewkit/AlertBox.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/DialogContentArea.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

constexpr int stackSpacing = 14;  // not scaled

int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

}  // namespace

ExportItemsSheet::ExportItemsSheet(ExportItemsSheetInputs inputs, ExportItemsSheetServices services,
                                   ExportFolderOpener openFolder, QWidget* parent)
    : QDialog(parent)
    , settings_(services.settings)
{
    setObjectName("export-items-sheet");
    setWindowTitle(QStringLiteral("Export Items"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::raisedBackground));
    setPalette(palette);

    // A host may supply its own alert and dismiss services; the dialog's own fill in only where
    // none was given. This has to happen before the services are moved into the state below.
    if (!services.alert)
        services.alert = [this](ModelHost::Alert alert) { return openAlert(std::move(alert)); };
    if (!services.dismiss)
        services.dismiss = [this] {
            // Set before done(), so that a reject() arriving from here on returns early instead of
            // cancelling a sheet that is already closing.
            closing_ = true;
            QDialog::done(QDialog::Accepted);
        };
    // Leaves inputs and services moved from, which is why settings_ was copied in the initializer
    // list. The controls below take a reference to the state, so it must exist before them.
    state_ = std::make_unique<ExportItemsSheetState>(std::move(inputs), std::move(services));

    title_ = new QLabel(QStringLiteral("Export Items"));
    title_->setObjectName("export-title");
    setSheetTextColour(*title_, Palette::textPrimary);
    checklist_ = new ExportItemsChecklist(*state_);
    output_ = new ExportSheetOutputControls(*state_, std::move(openFolder));
    naming_ = new ExportSheetNamingControls(*state_);

    message_ = new WrappedLabel;
    message_->setObjectName("export-message");
    setSheetTextColour(*message_, Palette::caution);
    preview_ = new QWidget;
    preview_->setObjectName("export-preview");
    preview_->setToolTip(QStringLiteral("The actual first and last filenames this export will write"));
    firstLine_ = new MiddleElidedLabel;
    lastLine_ = new MiddleElidedLabel;
    auto* previewLayout = new QVBoxLayout(preview_);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(2);
    for (MiddleElidedLabel* line : {firstLine_, lastLine_}) {
        setSheetTextColour(*line, Palette::textTertiary);
        previewLayout->addWidget(line);
    }

    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setObjectName("export-cancel");
    cancel_->setToolTip(QStringLiteral("Close without exporting"));
    // Buttons in a dialog are auto-default, so Cancel would become the default when focused and
    // take the Enter key; with this off, Export stays the default.
    cancel_->setAutoDefault(false);
    export_ = new QPushButton;
    export_->setObjectName("export-perform");
    export_->setDefault(true);
    for (QPushButton* button : {cancel_, export_})
        setRestingForeground(*button, Palette::textPrimary);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(export_);
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(export_, &QPushButton::clicked, this, [this] { (void)state_->start(state_->performExport()); });

    // Everything above the buttons scrolls on a screen too short for it once the list has given
    // its rows; the buttons stay in view below it.
    auto* content = new DialogContentArea;
    QVBoxLayout& column = content->column();
    column.setSpacing(stackSpacing);
    for (QWidget* part : contentParts())
        column.addWidget(part);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(stackSpacing);
    layout->addWidget(content);
    layout->addLayout(buttons);
    // Ties the dialog to its size hint: it grows and shrinks as refresh() shows or hides parts,
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected once every control exists, since refresh() uses them all. The call to
    // applyTextSize() below does the first refresh.
    connect(state_.get(), &ExportItemsSheetState::changed, this, &ExportItemsSheet::refresh);
    if (settings_)
        connect(settings_, &AppSettings::textSizeChanged, this, &ExportItemsSheet::applyTextSize);
    applyTextSize();
}

ExportItemsSheet::~ExportItemsSheet()
{
    state_.reset();  // its tasks end before the widgets they reach
}

void ExportItemsSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    state_->seed();  // once per presentation
    refresh();
}

// Escape, the window's close button and Cancel all arrive here. QDialog::reject() is deliberately
// not called: the request goes to the state, and the dialog stays open until it is dismissed.
void ExportItemsSheet::reject()
{
    if (closing_)
        return;
    state_->cancel();
}

// The order is the order on screen from top to bottom. applyTextSize() uses the same list to set
// widths, so a part added here is both laid out and sized.
std::vector<QWidget*> ExportItemsSheet::contentParts() const
{
    return {title_, checklist_, output_, naming_, message_, preview_};
}

void ExportItemsSheet::applyTextSize()
{
    // Without settings the sheet stays at the small step.
    const TextSizeStep step = settings_ ? settings_->textSize() : TextSizeStep::small;
    const double s = textSizeScale(step);
    setSheetFont(*this, 13 * s);
    setSheetFont(*title_, 13 * s, true);
    setSheetFont(*message_, 10 * s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (MiddleElidedLabel* line : {firstLine_, lastLine_}) {
        line->setFont(mono);
        setSheetFont(*line, 10 * s);
    }
    const int padding = rounded(20 * s);
    layout()->setContentsMargins(padding, padding, padding, padding);
    const int width = rounded(480 * s);
    // The parts get the sheet's width less the padding on both sides: at scale 1, 480 - 2 * 20 =
    // 440.
    for (QWidget* part : contentParts())
        part->setFixedWidth(width - 2 * padding);
    checklist_->setTextSize(step);
    output_->setTextSize(step);
    naming_->setTextSize(step);
    // The checklist has already refreshed itself in setTextSize(); this brings the rest of the
    // sheet up to date as well.
    refresh();
}

void ExportItemsSheet::refresh()
{
    checklist_->refresh();
    output_->refresh();
    naming_->refresh();
    // The naming controls show from two checked items up; with one or none they are hidden.
    const bool batch = state_->checkedItems().size() >= 2;
    naming_->setVisible(batch);

    // Evaluated once, so that the message, the preview and the Export button all follow the same
    // result. A validation message hides the preview and disables Export.
    const ExportSheetEvaluation evaluation = state_->evaluate();
    message_->setVisible(evaluation.validationMessage.has_value());
    if (evaluation.validationMessage)
        message_->setText(QString::fromStdString(*evaluation.validationMessage));
    // The check for exactly two lines also guards the two indexed reads below.
    const bool previewShown = !evaluation.validationMessage && evaluation.previewLines.size() == 2;
    preview_->setVisible(previewShown);
    if (previewShown) {
        firstLine_->setFullText(QString::fromStdString(evaluation.previewLines[0]));
        lastLine_->setFullText(QString::fromStdString(evaluation.previewLines[1]));
    }
    export_->setText(literalTitle(QString::fromStdString(state_->exportButtonTitle())));
    export_->setToolTip(QString::fromStdString(state_->exportButtonHelp()));
    export_->setEnabled(!evaluation.validationMessage);
}

// Returns while the alert is still open. The answer goes back to the caller at once, and the
// answerer stays in the handler of finished(), which supplies the index of the pressed button when
// the box closes.
Answer<std::size_t> ExportItemsSheet::openAlert(ModelHost::Alert alert)
{
    auto made = makeAnswer<std::size_t>();
    Answer<std::size_t> answer = std::move(made.first);
    auto answerer = std::move(made.second);
    QMessageBox* box = makeAlertBox(this, QMessageBox::Warning, QString::fromStdString(alert.message),
                                    QString::fromStdString(alert.informativeText));
    box->setObjectName("export-size-alert");
    std::vector<QAbstractButton*> buttons;
    for (const ModelHost::AlertButton& button : alert.buttons)
        buttons.push_back(box->addButton(QString::fromStdString(button.title), QMessageBox::AcceptRole));
    // addButton() with a text and a role returns a QPushButton, so the cast back is valid. The
    // first button of the alert becomes the default.
    if (!buttons.empty())
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    // The box, buttons and answerer are captured by value because this function has returned by
    // the time the box finishes. With the sheet as context object, the handler is disconnected if
    // the sheet is destroyed first.
    connect(box, &QMessageBox::finished, this, [box, buttons, answerer](int) {
        // Pressing the third button answers 2. If clickedButton() matches none of them, the answer
        // stays 0, the index of the first button.
        std::size_t pressed = 0;
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            if (box->clickedButton() == buttons[index])
                pressed = index;
        }
        answerer.answer(pressed);
    });
    box->open();
    return answer;
}

}  // namespace quessel
