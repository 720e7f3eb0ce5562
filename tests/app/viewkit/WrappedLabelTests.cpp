// A wrapped label is as tall as its lines at the width it is given, also in a column whose other
// row asks more width than the column has (Qt measures such a column at that wider width), at a
// small and an extra large text size and after its text size changes. Its lines break between
// words; a word wider than a line (a long file name) breaks inside itself, so no line runs past
// its edge, and it never asks a layout for the width of such a word.
#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/WrappedLabel.h"
#include "support/ShownLines.h"

namespace quessel {
namespace {

const char* const refusal =
    "That patch varies too much to be film base. Choose a clean, even area without picture detail, dust, or a frame "
    "edge.";

// The height the label's text takes when it wraps at the label's width.
int linesHeight(const QLabel& label)
{
    const QRect inside = label.contentsRect();
    return QFontMetrics(label.font())
        .boundingRect(QRect(0, 0, inside.width(), 100000), Qt::TextWordWrap, label.text())
        .height();
}

// A window 300 wide holding a column whose first row wants 500.
class WrappedLabelInNarrowColumn {
public:
    WrappedLabelInNarrowColumn()
    {
        auto* outer = new QVBoxLayout(&window);
        outer->setSizeConstraint(QLayout::SetNoConstraint);  // the window may be narrower than its rows
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        auto* wide = new QPushButton("A row of buttons");
        wide->setMinimumWidth(500);
        rows->addWidget(wide);
        label = new WrappedLabel(refusal);
        rows->addWidget(label);
        outer->addWidget(column);
        outer->addStretch(1);
        window.resize(300, 800);
    }

    void show(double textSize)
    {
        setTextSize(textSize);
        window.show();
        settle();
    }
    void setTextSize(double textSize) { label->setFont(fontOfLogicalSize(label->font(), textSize, label)); }
    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            QApplication::processEvents();
    }

    QWidget window;
    WrappedLabel* label;
};

TEST(WrappedLabel, IsAsTallAsItsLinesAtEveryTextSize)
{
    for (const double textSize : {11.5, 17.5}) {  // the inspector's 10·s at small and extra large
        WrappedLabelInNarrowColumn place;
        place.show(textSize);
        ASSERT_LT(place.label->width(), 300) << "the label is laid out at the window's width, not the row's";
        EXPECT_GE(linesHeight(*place.label), 3 * QFontMetrics(place.label->font()).lineSpacing()) << textSize;
        EXPECT_GE(place.label->contentsRect().height(), linesHeight(*place.label)) << textSize;
        EXPECT_GE(place.label->height(), place.label->heightForWidth(place.label->width())) << textSize;
    }
}

TEST(WrappedLabel, TakesTheHeightOfItsNewLinesAfterTheTextSizeChanges)
{
    WrappedLabelInNarrowColumn place;
    place.show(11.5);
    const int before = place.label->height();
    place.setTextSize(17.5);
    place.settle();
    EXPECT_GT(place.label->height(), before);
    EXPECT_GE(place.label->contentsRect().height(), linesHeight(*place.label));

    // And gives the room back when its text gets shorter.
    place.label->setText("Film base: Automatic");
    place.settle();
    EXPECT_EQ(place.label->contentsRect().height(), linesHeight(*place.label));
}

TEST(WrappedLabel, FollowsItsColumnWhenItWidens)
{
    WrappedLabelInNarrowColumn place;
    place.show(17.5);
    const int narrow = place.label->height();
    place.window.resize(700, 800);
    place.settle();
    EXPECT_LT(place.label->height(), narrow) << "fewer lines at the wider width";
    EXPECT_EQ(place.label->contentsRect().height(), linesHeight(*place.label));
}

// A file name longer than a line at any width these tests give: no space, no hyphen to break at.
const char* const longFileName = "roll_12_scanned_with_the_film_holder_at_full_resolution_frame_0001_final.tif";

// Whether `word` shows whole on one of `label`'s lines.
bool showsWhole(const WrappedLabel& label, const QString& word)
{
    const QRegularExpression whole(QStringLiteral("(^|\\s)%1(\\s|$)").arg(QRegularExpression::escape(word)));
    for (const QString& line : label.shownLines())
        if (line.contains(whole))
            return true;
    return false;
}

// A label `textWidth` wide inside its margins, shown in a window of its own.
struct ShownWrappedLabel {
    ShownWrappedLabel(const QString& text, double textSize, int widthInCharacters)
    {
        label.setText(text);
        label.setFont(fontOfLogicalSize(label.font(), textSize, &label));
        label.setContentsMargins(0, 7, 0, 7);  // as the alerts' informative texts have
        const int width = QFontMetrics(label.font()).averageCharWidth() * widthInCharacters;
        label.resize(width, label.heightForWidth(width));
        label.show();
    }

    WrappedLabel label;
};

TEST(WrappedLabel, BreaksAWordOnlyWhenItIsWiderThanALine)
{
    const QString readOnly = QStringLiteral("%1: The folder \u201Cexports\u201D is on a read-only volume, so nothing can be "
                                            "saved in it.")
                                 .arg(QString::fromLatin1(longFileName));
    const QString ordinary = QString::fromLatin1(refusal);
    struct Case {
        const char* name;
        QString text;
        int widthInCharacters;
        bool breaksAWord;
    };
    for (const Case& row : {Case{"ordinary words at a narrow width", ordinary, 24, false},
                            Case{"ordinary words at a wide width", ordinary, 90, false},
                            Case{"a file name wider than the line", readOnly, 40, true},
                            Case{"a file name wider than a narrow line", readOnly, 16, true},
                            Case{"a file name that fits the line", readOnly, 110, false}}) {
        for (const double textSize : {11.5, 20.0}) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(textSize));
            ShownWrappedLabel shown(row.text, textSize, row.widthInCharacters);
            const WrappedLabel& label = shown.label;
            const int textWidth = label.contentsRect().width();

            EXPECT_LE(test::widestShownLine(label), textWidth) << "no line runs past the label's edge";
            EXPECT_EQ(label.shownLines().join(QString()).remove(' '), QString(row.text).remove(' '))
                << "every letter shows, in order";
            for (const QString& word : row.text.split(' ')) {
                if (QFontMetricsF(label.font()).horizontalAdvance(word) <= textWidth) {
                    EXPECT_TRUE(showsWhole(label, word)) << word.toStdString() << " is whole on its line";
                }
            }
            if (row.text.contains(QString::fromLatin1(longFileName))) {
                EXPECT_EQ(showsWhole(label, QString::fromLatin1(longFileName) + ':'), !row.breaksAWord);
            }
            // As tall as its lines, and no taller than they need.
            const int linesHeight = int(label.shownLines().size()) * QFontMetrics(label.font()).lineSpacing();
            EXPECT_GE(label.heightForWidth(label.width()) - 14, linesHeight - QFontMetrics(label.font()).leading());
            EXPECT_LE(label.heightForWidth(label.width()) - 14, linesHeight + 1);
        }
    }
}

// The broken name is drawn on the lines the label counts: ink on each of them, none below.
TEST(WrappedLabel, DrawsAWordWiderThanALineOnTheLinesItTakes)
{
    ShownWrappedLabel shown(QString::fromLatin1(longFileName), 20.0, 20);
    WrappedLabel& label = shown.label;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    const int lines = int(label.shownLines().size());
    ASSERT_GE(lines, 3);
    EXPECT_EQ(label.height(), label.heightForWidth(label.width()));

    const QImage picture = label.grab().toImage();
    const QColor paper = picture.pixelColor(picture.width() - 1, picture.height() - 1);
    const double scale = picture.devicePixelRatio();
    const int spacing = QFontMetrics(label.font()).lineSpacing();
    auto inkIn = [&](int top, int bottom) {
        for (int y = int(top * scale); y < int(bottom * scale) && y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y) != paper)
                    return true;
        return false;
    };
    const int textTop = label.contentsRect().top();
    for (int line = 0; line < lines; ++line)
        EXPECT_TRUE(inkIn(textTop + line * spacing, textTop + (line + 1) * spacing)) << "line " << line;
    EXPECT_FALSE(inkIn(textTop + lines * spacing + 2, label.height()));
}

// Laid out in a column narrower than a long word, the label takes the column's width and breaks
// the word, where a label of whole words would push the column wider than its window.
TEST(WrappedLabel, NeverAsksALayoutForTheWidthOfALongWord)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    auto* label = new WrappedLabel(QStringLiteral("Couldn't read %1.").arg(QString::fromLatin1(longFileName)));
    label->setFont(fontOfLogicalSize(label->font(), 20.0, label));
    column->addWidget(label);
    const int room = QFontMetrics(label->font()).averageCharWidth() * 30;
    window.resize(room, 400);
    window.show();
    WrappedLabelInNarrowColumn::settle();

    EXPECT_LE(column->minimumSize().width(), room);
    EXPECT_LE(label->geometry().right(), window.rect().right());
    EXPECT_LE(test::widestShownLine(*label), label->contentsRect().width());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
}

}  // namespace
}  // namespace quessel
