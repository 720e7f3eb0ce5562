#include "app/masking/MaskRenameDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quessel {

MaskRenameDialog::MaskRenameDialog(const QString& draft, QWidget* parent)
    : QDialog(parent)
    , field_(new QLineEdit(draft))
{
    setObjectName("maskRenameDialog");
    setWindowTitle("Rename Mask");
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    auto* message = new QLabel("Enter a name for this mask layer.");
    column->addWidget(message);
    auto* form = new QFormLayout;
    field_->setToolTip("Enter the label that should identify this mask");
    field_->setAccessibleName("Mask name");
    form->addRow("Mask name", field_);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    cancel_ = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel_->setToolTip("Keep the current mask name");
    rename_ = buttons->addButton("Rename", QDialogButtonBox::AcceptRole);
    rename_->setToolTip("Save the new mask name");
    rename_->setDefault(true);
    column->addWidget(buttons);
    const auto follow = [this](const QString& text) { rename_->setEnabled(!text.trimmed().isEmpty()); };
    follow(draft);
    connect(field_, &QLineEdit::textChanged, this, follow);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (field_->text().trimmed().isEmpty())
            return;
        Q_EMIT renamed(field_->text());
        accept();
    });
}

}  // namespace quessel
