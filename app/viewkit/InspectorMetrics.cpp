/*
 * Scales the inspector's fonts and lengths by the text size of the application's style, and builds
 * labels on top of that. Sizes are computed at the moment of the call, so a later change of text
 * size needs the calls made again.
 */
#include "app/viewkit/InspectorMetrics.h"

#include <cmath>

#include <QAbstractButton>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

double inspectorScale()
{
    const QuesselStyle* style = QuesselStyle::ofApplication();
    // Without a QuesselStyle the small step applies.
    return textSizeScale(style ? style->textSize() : TextSizeStep::small);
}

int inspectorPixels(double points)
{
    // At the small step's factor of 1.15, 20 points become 23 pixels.
    return int(std::lround(points * inspectorScale()));
}

void setInspectorFont(QWidget& widget, double points, bool semibold)
{
    QFont font = fontOfLogicalSize(widget.font(), points * inspectorScale(), &widget);
    // False leaves the widget's present weight as it is; it does not reset a semibold font.
    if (semibold)
        font.setWeight(QFont::DemiBold);
    widget.setFont(font);
}

void sizeSymbolToFont(QAbstractButton& button)
{
    const int side = static_cast<int>(std::lround(logicalSizeOfFont(button.font(), &button)));
    button.setIconSize(QSize(side, side));
}

void setTextColour(QWidget& widget, SRGBColor colour)
{
    // Works on a copy, so the other palette roles keep their colours.
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, toQColor(colour));
    colours.setColor(QPalette::Text, toQColor(colour));
    widget.setPalette(colours);
}

namespace {

QLabel* styled(QLabel* label, SRGBColor colour, double points)
{
    label->setTextFormat(Qt::PlainText);
    setInspectorFont(*label, points);
    setTextColour(*label, colour);
    return label;
}

}  // namespace

QLabel* inspectorLabel(const QString& text, SRGBColor colour, double points)
{
    // The label has no parent yet; the caller must give it one or delete it.
    return styled(new QLabel(text), colour, points);
}

QLabel* wrappedInspectorLabel(const QString& text, SRGBColor colour, double points)
{
    return styled(new WrappedLabel(text), colour, points);
}

}  // namespace quessel
