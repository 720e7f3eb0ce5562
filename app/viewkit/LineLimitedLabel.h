#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

namespace quessel {

// The lines `text` takes in `font` at `width`, wrapped at word boundaries (a word longer than a
// line is broken where it must), at most `maxLines` of them: when the text needs more, the last
// line shown carries on with the rest of the text and ends in an ellipsis where it no longer
// fits. Never empty: a text of no characters is one empty line.
QStringList limitedLines(const QFont& font, const QString& text, int width, int maxLines);

// Plain text on at most `maxLines` lines at the width it is given: a text that needs more ends
// its last line in "…" rather than losing the rest unseen. It never asks for more width than it
// is given (its least width is none), so the controls beside it keep theirs. fullText() keeps
// the whole of it; text() is what shows.
class LineLimitedLabel : public QLabel {
    Q_OBJECT

public:
    explicit LineLimitedLabel(int maxLines, QString text = {}, QWidget* parent = nullptr);

    void setFullText(QString text);
    const QString& fullText() const { return fullText_; }
    int maxLines() const { return maxLines_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitLines();
    int linesHeight(int lines) const;

    int maxLines_;
    QString fullText_;
};

}  // namespace quessel
