/*
 * Places a label and a control by hand, without a QLayout. The hints, the height for a width and
 * the actual geometry all come from placement(), which reads the children's present hints, so the
 * height reported for a width matches what is laid out at it.
 */
#include "app/viewkit/LeadingLabelRow.h"

#include <algorithm>

#include <QEvent>

namespace quessel {

LeadingLabelRow::LeadingLabelRow(QWidget* label, QWidget* control, int spacing, QWidget* parent)
    : QWidget(parent)
    , label_(label)
    , control_(control)
    , spacing_(spacing)
{
    label_->setParent(this);
    control_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for heightForWidth(), and the row would not
    // grow when the control drops below the label.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

LeadingLabelRowPlacement LeadingLabelRow::placement(int width) const
{
    return leadingLabelRowPlacement(width, label_->sizeHint(), control_->sizeHint(),
                                    control_->minimumSizeHint().width(), spacing_);
}

bool LeadingLabelRow::controlIsBelowLabel() const
{
    return placement(width()).controlBelowLabel;
}

QSize LeadingLabelRow::sizeHint() const
{
    const int ideal = label_->sizeHint().width() + spacing_ + control_->sizeHint().width();
    return {ideal, placement(ideal).height};
}

QSize LeadingLabelRow::minimumSizeHint() const
{
    const int narrowest = std::max(label_->sizeHint().width(), control_->minimumSizeHint().width());
    return {narrowest, placement(narrowest).height};
}

int LeadingLabelRow::heightForWidth(int width) const
{
    return placement(width).height;
}

bool LeadingLabelRow::event(QEvent* event)
{
    // The label or the control asked for another size (a new text, another font).
    if (event->type() == QEvent::LayoutRequest) {
        // The parent learns of the new hints, but if the row's size stays the same no resize event
        // follows, so the children are placed here too.
        updateGeometry();
        layOut();
    }
    return QWidget::event(event);
}

void LeadingLabelRow::resizeEvent(QResizeEvent*)
{
    layOut();
}

void LeadingLabelRow::layOut()
{
    const LeadingLabelRowPlacement placed = placement(width());
    label_->setGeometry(placed.label);
    control_->setGeometry(placed.control);
}

}  // namespace quessel
