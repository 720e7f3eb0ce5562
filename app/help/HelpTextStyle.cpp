/*
 * Turns attributed Help text into a QTextDocument, one insertion with its own character format for
 * each run. The drawing mode decides how code, links and emphasis look. The remaining helpers work
 * out sizes and tell whether a text holds links.
 */
#include "app/help/HelpTextStyle.h"

#include "app/help/HelpQtColor.h"
#include "app/viewkit/ControlFonts.h"

#include <QFontDatabase>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace quessel {

namespace {

QFont baseFont(const HelpTextStyle& style)
{
    QFont font = fontOfLogicalSize(QFont(), style.size);
    font.setWeight(style.weight);
    return font;
}

QFont monospacedFont(double size)
{
    QFont font = fontOfLogicalSize(QFontDatabase::systemFont(QFontDatabase::FixedFont), size);
    font.setWeight(QFont::Normal);
    return font;
}

QTextCharFormat formatOf(const HelpTextRun& run, const HelpTextStyle& style, HelpRunsDrawing drawing)
{
    QTextCharFormat format;
    QFont font = baseFont(style);
    QColor foreground = toQColor(style.colour);
    std::optional<QColor> background;
    if (run.foreground)
        foreground = toQColor(*run.foreground);
    if (run.background)
        background = toQColor(*run.background);

    // Order matters here. Code replaces the run's own colours and takes precedence over strong;
    // the link comes last, so linked code keeps its fixed font and background but gets the accent
    // colour and underline.
    if (drawing == HelpRunsDrawing::linked) {
        if (run.code) {
            font = monospacedFont(helpLinkedCodeSize(style.size));
            foreground = toQColor(helpInlineCodeText);
            background = toQColor(helpInlineCodeBackground);
        } else if (run.strong) {
            font.setWeight(QFont::DemiBold);
        }
        if (!run.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.link);
            foreground = toQColor(helpAccent);
            font.setUnderline(true);
        }
    } else {
        if (run.monospacedFontSize > 0)
            font = monospacedFont(run.monospacedFontSize);
        else if (run.strong)
            font.setWeight(QFont::DemiBold);
    }
    // Linked text leaves emphasis in the base font; plain text shows it slanted.
    if (run.emphasis && drawing == HelpRunsDrawing::plain)
        font.setItalic(true);
    format.setFont(font);
    format.setForeground(foreground);
    if (background)
        format.setBackground(*background);
    // Has to follow setFont, which writes every font property, strike-out included, and would undo
    // it.
    if (run.strikethrough)
        format.setFontStrikeOut(true);
    // isHelpFileNameInBlock reads this mark to know which text was set as code.
    if (run.code)
        format.setProperty(helpCodeTextProperty, true);
    return format;
}

}  // namespace

double helpLinkedCodeSize(double baseSize)
{
    // A base of 13 gives 11; a base of 10 gives 9, the floor.
    return std::max(baseSize - 2, 9.0);
}

void fillHelpTextDocument(QTextDocument& document, const HelpAttributedText& text, const HelpTextStyle& style,
                          HelpRunsDrawing drawing)
{
    document.clear();
    document.setDocumentMargin(0);
    document.setDefaultFont(baseFont(style));
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    block.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    // Set while the document is one empty block, so blocks started by line breaks in the runs
    // inherit the line spacing.
    cursor.setBlockFormat(block);
    for (const HelpTextRun& run : text.runs)
        cursor.insertText(run.text, formatOf(run, style, drawing));
}

bool containsHelpLink(const HelpAttributedText& text)
{
    return std::any_of(text.runs.begin(), text.runs.end(), [](const HelpTextRun& run) { return !run.link.isEmpty(); });
}

std::optional<int> helpTextHeightToPublish(double usedHeight, double currentHeight)
{
    // The tiny subtraction absorbs rounding noise: 40.0000000001 gives 40, not 41, while 40.2
    // still gives 41. An empty text gets at least 1.
    const int height = std::max(1, static_cast<int>(std::ceil(usedHeight - 1e-9)));
    // A used height of 40 against a current 40.4 publishes nothing; against 41 it publishes 40.
    if (std::abs(height - currentHeight) <= 0.5)
        return std::nullopt;
    return height;
}

}  // namespace quessel
