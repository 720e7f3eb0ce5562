#pragma once

#include <functional>

#include "app/viewkit/BorderlessMenuButton.h"
#include "app/masking/ComponentListTexts.h"
#include "app/viewkit/ShrunkLabel.h"

namespace quessel {

// The "Combine…" menu over a layer's components, the full width of the panel: the stacked-squares
// symbol, "Combine…" and, smaller, "  Add · Intersect · Exclude" on one line that shrinks to 75 %
// before it is cut short, on a rounded face that turns light while the pointer is over it. Its
// entries are made each time it opens.
class CombineMenuButton : public BorderlessMenuButton {
    Q_OBJECT

public:
    CombineMenuButton(double textScale, std::function<void(QMenu&)> fill, QWidget* parent = nullptr);

    CombineMenuFaceLook faceLook() const { return combineMenuFaceLook(isHovering()); }
    // How the face's line is drawn at the current width.
    ShrunkLabel lineFit() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double lineWidth(double scale) const;
    double lineRoom() const;

    double textScale_;
};

}  // namespace quessel
