#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quessel {

// The Name This Person dialog: window-modal, opened with open(), the saved name (or nothing)
// filled in. Save is enabled only while the trimmed text is not empty and hands the text on as
// typed (the model trims it); "Use Default Name" is offered only for a person who has a saved
// name and hands on the empty name; Cancel, Escape and closing the window hand nothing on.
class PersonNameDialog : public QDialog {
    Q_OBJECT

public:
    PersonNameDialog(const QString& draft, bool hasSavedName, QWidget* parent);

    QLineEdit& nameField() const { return *field_; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& cancelButton() const { return *cancel_; }
    // Null for a person without a saved name.
    QPushButton* defaultNameButton() const { return defaultName_; }

Q_SIGNALS:
    // The name to store; empty for the default name.
    void named(const QString& name);

private:
    QLineEdit* field_;
    QPushButton* cancel_;
    QPushButton* defaultName_ = nullptr;
    QPushButton* save_;
};

}  // namespace quessel
