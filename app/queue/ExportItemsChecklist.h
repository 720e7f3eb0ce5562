#pragma once

// The export sheet's item checklist: "Items", the checked count and Select All over a list with
// rounded corners of one row per frame in the sheet's display order (checkbox, thumbnail with
// rounded corners, name, "exported"), five rows high at most. A checkbox click passes its Shift
// key to the state.

#include <vector>

#include <QCheckBox>
#include <QWidget>

#include "Brisane/platform/Uuid.h"
#include "app/queue/QueueThumbnailPixmaps.h"
#include "app/workspace/persistence/AppSettingsTypes.h"
#include "app/viewkit/SheetListArea.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quessel {

class ExportItemsSheetState;
struct ExportItemRow;

// A checkbox that remembers the keyboard modifiers of the click (or key) that toggled it.
class ExportItemCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;
    Qt::KeyboardModifiers clickModifiers() const { return modifiers_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Qt::KeyboardModifiers modifiers_;
};

class ExportItemsChecklist : public QWidget {
    Q_OBJECT

public:
    explicit ExportItemsChecklist(ExportItemsSheetState& state, QWidget* parent = nullptr);

    void refresh();
    void setTextSize(TextSizeStep step);

    QPushButton& selectAllButton() const { return *selectAll_; }
    QLabel& countLabel() const { return *count_; }
    RoundedListArea& list() const { return *scroll_; }
    // The rows in display order.
    const std::vector<QWidget*>& rows() const { return rows_; }
    ExportItemCheckBox* checkBoxOfRow(std::size_t index) const { return checkBoxes_.at(index); }

private:
    void rebuildRows();
    QWidget* makeRow(const ExportItemRow& item);

    ExportItemsSheetState& state_;
    QLabel* title_;
    QLabel* count_;
    QPushButton* selectAll_;
    RoundedListArea* scroll_;
    QWidget* rowsHost_;
    QVBoxLayout* rowsLayout_;
    std::vector<QWidget*> rows_;
    std::vector<ExportItemCheckBox*> checkBoxes_;
    std::vector<brisane::Uuid> shownIDs_;
    QueueThumbnailPixmaps pixmaps_;
    double scale_ = 1.15;
};

}  // namespace quessel
