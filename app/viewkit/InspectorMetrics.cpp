#include "app/viewkit/InspectorMetrics.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"

namespace quessel {

double inspectorScale()
{
    const QuesselStyle* style = QuesselStyle::ofApplication();
    return textSizeScale(style ? style->textSize() : TextSizeStep::small);
}

void setInspectorFont(QWidget& widget, double points, bool semibold)
{
    QFont font = fontOfLogicalSize(widget.font(), points * inspectorScale(), &widget);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    widget.setFont(font);
}

void setTextColour(QWidget& widget, SRGBColor colour)
{
    QPalette colours = widget.palette();
    colours.setColor(QPalette::WindowText, toQColor(colour));
    colours.setColor(QPalette::Text, toQColor(colour));
    widget.setPalette(colours);
}

QLabel* inspectorLabel(const QString& text, SRGBColor colour, double points)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    setInspectorFont(*label, points);
    setTextColour(*label, colour);
    return label;
}

}  // namespace quessel
