#pragma once

#include "app/help/HelpTextStyle.h"

#include <QTextBrowser>

namespace quessel {

// A stretch of article text that is as tall as its content at the width it is given: frameless,
// read-only and selectable, without scroll bars, on the page's background. Linked text (the
// drawing `linked`) shows its links in the link colour, underlined, and reports each click on
// one once through `linkClicked`; plain text draws the runs' own styling and has no links.
//
// Its height starts at 1 point. Whenever its width or content changes it measures the text and
// publishes the new height in a zero-delay step, unless the height is within 0.5 point of the
// one shown or the width has moved on by then. Setting the same content again keeps the
// document and the reader's selection.
class HelpTextView : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpTextView(HelpRunsDrawing drawing, QWidget* parent = nullptr);

    void setContent(const HelpAttributedText& text, const HelpTextStyle& style);
    HelpRunsDrawing drawing() const { return drawing_; }
    const HelpTextStyle& style() const { return style_; }
    // The height shown now.
    int measuredHeight() const { return measuredHeight_; }

Q_SIGNALS:
    void linkClicked(const QString& link);
    void heightPublished(int height);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void measureAndPublishHeight();

    HelpRunsDrawing drawing_;
    HelpAttributedText text_;
    HelpTextStyle style_;
    bool hasContent_ = false;
    int measuredHeight_ = 1;
};

}  // namespace quessel
