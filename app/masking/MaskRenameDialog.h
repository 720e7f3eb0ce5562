#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quessel {

// The Rename Mask dialog: window-modal, opened with open(), the name filled in. Rename is enabled
// only while the trimmed text is not empty and hands the text on as typed (the model trims it);
// Cancel, Escape and closing the window hand nothing on. Every way of closing ends in `closed`.
class MaskRenameDialog : public QDialog {
    Q_OBJECT

public:
    MaskRenameDialog(const QString& draft, QWidget* parent);

    QLineEdit& nameField() const { return *field_; }
    QPushButton& renameButton() const { return *rename_; }
    QPushButton& cancelButton() const { return *cancel_; }

Q_SIGNALS:
    void renamed(const QString& name);

private:
    QLineEdit* field_;
    QPushButton* cancel_;
    QPushButton* rename_;
};

}  // namespace quessel
