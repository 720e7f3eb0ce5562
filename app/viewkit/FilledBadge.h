#pragma once

#include <QLabel>

#include "app/viewkit/Palette.h"

namespace quessel {

// A short plain text on a small rounded box of one fill (a film type's "Color" or "B&W"). The
// label's contents margins pad the text inside the box; the corner radius is in logical pixels
// and does not grow with the text size.
class FilledBadge : public QLabel {
    Q_OBJECT

public:
    FilledBadge(SRGBColor fill, double cornerRadius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SRGBColor fill_;
    double cornerRadius_;
};

}  // namespace quessel
