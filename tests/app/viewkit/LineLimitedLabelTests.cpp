// Text on at most a given number of lines: what fits shows whole, wrapped at word boundaries; a
// text that needs more lines ends the last one in an ellipsis instead of losing the rest; a word
// longer than a line is cut short with an ellipsis; every line fits the width, and the label gives
// way down to its first letter, so the controls beside it keep their size.
#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/LineLimitedLabel.h"

namespace quessel {
namespace {

const QChar ellipsis(0x2026);

QFont fontAt(double pixels)
{
    return fontOfLogicalSize(QGuiApplication::font(), pixels);
}

// The text's characters other than spaces, in order: what the lines show of it.
QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
}

QStringList limitedLines(const QFont& font, const QString& text, int width, int maximumLines)
{
    LineLimitedLabel label(maximumLines);
    label.setFont(font);
    label.setText(text);
    return label.shownLines(width);
}

TEST(LineLimitedLabel, LinesUpToTheLimitThenAnEllipsis)
{
    const QFont font = fontAt(13 * 1.75);
    const QFontMetricsF metrics(font);
    const auto words = [&](const QString& text) { return int(std::ceil(metrics.horizontalAdvance(text))); };
    struct Case {
        const char* what;
        QString text;
        int width;
        int lines;
        bool cut;
    };
    const QString sky = QStringLiteral("Evening sky");
    const QString three = QStringLiteral("Sky over the harbour wall at dusk, with the two cranes");
    const QString word = QStringLiteral("Builtenvironmentbuiltenvironmentbuiltenvironment");
    const Case cases[] = {
        {"fits on one line", sky, words(sky) + 1, 1, false},
        {"exactly as wide as its line", sky, words(sky), 1, false},
        {"wraps onto a second line, whole", sky, words(sky) - 4, 2, false},
        {"needs a third line: the second ends in an ellipsis", three, words(three) / 3, 2, true},
        {"a word longer than a line is cut short", word, words(word) / 2 + 8, 1, true},
        {"a word longer than two lines is cut short", word, words(word) / 4, 1, true},
    };
    for (const Case& c : cases) {
        const QStringList lines = limitedLines(font, c.text, c.width, 2);
        ASSERT_EQ(lines.size(), c.lines) << c.what << ": " << lines.join('|').toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << c.what << ": '" << line.toStdString() << "'";
        EXPECT_EQ(lines.back().endsWith(ellipsis), c.cut) << c.what << ": " << lines.join('|').toStdString();
        const QString shown = withoutSpaces(lines.join(QString()));
        if (c.cut) {
            EXPECT_TRUE(withoutSpaces(c.text).startsWith(shown.chopped(1))) << c.what;
            EXPECT_LT(shown.size() - 1, withoutSpaces(c.text).size()) << c.what;
        } else {
            EXPECT_EQ(shown, withoutSpaces(c.text)) << c.what << ": nothing lost";
        }
    }
    EXPECT_EQ(limitedLines(font, three, words(three) / 3, 1).size(), 1) << "a limit of one line";
    EXPECT_TRUE(limitedLines(font, QString(), 100, 2).isEmpty()) << "no characters, no lines";
}

// A name cut where a word ends shows its ellipsis against that word, never after a space: at a
// width that holds "reeds by the …" but not "reeds by the l…", the second line reads "reeds by
// the…". Cut inside a word, the letters stay. Each width is measured on the second line's own
// text; the first line holds "Reeds by the" at all of them.
TEST(LineLimitedLabel, ACutLineShowsNoSpaceBeforeItsEllipsis)
{
    const QString name = QStringLiteral("Reeds by the reeds by the lake");
    struct Case {
        const char* what;
        int maximumLines;
        QString measured;  // the widest cut the width holds
        QStringList lines;
    };
    const Case cases[] = {
        {"cut after a space", 2, QStringLiteral("reeds by the ") + ellipsis, {"Reeds by the", QStringLiteral("reeds by the") + ellipsis}},
        {"cut inside a word", 2, QStringLiteral("reeds by the la") + ellipsis,
         {"Reeds by the", QStringLiteral("reeds by the la") + ellipsis}},
        {"one line cut after a space", 1, QStringLiteral("Reeds by the ") + ellipsis, {QStringLiteral("Reeds by the") + ellipsis}},
        {"one line cut after a word", 1, QStringLiteral("Reeds by the reeds") + ellipsis,
         {QStringLiteral("Reeds by the reeds") + ellipsis}},
    };
    for (const double pixels : {13 * 1.15, 13 * 1.75}) {
        const QFont font = fontAt(pixels);
        const QFontMetricsF metrics(font);
        for (const Case& c : cases) {
            const int width = int(std::ceil(metrics.horizontalAdvance(c.measured)));
            EXPECT_EQ(limitedLines(font, name, width, c.maximumLines).join('|').toStdString(), c.lines.join('|').toStdString())
                << c.what << " at " << pixels;
        }
    }
}

TEST(LineLimitedLabel, ShowsItsLinesAtTheWidthItIsGivenAndGivesWayToItsFirstLetter)
{
    const QString name = QStringLiteral("Sky over the harbour wall at dusk, with the two cranes");
    LineLimitedLabel label(2);
    label.setText(name);
    label.setFont(fontAt(13 * 1.3));
    label.setContentsMargins(0, 0, 0, 0);
    label.show();
    const QFontMetricsF metrics(label.font());
    const int whole = int(std::ceil(metrics.horizontalAdvance(name)));
    const int line = label.fontMetrics().lineSpacing();
    EXPECT_LE(label.minimumSizeHint().width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("S") + ellipsis))) + 1)
        << "it gives way down to its first letter";
    EXPECT_GE(label.sizeHint().width(), whole) << "the whole name on one line where there is room";

    label.resize(whole + 2, 60);
    EXPECT_EQ(label.shownLines(), QStringList{name});
    EXPECT_EQ(label.heightForWidth(whole + 2), line);
    label.resize(whole / 3, 60);
    const QStringList lines = label.shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(ellipsis)) << lines.join('|').toStdString();
    EXPECT_EQ(label.heightForWidth(whole / 3), 2 * line);
    EXPECT_EQ(label.text(), name) << "the label keeps the whole text";
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace quessel
