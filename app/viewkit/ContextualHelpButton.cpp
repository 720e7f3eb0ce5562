#include "app/viewkit/ContextualHelpButton.h"

#include "app/viewkit/ContextualHelpOpening.h"
#include "app/viewkit/HelpSymbols.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quessel {

namespace {

constexpr SRGBColor restingGrey{181, 181, 181};

TextSizeStep currentTextSize()
{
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

void ContextualHelpButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option);

    ButtonState state;
    state.enabled = isEnabled();
    state.hovered = underMouse();
    state.pressed = isDown();
    const ButtonLook look = iconButtonLook(state, restingGrey);
    const double side = symbolSize();
    const QPixmap symbol = tintedSymbol(QString::fromLatin1(helpQuestionSymbol), toQColor(look.label.value_or(restingGrey)),
                                        side, devicePixelRatioF());
    painter.setOpacity(look.opacity);
    painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2), symbol);
}

void ContextualHelpButton::changeEvent(QEvent* event)
{
    // The window's font changes with the text size: the symbol follows it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        update();
    }
    QPushButton::changeEvent(event);
}

}  // namespace quessel
