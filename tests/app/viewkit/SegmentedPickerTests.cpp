// The two small shared widgets of the inspector's editors: the segmented picker (exclusive
// segments with their own help texts, a click reported even on the current segment, the choice
// set by the program without a report, segments that give up their padding evenly in a narrow
// row) and the row that shows the first of its forms whose ideal width fits.

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/viewkit/FirstFittingRow.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/SegmentedPickerGeometry.h"

namespace quessel {
namespace {

// Where the last of `spans` ends: the picker's width.
double spansEnd(const std::vector<SegmentSpan>& spans)
{
    return spans.empty() ? 0 : spans.back().x + spans.back().width;
}

std::vector<SegmentedPickerChoice> focusChoices()
{
    return {{"3-Way", "Show the three tonal wheels together"},
            {"S", "Focus the Shadows wheel"},
            {"Global", ""}};
}

TEST(SegmentedPicker, ClicksChooseExclusivelyAndReportEvenTheCurrentSegment)
{
    SegmentedPicker picker;
    picker.setToolTip("The picker's own help");
    picker.setChoices(focusChoices());
    picker.show();
    QSignalSpy chosen(&picker, &SegmentedPicker::segmentChosen);

    ASSERT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(picker.segment(0).text(), "3-Way");
    EXPECT_EQ(picker.segment(1).toolTip(), "Focus the Shadows wheel");
    EXPECT_EQ(picker.segment(2).toolTip(), "");  // shows the picker's help

    QTest::mouseClick(&picker.segment(1), Qt::LeftButton);
    QTest::mouseClick(&picker.segment(2), Qt::LeftButton);
    QTest::mouseClick(&picker.segment(2), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    EXPECT_EQ(chosen.at(2).at(0).toInt(), 2);
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_TRUE(picker.segment(2).isChecked());
    EXPECT_FALSE(picker.segment(1).isChecked());

    // Segments sit side by side, as wide as their titles.
    EXPECT_EQ(picker.segment(0).geometry().right() + 1, picker.segment(1).geometry().left());
    EXPECT_GT(picker.segment(0).width(), picker.segment(1).width());
}

TEST(SegmentedPicker, TheProgramSetsOrClearsTheChoiceWithoutAReport)
{
    SegmentedPicker picker;
    picker.setChoices(focusChoices());
    QSignalSpy chosen(&picker, &SegmentedPicker::segmentChosen);

    picker.setCurrentIndex(1);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_TRUE(picker.segment(1).isChecked());
    picker.setCurrentIndex(-1);
    EXPECT_EQ(picker.currentIndex(), -1);
    for (int i = 0; i < picker.count(); ++i)
        EXPECT_FALSE(picker.segment(i).isChecked()) << i;
    picker.setCurrentIndex(7);  // no such segment: none
    EXPECT_EQ(picker.currentIndex(), -1);

    // New choices keep a current index that still names a segment, and drop one that does not.
    picker.setCurrentIndex(2);
    picker.setChoices({{"Luminance", ""}, {"Master RGB", ""}, {"Red", ""}});
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_TRUE(picker.segment(2).isChecked());
    picker.setChoices({{"Lum", ""}, {"RGB", ""}});
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(chosen.size(), 0);
}

TEST(SegmentedPicker, NewChoicesFromTheHandlerOfAClick)
{
    SegmentedPicker picker;
    picker.setChoices(focusChoices());
    picker.show();
    QObject::connect(&picker, &SegmentedPicker::segmentChosen, &picker, [&picker](int index) {
        picker.setChoices({{"Lum", ""}, {"RGB", ""}});
        picker.setCurrentIndex(index == 1 ? 1 : 0);
    });
    QPointer<SegmentedPickerSegment> clicked = &picker.segment(1);
    QTest::mouseClick(clicked.data(), Qt::LeftButton);
    EXPECT_TRUE(clicked);  // still alive after its click
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clicked);
    ASSERT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(picker.segment(1).text(), "RGB");
    EXPECT_EQ(picker.findChildren<SegmentedPickerSegment*>().size(), 2);
}

TEST(SegmentedPicker, SegmentLookFollowsTheGreyControls)
{
    struct Case {
        const char* what;
        ButtonState state;
        SRGBColor fill;
        SRGBColor label;
        double opacity;
    };
    const Case cases[] = {
        {"resting", {true, false, false, false}, {74, 74, 74}, {224, 224, 224}, 1},
        {"hovered", {true, true, false, false}, {212, 212, 212}, {32, 32, 32}, 1},
        {"pressed", {true, true, true, false}, {190, 190, 190}, {32, 32, 32}, 1},
        {"current", {true, false, false, true}, {63, 122, 137}, {255, 255, 255}, 1},
        {"current stays teal under the pointer", {true, true, false, true}, {63, 122, 137}, {255, 255, 255}, 1},
        {"disabled shows no hover", {false, true, false, false}, {74, 74, 74}, {224, 224, 224}, 0.7},
        {"disabled current", {false, false, false, true}, {63, 122, 137}, {255, 255, 255}, 0.7},
    };
    for (const Case& c : cases) {
        const ButtonLook look = segmentedPickerSegmentLook(c.state);
        EXPECT_EQ(look.fill.color, c.fill) << c.what;
        EXPECT_EQ(look.label, c.label) << c.what;
        EXPECT_EQ(look.opacity, c.opacity) << c.what;
        EXPECT_EQ(look.border.color, (SRGBColor{96, 96, 96})) << c.what;
    }
}

TEST(SegmentedPickerGeometry, SegmentsGiveUpTheSamePaddingDownToNoneAndAbutInWholePixels)
{
    const std::vector<double> titles{40, 10, 15, 12, 40};  // 117 wide, 217 with the ideal padding 10
    struct Case {
        const char* what;
        std::vector<double> titles;
        double width;
        double padding;
        std::vector<SegmentSpan> spans;
    };
    const Case cases[] = {
        {"more room than asked: the ideal padding, never more", titles, 300, 10,
         {{0, 60}, {60, 30}, {90, 35}, {125, 32}, {157, 60}}},
        {"exactly the ideal width", titles, 217, 10, {{0, 60}, {60, 30}, {90, 35}, {125, 32}, {157, 60}}},
        {"less room: every segment gives up the same padding", titles, 167, 5,
         {{0, 50}, {50, 20}, {70, 25}, {95, 22}, {117, 50}}},
        {"only the titles' room: no padding", titles, 117, 0, {{0, 40}, {40, 10}, {50, 15}, {65, 12}, {77, 40}}},
        {"narrower than the titles: still no padding, never less", titles, 100, 0,
         {{0, 40}, {40, 10}, {50, 15}, {65, 12}, {77, 40}}},
        {"measured widths: edges rounded, the last one's rounded up", {10.4, 10.4, 10.4}, 31.2, 0,
         {{0, 10}, {10, 11}, {21, 11}}},
        {"no segments", {}, 50, 10, {}},
    };
    for (const Case& c : cases) {
        const double padding = segmentedPickerPadding(c.titles, 10, c.width);
        EXPECT_DOUBLE_EQ(padding, c.padding) << c.what;
        EXPECT_EQ(segmentedPickerSpans(c.titles, padding), c.spans) << c.what;
        if (c.padding > 0 && c.padding < 10) {
            EXPECT_DOUBLE_EQ(spansEnd(segmentedPickerSpans(c.titles, padding)), c.width) << c.what;
        }
    }
    EXPECT_DOUBLE_EQ(spansEnd(segmentedPickerSpans(titles, 10)), 217);
    EXPECT_DOUBLE_EQ(spansEnd(segmentedPickerSpans(titles, 0)), 117);
}

TEST(SegmentedPicker, ARowNarrowerThanItsIdealWidthGetsEverySegmentWholeWithLessPadding)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new SegmentedPicker;
    picker->setChoices({{"3-Way", ""}, {"S", ""}, {"M", ""}, {"H", ""}, {"Global", ""}});
    layout->addWidget(picker);
    layout->addStretch();
    const int ideal = picker->sizeHint().width();
    const int tightest = picker->minimumSizeHint().width();
    ASSERT_LT(tightest, ideal);
    // Each segment's title needs its width and no more than the ideal padding around it.
    double titles = 0;
    for (int i = 0; i < picker->count(); ++i)
        titles += picker->segment(i).titleWidth();
    EXPECT_GT(tightest, titles);

    for (const int width : {ideal + 40, ideal, (ideal + tightest) / 2, tightest}) {
        row.resize(width, 60);
        row.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->width(), std::min(width, ideal)) << width << ": never wider than its ideal width";
        const SegmentedPickerSegment& last = picker->segment(picker->count() - 1);
        EXPECT_LE(last.geometry().right(), picker->width() - 1) << width;
        for (int i = 0; i < picker->count(); ++i) {
            const SegmentedPickerSegment& segment = picker->segment(i);
            EXPECT_TRUE(segment.isVisible()) << width << " segment " << i;
            EXPECT_GE(segment.width(), int(segment.titleWidth())) << width << " segment " << i;
            if (i > 0) {
                EXPECT_EQ(picker->segment(i - 1).geometry().right() + 1, segment.x()) << width << " segment " << i;
            }
        }
        // The same padding everywhere: "S" and "Global" differ by their titles alone.
        EXPECT_NEAR(picker->segment(4).width() - picker->segment(1).width(),
                    picker->segment(4).titleWidth() - picker->segment(1).titleWidth(), 2)
            << width;
    }
    EXPECT_LT(picker->segment(1).width(), picker->segment(1).sizeHint().width()) << "the padding gave way";
}

// A form of a fixed ideal size.
QWidget* formOfSize(int width, int height)
{
    auto* form = new QLabel;
    form->setFixedSize(width, height);
    return form;
}

TEST(FirstFittingRow, ShowsTheFirstFormWhoseIdealWidthFitsElseTheLast)
{
    FirstFittingRow row;
    row.addForm(formOfSize(300, 20));
    row.addForm(formOfSize(180, 20));
    row.addForm(formOfSize(120, 44));
    row.show();

    struct Case {
        int width;
        int shown;
    };
    const Case cases[] = {{400, 0}, {300, 0}, {299, 1}, {180, 1}, {179, 2}, {120, 2}};
    for (const Case& c : cases) {
        row.resize(c.width, 20);
        EXPECT_EQ(row.shownFormIndex(), c.shown) << c.width;
        for (int i = 0; i < row.formCount(); ++i)
            EXPECT_EQ(row.form(i).isVisible(), i == c.shown) << c.width << " form " << i;
        // Leading-aligned at its ideal width, never wider than the row.
        EXPECT_EQ(row.form(c.shown).geometry().left(), 0) << c.width;
        EXPECT_EQ(row.form(c.shown).width(), std::min(c.width, row.form(c.shown).sizeHint().width())) << c.width;
    }
    EXPECT_EQ(row.sizeHint(), QSize(300, 44));  // the first form's width, the shown one's height
    EXPECT_EQ(row.minimumSizeHint().width(), 120);
}

TEST(FirstFittingRow, InALayoutTheRowTakesTheShownFormsHeightAndFollowsAFormThatGrows)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    auto* row = new FirstFittingRow;
    auto* wide = new QLabel("Reset Selected    Reset All Curves");
    auto* column2 = formOfSize(100, 60);
    row->addForm(wide);
    row->addForm(column2);
    layout->addWidget(row);
    layout->addStretch();
    column.resize(wide->sizeHint().width() + 20, 300);
    column.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 0);
    EXPECT_EQ(row->height(), wide->sizeHint().height());

    column.resize(wide->sizeHint().width() - 5, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 1);
    EXPECT_EQ(row->height(), 60);

    // The shown form's text shrinks: the first form fits again.
    column.resize(wide->sizeHint().width() + 20, 300);
    QCoreApplication::processEvents();
    wide->setText(wide->text() + " and more words that no longer fit");
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 1);
    wide->setText("Short");
    row->formsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 0);
}

}  // namespace
}  // namespace quessel
