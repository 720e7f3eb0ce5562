#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QDialog>

class QLabel;
class QPushButton;

namespace quessel {

class AppSettings;
class FilmBaseApplyFrameList;
class FilmBaseApplySheetState;
class SavedFilmBaseLibraryPanel;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

// The sheet that applies one saved film base to many frames, window-modal over the main window:
// "Apply Saved Film Base", the library of saved bases (SavedFilmBaseLibraryPanel), the checklist
// of the queue (FilmBaseApplyFrameList), the refusal and explanation lines, and Cancel and Apply.
// 480·s wide, sized by the text size when it is made; on a screen too short for it its lists give
// their rows first, then everything above Cancel and Apply scrolls. It follows the model while
// open. Escape, Cancel and closing the window cancel; Return presses Apply while it is enabled.
// Cancel and Apply run `onCancel` and then close the sheet, once; `dismiss` closes it without
// `onCancel` (the presentation ended elsewhere).
class FilmBaseApplySheet : public QDialog {
    Q_OBJECT

public:
    FilmBaseApplySheet(WorkspaceModel& model, const AppSettings& settings, std::function<void()> onCancel,
                       QWidget* parent = nullptr);
    ~FilmBaseApplySheet() override;

    FilmBaseApplySheetState& state() const { return *state_; }
    SavedFilmBaseLibraryPanel& libraryPanel() const { return *library_; }
    FilmBaseApplyFrameList& frameList() const { return *frames_; }
    QLabel& refusalLine() const { return *refusal_; }
    QLabel& explanation() const { return *explanation_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& applyButton() const { return *apply_; }
    double scale() const { return scale_; }

    // Shows what the model and the state hold now.
    void refresh();
    // Closes the sheet, once, without running onCancel.
    void dismiss();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);

    WorkspaceModel& model_;
    double scale_;
    std::unique_ptr<FilmBaseApplySheetState> state_;
    SavedFilmBaseLibraryPanel* library_;
    FilmBaseApplyFrameList* frames_;
    QLabel* refusal_;
    QLabel* explanation_;
    QPushButton* cancel_;
    QPushButton* apply_;
    bool dismissed_ = false;
};

}  // namespace quessel
