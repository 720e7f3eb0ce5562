/*
 * Presents the workspace's jobs as list rows and turns the workspace's property notifications into
 * Qt model signals. It keeps two parallel vectors, the ids and the shown text of each row, as the
 * state the view was last told about. A jobs notification is compared with them to choose between
 * a full reset and single-row updates, and both vectors must be refilled together, since one row
 * number indexes both.
 */
#include "app/queue/QueueListModel.h"

#include "app/queue/QueueRowSpec.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"

namespace quessel {

namespace {

// What a row shows of its job: its name, its status line and its dot. Compared instead of the
// whole job, whose recipe changes on every edit.
std::string shownValues(const brisane::NegativeConversionJob& job)
{
    // The dot follows the preview state's case alone.
    return job.displayName + '\n' + queueRowStatusText(job) + '\n' + char('0' + job.previewState.value.index());
}

}  // namespace

QueueListModel::QueueListModel(WorkspaceModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , model_(model)
{
    // Filled before connecting, so the first notification already has a state to compare with.
    for (const auto& job : model_.jobs()) {
        ids_.push_back(job.id());
        shown_.push_back(shownValues(job));
    }
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &QueueListModel::modelPropertyChanged);
}

int QueueListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == frameIDRole)
        return QString::fromStdString(frameID(index.row()).toString());
    if (role == Qt::DisplayRole)
        return QString::fromStdString(model_.jobs()[static_cast<std::size_t>(index.row())].displayName);
    return {};
}

Qt::ItemFlags QueueListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;  // so a drop on the list is not refused before the window sees it
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int QueueListModel::rowOf(const brisane::Uuid& id) const
{
    for (std::size_t row = 0; row < ids_.size(); ++row)
        if (ids_[row] == id)
            return static_cast<int>(row);
    return -1;
}

void QueueListModel::modelPropertyChanged(WorkspaceProperty property)
{
    // The notification names a property but no frame, so a change to thumbnails, base names or the
    // selection announces all rows. Properties not listed leave the list alone.
    switch (property) {
    case WorkspaceProperty::jobs: followJobs(); break;
    case WorkspaceProperty::thumbnails:
    case WorkspaceProperty::displayThumbnails:
    case WorkspaceProperty::positiveThumbnails:
    case WorkspaceProperty::thumbnailUnavailableReasons:
    case WorkspaceProperty::appliedFilmBaseNamesByJob:
    case WorkspaceProperty::selectedJobIDs:
    case WorkspaceProperty::activeJobID: announceEveryRow(); break;
    default: break;
    }
}

void QueueListModel::followJobs()
{
    const auto& jobs = model_.jobs();
    // The size is compared first, which keeps ids_[row] in range. The same frames in another
    // order, A B C against A C B, count as different.
    bool sameIDs = jobs.size() == ids_.size();
    for (std::size_t row = 0; sameIDs && row < jobs.size(); ++row)
        sameIDs = jobs[row].id() == ids_[row];
    if (!sameIDs) {
        // The vectors may change only between the begin and end calls, because views drop their
        // indexes and read the rows anew around them.
        beginResetModel();
        ids_.clear();
        shown_.clear();
        for (const auto& job : jobs) {
            ids_.push_back(job.id());
            shown_.push_back(shownValues(job));
        }
        endResetModel();
        Q_EMIT framesReplaced();
        return;
    }
    for (std::size_t row = 0; row < jobs.size(); ++row) {
        std::string shown = shownValues(jobs[row]);
        // An edit that alters neither name, status nor dot stops here and causes no repaint.
        if (shown == shown_[row])
            continue;
        shown_[row] = std::move(shown);
        const QModelIndex changed = index(static_cast<int>(row));
        Q_EMIT dataChanged(changed, changed);
    }
}

void QueueListModel::announceEveryRow()
{
    // An empty list has no first or last index to announce.
    if (!ids_.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

}  // namespace quessel
