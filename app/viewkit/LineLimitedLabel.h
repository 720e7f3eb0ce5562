#pragma once

#include <QLabel>
#include <QStringList>

namespace quessel {

// Plain text on at most a given number of lines at the width it is given, broken between words,
// the lines centred as a block in its height. It never clips a letter: a word wider than a line
// is cut short with "…", and a text that needs more lines ends the last one with "…". It asks for
// the whole text on one line and gives way down to its first letter and "…", so that the
// controls beside it keep their size. text() keeps the whole text.
class LineLimitedLabel : public QLabel {
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maximumLines, QWidget* parent = nullptr);

    // The lines shown at `width`, and at the present width.
    QStringList shownLines(int width) const;
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int maximumLines_;
};

}  // namespace quessel
