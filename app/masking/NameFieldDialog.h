#pragma once

// The layout the masking panel's naming dialogs share: a message, one labelled name field, and
// a button box with Cancel and the button that confirms the name.

#include <functional>

class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QString;

namespace quessel {

struct NameFieldDialogTexts {
    const char* message = "";
    bool wrapMessage = false;
    const char* fieldLabel = "";  // also the field's accessible name
    const char* fieldHelp = "";
    const char* cancelHelp = "";
    const char* confirmTitle = "";
    const char* confirmHelp = "";
};

struct NameFieldDialogButtons {
    QDialogButtonBox* box = nullptr;  // another button may join it
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
};

// Lays `field` out in `dialog`. The confirm button is the default one and is enabled only while
// the trimmed text is not empty; pressing it hands the text on as typed to `confirmed` and
// accepts the dialog. Cancel and Escape reject it and hand nothing on.
NameFieldDialogButtons layOutNameFieldDialog(QDialog& dialog, QLineEdit& field, const NameFieldDialogTexts& texts,
                                             std::function<void(const QString&)> confirmed);

}  // namespace quessel
