#pragma once

#include <QPixmap>
#include <QWidget>

#include "app/viewkit/Palette.h"

namespace quessel {

// A sheet row's picture box: a rectangle of the backdrop colour with corners rounded by `radius`,
// and the picture scaled to fit, centred and clipped to the same rounded corners (the edges
// drawn smooth); without a picture the box stays plain. It is decorative: it takes no focus and
// says nothing to accessibility.
class RoundedThumbnail : public QWidget {
    Q_OBJECT

public:
    RoundedThumbnail(QSize size, double radius, SRGBColor backdrop, QWidget* parent = nullptr);

    // A picture already scaled to fit the box (its device pixel ratio says its logical size).
    void setPixmap(QPixmap pixmap);
    const QPixmap& pixmap() const { return pixmap_; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    SRGBColor backdrop_;
    QPixmap pixmap_;
};

}  // namespace quessel
