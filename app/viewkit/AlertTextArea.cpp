#include "app/viewkit/AlertTextArea.h"

#include <algorithm>

#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/viewkit/ScrollBarRoom.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

// However short the room, the texts keep this many lines in view.
constexpr int leastLines = 3;

// The column of texts. It tells the area whenever their sizes change (the message box rewraps a
// label, a text changes), so that the alert's layout asks the area again instead of keeping
// the sizes it had.
class TextColumnLayout : public QVBoxLayout {
public:
    explicit TextColumnLayout(QWidget& area)
        : area_(area)
    {
    }

    void invalidate() override
    {
        QVBoxLayout::invalidate();
        area_.updateGeometry();
    }

private:
    QWidget& area_;
};

// The message box's label as a label that breaks a word wider than a line, as wide as the column
// whatever its words. The label itself stays in the column, hidden: the message box reads its
// text back from it and takes it back into its own layout when it lays itself out anew.
WrappedLabel* shownInColumn(QLabel& text, QWidget& column)
{
    auto* shown = new WrappedLabel(text.text(), &column);
    shown->setFont(text.font());
    shown->setAlignment(text.alignment());
    shown->setContentsMargins(text.contentsMargins());
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    shown->setSizePolicy(policy);
    text.setParent(&column);
    text.hide();
    return shown;
}

}  // namespace

AlertTextArea::AlertTextArea(QLabel& message, QLabel* informative, int spacing, int width, QWidget* parent)
    : QScrollArea(parent)
    , width_(width)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The buttons keep the focus, so Return and Escape answer the alert; Tab reaches the texts
    // to scroll them with the keys.
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new QWidget;
    auto* layout = new TextColumnLayout(*this);
    // A gap between the texts and the scroll bar, as wide as the message box leaves between
    // its columns.
    const int gap = std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
    layout->setContentsMargins(0, 0, gap, 0);
    layout->setSpacing(spacing);
    messageText_ = shownInColumn(message, *column);
    layout->addWidget(messageText_);
    if (informative) {
        informativeText_ = shownInColumn(*informative, *column);
        layout->addWidget(informativeText_);
    }
    layout->addStretch();
    column->setLayout(layout);
    setWidget(column);
}

void AlertTextArea::setShortfall(int pixels)
{
    shortfall_ = std::max(0, pixels);
    updateGeometry();
}

int AlertTextArea::shortfall() const
{
    return preferredHeight(width()) - heightForWidth(width());
}

int AlertTextArea::mostShortfall() const
{
    return preferredHeight(width()) - leastHeight(width());
}

QSize AlertTextArea::sizeHint() const
{
    return {width_, heightForWidth(width_)};
}

QSize AlertTextArea::minimumSizeHint() const
{
    return {width_, leastHeight(width_)};
}

int AlertTextArea::heightForWidth(int width) const
{
    return std::max(leastHeight(width), preferredHeight(width) - shortfall_);
}

int AlertTextArea::preferredHeight(int width) const
{
    const QLayout* column = widget()->layout();
    const int textWidth = std::max(1, width - scrollBarRoom(*this));
    return column->hasHeightForWidth() ? column->totalHeightForWidth(textWidth) : column->totalSizeHint().height();
}

int AlertTextArea::leastHeight(int width) const
{
    return std::min(preferredHeight(width), leastLines * fontMetrics().lineSpacing());
}

}  // namespace quessel
