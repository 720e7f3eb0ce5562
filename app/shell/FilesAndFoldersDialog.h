#pragma once

#include <QFileDialog>

namespace quessel {

// Qt's own file dialog choosing existing files and folders in one choice: with items selected,
// the confirming button takes them as they are (a selected folder is chosen, not opened);
// double-clicking a folder still opens it.
class FilesAndFoldersDialog : public QFileDialog {
    Q_OBJECT

public:
    explicit FilesAndFoldersDialog(QWidget* parent = nullptr);

    // The chosen files and folders, once accepted.
    const QStringList& chosenPaths() const { return chosenPaths_; }

    void accept() override;

private:
    QStringList selectedInView() const;

    QStringList chosenPaths_;
};

}  // namespace quessel
