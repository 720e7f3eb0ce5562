/*
 * Changes one property of a widget at a time, starting from the font or palette it already has, so
 * its other settings stay as they were.
 */
#include "app/queue/ExportSheetText.h"

#include <QPalette>
#include <QWidget>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

void setSheetFont(QWidget& widget, double points, bool semibold)
{
    QFont font = fontOfLogicalSize(widget.font(), points, &widget);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    widget.setFont(font);
}

void setSheetTextColour(QWidget& widget, SRGBColor colour)
{
    QPalette palette = widget.palette();
    // Labels paint with WindowText, line edits with Text and buttons with ButtonText, so all three
    // are set.
    palette.setColor(QPalette::WindowText, toQColor(colour));
    palette.setColor(QPalette::Text, toQColor(colour));
    palette.setColor(QPalette::ButtonText, toQColor(colour));
    widget.setPalette(palette);
}

QString plainTooltip(const QString& tooltip)
{
    return "<qt>" + tooltip.toHtmlEscaped() + "</qt>";
}

}  // namespace quessel
