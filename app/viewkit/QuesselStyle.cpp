/*
 * Draws push buttons, non-editable combo boxes, choice indicators, auto-raised tool buttons and
 * destructive menu items in its own way over Fusion, and passes on to Fusion what it does not
 * handle. Free functions store a button's look, selection and colours as dynamic properties;
 * drawing and sizing read them back at each call, so no button subclass is needed. A style option
 * becomes a ButtonState, and that a ButtonLook with fill, border, label colour and opacity.
 * Paddings come from metrics_, set by setTextSize; sizeFromContents and drawButtonLabel must use
 * the same ones for labels to fit.
 */
#include "app/viewkit/QuesselStyle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/viewkit/ChoiceIndicators.h"
#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/DarkPalette.h"
#include "app/viewkit/DownChevron.h"
#include "app/viewkit/ElidedLabel.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/ShrunkLabel.h"
#include "app/viewkit/SymbolTint.h"

namespace quessel {

namespace {

// The setters and getters below meet only through these names, so both sides must use the same
// constant.
constexpr const char* lookProperty = "quesselButtonLook";
constexpr const char* rowSelectedProperty = "quesselRowSelected";
constexpr const char* restingForegroundProperty = "quesselRestingForeground";
constexpr const char* symbolRestingForegroundProperty = "quesselSymbolRestingForeground";
constexpr const char* destructiveProperty = "quesselDestructive";
constexpr int tooltipWakeUpDelayMs = 500;
constexpr double cornerRadius = 6;
constexpr double smallestLabelScale = 0.85;
// Between a button's symbol and its title: what QPushButton measures, and a row's spacing.
constexpr double measuredSymbolGap = 4;
constexpr double rowSymbolGap = 6;

// True only when an icon and a text are both present, the case in which sizeFromContents swaps the
// measured gap for the row's own.
bool hasSymbolAndTitle(const QStyleOption* option)
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    return button && !button->icon.isNull() && !button->text.isEmpty();
}

// Hover, press and enabling come from the option's flags, but selection comes from the property
// that setRowSelected writes, so it is false without a widget.
ButtonState buttonStateOf(const QStyleOption& option, const QWidget* widget)
{
    ButtonState state;
    state.enabled = option.state.testFlag(QStyle::State_Enabled);
    state.hovered = option.state.testFlag(QStyle::State_MouseOver);
    state.pressed = option.state.testFlag(QStyle::State_Sunken);
    state.selected = widget && widget->property(rowSelectedProperty).toBool();
    return state;
}

// The row look takes no resting foreground; the icon and action looks do. The action case leaves
// the switch, so the last return also serves a value that no case names.
ButtonLook lookOf(ButtonLookKind kind, ButtonState state, const QWidget* widget)
{
    switch (kind) {
    case ButtonLookKind::icon: return iconButtonLook(state, restingForegroundOf(widget));
    case ButtonLookKind::row: return rowButtonLook(state);
    case ButtonLookKind::action: break;
    }
    return actionButtonLook(state, restingForegroundOf(widget));
}

QFont scaledFont(const QFont& font, double scale)
{
    if (scale == 1)
        return font;
    QFont scaled = font;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead and
    // kept at 1 or more: 13 pixels at 0.85 give 11.05, rounded to 11.
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * scale);
    else
        scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale))));
    return scaled;
}

// The label on one line: shrunk to fit down to 0.85 of its size, then cut with an ellipsis (no
// space before it). The mnemonic letter is underlined where the platform shows shortcuts, as
// Fusion does.
void drawFittedLabel(QPainter& painter, const QRectF& area, Qt::Alignment alignment, const QString& label,
                     bool underlineMnemonic)
{
    // The width is measured without mnemonic markers: "&Open" takes the width of "Open".
    const QString text = shownButtonText(label);
    const QFont font = painter.font();
    const ShrunkLabel fit = shrinkToFit(
        [&](double scale) { return QFontMetricsF(scaledFont(font, scale)).horizontalAdvance(text); }, area.width(),
        smallestLabelScale);
    painter.setFont(scaledFont(font, fit.scale));
    if (!fit.elided) {
        const int mnemonic = underlineMnemonic ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
        // The raw label is passed here because both mnemonic flags make Qt consume the marker. The
        // cut text below is already stripped and gets neither flag, so an ampersand left in it is
        // drawn as one.
        painter.drawText(area, static_cast<int>(alignment | Qt::TextSingleLine) | mnemonic, label);
        return;
    }
    painter.drawText(
        area, static_cast<int>(alignment | Qt::TextSingleLine),
        withoutSpaceBeforeEllipsis(text, QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, area.width())));
}

// A pop-up menu's state. Its list holds the pointer while it is open, so when an item is chosen
// away from the face Qt may still count the pointer over it: lit only while it really is.
ButtonState popUpStateOf(const QStyleOption& option, const QWidget* widget)
{
    ButtonState state = buttonStateOf(option, widget);
    // The test can clear the hover but not set it, and it uses the cursor's place at the time of
    // painting.
    if (state.hovered && widget && !widget->rect().contains(widget->mapFromGlobal(QCursor::pos())))
        state.hovered = false;
    return state;
}

// The item a menu paints in `rect`: it paints each item where it lays it out.
const QAction* menuItemAt(const QWidget* widget, const QRect& rect)
{
    // The result is null for a widget that is not a menu, for no widget, and where no action lies
    // at the centre.
    const auto* menu = qobject_cast<const QMenu*>(widget);
    return menu ? menu->actionAt(rect.center()) : nullptr;
}

// A destructive item's title in the system red; highlighted it reads as the others on the
// highlight, and disabled it keeps the disabled grey.
QStyleOptionMenuItem destructiveMenuItem(const QStyleOptionMenuItem& item)
{
    QStyleOptionMenuItem recoloured(item);
    // setColor without a colour group changes the role in every group. The change is made on a
    // copy, so the caller's option keeps its palette.
    if (item.state.testFlag(QStyle::State_Enabled) && !item.state.testFlag(QStyle::State_Selected))
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            recoloured.palette.setColor(role, toQColor(Palette::systemRed));
    return recoloured;
}

// The colour a menu item's title is drawn in, as Fusion chooses it.
QColor menuItemTextColor(const QStyleOption& item)
{
    // Disabled is tested before selected, so a disabled item under the highlight still reads as
    // disabled.
    if (!item.state.testFlag(QStyle::State_Enabled))
        return item.palette.color(QPalette::Disabled, QPalette::Text);
    if (item.state.testFlag(QStyle::State_Selected))
        return item.palette.color(QPalette::Active, QPalette::HighlightedText);
    return item.palette.color(QPalette::Active, QPalette::Text);
}

// Check boxes and radio buttons take the shared indicators; what else borrows Fusion's
// indicator (menu check marks, checkable items of lists and pop-ups) stays as Fusion draws it.
bool drawsChoiceIndicator(const QWidget* widget)
{
    // A null widget gives false too, since qobject_cast of null is null; pixelMetric relies on
    // that before it reads the widget's font.
    return qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
}

ChoiceIndicatorState choiceIndicatorStateOf(const QStyleOption& option)
{
    ChoiceIndicatorState state;
    if (option.state.testFlag(QStyle::State_On))
        state.mark = ChoiceIndicatorMark::checked;
    else if (option.state.testFlag(QStyle::State_NoChange))
        state.mark = ChoiceIndicatorMark::partlyChecked;
    state.enabled = option.state.testFlag(QStyle::State_Enabled);
    state.pressed = option.state.testFlag(QStyle::State_Sunken);
    // Both flags are needed: focus without the keyboard flag draws no ring.
    state.focused = option.state.testFlag(QStyle::State_HasFocus) &&
                    option.state.testFlag(QStyle::State_KeyboardFocusChange);
    return state;
}

// What an icon button's label needs, drawn without padding. A push button without text measures
// what is not there: the text "XXXX" in its font when it has no icon either (a symbol it paints
// itself), else a 4-pixel gap beside the icon. Neither is part of a one-symbol label, so such a
// button is the bare square, or its icon where that is larger.
QSizeF iconButtonLabelSize(const QStyleOption* option, const QSize& contentsSize)
{
    // A button with a text, or an option of another type, keeps the size that was measured.
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!button || !button->text.isEmpty())
        return contentsSize;
    if (button->icon.isNull())
        return {0, 0};
    return button->iconSize;
}

// The rounded shape of a button: its fill with the border on top, the border inside the rect.
void drawButtonShape(QPainter& painter, const QRectF& rect, const ButtonLook& look)
{
    // A stroke is centred on its path, so the path moves in by half the border: a width of 1 moves
    // it by 0.5, and the stroke's outer side then meets the rect's edge.
    const double inset = look.borderWidth / 2;
    painter.setPen(QPen(toQColor(look.border), look.borderWidth));
    painter.setBrush(toQColor(look.fill));
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
}

}  // namespace

// The proxy owns the Fusion style it is given. Setting a text size here gives metrics_ its values
// before anything is measured.
QuesselStyle::QuesselStyle()
    : QProxyStyle(QStyleFactory::create("Fusion"))
{
    setTextSize(TextSizeStep::small);
}

// The returned pointer is borrowed: setting another application style later deletes this one.
QuesselStyle* QuesselStyle::installOn(QApplication& application)
{
    auto* style = new QuesselStyle;  // the application takes it
    application.setStyle(style);
    application.setPalette(darkPalette());
    return style;
}

// Null while the application runs a style of another class, which callers must allow for as
// currentControlMetrics does.
QuesselStyle* QuesselStyle::ofApplication()
{
    return qobject_cast<QuesselStyle*>(QApplication::style());
}

// Only stores the step and its metrics. Sizes computed earlier stay in the layouts until their
// widgets are measured again.
void QuesselStyle::setTextSize(TextSizeStep step)
{
    textSize_ = step;
    metrics_ = controlMetrics(step);
}

int QuesselStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        if (!drawsChoiceIndicator(widget))
            break;
        // The indicator follows the widget's own font rather than metrics_, so a check box with a
        // larger font gets an indicator computed for that font.
        return choiceIndicatorExtent(logicalSizeOfFont(widget->font(), widget));
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void QuesselStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    const bool checkBox = element == PE_IndicatorCheckBox;
    if ((checkBox || element == PE_IndicatorRadioButton) && option && painter && drawsChoiceIndicator(widget)) {
        paintChoiceIndicator(*painter, option->rect,
                             checkBox ? ChoiceIndicatorShape::checkBox : ChoiceIndicatorShape::radioButton,
                             choiceIndicatorStateOf(*option));
        return;
    }
    // Auto-raise marks a tool button that has no frame at rest; one without the flag is left to
    // Fusion.
    if (element == PE_PanelButtonTool && option && painter && option->state.testFlag(State_AutoRaise)) {
        // A checked one stays lit, as if held down.
        ButtonState state = buttonStateOf(*option, widget);
        state.pressed = state.pressed || option->state.testFlag(State_On);
        paintBorderlessButtonFace(*painter, QRectF(option->rect), state);
        return;
    }
    // A check box or radio button shows its focus as the ring around its indicator.
    if (element == PE_FrameFocusRect && drawsChoiceIndicator(widget))
        return;
    // A menu, and a pop-up's list, marks its current item with a plain check in the item's text
    // colour, not a box.
    const bool inMenu = qobject_cast<const QMenu*>(widget) || qobject_cast<const QComboBox*>(widget);
    // The return covers the unchecked state as well, so an item that is off shows nothing instead
    // of an empty box.
    if (checkBox && option && painter && inMenu) {
        if (option->state.testFlag(State_On))
            paintPlainCheckMark(*painter, QRectF(option->rect), menuItemTextColor(*option));
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int QuesselStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return tooltipWakeUpDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void QuesselStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // WA_Hover makes Qt repaint the widget when the pointer enters or leaves; without it the
    // hovered look could come late or stay behind.
    if (qobject_cast<QPushButton*>(widget) || qobject_cast<QComboBox*>(widget))
        widget->setAttribute(Qt::WA_Hover);
}

void QuesselStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // An editable combo box goes to Fusion whole. For the others this method paints the face and
    // the chevron only; QComboBox asks for its text separately, through drawControl with
    // CE_ComboBoxLabel.
    if (control != CC_ComboBox || !combo || combo->editable || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const ButtonLook look = actionButtonLook(popUpStateOf(*option, widget), Palette::textPrimary);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Multiplying keeps an opacity the caller has already set: 0.5 with a look of 0.4 gives 0.2.
    painter->setOpacity(painter->opacity() * look.opacity);
    drawButtonShape(*painter, QRectF(option->rect), look);
    // The chevron: two strokes meeting at the bottom, as wide as a third of the text's height.
    const QRectF arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    // A font height of 20 gives a chevron 8.4 wide and 4.2 high with a stroke of about 1.5; a
    // height of 10 falls back to the least width of 6 and the least stroke of 1.4.
    const double side = std::max(6.0, QFontMetricsF(widget ? widget->font() : painter->font()).height() * 0.42);
    const QPointF centre = arrow.center();
    drawDownChevron(*painter, QRectF(centre.x() - side / 2, centre.y() - side / 4, side, side / 2),
                    toQColor(*look.label), std::max(1.4, side * 0.18));
    painter->restore();
}

void QuesselStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        element == CE_ComboBoxLabel && combo && !combo->editable) {
        // The label in the look's colour: dark on the lit fill.
        QStyleOptionComboBox recoloured(*combo);
        // This must be the same state and look as in drawComplexControl, or the text would not
        // match the fill beneath it and the chevron beside it.
        const ButtonLook look = actionButtonLook(popUpStateOf(*option, widget), Palette::textPrimary);
        recoloured.palette.setColor(QPalette::ButtonText, toQColor(*look.label));
        QProxyStyle::drawControl(element, &recoloured, painter, widget);
        return;
    }
    // The option carries no pointer to its action, so the item's rect leads to it. Outside a menu
    // the lookup gives null, which counts as not destructive.
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        element == CE_MenuItem && item && isMarkedDestructive(menuItemAt(widget, item->rect))) {
        const QStyleOptionMenuItem destructive = destructiveMenuItem(*item);
        QProxyStyle::drawControl(element, &destructive, painter, widget);
        return;
    }
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const bool pushButtonPart =
        element == CE_PushButton || element == CE_PushButtonBevel || element == CE_PushButtonLabel;
    if (!pushButtonPart || !button || !painter) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const ButtonLookKind kind = buttonLookOf(widget);
    const ButtonLook look = lookOf(kind, buttonStateOf(*option, widget), widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(painter->opacity() * look.opacity);
    // CE_PushButton passes both tests, while the bevel and label elements pass one each. The shape
    // comes first because its fill would cover the label.
    if (element != CE_PushButtonLabel)
        drawButtonShape(*painter, QRectF(option->rect), look);
    if (element != CE_PushButtonBevel)
        drawButtonLabel(*painter, *button, kind, look, widget);
    painter->restore();
}

// Takes the look's padding off both sides, places the symbol if there is one, and fits the title
// into what remains. It changes the painter's pen and font without restoring them, so it relies on
// drawControl to save the painter and set the opacity around the call.
void QuesselStyle::drawButtonLabel(QPainter& painter, const QStyleOptionButton& button, ButtonLookKind kind,
                                   const ButtonLook& look, const QWidget* widget) const
{
    painter.setPen(toQColor(buttonLabelColor(look, restingForegroundOf(widget))));
    QFont font = widget ? widget->font() : painter.font();
    if (kind == ButtonLookKind::icon)
        font.setWeight(QFont::DemiBold);
    painter.setFont(font);

    double sidePadding = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
    if (kind == ButtonLookKind::action) {
        sidePadding = metrics_.actionSidePadding;
    } else if (kind == ButtonLookKind::row) {
        sidePadding = metrics_.rowSidePadding;
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
    QRectF area = QRectF(button.rect).adjusted(sidePadding, 0, -sidePadding, 0);
    if (!button.icon.isNull()) {
        const QSize iconSize = button.iconSize;
        double gap = 0;
        if (!button.text.isEmpty())
            gap = kind == ButtonLookKind::row ? rowSymbolGap : measuredSymbolGap;
        const double textWidth =
            button.text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(shownButtonText(button.text));
        double left = area.left();
        // In an area from 0 to 200, a 16-pixel icon, a gap of 4 and a 60-pixel title form a block
        // of 80, so left is 100 - 40 = 60 and the title starts at 80. A block wider than the area
        // counts as the area's width, which keeps left at the area's edge.
        if (alignment.testFlag(Qt::AlignHCenter))
            left = area.center().x() - std::min(area.width(), iconSize.width() + gap + textWidth) / 2;
        const QRectF place(left, area.center().y() - iconSize.height() / 2.0, iconSize.width(), iconSize.height());
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        const QIcon::Mode mode = button.state.testFlag(State_Enabled) ? QIcon::Normal : QIcon::Disabled;
        // The symbol can have a resting colour of its own, so its colour is worked out again
        // instead of being taken from the pen.
        drawTintedSymbol(painter, button.icon, place, ratio, buttonLabelColor(look, symbolRestingForegroundOf(widget)),
                         mode);
        area.setLeft(left + iconSize.width() + gap);
        // The title now starts right behind the symbol; centring it again in the remaining area
        // would pull the two apart.
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
    if (!button.text.isEmpty())
        drawFittedLabel(painter, area, alignment, button.text,
                        styleHint(SH_UnderlineShortcut, &button, widget) != 0);
}

// For a push button, contentsSize holds the measured icon, gap and title without padding. The
// action and row looks add their padding on both sides, while the icon look puts its own
// measurement in its place; the height is at least the minimum control height in each look.
QSize QuesselStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                     const QWidget* widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const double minimumHeight = metrics_.minimumControlHeight;
    double width = contentsSize.width();
    double height = contentsSize.height();
    switch (buttonLookOf(widget)) {
    case ButtonLookKind::action:
        width += 2 * metrics_.actionSidePadding;
        height = std::max(height + 2 * metrics_.actionVerticalPadding, minimumHeight);
        break;
    case ButtonLookKind::icon: {
        const QSizeF label = iconButtonLabelSize(option, contentsSize);
        // With a minimum of 24, a 16 by 16 icon gives a 24 by 24 button, and a 32 by 16 icon gives
        // 32 by 24.
        width = std::max(label.width(), minimumHeight);
        height = std::max(label.height(), minimumHeight);
        break;
    }
    case ButtonLookKind::row:
        width += 2 * metrics_.rowSidePadding;
        // The contents already include a gap of 4 but the row is drawn with 6, so 2 are added;
        // otherwise a title at its natural width would have too little room and be shrunk.
        if (hasSymbolAndTitle(option))
            width += rowSymbolGap - measuredSymbolGap;
        height = std::max(height + 2 * metrics_.rowVerticalPadding, minimumHeight);
        break;
    }
    return {static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

// The size depends on the look, so the layout is told to measure the button again before the
// repaint. A row also expands sideways, while its vertical policy stays as it was.
void setButtonLook(QAbstractButton& button, ButtonLookKind kind)
{
    button.setProperty(lookProperty, static_cast<int>(kind));
    if (kind == ButtonLookKind::row)
        button.setSizePolicy(QSizePolicy::Expanding, button.sizePolicy().verticalPolicy());
    button.updateGeometry();
    button.update();
}

// Measures at the smallest scale, because drawFittedLabel cuts a title only after shrinking it
// that far, and then adds the row's padding for both sides.
double leastRowButtonWidth(const QAbstractButton& button)
{
    const QFontMetricsF metrics(scaledFont(button.font(), smallestLabelScale));
    return leastElidedAdvance(metrics, shownButtonText(button.text())) + 2 * currentControlMetrics().rowSidePadding;
}

// The minimum is computed once from the present title, icon, font and text size, so a change to
// one of them needs another call. Padding is rounded up: 14.6 becomes 15, so that rounding does
// not take room from the title.
void keepActionTitleWhole(QAbstractButton& button)
{
    const double title = button.fontMetrics().horizontalAdvance(shownButtonText(button.text()));
    const double symbol = button.icon().isNull() ? 0 : button.iconSize().width() + measuredSymbolGap;
    const double padding = 2 * currentControlMetrics().actionSidePadding;
    button.setMinimumWidth(static_cast<int>(title + symbol) + static_cast<int>(std::ceil(padding)));
}

// A null button, one that was given no look and a stored number that matches no case all get the
// action look, so an ordinary dialog button needs no call to setButtonLook.
ButtonLookKind buttonLookOf(const QWidget* button)
{
    if (!button)
        return ButtonLookKind::action;
    QVariant stored = button->property(lookProperty);
    if (!stored.isValid())
        return ButtonLookKind::action;
    switch (stored.toInt()) {
    case static_cast<int>(ButtonLookKind::icon): return ButtonLookKind::icon;
    case static_cast<int>(ButtonLookKind::row): return ButtonLookKind::row;
    default: return ButtonLookKind::action;
    }
}

// A repaint is enough here, since sizeFromContents does not read the selection.
void setRowSelected(QAbstractButton& button, bool selected)
{
    button.setProperty(rowSelectedProperty, selected);
    button.update();
}

namespace {

// Empty when there is no widget or the property was not set, which leaves the fallback to the
// caller. The stored colour's alpha is dropped, as SRGBColor has none.
std::optional<SRGBColor> storedColorOf(const QWidget* widget, const char* property)
{
    if (!widget)
        return std::nullopt;
    const QVariant stored = widget->property(property);
    if (!stored.isValid())
        return std::nullopt;
    const QColor color = stored.value<QColor>();
    return SRGBColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                     static_cast<std::uint8_t>(color.blue())};
}

}  // namespace

// Falls back to textPrimary, also for a null widget, so the drawing code can call it without a
// check.
SRGBColor restingForegroundOf(const QWidget* widget)
{
    return storedColorOf(widget, restingForegroundProperty).value_or(Palette::textPrimary);
}

// Recolours the symbol alone; the title keeps the colour given by setRestingForeground.
void setSymbolRestingForeground(QAbstractButton& button, SRGBColor color)
{
    button.setProperty(symbolRestingForegroundProperty, toQColor(color));
    button.update();
}

// A symbol without its own colour follows the title's resting colour, and through it textPrimary.
SRGBColor symbolRestingForegroundOf(const QWidget* button)
{
    if (std::optional<SRGBColor> own = storedColorOf(button, symbolRestingForegroundProperty))
        return *own;
    return restingForegroundOf(button);
}

// This colours the title, and the symbol as well unless setSymbolRestingForeground gave it another
// colour.
void setRestingForeground(QAbstractButton& button, SRGBColor color)
{
    button.setProperty(restingForegroundProperty, toQColor(color));
    button.update();
}

// The mark sits on the action, not on a menu, so it applies in each menu of this style that shows
// the action. It is read when the item is painted.
void markDestructive(QAction& item)
{
    item.setProperty(destructiveProperty, true);
}

bool isMarkedDestructive(const QAction* item)
{
    return item && item->property(destructiveProperty).toBool();
}

void paintBorderlessButtonFace(QPainter& painter, const QRectF& rect, ButtonState state)
{
    // An empty fill means that this state has no face, and the painter is left untouched.
    const std::optional<PaintColor> fill = borderlessButtonFill(state);
    if (!fill)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(toQColor(*fill));
    // The shape is inset by half a pixel on each side, so a rect of 20 by 20 is filled as 19 by
    // 19.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), borderlessButtonCornerRadius,
                            borderlessButtonCornerRadius);
    painter.restore();
}

// Qt's own dialogs label their buttons "&Open".
QString shownButtonText(const QString& label)
{
    QString shown;
    shown.reserve(label.size());
    for (qsizetype at = 0; at < label.size(); ++at) {
        // Skipping a marker and appending the character after it turns "&Open" into "Open" and
        // "Save && Close" into "Save & Close". An ampersand at the very end has nothing to mark
        // and is kept.
        if (label[at] == u'&' && at + 1 < label.size())
            ++at;
        shown.append(label[at]);
    }
    return shown;
}

// Without a QuesselStyle on the application this gives the metrics of the small step, the same
// step the style starts with.
ControlMetrics currentControlMetrics()
{
    if (QuesselStyle* style = QuesselStyle::ofApplication())
        return style->metrics();
    return controlMetrics(TextSizeStep::small);
}

// The walk starts at the parent, so the widget's own state does not count, and the nearest button
// above it decides. If that button has another look the answer is false, even when an action
// button lies further up.
bool isInsideLitActionButton(const QWidget* widget)
{
    for (const QWidget* ancestor = widget ? widget->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        const auto* button = qobject_cast<const QAbstractButton*>(ancestor);
        if (!button)
            continue;
        if (buttonLookOf(button) != ButtonLookKind::action)
            return false;
        return button->isEnabled() && (button->underMouse() || button->isDown());
    }
    return false;
}

}  // namespace quessel
