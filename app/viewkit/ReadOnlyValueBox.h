#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "app/viewkit/Palette.h"

class QPainter;
class QRectF;

namespace quessel {

// The face of a value box across `rect`: a rounded rectangle of radius 6 filled with the panel
// background at 0.6 and, when `outline` is given, outlined 1 wide in it inside `rect` (a text
// field's box). Neither the radius nor the line grows with the text size.
void paintValueBoxFace(QPainter& painter, const QRectF& rect, std::optional<SRGBColor> outline = std::nullopt);

// A value that cannot be edited, shown as boxed text: verbatim, on one line, in the primary
// text colour on the panel background at 0.6, padded 6·s left and right, no border. The box
// takes all the room it is offered; the text sits in it by `alignment`.
class ReadOnlyValueBox : public QWidget {
    Q_OBJECT

public:
    explicit ReadOnlyValueBox(QString text, Qt::Alignment alignment = Qt::AlignCenter, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);
    Qt::Alignment alignment() const { return alignment_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Qt::Alignment alignment_;
};

}  // namespace quessel
