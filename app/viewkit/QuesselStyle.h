#pragma once

// The application's style: Fusion under the dark palette, with the shared button looks
// (ButtonLooks.h) for every push button and pop-up menu, sized by the user's text size, every
// auto-raised tool button in the borderless face (a flat fill while lit, never an outline), the
// indicators of check boxes and radio buttons (ChoiceIndicators.h) sized with their text, menu
// items marked destructive drawn in the system red, a menu's current item marked with a plain
// check, and tooltips that wake after 500 ms. A push button is drawn with the action look unless
// it chooses another with setButtonLook; its symbol (one of the project's black shapes,
// SymbolTint.h) is drawn in the colour its look gives the label, in every state, and any other
// icon (the platform's, on a file dialog's buttons) in its own colours. The text size comes from setTextSize (the
// main window follows the setting).

#include <QProxyStyle>

#include "app/viewkit/ButtonLooks.h"
#include "app/viewkit/ControlMetrics.h"

class QAbstractButton;
class QAction;
class QApplication;
class QPainter;
class QRectF;
class QStyleOptionButton;

namespace quessel {

enum class ButtonLookKind { action, icon, row };

class QuesselStyle : public QProxyStyle {
    Q_OBJECT

public:
    QuesselStyle();

    // Sets Fusion with this style, the dark palette and the tooltip delay on `application`.
    static QuesselStyle* installOn(QApplication& application);
    // The application's style when it is this one, else nothing.
    static QuesselStyle* ofApplication();

    TextSizeStep textSize() const { return textSize_; }
    const ControlMetrics& metrics() const { return metrics_; }
    // Later layouts and paints use the metrics of `step`; the caller re-lays out the windows
    // (changing their font does).
    void setTextSize(TextSizeStep step);

    // A check box's or radio button's indicator is sized with the control's font and drawn as
    // ChoiceIndicators.h says; its focus shows as the indicator's ring instead of Fusion's frame.
    // An auto-raised tool button's panel is the borderless face, not Fusion's raised box.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    // A pop-up menu (a combo box without a text field) is drawn as the inspector's other
    // pop-ups: the action look with a chevron at its right end.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

private:
    void drawButtonLabel(QPainter& painter, const QStyleOptionButton& button, ButtonLookKind kind,
                         const ButtonLook& look, const QWidget* widget) const;

    TextSizeStep textSize_ = TextSizeStep::small;
    ControlMetrics metrics_;
};

// The look a push button is drawn with, and for rows whether it is the current choice.
void setButtonLook(QAbstractButton& button, ButtonLookKind kind);
ButtonLookKind buttonLookOf(const QWidget* button);
void setRowSelected(QAbstractButton& button, bool selected);
// The narrowest a row button can be while it still shows its title's first letter and "…" at
// the smallest size a label shrinks to (or the whole title where that is narrower), its side
// padding included; a symbol beside the title is not counted.
double leastRowButtonWidth(const QAbstractButton& button);
// Keeps an action button at least as wide as its whole title and symbol with the look's side
// padding, at the present text size (call again when the title or the text size changes).
void keepActionTitleWhole(QAbstractButton& button);
// The colour of an action or icon button's label while it is not lit (default: primary text).
void setRestingForeground(QAbstractButton& button, SRGBColor color);
SRGBColor restingForegroundOf(const QWidget* button);
// The colour a row's symbol rests in when it is not its label's (a section's chevron rests
// dimmer than its title); emphasised, the row brightens both alike. Action and icon buttons draw
// their symbol in the label's colour whatever this says.
void setSymbolRestingForeground(QAbstractButton& button, SRGBColor color);
SRGBColor symbolRestingForegroundOf(const QWidget* button);

// A menu item that destroys something (Delete, Remove from Queue): every menu draws its title in
// the system red while it is enabled and not highlighted; disabled it is greyed as any other.
void markDestructive(QAction& item);
bool isMarkedDestructive(const QAction* item);

// The face of a borderless button (ButtonLooks.h) across `rect`: what a BorderlessMenuButton and
// every auto-raised tool button (Help's Back, Forward and Home) show behind their label.
void paintBorderlessButtonFace(QPainter& painter, const QRectF& rect, ButtonState state);

// A button's label as it reads: "&&" is an ampersand, a single "&" only marks the letter after
// it as the button's mnemonic.
QString shownButtonText(const QString& label);

// The metrics of the application's style, or those of the small text size without it.
ControlMetrics currentControlMetrics();

// Whether `widget` sits inside an action button that is lit (enabled, and hovered or
// pressed): what a check mark inside such a button follows.
bool isInsideLitActionButton(const QWidget* widget);

}  // namespace quessel
