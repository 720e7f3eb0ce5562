#include "app/help/HelpWindow.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace quessel {

HelpWindow::HelpWindow(QWidget* content)
    : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(QStringLiteral("Quessel Help"));
    setObjectName(QStringLiteral("quessel-help-window"));
    // The main window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(minimumWidth, minimumHeight);
    resize(initialWidth, initialHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Ctrl+F with or without Shift; with Alt or Meta as well it is no find request. The key is
    // taken even while no action is set.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (requestFind)
                requestFind();
        });
    }
}

void HelpWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && willClose)
        willClose();
}

}  // namespace quessel
