/*
 * Holds several alternative forms of the same content and shows one at a time, the first whose
 * ideal width fits the row. Forms are tried in the order they were added, so wider ones belong
 * before narrower ones. Adding a form, resizing the row or a form's changed size hint each repeat
 * the choice.
 */
#include "app/viewkit/FirstFittingRow.h"

#include <algorithm>

#include <QEvent>

namespace quessel {

FirstFittingRow::FirstFittingRow(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FirstFittingRow::addForm(QWidget* form)
{
    form->setParent(this);
    form->hide();
    forms_.push_back(form);
    showFittingForm();
    updateGeometry();
}

int FirstFittingRow::fittingFormIndex(int width) const
{
    for (int i = 0; i < formCount(); ++i) {
        if (forms_[std::size_t(i)]->sizeHint().width() <= width)
            return i;
    }
    // Nothing fits, so the last form is used and may be squeezed; with no forms this is -1.
    return formCount() - 1;
}

QSize FirstFittingRow::sizeHint() const
{
    if (forms_.empty())
        return {0, 0};
    // Asks for the first form's width even while a later one shows, so the row can grow back to
    // it.
    return {forms_.front()->sizeHint().width(), shownHeight()};
}

QSize FirstFittingRow::minimumSizeHint() const
{
    if (forms_.empty())
        return {0, 0};
    const QWidget& last = *forms_.back();
    const int width = std::min(last.minimumSizeHint().width(), last.sizeHint().width());
    return {std::max(width, 0), shownHeight()};
}

int FirstFittingRow::shownHeight() const
{
    return forms_[std::size_t(std::max(shown_, 0))]->sizeHint().height();
}

bool FirstFittingRow::event(QEvent* event)
{
    // A form asked for another size (a new title, another font): choose again at this width.
    if (event->type() == QEvent::LayoutRequest) {
        showFittingForm();
        updateGeometry();
    }
    return QWidget::event(event);
}

void FirstFittingRow::formsChanged()
{
    showFittingForm();
    updateGeometry();
}

void FirstFittingRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showFittingForm();
}

void FirstFittingRow::showFittingForm()
{
    const int index = fittingFormIndex(width());
    const int before = shown_;
    shown_ = index;
    for (int i = 0; i < formCount(); ++i) {
        QWidget& candidate = *forms_[std::size_t(i)];
        if (i == index) {
            const QSize ideal = candidate.sizeHint();
            // With an ideal width of 120 in a row of 90, the form gets 90.
            candidate.setGeometry(0, 0, std::min(ideal.width(), width()), ideal.height());
        }
        candidate.setVisible(i == index);
    }
    // The new form may have another height, which the parent layout has to learn.
    if (before != index)
        updateGeometry();
}

}  // namespace quessel
