#pragma once

#include <QWidget>

#include "app/viewkit/LeadingLabelRowGeometry.h"

namespace quessel {

// A label and the control it names on one line while the control fits beside the label at its
// smallest width, else the control on a line of its own under the label (see
// LeadingLabelRowGeometry); the row is as high as what it shows at its width. It asks for the
// one line with the control at its ideal width, and can be made as narrow as the label or the
// control's smallest width. A child that asks for another size lays the row out again.
class LeadingLabelRow : public QWidget {
    Q_OBJECT

public:
    // The row takes both widgets as its children.
    LeadingLabelRow(QWidget* label, QWidget* control, int spacing, QWidget* parent = nullptr);

    // Whether the control stands under the label at the row's present width.
    bool controlIsBelowLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LeadingLabelRowPlacement placement(int width) const;
    void layOut();

    QWidget* label_;
    QWidget* control_;
    int spacing_;
};

}  // namespace quessel
