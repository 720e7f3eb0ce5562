#pragma once

// The export items sheet: a window-modal dialog over the main window in which the user checks
// the frames to export and chooses format, size, quality and, for a batch, the folder and the
// file-name pattern. Its logic is ExportItemsSheetState; the dialog lays the rows out, shows
// the state after every change, opens the clamp alert over itself, and closes through the
// state's two ways out (Export, Cancel or Escape). On a screen too short for it, the list of
// frames gives its rows first, then everything above Cancel and Export scrolls (DialogContentArea),
// the two buttons staying in view.

#include <memory>
#include <vector>

#include <QDialog>

#include "app/queue/ExportItemsSheetState.h"
#include "app/queue/ExportSheetOutputControls.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quessel {

class ExportItemsChecklist;
class ExportSheetNamingControls;
class MiddleElidedLabel;

class ExportItemsSheet : public QDialog {
    Q_OBJECT

public:
    // `services.alert` and `services.dismiss` are the sheet's own unless given.
    ExportItemsSheet(ExportItemsSheetInputs inputs, ExportItemsSheetServices services, ExportFolderOpener openFolder,
                     QWidget* parent = nullptr);
    ~ExportItemsSheet() override;

    ExportItemsSheetState& state() const { return *state_; }
    ExportItemsChecklist& checklist() const { return *checklist_; }
    ExportSheetOutputControls& output() const { return *output_; }
    ExportSheetNamingControls& naming() const { return *naming_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& messageLabel() const { return *message_; }
    QWidget& previewLines() const { return *preview_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& exportButton() const { return *export_; }

    void reject() override;  // Escape and the close button: Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void applyTextSize();
    // What shows above the buttons, from the top down.
    std::vector<QWidget*> contentParts() const;
    Answer<std::size_t> openAlert(ModelHost::Alert alert);

    std::unique_ptr<ExportItemsSheetState> state_;
    AppSettings* settings_;
    QLabel* title_;
    ExportItemsChecklist* checklist_;
    ExportSheetOutputControls* output_;
    ExportSheetNamingControls* naming_;
    QLabel* message_;
    QWidget* preview_;
    MiddleElidedLabel* firstLine_;
    MiddleElidedLabel* lastLine_;
    QPushButton* cancel_;
    QPushButton* export_;
    bool closing_ = false;
};

}  // namespace quessel
