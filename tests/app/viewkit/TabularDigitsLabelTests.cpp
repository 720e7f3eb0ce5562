// Monospaced digits in the system font: a label's digits each take the widest digit's width, so a
// count or a number keeps its width as it changes. The system font's own digits already advance
// alike where the face draws them so; where they do not, each digit is drawn in a cell.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/TabularDigitsLabel.h"

namespace quessel {
namespace {

// A face whose digits are proportional: "1" is narrow, "8" wide, the rest in between.
double proportionalAdvance(const QString& run)
{
    double width = 0;
    for (const QChar character : run)
        width += character == '1' ? 3 : character == '8' ? 8 : character == ' ' ? 2 : 6;
    return width;
}

TEST(TabularDigitsLabel, EveryDigitTakesACellAsWideAsTheWidestDigit)
{
    struct Case {
        const char* text;
        double width;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"1", 8, 1},
        {"8", 8, 1},
        {"11 samples", 2 * 8 + proportionalAdvance(" samples"), 3},
        {"88 samples", 2 * 8 + proportionalAdvance(" samples"), 3},
        {"L 20\u201345", 4 * 8 + proportionalAdvance("L \u2013"), 6},
        {"samples", proportionalAdvance("samples"), 1},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        const TabularTextLine line = tabularTextLine(QString::fromUtf8(c.text), 8, proportionalAdvance);
        EXPECT_DOUBLE_EQ(line.width, c.width) << c.text;
        ASSERT_EQ(line.pieces.size(), c.pieces) << c.text;
        double at = 0;
        for (const TabularTextPiece& piece : line.pieces) {
            EXPECT_DOUBLE_EQ(piece.left, at) << c.text << " '" << piece.text.toStdString() << "'";
            if (piece.digit) {
                EXPECT_DOUBLE_EQ(piece.width, 8) << c.text;
            }
            at += piece.width;
        }
    }
}

// The label keeps the system font (a fully monospaced face is not what it shows), and its
// width does not change with the digits it shows.
TEST(TabularDigitsLabel, TheSystemFontWithDigitsOfEqualAdvance)
{
    TabularDigitsLabel label;
    label.setFont(fontOfLogicalSize(label.font(), 10 * 1.3, &label));
    EXPECT_EQ(QFontInfo(label.font()).family(), QFontInfo(QGuiApplication::font()).family());
    EXPECT_FALSE(QFontInfo(label.font()).fixedPitch());
    const auto widthOf = [&label](const char* text) {
        label.setText(QString::fromUtf8(text));
        return label.sizeHint().width();
    };
    EXPECT_EQ(widthOf("1111 samples"), widthOf("8888 samples"));
    EXPECT_EQ(widthOf("1111 samples"), widthOf("4070 samples"));
    EXPECT_EQ(widthOf("0.11\u20130.11"), widthOf("0.88\u20130.88"));
    EXPECT_EQ(widthOf("L 11\u201311"), widthOf("L 80\u201388"));
    EXPECT_GT(widestDigitAdvance(QFontMetricsF(label.font())), 0);
}

}  // namespace
}  // namespace quessel
