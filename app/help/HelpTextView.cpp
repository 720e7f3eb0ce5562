#include "app/help/HelpTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace quessel {

HelpTextView::HelpTextView(HelpRunsDrawing drawing, QWidget* parent)
    : QTextBrowser(parent)
    , drawing_(drawing)
{
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(drawing == HelpRunsDrawing::linked ? Qt::StrongFocus : Qt::ClickFocus);
    Qt::TextInteractionFlags interaction = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    if (drawing == HelpRunsDrawing::linked)
        interaction |= Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    setTextInteractionFlags(interaction);
    // Drawn on the page's background.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(measuredHeight_);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isValid())
            Q_EMIT linkClicked(url.toString());
    });
}

void HelpTextView::setContent(const HelpAttributedText& text, const HelpTextStyle& style)
{
    if (hasContent_ && text == text_ && style == style_)
        return;
    text_ = text;
    style_ = style;
    hasContent_ = true;
    fillHelpTextDocument(*document(), text_, style_, drawing_);
    measureAndPublishHeight();
}

void HelpTextView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        measureAndPublishHeight();
}

void HelpTextView::measureAndPublishHeight()
{
    const double width = viewport()->width();
    if (width <= 0)
        return;
    document()->setTextWidth(width);
    const std::optional<int> height = helpTextHeightToPublish(document()->size().height(), measuredHeight_);
    if (!height)
        return;
    // Published in a step of its own, never inside the layout that measured it.
    QTimer::singleShot(0, this, [this, width, height = *height] {
        if (std::abs(viewport()->width() - width) >= 0.5 || height == measuredHeight_)
            return;
        measuredHeight_ = height;
        setFixedHeight(height);
        Q_EMIT heightPublished(height);
    });
}

}  // namespace quessel
