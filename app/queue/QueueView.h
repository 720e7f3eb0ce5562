#pragma once

// The queue column: the "QUEUE" header with Clear Queue while frames exist, and below it the
// empty hint (the film symbol over "Open or drop negative scans") or the list of frames. It
// keeps no state: the list follows the model's jobs and selection, hands every selection the
// user makes to selectFrames as the whole set, and each row's menu (queueRowMenu) reaches the
// model's operations.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <QWidget>

#include "Brisane/platform/Uuid.h"

class QLabel;
class QAction;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace quessel {

class AppSettings;
class QueueListModel;
class QueueListView;
class QueueRowDelegate;
struct QueueMenuItem;
class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

class QueueView : public QWidget {
    Q_OBJECT

public:
    QueueView(WorkspaceModel& model, AppSettings& settings, QWidget* parent = nullptr);
    ~QueueView() override;

    QPushButton& clearQueueButton() const { return *clearQueueButton_; }
    QWidget& emptyHint() const { return *emptyHint_; }
    QLabel& emptySymbol() const { return *emptySymbol_; }
    QLabel& emptyText() const { return *emptyText_; }
    QueueListView& list() const { return *list_; }
    QueueListModel& listModel() const { return *listModel_; }
    QueueRowDelegate& rowDelegate() const { return *delegate_; }
    // Whether the list (not the empty hint) shows.
    bool showsList() const;

    // The row's context menu as it would open now (its actions keep their targets).
    std::unique_ptr<QMenu> makeRowMenu(const brisane::Uuid& clicked);

private:
    // The Apply Film Base submenu of a row's menu, added to `menu`; its action.
    QAction* addApplyFilmBaseMenu(QMenu& menu, const QueueMenuItem& item);
    // "Choose…": the apply sheet for the targets, checked in queue order.
    void openFilmBaseApplySheet(const std::set<brisane::Uuid>& targets);
    std::vector<brisane::Uuid> inQueueOrder(const std::set<brisane::Uuid>& frames) const;
    void modelPropertyChanged(WorkspaceProperty property);
    void showQueueOrHint();
    void showModelSelection();
    void sendListSelection();
    // A newly active frame comes into view, wherever it was chosen.
    void scrollToActiveFrameSoon();
    void updateClearQueueTooltip();
    void applyTextSize();
    void openRowMenu(int row, QPoint globalPosition);

    WorkspaceModel& model_;
    AppSettings& settings_;
    QLabel* title_;
    QPushButton* clearQueueButton_;
    QStackedWidget* content_;
    QWidget* emptyHint_;
    QLabel* emptySymbol_;
    QLabel* emptyText_;
    QueueListView* list_;
    QueueListModel* listModel_;
    QueueRowDelegate* delegate_;
    bool showingModelSelection_ = false;
};

}  // namespace quessel
