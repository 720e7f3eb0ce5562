#pragma once

#include <QLabel>
#include <QString>

namespace quessel {

// Plain text that wraps onto as many lines as it needs at the width it is given, and is always
// as tall as those lines. A column whose rows ask more width than it has (a row of buttons at a
// large text size) is measured by Qt at that wider width, which would give a wrapped label the
// height of fewer lines than it shows; this label answers its height for a width no wider than
// the one it was last laid out at, and asks for another layout whenever that width changes.
class WrappedLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int laidOutWidth_ = -1;  // none yet
};

}  // namespace quessel
