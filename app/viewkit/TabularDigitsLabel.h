#pragma once

#include <QLabel>
#include <QString>

#include "app/viewkit/TabularDigitsText.h"

namespace quessel {

// One line of plain text in the label's font (the system font) with monospaced digits, so that a
// count or a number changing in place keeps its width: where the font's own digits already
// advance alike the label draws as any label; where they do not, each digit is drawn centred in
// a cell as wide as the widest one.
class TabularDigitsLabel : public QLabel {
    Q_OBJECT

public:
    explicit TabularDigitsLabel(const QString& text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quessel
