#pragma once

// The queue as a Qt list: one row per frame of the model's jobs, in queue order, identified by
// the frame's id. It follows the model by id: while the ids stand, only the rows whose shown
// values changed are announced; a new order or another set of frames resets the list. The
// delegate reads each row's job from the model by its row.

#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractListModel>

#include "Brisane/platform/Uuid.h"

namespace quessel {

class WorkspaceModel;
enum class WorkspaceProperty : std::uint8_t;

class QueueListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int frameIDRole = Qt::UserRole + 1;

    explicit QueueListModel(WorkspaceModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const brisane::Uuid& frameID(int row) const { return ids_[static_cast<std::size_t>(row)]; }
    // The row of the frame, or -1.
    int rowOf(const brisane::Uuid& id) const;

Q_SIGNALS:
    // Before and after a reset (the view keeps its scroll position over it).
    void framesReplaced();

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void followJobs();
    void announceEveryRow();

    WorkspaceModel& model_;
    std::vector<brisane::Uuid> ids_;
    std::vector<std::string> shown_;  // each row's name, status and dot as last announced
};

}  // namespace quessel
