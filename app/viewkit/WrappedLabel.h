#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

class QTextLayout;

namespace quessel {

// Plain text that wraps onto as many lines as it needs at the width it is given, and is always
// as tall as those lines. Lines break between words; a word wider than a whole line (a long file
// name) breaks inside itself, so nothing runs past the label's right edge. It asks for no more
// width than such a long word would take, so a layout never has to let it run wider than its
// room. A column whose rows ask more width than it has (a row of buttons at a large text size) is
// measured by Qt at that wider width, which would give a wrapped label the height of fewer lines
// than it shows; this label answers its height for a width no wider than the one it was last laid
// out at, and asks for another layout whenever that width changes.
class WrappedLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);

    // The lines it shows at its present width.
    QStringList shownLines() const;

    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the text out in `lines`, `textWidth` wide, as it shows it; the height the lines take.
    double layOut(QTextLayout& lines, int textWidth) const;
    // Whether a word of the text is wider than a line `textWidth` wide.
    bool breaksAWord(int textWidth) const;
    // Where its text goes, inside its margins.
    QRect textRect() const;
    // What the label's margins take from its width and its height.
    QSize marginsSize() const;

    int laidOutWidth_ = -1;  // none yet
};

}  // namespace quessel
