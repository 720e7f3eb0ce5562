/*
 * Fills the shared name-field layout with the texts for renaming a mask and sends the name it
 * hands back out as the `renamed` signal, leaving the change of the layer to whoever is connected.
 */
#include "app/masking/MaskRenameDialog.h"

#include <QLineEdit>

#include "app/masking/NameFieldDialog.h"
#include "app/viewkit/AlertBox.h"

namespace quessel {

MaskRenameDialog::MaskRenameDialog(const QString& draft, QWidget* parent)
    : QDialog(parent)
    , field_(new QLineEdit(draft))
{
    setObjectName("maskRenameDialog");
    setWindowTitle("Rename Mask");
    setWindowModality(Qt::WindowModal);
    useProgramFont(*this);
    NameFieldDialogTexts texts;
    texts.message = "Enter a name for this mask layer.";
    texts.fieldLabel = "Mask name";
    texts.fieldHelp = "Enter the label that should identify this mask";
    texts.cancelHelp = "Keep the current mask name";
    texts.confirmTitle = "Rename";
    texts.confirmHelp = "Save the new mask name";
    // The shared layout supplies both buttons, so the pointers behind cancelButton() and
    // renameButton() are set only after this call.
    const NameFieldDialogButtons buttons =
        layOutNameFieldDialog(*this, *field_, texts, [this](const QString& name) { Q_EMIT renamed(name); });
    cancel_ = buttons.cancel;
    rename_ = buttons.confirm;
}

}  // namespace quessel
