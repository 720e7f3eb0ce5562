#include "app/viewkit/ScreenFittedAlert.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScreen>

#include "app/viewkit/AlertTextArea.h"
#include "app/viewkit/DialogPlacement.h"
#include "app/viewkit/WindowFrameOnScreen.h"

namespace quessel {

namespace {

// The message box's own labels, where its layout put them.
QLabel* messageLabel(const QMessageBox& box)
{
    return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
}

QLabel* informativeLabel(const QMessageBox& box)
{
    return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
}

// Whether the message box cuts `text` short at the right: it laid the text out past the alert's
// edge (its lines wider than the alert can be), or narrower than its longest word (a label
// wraps only between words) or than its line (a label that does not wrap).
bool cutShort(const QLabel& text, const QRect& alert)
{
    return !alert.contains(text.geometry()) || text.minimumSizeHint().width() > text.width();
}

}  // namespace

ScreenFittedAlert::ScreenFittedAlert(QWidget* parent)
    : QMessageBox(parent)
{
}

void ScreenFittedAlert::fitToScreen()
{
    fitIntoScreen();
    const QScreen* screen = this->screen();
    if (!screen || !isVisible() || !atItsOwnSize())
        return;
    // Grown or shrunk where it stood: moved the least distance that brings it inside.
    DialogExtent extent;
    extent.frame = frameOnScreen(*this);
    const DialogPlacement placed = placeDialog(extent, screen->availableGeometry());
    if (placed.frame.topLeft() != extent.frame.topLeft())
        move(placed.frame.topLeft());
}

void ScreenFittedAlert::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);  // sizes it to its texts and places it over its window
    if (fitIntoScreen())
        QDialog::showEvent(event);  // places it again, at the height it now has
}

bool ScreenFittedAlert::event(QEvent* event)
{
    const bool handled = QMessageBox::event(event);
    // The message box sizes itself again on a layout request (its texts changed size).
    if (event->type() == QEvent::LayoutRequest && !fitting_)
        fitToScreen();
    return handled;
}

bool ScreenFittedAlert::fitIntoScreen()
{
    const QScreen* screen = this->screen();
    if (fitting_ || !screen || !isVisible() || !atItsOwnSize())
        return false;
    const QScopedValueRollback<bool> fitting(fitting_, true);
    const QRect area = screen->availableGeometry();

    if (textArea_ && !textsInArea())
        dropTextArea();
    if (!textArea_) {
        if (showsWholeAsLaidOut(area))
            return false;
        moveTextsIntoArea(textRoom(area));
        relayOut();
    }
    DialogExtent extent;
    extent.frame = frameOnScreen(*this);
    extent.listShortfall = textArea_->shortfall();
    extent.mostShortfall = textArea_->mostShortfall();
    const DialogPlacement placed = placeDialog(extent, area);
    if (placed.listShortfall != extent.listShortfall) {
        textArea_->setShortfall(placed.listShortfall);
        relayOut();
    }
    return true;
}

bool ScreenFittedAlert::atItsOwnSize() const
{
    return width() >= minimumWidth() && height() >= minimumHeight();
}

bool ScreenFittedAlert::showsWholeAsLaidOut(const QRect& screenArea) const
{
    const QRect frame = frameOnScreen(*this);
    if (frame.height() > screenArea.height() || frame.width() > screenArea.width())
        return false;
    for (const QLabel* text : {messageLabel(*this), informativeLabel(*this)})
        if (text && text->isVisible() && cutShort(*text, rect()))
            return false;
    return true;
}

int ScreenFittedAlert::textRoom(const QRect& screenArea) const
{
    const int frameSides = frameOnScreen(*this).width() - width();
    const int widest = std::min(width(), screenArea.width() - frameSides);
    const int rightMargin = contentsMargins().right() + (layout() ? layout()->contentsMargins().right() : 0);
    const QLabel* message = messageLabel(*this);
    return widest - (message ? message->x() : 0) - rightMargin;
}

bool ScreenFittedAlert::textsInArea() const
{
    const QLabel* message = messageLabel(*this);
    return textArea_ && message && message->parentWidget() == textArea_->widget();
}

void ScreenFittedAlert::moveTextsIntoArea(int width)
{
    auto* grid = qobject_cast<QGridLayout*>(layout());
    QLabel* message = messageLabel(*this);
    const int messageIndex = grid && message ? grid->indexOf(message) : -1;
    if (messageIndex < 0)
        return;
    QLabel* informative = informativeLabel(*this);
    if (informative && (informative->isHidden() || grid->indexOf(informative) < 0))
        informative = nullptr;  // an informative text taken away, on its way out
    // Where the texts were: the message's cell, down to the informative text's below it.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(messageIndex, &row, &column, &rowSpan, &columnSpan);
    int lastRow = row + rowSpan - 1;
    if (informative) {
        int informativeRow = 0, informativeColumn = 0, informativeRowSpan = 0, informativeColumnSpan = 0;
        grid->getItemPosition(grid->indexOf(informative), &informativeRow, &informativeColumn, &informativeRowSpan,
                              &informativeColumnSpan);
        lastRow = std::max(lastRow, informativeRow + informativeRowSpan - 1);
    }
    grid->removeWidget(message);
    if (informative)
        grid->removeWidget(informative);
    textArea_ = new AlertTextArea(*message, informative, grid->verticalSpacing(), width, this);
    grid->addWidget(textArea_, row, column, lastRow - row + 1, columnSpan);
    // Now, not once the event loop runs: the layout counts only what is shown.
    textArea_->show();
}

void ScreenFittedAlert::dropTextArea()
{
    // The area holds nothing of the texts' any more. Taken out of it, they were hidden until
    // the event loop shows them again; the layout counts them only once they show.
    delete textArea_;
    textArea_ = nullptr;
    const auto* grid = layout();
    for (QLabel* text : {messageLabel(*this), informativeLabel(*this)})
        if (text && grid && grid->indexOf(text) >= 0)
            text->show();
    relayOut();
}

void ScreenFittedAlert::relayOut()
{
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

}  // namespace quessel
