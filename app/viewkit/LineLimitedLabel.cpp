#include "app/viewkit/LineLimitedLabel.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

#include "app/viewkit/ElidedLabel.h"

namespace quessel {

QStringList limitedLines(const QFont& font, const QString& text, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (lines.size() == std::max(1, maxLines)) {
            more = true;
            break;
        }
        line.setLineWidth(std::max(0, width));
        lastStart = line.textStart();
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        return {QString()};
    if (more)
        lines.back() = elidedToFit(font, text.mid(lastStart).trimmed() + QChar(0x2026), Qt::ElideRight, width);
    return lines;
}

LineLimitedLabel::LineLimitedLabel(int maxLines, QString text, QWidget* parent)
    : QLabel(parent)
    , maxLines_(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFullText(std::move(text));
}

void LineLimitedLabel::setFullText(QString text)
{
    fullText_ = std::move(text);
    fitLines();
    updateGeometry();
}

int LineLimitedLabel::linesHeight(int lines) const
{
    const QMargins margins = contentsMargins();
    return static_cast<int>(std::ceil(lines * QFontMetricsF(font()).lineSpacing())) + margins.top() + margins.bottom();
}

QSize LineLimitedLabel::sizeHint() const
{
    // The whole text on one line where there is room.
    const QMargins margins = contentsMargins();
    const double whole = QFontMetricsF(font()).horizontalAdvance(fullText_);
    return {static_cast<int>(std::ceil(whole)) + margins.left() + margins.right(), linesHeight(1)};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    return {0, linesHeight(1)};
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int room = width - margins.left() - margins.right();
    return linesHeight(static_cast<int>(limitedLines(font(), fullText_, room, maxLines_).size()));
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitLines();
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitLines();
        updateGeometry();
    }
}

void LineLimitedLabel::fitLines()
{
    // Before its first layout the label has no width to fit: it shows the whole text.
    const QString shown =
        width() > 0 ? limitedLines(font(), fullText_, contentsRect().width(), maxLines_).join(QLatin1Char('\n'))
                    : fullText_;
    if (text() != shown)
        setText(shown);
}

}  // namespace quessel
