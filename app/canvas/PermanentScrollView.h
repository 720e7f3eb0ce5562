#pragma once

#include <QScrollArea>
#include <QSize>

namespace quessel {

// Content of a fixed document size in a scroll area whose scroll bars are always shown. It opens
// centred on the content; a new document size centres it again, an unchanged one keeps the
// user's scroll position. Made afresh for each frame by the canvas.
class PermanentScrollView : public QScrollArea {
    Q_OBJECT

public:
    // Takes `content` over; it is given the document size.
    PermanentScrollView(QWidget* content, QSize documentSize, QWidget* parent = nullptr);

    QSize documentSize() const { return documentSize_; }
    void setDocumentSize(QSize size);

private:
    void centreDocument();

    QSize documentSize_;
};

}  // namespace quessel
