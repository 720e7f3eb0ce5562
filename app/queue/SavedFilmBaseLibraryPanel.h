#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "Brisane/platform/Uuid.h"
#include "app/viewkit/SheetListArea.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quessel {

class FilmBaseApplySheetState;
class MiddleElidedLabel;
class SavedFilmBaseRow;
struct SavedFilmBase;

// The upper section of the film-base apply sheet: "Saved Bases" with the count, and the list of
// saved bases newest first (one to four rows high, then it scrolls), each row choosing its base
// with a click, with its name, film-type badge, and rename and delete buttons (also in its
// context menu). Rename opens an alert with the name field; delete asks for confirmation; both
// are window-modal over the sheet and change the library through the sheet's state, which
// reports a refusal on the sheet's refusal line. `changed` runs after every change of state.
class SavedFilmBaseLibraryPanel : public QWidget {
    Q_OBJECT

public:
    SavedFilmBaseLibraryPanel(FilmBaseApplySheetState& state, double scale, std::function<void()> changed,
                              QWidget* parent = nullptr);
    ~SavedFilmBaseLibraryPanel() override;

    // Follows the library and the state: rows, order, choice, count, and the delete
    // confirmation, which closes when its base has left the library.
    void refresh();

    QLabel& countLabel() const { return *count_; }
    SheetListArea& list() const { return *list_; }
    QLabel& emptyText() const { return *empty_; }
    // The row of a base, or none.
    SavedFilmBaseRow* row(const brisane::Uuid& base) const;
    // The rows from top to bottom.
    std::vector<SavedFilmBaseRow*> rows() const;
    // The open rename alert and delete confirmation, or none.
    QDialog* renameAlert() const { return renameAlert_; }
    QMessageBox* deleteConfirmation() const { return deleteConfirmation_; }

    void beginRename(const brisane::Uuid& base);
    void beginDelete(const brisane::Uuid& base);

private:
    void openRenameAlert();
    void openDeleteConfirmation();

    FilmBaseApplySheetState& state_;
    double scale_;
    std::function<void()> changed_;
    QLabel* count_;
    SheetListArea* list_;
    QWidget* rowsHolder_;
    QVBoxLayout* rowsLayout_;
    QLabel* empty_;
    std::map<brisane::Uuid, SavedFilmBaseRow*> rows_;
    QPointer<QDialog> renameAlert_;
    QPointer<QMessageBox> deleteConfirmation_;
};

// One saved base in the list: the main button that chooses it (name, badge; tooltip the
// provenance line), the rename and delete buttons, and the context menu with both.
class SavedFilmBaseRow : public QWidget {
    Q_OBJECT

public:
    SavedFilmBaseRow(double scale, QWidget* parent = nullptr);

    void showBase(const SavedFilmBase& base, bool selected);

    QAbstractButton& mainButton() const { return *main_; }
    MiddleElidedLabel& nameLabel() const { return *name_; }
    QLabel& badge() const { return *badge_; }
    QWidget& renameButton() const { return *rename_; }
    QWidget& deleteButton() const { return *delete_; }
    bool isSelected() const { return selected_; }
    // The context menu: "Rename…" asks for a rename, "Delete" (destructive) for the deletion.
    std::unique_ptr<QMenu> makeContextMenu();

Q_SIGNALS:
    void chosen();
    void renameAsked();
    void deleteAsked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double scale_;
    QAbstractButton* main_;
    MiddleElidedLabel* name_;
    QLabel* badge_;
    QWidget* rename_;
    QWidget* delete_;
    bool selected_ = false;
};

}  // namespace quessel
