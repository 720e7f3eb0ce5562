#pragma once

#include <QWidget>

namespace quessel {

// The check mark beside an item that has been exported: a filled circle with the check cut
// out, in the positive colour, or in the lit label colour while it sits inside a lit action
// button. Its side follows the surrounding font's height.
class ExportedCheckGlyph : public QWidget {
    Q_OBJECT

public:
    explicit ExportedCheckGlyph(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The glyph at `side` pixels in `color` (transparent around and inside the check).
QImage exportedCheckImage(int side, const QColor& color);

}  // namespace quessel
