// A wrapped label is as tall as its lines at the width it is given, also in a column whose other
// row asks more width than the column has (Qt measures such a column at that wider width), at a
// small and an extra large text size and after its text size changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QPushButton>
#include <QTest>

#include "app/viewkit/ControlFonts.h"
#include "app/viewkit/WrappedLabel.h"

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

}  // namespace
}  // namespace quessel
