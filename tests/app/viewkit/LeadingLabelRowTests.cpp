// A label and the control it names: on one line while the control fits beside the label at its
// smallest width, the control's width giving way first; else the control on its own line under
// the label. The rule by table, then the row in a column whose width changes.

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/viewkit/LeadingLabelRow.h"
#include "app/viewkit/SegmentedPicker.h"

namespace quessel {
namespace {

TEST(LeadingLabelRowGeometry, BesideTheLabelWhileTheControlsSmallestWidthFitsElseUnderIt)
{
    struct Case {
        const char* what;
        int width;
        QSize label;
        QRect expectedLabel;
        QRect expectedControl;
        int height;
        bool below;
    };
    // A control of ideal size 200 × 30 that can be made 150 wide; 8 apart.
    const Case cases[] = {
        {"room to spare: the ideal width, both centred on the line", 300, {50, 20}, {0, 5, 50, 20},
         {58, 0, 200, 30}, 30, false},
        {"exactly the ideal width", 258, {50, 20}, {0, 5, 50, 20}, {58, 0, 200, 30}, 30, false},
        {"less: the control gives way", 230, {50, 20}, {0, 5, 50, 20}, {58, 0, 172, 30}, 30, false},
        {"its smallest width still fits", 208, {50, 20}, {0, 5, 50, 20}, {58, 0, 150, 30}, 30, false},
        {"one pixel less: under the label, at its ideal width", 207, {50, 20}, {0, 0, 50, 20}, {0, 28, 200, 30},
         58, true},
        {"under the label, as wide as the row", 160, {50, 20}, {0, 0, 50, 20}, {0, 28, 160, 30}, 58, true},
        {"a label taller than the control", 300, {50, 40}, {0, 0, 50, 40}, {58, 5, 200, 30}, 40, false},
    };
    for (const Case& c : cases) {
        const LeadingLabelRowPlacement placed = leadingLabelRowPlacement(c.width, c.label, {200, 30}, 150, 8);
        EXPECT_EQ(placed.label, c.expectedLabel) << c.what;
        EXPECT_EQ(placed.control, c.expectedControl) << c.what;
        EXPECT_EQ(placed.height, c.height) << c.what;
        EXPECT_EQ(placed.controlBelowLabel, c.below) << c.what;
    }
}

TEST(LeadingLabelRow, InAColumnItTakesTheHeightOfWhatItShowsAtEachWidth)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new QLabel("Adjust");
    auto* picker = new SegmentedPicker;
    picker->setChoices({{"3-Way", ""}, {"S", ""}, {"M", ""}, {"H", ""}, {"Global", ""}});
    auto* row = new LeadingLabelRow(label, picker, 8);
    layout->addWidget(row);
    layout->addStretch();
    const int oneLine = label->sizeHint().width() + 8 + picker->minimumSizeHint().width();
    column.resize(oneLine + 100, 400);
    column.show();
    QCoreApplication::processEvents();

    const int lineHeight = std::max(label->sizeHint().height(), picker->sizeHint().height());
    EXPECT_FALSE(row->controlIsBelowLabel());
    EXPECT_EQ(row->height(), lineHeight);
    EXPECT_EQ(picker->width(), picker->sizeHint().width());

    column.resize(oneLine, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->controlIsBelowLabel());
    EXPECT_EQ(picker->width(), picker->minimumSizeHint().width());
    EXPECT_EQ(picker->geometry().right(), row->width() - 1);

    column.resize(oneLine - 1, 400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->controlIsBelowLabel());
    EXPECT_EQ(row->height(), label->sizeHint().height() + 8 + picker->sizeHint().height());
    EXPECT_GE(picker->y(), label->geometry().bottom() + 1);
    EXPECT_EQ(picker->x(), 0);
    EXPECT_LE(picker->geometry().right(), row->width() - 1);

    // Wider again, it is one line again.
    column.resize(oneLine + 100, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->controlIsBelowLabel());
    EXPECT_EQ(row->height(), lineHeight);
}

}  // namespace
}  // namespace quessel
