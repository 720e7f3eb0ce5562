#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QDialog>

#include "Brisane/platform/Uuid.h"
#include "app/viewkit/SheetListArea.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quessel {

class AppSettings;
class DialogContentArea;
class MiddleElidedLabel;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// What a batch apply of a saved film base did, window-modal over the main window: the title (the
// run finished or was stopped), the summary, the scene-mask sentence, the caution, and when frames
// were skipped their header and list (each frame's name on one line, elided in the middle, and
// its reason, wrapped; one to five rows high, then it scrolls), then Done. On a screen too short
// for it the list gives its rows first, then the report above Done scrolls. It shows the model's
// filmBaseApplyReport as it changes (only Done while there is none) and lays itself out again
// when the text size changes. Done, Return, Escape and closing the window run `onDismiss`;
// `dismiss` closes it, once.
class FilmBaseApplyReportSheet : public QDialog {
    Q_OBJECT

public:
    FilmBaseApplyReportSheet(WorkspaceModel& model, const AppSettings& settings, std::function<void()> onDismiss,
                             QWidget* parent = nullptr);
    ~FilmBaseApplyReportSheet() override;

    QWidget& reportBlock() const { return *reportBlock_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& summaryLabel() const { return *summary_; }
    QLabel& sceneMaskLabel() const { return *sceneMask_; }
    QLabel& cautionLabel() const { return *caution_; }
    QWidget& skippedSection() const { return *skippedSection_; }
    QLabel& skippedHeader() const { return *skippedHeader_; }
    SheetListArea& skippedList() const { return *list_; }
    QPushButton& doneButton() const { return *done_; }
    // The skipped frames' rows from top to bottom: the name and the reason of each.
    std::vector<std::pair<MiddleElidedLabel*, QLabel*>> skippedRows() const;

    // Shows the model's report now.
    void refresh();
    // Closes the sheet, once, without running onDismiss.
    void dismiss();

    void reject() override;

private:
    void applyTextSize();
    void rebuildRows();
    void modelPropertyChanged(WorkspaceProperty property);

    WorkspaceModel& model_;
    const AppSettings& settings_;
    std::function<void()> onDismiss_;
    QVBoxLayout* column_;
    DialogContentArea* content_;
    QWidget* reportBlock_;
    QVBoxLayout* reportLayout_;
    QLabel* title_;
    QVBoxLayout* sentences_;
    QLabel* summary_;
    QLabel* sceneMask_;
    QLabel* caution_;
    QWidget* skippedSection_;
    QVBoxLayout* skippedLayout_;
    QLabel* skippedHeader_;
    SheetListArea* list_;
    QVBoxLayout* rowsLayout_;
    QPushButton* done_;
    std::vector<brisane::Uuid> shownSkips_;
    bool dismissed_ = false;
};

}  // namespace quessel
