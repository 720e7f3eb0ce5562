/*
 * Fills the shared naming layout with the texts for a person and reports the outcome through one
 * signal, named(), sent before the dialog is accepted. Typed text arrives through the layout's
 * callback, while the reset button sends an empty string itself. A listener tells the two apart by
 * emptiness alone.
 */
#include "app/masking/PersonNameDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/masking/NameFieldDialog.h"
#include "app/viewkit/AlertBox.h"

namespace quessel {

PersonNameDialog::PersonNameDialog(const QString& draft, bool hasSavedName, QWidget* parent)
    : QDialog(parent)
    , field_(new QLineEdit(draft))
{
    setObjectName("personNameDialog");
    setWindowTitle("Name This Person");
    setWindowModality(Qt::WindowModal);
    useProgramFont(*this);
    NameFieldDialogTexts texts;
    texts.message = "This name is saved with this photograph and identifies the same person in its mask rows.";
    texts.wrapMessage = true;
    texts.fieldLabel = "Person name";
    texts.fieldHelp = "Enter a familiar name that will identify this person in the photograph";
    texts.cancelHelp = "Keep this person's current name";
    texts.confirmTitle = "Save";
    texts.confirmHelp = "Save this name for the person in this photograph";
    const NameFieldDialogButtons buttons =
        layOutNameFieldDialog(*this, *field_, texts, [this](const QString& name) { Q_EMIT named(name); });
    cancel_ = buttons.cancel;
    save_ = buttons.confirm;
    if (hasSavedName) {
        defaultName_ = buttons.box->addButton("Use Default Name", QDialogButtonBox::ResetRole);
        defaultName_->setToolTip("Remove the custom name and use the descriptive default");
        // A button with the reset role triggers neither accepted nor rejected of the box, so it
        // closes the dialog itself. It also bypasses the trimmed-text test and works with a blank
        // field.
        connect(defaultName_, &QPushButton::clicked, this, [this] {
            Q_EMIT named(QString());
            accept();
        });
    }
}

}  // namespace quessel
