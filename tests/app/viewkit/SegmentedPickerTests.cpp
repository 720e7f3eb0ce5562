// The two small shared widgets of the inspector's editors: the segmented picker (exclusive
// segments with their own help texts, a click reported even on the current segment, the choice
// set by the program without a report, segments that give up their padding evenly in a narrow
// row, the current segment drawn selected in both shapes, the capsule track spanning its row,
// a butted picker that fills its width sharing it out) and the row that shows the first of its
// forms whose ideal width fits.

#include <cmath>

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
#include "support/PictureColours.h"
#include "support/PictureInk.h"

namespace quessel {
namespace {

// Where the last of `spans` ends: the picker's width.
double spansEnd(const std::vector<SegmentSpan>& spans)
{
    // The spans run from left to right, so the last one's start plus its width is the end of them
    // all. Calling back() on an empty vector is undefined, so the empty list is answered first.
    return spans.empty() ? 0 : spans.back().x + spans.back().width;
}

std::vector<SegmentedPickerChoice> focusChoices()
{
    // The titles differ clearly in length, which the comparison of segment widths relies on, and
    // the last choice has an empty help text so that the fallback to the picker's own can be
    // checked.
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
    // Setting choices selects nothing by itself: the index stays at -1 until a click or
    // setCurrentIndex.
    EXPECT_EQ(picker.currentIndex(), -1);
    EXPECT_EQ(picker.segment(0).text(), "3-Way");
    EXPECT_EQ(picker.segment(1).toolTip(), "Focus the Shadows wheel");
    EXPECT_EQ(picker.segment(2).toolTip(), "");  // shows the picker's help

    // The third click lands on the segment the second one made current. It must still be reported,
    // so three clicks give three signals although the index changes twice.
    QTest::mouseClick(&picker.segment(1), Qt::LeftButton);
    QTest::mouseClick(&picker.segment(2), Qt::LeftButton);
    QTest::mouseClick(&picker.segment(2), Qt::LeftButton);
    // An assertion rather than an expectation, because the at() calls below need those entries to
    // exist.
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);
    EXPECT_EQ(chosen.at(2).at(0).toInt(), 2);
    EXPECT_EQ(picker.currentIndex(), 2);
    EXPECT_TRUE(picker.segment(2).isChecked());
    EXPECT_FALSE(picker.segment(1).isChecked());

    // Segments sit side by side, as wide as their titles.
    EXPECT_EQ(picker.segment(0).geometry().right() + 1, picker.segment(1).geometry().left());
    // "3-Way" is a longer title than "S", so with widths following the titles the first segment
    // must come out wider.
    EXPECT_GT(picker.segment(0).width(), picker.segment(1).width());
}

TEST(SegmentedPicker, TheProgramSetsOrClearsTheChoiceWithoutAReport)
{
    SegmentedPicker picker;
    picker.setChoices(focusChoices());
    // The spy listens before the first setCurrentIndex, so the zero count at the end covers every
    // change below: setting, clearing, an index out of range, and the choice dropped with the old
    // segments.
    QSignalSpy chosen(&picker, &SegmentedPicker::segmentChosen);

    picker.setCurrentIndex(1);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_TRUE(picker.segment(1).isChecked());
    picker.setCurrentIndex(-1);
    EXPECT_EQ(picker.currentIndex(), -1);
    // The index and the checked state of the segments are looked at separately, since clearing
    // must undo both: an index of -1 with a segment still drawn as checked would be a mismatch.
    for (int i = 0; i < picker.count(); ++i)
        EXPECT_FALSE(picker.segment(i).isChecked()) << i;
    picker.setCurrentIndex(7);  // no such segment: none
    EXPECT_EQ(picker.currentIndex(), -1);

    // New choices keep a current index that still names a segment, and drop one that does not.
    picker.setCurrentIndex(2);
    // Three segments replace three, so index 2 still names one, and the new segment in that place
    // must be checked too. With the two choices set afterwards the valid indices are 0 and 1, so 2
    // is dropped to -1.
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
    // The handler replaces the segments while the clicked one is still handling its mouse release.
    // Deleting that segment on the spot would return control into a destroyed object, so the old
    // segments have to outlive the click. The index set here must also survive the rest of the
    // click's handling.
    QObject::connect(&picker, &SegmentedPicker::segmentChosen, &picker, [&picker](int index) {
        picker.setChoices({{"Lum", ""}, {"RGB", ""}});
        picker.setCurrentIndex(index == 1 ? 1 : 0);
    });
    // A QPointer turns null when its object is destroyed, so it can tell whether the old segment
    // is alive without touching it.
    QPointer<SegmentedPickerSegment> clicked = &picker.segment(1);
    QTest::mouseClick(clicked.data(), Qt::LeftButton);
    EXPECT_TRUE(clicked);  // still alive after its click
    // No event loop runs in the test, so deletions put off with deleteLater are carried out here
    // by hand. After this the old segment must be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clicked);
    ASSERT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.currentIndex(), 1);
    EXPECT_EQ(picker.segment(1).text(), "RGB");
    // Counts the segments that are still children of the picker. Old ones merely hidden or left
    // behind would add to the two new ones.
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
    // As the rows show, the four flags of a state are, in order, enabled, under the pointer,
    // pressed and current. Being current wins over the pointer here, and a disabled segment
    // ignores the pointer and fades to 0.7.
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
        // The border is the same grey in every state, so it is no column of the table.
        EXPECT_EQ(look.border.color, (SRGBColor{96, 96, 96})) << c.what;
    }
}

TEST(SegmentedPicker, CapsuleSegmentLookFollowsThePillSegments)
{
    const SRGBColor teal{63, 122, 137};
    const SRGBColor lightTeal{78, 141, 156};
    struct Case {
        const char* what;
        ButtonState state;
        // The second value is the opacity: 0 lets the track show through a resting segment, though
        // its colour still takes part in the comparison. Rows that leave it out use the default.
        PaintColor fill;
        SRGBColor label;
        double ringOpacity;
        double opacity;
    };
    // Unlike a butted segment, a current capsule gives up its teal under the pointer for the grey
    // hover or pressed fill, and the ring then marks it as current. A disabled one keeps the teal
    // without a ring even when the pointer flag is set.
    const Case cases[] = {
        {"resting: no fill, light text", {true, false, false, false}, {{74, 74, 74}, 0}, {224, 224, 224}, 0, 1},
        {"hovered", {true, true, false, false}, {{212, 212, 212}}, {32, 32, 32}, 0, 1},
        {"pressed", {true, true, true, false}, {{190, 190, 190}}, {32, 32, 32}, 0, 1},
        {"current", {true, false, false, true}, {teal}, {255, 255, 255}, 0, 1},
        {"current under the pointer: the grey hover, dark text and the ring", {true, true, false, true},
         {{212, 212, 212}}, {32, 32, 32}, 1, 1},
        {"current pressed", {true, true, true, true}, {{190, 190, 190}}, {32, 32, 32}, 1, 1},
        {"disabled shows no hover", {false, true, false, false}, {{74, 74, 74}, 0}, {224, 224, 224}, 0, 0.7},
        {"disabled current stays teal", {false, true, false, true}, {teal}, {255, 255, 255}, 0, 0.7},
    };
    for (const Case& c : cases) {
        const ButtonLook look = capsuleSegmentLook(c.state);
        EXPECT_EQ(look.fill, c.fill) << c.what;
        EXPECT_EQ(look.label, c.label) << c.what;
        EXPECT_EQ(look.opacity, c.opacity) << c.what;
        // The ring's colour and width hold in every state and its opacity alone switches between 0
        // and 1, so both are checked even where the ring can't be seen.
        EXPECT_EQ(look.border.color, lightTeal) << c.what;
        EXPECT_EQ(look.border.opacity, c.ringOpacity) << c.what;
        EXPECT_EQ(look.borderWidth, 2) << c.what;
    }
}

// A picture of the picker: the point `at` of the widget, and the colour there.
struct PickerPicture {
    QImage image;
    QColor at(QPoint point) const
    {
        // Widget positions are in logical points while the image holds device pixels, so the
        // position is scaled first. With a ratio of 2 the point (5, 10) is read at pixel (10, 20);
        // fractions are cut off.
        const double ratio = image.devicePixelRatio();
        return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
    }
    QRect pixels(const QRect& area) const
    {
        const double ratio = image.devicePixelRatio();
        // Size and position are scaled alike, so the result fits code that reads the raw image,
        // such as the search for the title's ink.
        return {int(area.x() * ratio), int(area.y() * ratio), int(area.width() * ratio), int(area.height() * ratio)};
    }
};

// Drawn offscreen with each segment current in turn, the current segment is filled teal with a
// white title and every other one shows the shape's resting fill with the primary text colour.
TEST(SegmentedPicker, TheCurrentSegmentIsDrawnSelectedInBothShapes)
{
    const SRGBColor teal{63, 122, 137};
    const SRGBColor white{255, 255, 255};
    struct Case {
        const char* what;
        SegmentedPickerShape shape;
        SRGBColor restingFill;  // composited on the picker
    };
    const Case cases[] = {
        {"butted segments: grey", SegmentedPickerShape::butted, Palette::buttonFill},
        {"capsules on their track: the track shows through", SegmentedPickerShape::capsuleTrack,
         Palette::panelBackground},
    };
    for (const Case& c : cases) {
        SegmentedPicker picker(c.shape);
        picker.setChoices({{"Fit", ""}, {"Actual Size", ""}, {"Wide", ""}});
        // The picker is never shown and sits in no layout, so it has to be given its ideal size by
        // hand before it is grabbed.
        picker.resize(picker.sizeHint());
        for (int current = 0; current < picker.count(); ++current) {
            picker.setCurrentIndex(current);
            // A new picture for each current segment. The segments' rectangles are read after the
            // grab, so they match what was drawn.
            const PickerPicture picture{picker.grab().toImage()};
            for (int at = 0; at < picker.count(); ++at) {
                const QRect segment = picker.segment(at).geometry();
                const bool isCurrent = at == current;
                const SRGBColor fill = isCurrent ? teal : c.restingFill;
                // Beside the title, inside the rounded ends.
                const QPoint besideTitle(segment.left() + 5, segment.center().y());
                // A flat fill should match almost exactly, hence the tolerance of 2. The title's
                // ink below gets 40, since thin antialiased strokes blend with the fill behind
                // them.
                EXPECT_TRUE(test::isNearColour(picture.at(besideTitle), fill, 2))
                    << c.what << ", current " << current << ", segment " << at << ": "
                    << picture.at(besideTitle).name().toStdString();
                // Cuts a quarter off every side and so leaves the middle half, where the title is
                // and the rounded ends and borders are not. A segment of 80 x 24 leaves 40 x 12,
                // starting 20 in and 6 down.
                const QRect title = segment.adjusted(segment.width() / 4, segment.height() / 4, -segment.width() / 4,
                                                     -segment.height() / 4);
                const QColor ink = test::inkOn(picture.image, picture.pixels(title), fill);
                EXPECT_TRUE(test::isNearColour(ink, isCurrent ? white : Palette::textPrimary, 40))
                    << c.what << ", current " << current << ", segment " << at << ": " << ink.name().toStdString();
            }
        }
    }
}

TEST(SegmentedPicker, TheCapsuleTrackSpansItsRowWithTheSegmentsSharingIt)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; adding it to the layout makes it a child of the row, which deletes
    // it at the end of the test.
    auto* picker = new SegmentedPicker(SegmentedPickerShape::capsuleTrack);
    picker->setChoices({{"Sampled", ""}, {"Modeled", ""}});
    picker->setCurrentIndex(0);
    layout->addWidget(picker);
    // Wider than the ideal width, so there is spare room to take, and higher than the picker, so
    // that the height check below shows it does not stretch downwards.
    row.resize(picker->sizeHint().width() + 120, 80);
    row.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(picker->width(), row.width()) << "the track takes the row's whole width";
    EXPECT_EQ(picker->height(), picker->sizeHint().height());
    const SegmentedPickerSegment& first = picker->segment(0);
    const SegmentedPickerSegment& second = picker->segment(1);
    // Whole pixels can't split an odd width evenly, so a difference of one is allowed.
    EXPECT_NEAR(first.width(), second.width(), 1) << "the segments share the width";
    EXPECT_GT(first.x(), 0) << "inset from the track";
    // QRect's right() is the last pixel inside, so right() + 1 is where a butted neighbour would
    // start. The second capsule must begin beyond that.
    EXPECT_GT(second.x(), first.geometry().right() + 1) << "apart from each other";
    // The last column of the picker is width() - 1. In a picker 300 wide, a second segment whose
    // right() is 296 leaves 3 pixels, to be compared with the first one's x.
    EXPECT_NEAR(picker->width() - 1 - second.geometry().right(), first.x(), 1) << "the same inset at both ends";

    // The row behind in a colour of its own, to tell it from the track.
    row.setAutoFillBackground(true);
    QPalette behind = row.palette();
    behind.setColor(QPalette::Window, QColor(120, 0, 0));
    row.setPalette(behind);
    const PickerPicture picture{picker->grab().toImage()};
    // Halfway down, the rounded ends reach furthest out, so the track's outline touches column 0
    // there. It is antialiased, which is why its check allows 24 while the flat areas allow 2.
    const int middle = picker->height() / 2;
    EXPECT_TRUE(test::isNearColour(picture.at({1, 1}), SRGBColor{120, 0, 0}, 2))
        << "the corner lies outside the capsule: " << picture.at({1, 1}).name().toStdString();
    EXPECT_TRUE(test::isNearColour(picture.at({0, middle}), Palette::buttonBorder, 24))
        << "the track's outline at its end: " << picture.at({0, middle}).name().toStdString();
    // A pixel between the two capsules: with the first ending at 100 and the second starting at
    // 103, the sum halves to 101 and the added one gives 102.
    const int gap = (first.geometry().right() + second.x()) / 2 + 1;
    EXPECT_TRUE(test::isNearColour(picture.at({gap, middle}), Palette::panelBackground, 2))
        << "the track between the segments: " << picture.at({gap, middle}).name().toStdString();
    EXPECT_TRUE(test::isNearColour(picture.at({second.x() + 5, middle}), Palette::panelBackground, 2))
        << "the other segment is not filled";
    EXPECT_TRUE(test::isNearColour(picture.at({first.x() + 5, middle}), SRGBColor{63, 122, 137}, 2))
        << "the current segment is teal";
}

// In a narrow row a capsule's title stays whole while giving up padding and shrinking can make
// room for it; past that it ends in an ellipsis, never cut through a letter.
TEST(SegmentedPicker, ANarrowCapsuleGivesUpItsPaddingThenShrinksItsTitleThenCutsIt)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new SegmentedPicker(SegmentedPickerShape::capsuleTrack);
    picker->setChoices({{"Sampled", ""}, {"Modeled", ""}});
    // Without these two lines the layout would respect the picker's minimum size hint, and the row
    // could not squeeze it far enough to shrink or cut a title. The Ignored policy makes the
    // layout disregard the width hints.
    picker->setMinimumWidth(0);
    picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(picker);
    row.show();
    const SegmentedPickerSegment& modeled = picker->segment(1);
    // Measured once, before any resizing, because the widths of all the cases are built from it.
    const double title = modeled.titleWidth();
    const double tightest = 4 * picker->scale();
    struct Case {
        const char* what;
        double segmentWidth;
        bool whole;
    };
    // With a scale of 1 and a title 50 wide, the segments get 76, 59, 53 and 43. The first two
    // hold the title at full size, the third needs it at nine tenths, and the last would need
    // seven tenths, which is more shrinking than is allowed.
    const Case cases[] = {
        {"the full padding", title + 2 * 12 * picker->scale() + 2, true},
        {"less padding", title + 2 * tightest + 1, true},
        {"the title shrunk", 0.9 * title + 2 * tightest, true},
        {"no room even shrunk", 0.7 * title + 2 * tightest, false},
    };
    // The row is worked back from the segment width: two segments, an inset of 3 at each end and a
    // gap of 2, all scaled, then rounded up with 2 to spare. At a scale of 1, segments of 53 give
    // 106 + 6 + 2 + 2 = 116.
    for (const Case& c : cases) {
        // Two segments, the insets and the gap.
        row.resize(int(std::ceil(2 * c.segmentWidth + 2 * 3 * picker->scale() + 2 * picker->scale())) + 2, 60);
        QCoreApplication::processEvents();
        const QString shown = modeled.shownTitle();
        if (c.whole) {
            EXPECT_EQ(shown, "Modeled") << c.what << ", " << modeled.width();
        } else {
            // U+2026 is the ellipsis. With it chopped off, the rest must be the beginning of the
            // title, as "Mod" is for a title cut after three letters.
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.what << ": " << shown.toStdString();
            EXPECT_TRUE(QString("Modeled").startsWith(shown.chopped(1))) << c.what << ": " << shown.toStdString();
        }
    }
}

TEST(SegmentedPicker, AButtedPickerThatFillsItsWidthSharesItOut)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new SegmentedPicker;
    picker->setFillsWidth(true);
    picker->setChoices({{"License Agreement", ""}, {"Acknowledgments", ""}, {"Component Notices", ""}});
    layout->addWidget(picker);
    // Taken before the row is resized, so the 90 points added next are room beyond what the titles
    // ask for.
    const int ideal = picker->sizeHint().width();
    row.resize(ideal + 90, 40);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->width(), ideal + 90);
    EXPECT_EQ(picker->segment(2).geometry().right() + 1, picker->width()) << "the last segment ends at the edge";
    // The titles differ in length, yet the widths must agree: the whole width is shared out
    // evenly, rather than the spare room being added to each segment's own ideal width.
    EXPECT_NEAR(picker->segment(0).width(), picker->segment(1).width(), 1) << "as wide as each other";
    EXPECT_NEAR(picker->segment(1).width(), picker->segment(2).width(), 1);

    // At the picker's own minimum an even share may be too little for the longest title, so here
    // each segment is held to its title's width instead of to equality.
    row.resize(picker->minimumSizeHint().width(), 40);
    QCoreApplication::processEvents();
    for (int i = 0; i < picker->count(); ++i)
        EXPECT_GE(picker->segment(i).width(), int(picker->segment(i).titleWidth())) << "narrow: no title cut " << i;
}

TEST(SegmentedPickerGeometry, SharedSpansAreEvenWhereTheyCanBeAndKeepEveryNeed)
{
    struct Case {
        const char* what;
        std::vector<double> needs;
        double width;
        double spacing;
        double start;
        std::vector<SegmentSpan> spans;
    };
    // In the second row an even share of 110 is under 37, so the first segment keeps its 70 and
    // the other two halve the remaining 40. In the third, the spacing comes out of the width, (100
    // - 4) / 2 = 48, while the start merely shifts the spans. In the fifth, the edges 33.3 and
    // 66.7 round to 33 and 67, which makes the middle segment 34 wide.
    const Case cases[] = {
        {"room for all: even", {20, 30, 10}, 90, 0, 0, {{0, 30}, {30, 30}, {60, 30}}},
        {"one needs more than its share: the others share the rest", {70, 10, 10}, 110, 0, 0,
         {{0, 70}, {70, 20}, {90, 20}}},
        {"spaced and inset", {0, 0}, 100, 4, 3, {{3, 48}, {55, 48}}},
        {"less room than the needs: each its need", {40, 40}, 50, 0, 0, {{0, 40}, {40, 40}}},
        {"odd widths end at the row's end", {0, 0, 0}, 100, 0, 0, {{0, 33}, {33, 34}, {67, 33}}},
        {"no segments", {}, 100, 2, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharedSegmentSpans(c.needs, c.width, c.spacing, c.start), c.spans) << c.what;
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
    // The padding is the room left over, split over both sides of every segment: (167 - 117) / 10
    // = 5. It is held between 0 and the ideal 10, so 300 does not give 18.3, nor 100 a negative
    // value. For the measured widths the edges 10.4 and 20.8 round to 10 and 21, and the end at
    // 31.2 goes up to 32, so the last title is not cut.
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
        // The spans fill the width exactly while the padding lies between its limits. At the
        // limits they need not: a width of 300 leaves room over, and 100 is exceeded.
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
    // The stretch takes up the room the picker does not want, so a wide row leaves it at its ideal
    // width.
    layout->addStretch();
    const int ideal = picker->sizeHint().width();
    const int tightest = picker->minimumSizeHint().width();
    // Unless the two widths differ, the width halfway between them below would not test any giving
    // up of padding.
    ASSERT_LT(tightest, ideal);
    // Each segment's title needs its width and no more than the ideal padding around it.
    double titles = 0;
    for (int i = 0; i < picker->count(); ++i)
        titles += picker->segment(i).titleWidth();
    EXPECT_GT(tightest, titles);

    // More room than wanted, the exact ideal, a width in between and the smallest the picker asks
    // for. The smallest comes last because the check after the loop relies on the row still having
    // it.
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
            // Segments have whole widths while a title's measured width has a fraction, so the
            // fraction is dropped before comparing.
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
    // The row still has the tightest width from the last pass, so the segment must now be narrower
    // than its own ideal.
    EXPECT_LT(picker->segment(1).width(), picker->segment(1).sizeHint().width()) << "the padding gave way";
}

// A form of a fixed ideal size.
QWidget* formOfSize(int width, int height)
{
    auto* form = new QLabel;
    // A label's size hint is no smaller than its minimum size, so fixing the size of an empty
    // label sets its ideal size as well.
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
    // Each form is tried at exactly its ideal width and at one point less: 300 still shows the
    // first form and 299 moves on to the second, as 180 and 179 do for the next step.
    const Case cases[] = {{400, 0}, {300, 0}, {299, 1}, {180, 1}, {179, 2}, {120, 2}};
    for (const Case& c : cases) {
        // No events are processed afterwards: the row is already visible, so the resize is
        // delivered at once and the right form must be chosen by the time it returns.
        row.resize(c.width, 20);
        EXPECT_EQ(row.shownFormIndex(), c.shown) << c.width;
        for (int i = 0; i < row.formCount(); ++i)
            EXPECT_EQ(row.form(i).isVisible(), i == c.shown) << c.width << " form " << i;
        // Leading-aligned at its ideal width, never wider than the row.
        EXPECT_EQ(row.form(c.shown).geometry().left(), 0) << c.width;
        EXPECT_EQ(row.form(c.shown).width(), std::min(c.width, row.form(c.shown).sizeHint().width())) << c.width;
    }
    // Checked while the third form is shown. Asking for the first form's width lets a layout give
    // the row enough room to return to it; a hint that followed the shown form would keep the row
    // at 120.
    EXPECT_EQ(row.sizeHint(), QSize(300, 44));  // the first form's width, the shown one's height
    EXPECT_EQ(row.minimumSizeHint().width(), 120);
}

TEST(FirstFittingRow, InALayoutTheRowTakesTheShownFormsHeightAndFollowsAFormThatGrows)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the layout from imposing a minimum size on the column, so the sizes set below are the
    // test's own.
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

    // Five points too few for the first form, so the second takes over and the row's height must
    // follow it to 60, although the column's height stays the same.
    column.resize(wide->sizeHint().width() - 5, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 1);
    EXPECT_EQ(row->height(), 60);

    // The shown form's text shrinks: the first form fits again.
    column.resize(wide->sizeHint().width() + 20, 300);
    QCoreApplication::processEvents();
    // The first form is the shown one here, and its longer text no longer fits the column. The row
    // has to notice this by itself, without a call to formsChanged.
    wide->setText(wide->text() + " and more words that no longer fit");
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 1);
    wide->setText("Short");
    // The label is hidden by now, and Qt sends a parent no layout request for a hidden child. The
    // row therefore has to be told that a form's ideal width has changed before it can pick the
    // first one again.
    row->formsChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->shownFormIndex(), 0);
}

}  // namespace
}  // namespace quessel
