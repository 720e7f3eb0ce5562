#include "app/masking/PersonNameDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quessel {

PersonNameDialog::PersonNameDialog(const QString& draft, bool hasSavedName, QWidget* parent)
    : QDialog(parent)
    , field_(new QLineEdit(draft))
{
    setObjectName("personNameDialog");
    setWindowTitle("Name This Person");
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    auto* message = new QLabel("This name is saved with this photograph and identifies the same person in its mask rows.");
    message->setWordWrap(true);
    column->addWidget(message);
    auto* form = new QFormLayout;
    field_->setToolTip("Enter a familiar name that will identify this person in the photograph");
    field_->setAccessibleName("Person name");
    form->addRow("Person name", field_);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    cancel_ = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel_->setToolTip("Keep this person's current name");
    if (hasSavedName) {
        defaultName_ = buttons->addButton("Use Default Name", QDialogButtonBox::ResetRole);
        defaultName_->setToolTip("Remove the custom name and use the descriptive default");
        connect(defaultName_, &QPushButton::clicked, this, [this] {
            Q_EMIT named(QString());
            accept();
        });
    }
    save_ = buttons->addButton("Save", QDialogButtonBox::AcceptRole);
    save_->setToolTip("Save this name for the person in this photograph");
    save_->setDefault(true);
    column->addWidget(buttons);
    const auto follow = [this](const QString& text) { save_->setEnabled(!text.trimmed().isEmpty()); };
    follow(draft);
    connect(field_, &QLineEdit::textChanged, this, follow);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (field_->text().trimmed().isEmpty())
            return;
        Q_EMIT named(field_->text());
        accept();
    });
}

}  // namespace quessel
