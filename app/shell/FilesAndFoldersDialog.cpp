/*
 * A file dialog whose selection may mix files and folders. The constructor allows extended
 * selection in the item views; accept() reads the choice through selectedInView() and keeps it in
 * chosenPaths_.
 */
#include "app/shell/FilesAndFoldersDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QTreeView>

namespace quessel {

FilesAndFoldersDialog::FilesAndFoldersDialog(QWidget* parent)
    : QFileDialog(parent)
{
    // Needed before the search below: a native dialog would have no Qt views to adjust or read.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    for (auto* view : findChildren<QAbstractItemView*>())
        if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QStringList FilesAndFoldersDialog::selectedInView() const
{
    QStringList paths;
    for (auto* view : findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->selectionModel())
            continue;
        auto* model = qobject_cast<QFileSystemModel*>(view->model());
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        for (const QModelIndex& row : rows) {
            QString path = model ? model->filePath(row) : QString();
            // Without a file system model the row's text is taken as a name in the current
            // directory.
            if (path.isEmpty() && !model)
                path = directory().absoluteFilePath(row.data().toString());
            if (!path.isEmpty() && !paths.contains(path))
                paths.push_back(path);
        }
        // The first visible view with a selection decides; later ones are not merged in.
        if (!paths.isEmpty())
            break;
    }
    return paths;
}

void FilesAndFoldersDialog::accept()
{
    const QStringList selected = selectedInView();
    // With no selection, a typed name goes through the base class's own handling.
    if (selected.isEmpty()) {
        QFileDialog::accept();
        chosenPaths_ = selectedFiles();
        return;
    }
    chosenPaths_ = selected;
    // Bypasses QFileDialog::accept(), which would enter a selected folder instead of returning it.
    done(QDialog::Accepted);
}

}  // namespace quessel
