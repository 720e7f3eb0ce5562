/*
 * Builds the body of a naming dialog around a field the caller supplies and wires how it confirms
 * and rejects. The same trimmed-text test runs twice, once to enable the confirm button and again
 * on acceptance, so blank text does not reach the callback. The created buttons go back to the
 * caller, which can add its own to the box.
 */
#include "app/masking/NameFieldDialog.h"
#include "app/viewkit/WrappedLabel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quessel {

NameFieldDialogButtons layOutNameFieldDialog(QDialog& dialog, QLineEdit& field, const NameFieldDialogTexts& texts,
                                             std::function<void(const QString&)> confirmed)
{
    auto* column = new QVBoxLayout(&dialog);
    QLabel* message = texts.wrapMessage ? new WrappedLabel(texts.message) : new QLabel(texts.message);
    column->addWidget(message);
    auto* form = new QFormLayout;
    field.setToolTip(texts.fieldHelp);
    field.setAccessibleName(texts.fieldLabel);
    form->addRow(texts.fieldLabel, &field);
    column->addLayout(form);

    NameFieldDialogButtons buttons;
    buttons.box = new QDialogButtonBox;
    buttons.cancel = buttons.box->addButton("Cancel", QDialogButtonBox::RejectRole);
    buttons.cancel->setToolTip(texts.cancelHelp);
    buttons.confirm = buttons.box->addButton(texts.confirmTitle, QDialogButtonBox::AcceptRole);
    buttons.confirm->setToolTip(texts.confirmHelp);
    column->addWidget(buttons.box);
    // Only a button already in the dialog becomes its default: made default before, the dialog
    // would pick its own at show (Cancel, first in the row) and Return would cancel the name.
    buttons.confirm->setDefault(true);

    QPushButton* confirm = buttons.confirm;
    const auto follow = [confirm](const QString& text) { confirm->setEnabled(!text.trimmed().isEmpty()); };
    // textChanged reports later edits only, so the prefilled text is judged here: "Ann" starts
    // enabled, two spaces start disabled.
    follow(field.text());
    QObject::connect(&field, &QLineEdit::textChanged, confirm, follow);
    QObject::connect(buttons.box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons.box, &QDialogButtonBox::accepted, &dialog,
                     [&dialog, &field, confirmed = std::move(confirmed)] {
                         if (field.text().trimmed().isEmpty())
                             return;
                         // The callback runs before accept(), because accepting emits finished, on
                         // which a listener may drop the state it needs to use the name.
                         confirmed(field.text());
                         dialog.accept();
                     });
    return buttons;
}

}  // namespace quessel
