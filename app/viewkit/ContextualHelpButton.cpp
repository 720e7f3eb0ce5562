/*
 * Sets up an icon button that passes its topic to the installed help opener when clicked. Its
 * symbol size is not stored but worked out from the application style's text size each time it is
 * needed. The constructor applies it once, and font or style changes apply it again through
 * changeEvent.
 */
#include "app/viewkit/ContextualHelpButton.h"

#include "app/viewkit/ContextualHelpOpening.h"
#include "app/viewkit/HelpSymbols.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"

#include <cmath>

#include <QEvent>
#include <QIcon>

namespace quessel {

namespace {

constexpr SRGBColor restingGrey{181, 181, 181};

TextSizeStep currentTextSize()
{
    // The style pointer can be null, in which case the small text size is used.
    const QuesselStyle* style = QuesselStyle::ofApplication();
    return style ? style->textSize() : TextSizeStep::small;
}

}  // namespace

ContextualHelpButton::ContextualHelpButton(QString topicId, const QString& label, QWidget* parent)
    : QPushButton(parent)
    , topicId_(std::move(topicId))
{
    setButtonLook(*this, ButtonLookKind::icon);
    setRestingForeground(*this, restingGrey);
    setToolTip(label);
    setAccessibleName(label);
    setAccessibleDescription(QStringLiteral("Opens Quessel Help"));
    setFocusPolicy(Qt::TabFocus);
    setIcon(symbolIcon(QString::fromLatin1(helpQuestionSymbol)));
    followTextSize();
    connect(this, &QPushButton::clicked, this, [this] { openContextualHelp(topicId_); });
}

double contextualHelpIconSize(TextSizeStep step)
{
    switch (step) {
    case TextSizeStep::small: return 11.5;
    case TextSizeStep::medium: return 13;
    case TextSizeStep::large: return 15;
    case TextSizeStep::extraLarge: return 17.5;
    }
    return 13;
}

double ContextualHelpButton::symbolSize() const
{
    return contextualHelpIconSize(currentTextSize());
}

void ContextualHelpButton::followTextSize()
{
    // Icon sizes are whole numbers and lround takes halves away from zero, so 11.5 becomes 12 and
    // 17.5 becomes 18.
    const int side = int(std::lround(symbolSize()));
    if (iconSize() != QSize(side, side))
        setIconSize(QSize(side, side));
}

void ContextualHelpButton::changeEvent(QEvent* event)
{
    // The window's font changes with the text size: the symbol follows it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        followTextSize();
        // Makes the surrounding layout ask for the size hint again.
        updateGeometry();
        update();
    }
    QPushButton::changeEvent(event);
}

}  // namespace quessel
