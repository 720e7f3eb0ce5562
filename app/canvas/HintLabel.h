#pragma once

#include <QLabel>

namespace quessel {

// One text of the canvas's hint bar: plain text on one line. When the canvas is too narrow for
// it, it ends in an ellipsis instead of being cut off, and its tooltip holds the whole text
// (unless it has a help of its own).
class HintLabel : public QLabel {
    Q_OBJECT

public:
    explicit HintLabel(const QString& text, QWidget* parent = nullptr);

    // Its own help: the tooltip, elided or not.
    void setHelp(const QString& help);
    // The text as drawn at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();

    QString help_;
};

}  // namespace quessel
