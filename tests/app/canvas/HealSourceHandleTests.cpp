// The geometry of a heal stroke's repair-source handle and of the repairs: the anchor and the
// inner rectangle, clamping along the segment from the repair, the default placement and its
// clearance fallback, whether the source ring shows outside the repairs (32 points), the grab
// band, the line, the topmost repair under a point, and the memo; the outline drawing and the
// overlay's reveal rules.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/canvas/HealOutline.h"
#include "app/canvas/HealOverlayState.h"
#include "app/canvas/HealSourceHandle.h"

namespace quessel {
namespace {

// R: 400 × 200 points at (10, 20).
const QRectF imageRect(10, 20, 400, 200);

HealDabSource dab(double x, double y, double radius, std::optional<brisane::Point> source = std::nullopt,
                  HealSourceState state = HealSourceState::inUse)
{
    // Centre and source are fractions of the image rectangle and the radius is a fraction of its
    // width. In R, (0.5, 0.5) is the point (210, 120) and a radius of 0.02 is 8 points.
    HealDabSource result;
    result.center = {x, y};
    result.radius = radius;
    result.source = source;
    result.state = state;
    return result;
}

// One stroke whose dabs share the offset from the first dab to `source` (none: no known source).
HealStrokeSource strokeOf(std::vector<HealDabSource> dabs, HealStrokeSourceState state = HealStrokeSourceState::inUse,
                          std::int64_t number = 1)
{
    HealStrokeSource stroke;
    stroke.id = HealStrokeID::stroke(number);
    stroke.dabs = std::move(dabs);
    stroke.state = state;
    // The loop reads stroke.dabs and not the parameter, which has been moved from. The first dab
    // with a source becomes the anchor; if none has one, anchor and offset both stay unset.
    for (std::size_t index = 0; index < stroke.dabs.size(); ++index)
        if (stroke.dabs[index].source && !stroke.anchorDabIndex) {
            stroke.anchorDabIndex = index;
            // The offset is source minus centre, in the same fractions as the dabs: a repair at
            // 0.5 with its source at 0.7 gives 0.2.
            stroke.displayOffset = Vector{stroke.dabs[index].source->x - stroke.dabs[index].center.x,
                                          stroke.dabs[index].source->y - stroke.dabs[index].center.y};
        }
    // Set without comparing the dabs, so a caller has to give every dab with a source the same
    // offset for the stroke to be consistent.
    stroke.offsetIsCommon = true;
    return stroke;
}

void expectPoint(QPointF actual, QPointF expected, const char* label)
{
    // The tolerance absorbs the rounding of converting between fractions and points; the label
    // names the failing row.
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << label;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << label;
}

TEST(HealSourceHandle, AKnownSourceIsDrawnWhereItIsOrClampedAlongTheSegmentFromTheRepair)
{
    // One dab in the middle, radius 0.02 of W: 8 points; the inner rectangle D is R inset by 8.
    struct Row {
        const char* label;
        brisane::Point source;
        // The centre is in view points, while startSource is the same drawn place as a fraction of
        // R.
        QPointF centre;  // of the one source circle
        QPointF startSource;
    };
    // D spans x 18 to 402 and y 28 to 212. In the last row the source lies at (610, 320), 400
    // right and 200 below the repair at (210, 120). The right edge is met at 192 / 400 = 0.48 of
    // the way and the bottom at 92 / 200 = 0.46, so the bottom limits it: (210 + 184, 212) = (394,
    // 212).
    const Row rows[] = {
        {"inside R", {0.7, 0.5}, {290, 120}, {0.7, 0.5}},
        {"right of R: pulled back to D's edge on the segment", {1.3, 0.5}, {402, 120}, {0.98, 0.5}},
        {"below and right: the nearer edge along the segment limits it", {1.5, 1.5}, {394, 212}, {0.96, 0.96}},
    };
    for (const Row& row : rows) {
        const std::optional<HealSourceHandle> handle =
            makeHealSourceHandle(strokeOf({dab(0.5, 0.5, 0.02, row.source)}), imageRect, std::nullopt);
        // An assertion that stops the test, because the lines below dereference the handle and
        // read its first circle.
        ASSERT_TRUE(handle) << row.label;
        ASSERT_EQ(handle->circles.size(), 1u) << row.label;
        expectPoint(handle->circles[0].center(), row.centre, row.label);
        // The diameter is 2 × 0.02 × 400 = 16 points; pulling the circle back moves it but does
        // not shrink it.
        EXPECT_DOUBLE_EQ(handle->circles[0].width(), 16) << row.label;
        // The start is the clamped place: 402 in R becomes (402 - 10) / 400 = 0.98. A drag
        // therefore begins where the circle is seen.
        expectPoint(handle->startSource, row.startSource, row.label);
        // The anchor keeps the model's own source, unclamped, even when it lies outside the image
        // and the circle is drawn elsewhere.
        EXPECT_EQ(handle->anchor.modelSource, QPointF(row.source.x, row.source.y)) << row.label;
        EXPECT_FALSE(handle->dashed) << row.label;
    }
}

TEST(HealSourceHandle, ACommonOffsetShowsTheWholeStrokeAtItsSourceUntilTheDragLeavesR)
{
    // Both sources lie 0.2 of the height, 40 points, above their repairs. In points the first
    // repair is (170, 120) with radius 8 and the second (190, 120) with radius 12.
    const HealStrokeSource stroke =
        strokeOf({dab(0.4, 0.5, 0.02, brisane::Point{0.4, 0.3}), dab(0.45, 0.5, 0.03, brisane::Point{0.45, 0.3})});
    std::optional<HealSourceHandle> handle = makeHealSourceHandle(stroke, imageRect, std::nullopt);
    ASSERT_TRUE(handle);
    ASSERT_EQ(handle->circles.size(), 2u);
    expectPoint(handle->circles[0].center(), {170, 80}, "first dab's source");
    expectPoint(handle->circles[1].center(), {190, 80}, "second dab's source");
    EXPECT_DOUBLE_EQ(handle->circles[1].width(), 24);
    EXPECT_EQ(handle->repairs.size(), 2u);
    ASSERT_TRUE(handle->lineStart && handle->lineEnd);
    // The line runs between the two rims and not the centres: 120 - 8 = 112 at the repair and 80 +
    // 8 = 88 at the source.
    expectPoint(*handle->lineStart, {170, 112}, "the line leaves the repair's edge");
    expectPoint(*handle->lineEnd, {170, 88}, "and ends on the source's edge");

    // The drag is a distance in view points added to every circle, so (170, 80) becomes (200, 90).
    // startSource does not change, which gives the drop a fixed place to count from.
    handle = makeHealSourceHandle(stroke, imageRect, QSizeF(30, 10));
    ASSERT_EQ(handle->circles.size(), 2u);
    expectPoint(handle->circles[0].center(), {200, 90}, "dragged together");
    expectPoint(handle->startSource, {0.4, 0.3}, "the start stays");
    EXPECT_FALSE(handle->cutsRepairs) << "never while dragged";

    // The first source would land at y = 80 - 100 = -20, above R's top at 20. The stroke's shape
    // is then given up for a single circle at D's top edge, 20 + 8 = 28.
    handle = makeHealSourceHandle(stroke, imageRect, QSizeF(0, -100));
    ASSERT_EQ(handle->circles.size(), 1u) << "out of R: one clamped circle";
    expectPoint(handle->circles[0].center(), {170, 28}, "clamped to D along the segment");
}

TEST(HealSourceHandle, StrokesWithoutAHandle)
{
    // Each case here lacks something a handle needs: a finished search, a dab, a rectangle with an
    // area, or an anchor with a source.
    const HealStrokeSource searched = strokeOf({dab(0.5, 0.5, 0.02, std::nullopt, HealSourceState::searching)},
                                               HealStrokeSourceState::searching);
    EXPECT_FALSE(makeHealSourceHandle(searched, imageRect, std::nullopt));
    EXPECT_FALSE(makeHealSourceHandle(strokeOf({}, HealStrokeSourceState::none), imageRect, std::nullopt));
    // A rectangle of zero width has no place for fractions to map to, so even a stroke with a
    // known source gets no handle.
    EXPECT_FALSE(makeHealSourceHandle(strokeOf({dab(0.5, 0.5, 0.02, brisane::Point{0.7, 0.5})}),
                                      QRectF(10, 20, 0, 200), std::nullopt));
    // Partly in use, one dab still unrequested and no source on the anchor: nothing to hang on.
    HealStrokeSource partly = strokeOf({dab(0.5, 0.5, 0.02, std::nullopt, HealSourceState::none),
                                        dab(0.6, 0.5, 0.02, std::nullopt, HealSourceState::notRequested)},
                                       HealStrokeSourceState::none);
    // The stroke's own state says none, as in the next test, but its second dab has not been
    // requested. The dabs' states decide, so no default place is offered yet.
    EXPECT_FALSE(makeHealSourceHandle(partly, imageRect, std::nullopt));
}

TEST(HealSourceHandle, ASettledStrokeWithoutASourceGetsADashedHandleAtTheDefaultPlace)
{
    struct Row {
        const char* label;
        QRectF rect;
        std::vector<HealDabSource> dabs;
        QPointF expected;
    };
    // The default place is tried at 3.6 radii from the repair, 28.8 points for a radius of 8: 210
    // + 28.8 = 238.8 to the right, 120 + 28.8 = 148.8 downwards. In the last row the repair is
    // centred at (60, 50), with 60 points of room to the left, 40 to the right and 50 above and
    // below. D is 30 to 70 there, so the place on the left ends at x = 30.
    const Row rows[] = {
        // g0 = 3.6 × 8 points; nothing else in the way: to the right.
        {"alone: right first", imageRect, {dab(0.5, 0.5, 0.02, std::nullopt, HealSourceState::none)}, {238.8, 120}},
        // Along the stroke to the right: its perpendiculars come first (down, then up).
        {"across the stroke",
         imageRect,
         {dab(0.5, 0.5, 0.02, std::nullopt, HealSourceState::none), dab(0.6, 0.5, 0.02, std::nullopt, HealSourceState::none)},
         {210, 148.8}},
        // A repair of 30 points in a 100-point square clears nowhere: of the four nearest places
        // the one with the most room (left) is taken, clamped into D along the segment.
        {"nowhere clear: the side with the most room",
         QRectF(0, 0, 100, 100),
         {dab(0.6, 0.5, 0.3, std::nullopt, HealSourceState::none)},
         {30, 50}},
    };
    for (const Row& row : rows) {
        const std::optional<HealSourceHandle> handle =
            makeHealSourceHandle(strokeOf(row.dabs, HealStrokeSourceState::none), row.rect, std::nullopt);
        ASSERT_TRUE(handle) << row.label;
        // Dashed marks a place that is only suggested; the handles with a known source above are
        // not dashed.
        EXPECT_TRUE(handle->dashed) << row.label;
        // With no source in the model the anchor records that absence, so a default place is not
        // mistaken for a stored one.
        EXPECT_EQ(handle->anchor.modelSource, std::nullopt) << row.label;
        ASSERT_EQ(handle->circles.size(), 1u) << row.label;
        expectPoint(handle->circles[0].center(), row.expected, row.label);
    }
}

TEST(HealSourceHandle, ASourceTooCloseToItsRepairHasNoLine)
{
    // 2r + 2 = 18 points: 16 apart has no line, 20 apart has one.
    for (const auto& [dx, line] : {std::pair{16.0, false}, std::pair{20.0, true}}) {
        const auto handle = makeHealSourceHandle(strokeOf({dab(0.5, 0.5, 0.02, brisane::Point{0.5 + dx / 400, 0.5})}),
                                                 imageRect, std::nullopt);
        ASSERT_TRUE(handle);
        // Both ends exist or neither does. At 20 points the radii take 16, which leaves a line of
        // 4; at 16 the two circles already touch.
        EXPECT_EQ(handle->lineStart.has_value(), line) << dx;
        EXPECT_EQ(handle->lineEnd.has_value(), line) << dx;
    }
}

TEST(HealSourceHandle, TheRingShowsOutsideTheRepairsByThe32PointRule)
{
    const QRectF source(80, 80, 40, 40);  // centre (100, 100), radius 20
    struct Row {
        const char* label;
        std::vector<QRectF> repairs;
        bool cuts;
    };
    // In the third row the repair's radius is 19.5, so the whole ring at 20 lies just outside it.
    // In the last the repairs have radius 30 around (80, 100) and (120, 100): the ring's top at
    // (100, 80) is about 28.3 from both centres, so the halves overlap there and no gap remains.
    const Row rows[] = {
        {"no repair in the way", {QRectF(300, 100, 10, 10)}, true},
        {"inside a larger repair", {QRectF(79, 79, 42, 42)}, false},
        {"a repair just smaller than the ring", {QRectF(80.5, 80.5, 39, 39)}, true},
        {"two repairs covering both halves", {QRectF(50, 70, 60, 60), QRectF(90, 70, 60, 60)}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(heal_handle::cutsRepairs({source}, row.repairs, QRectF(0, 0, 400, 400)), row.cuts) << row.label;
    // With no repair at all the ring would show, but it ends at x = 120 and this rectangle starts
    // at 200. Ring points outside the rectangle do not count.
    EXPECT_FALSE(heal_handle::cutsRepairs({source}, {}, QRectF(200, 200, 100, 100))) << "ring outside R";
}

TEST(HealSourceHandle, TheGrabBandIsSixPointsEitherSideOfTheRingAndNeverInside)
{
    // The handle is filled in by hand, so the band is tested apart from the placement and
    // cutsRepairs can be set freely for the same circles.
    HealSourceHandle handle;
    handle.rect = QRectF(0, 0, 400, 400);
    handle.circles = {QRectF(80, 80, 40, 40)};  // radius 20 at (100, 100)
    handle.repairs = {QRectF(110, 90, 40, 20)};  // radius 20 at (130, 100)
    struct Row {
        const char* label;
        QPointF point;
        bool cuts;
        bool grabs;
    };
    // The point (120, 100) is on the source ring but only 10 points from the repair's centre. It
    // grabs only when cutsRepairs is false; if the ring also shows outside, the part over the
    // repair is left to painting.
    const Row rows[] = {
        {"on the ring", {80, 100}, false, true},
        {"6 outside", {74, 100}, false, true},
        {"past the band", {73.9, 100}, false, false},
        {"6 inside", {86, 100}, false, true},
        {"deeper inside", {86.1, 100}, false, false},
        {"the ring inside a repair, the outline all inside repairs", {120, 100}, false, true},
        {"the ring inside a repair while it also shows outside", {120, 100}, true, false},
        {"outside R", {-1, 100}, false, false},
    };
    for (const Row& row : rows) {
        handle.cutsRepairs = row.cuts;
        EXPECT_EQ(handle.contains(row.point), row.grabs) << row.label;
    }
    // A 2-point source still grabs 6 points around it, centre included.
    handle.circles = {QRectF(98, 98, 4, 4)};
    handle.cutsRepairs = false;
    EXPECT_TRUE(handle.contains({100, 100}));
    EXPECT_TRUE(handle.contains({108, 100}));
    EXPECT_FALSE(handle.contains({108.1, 100}));
    // A handle without circles must answer false and not read a first circle that does not exist.
    handle.circles.clear();
    EXPECT_FALSE(handle.contains({100, 100}));
}

TEST(HealSourceHandle, TheTopmostRepairUnderAPointIsTheLastStrokes)
{
    // With a radius of 0.05 × 400 = 20 points the dabs of stroke 1 sit at x = 210 and 290, and
    // stroke 2 at 218 overlaps the first of them.
    const std::vector<HealStrokeSource> sources{
        strokeOf({dab(0.5, 0.5, 0.05), dab(0.7, 0.5, 0.05)}, HealStrokeSourceState::inUse, 1),
        strokeOf({dab(0.52, 0.5, 0.05)}, HealStrokeSourceState::inUse, 2),
    };
    // The point is the exact centre of stroke 1's dab and 8 points from stroke 2's, so the order
    // in the list decides and not the distance.
    EXPECT_EQ(healStrokeID({210, 120}, sources, imageRect), HealStrokeID::stroke(2)) << "both: the later one";
    EXPECT_EQ(healStrokeID({290, 120}, sources, imageRect), HealStrokeID::stroke(1));
    // The edge belongs to the repair: 140 - 120 is exactly the radius of 20, and a tenth of a
    // point further finds nothing.
    EXPECT_EQ(healStrokeID({290, 140}, sources, imageRect), HealStrokeID::stroke(1)) << "on the edge";
    EXPECT_EQ(healStrokeID({290, 140.1}, sources, imageRect), std::nullopt);
}

TEST(HealSourceHandle, TheMemoComputesOncePerStrokeRectAndDrag)
{
    HealHandleMemo memo;
    const HealStrokeSource stroke = strokeOf({dab(0.5, 0.5, 0.02, brisane::Point{0.7, 0.5})});
    const auto first = memo.handle(stroke, imageRect, std::nullopt);
    EXPECT_EQ(memo.handle(stroke, imageRect, std::nullopt), first);
    EXPECT_EQ(memo.computations(), 1);
    // The third call changes only the drag and the fourth only the rectangle, and each costs one
    // more computation, which takes the count from 1 to 3.
    memo.handle(stroke, imageRect, QSizeF(3, 0));
    memo.handle(stroke, QRectF(0, 0, 400, 200), QSizeF(3, 0));
    EXPECT_EQ(memo.computations(), 3);
}

// --- The outlines ---

int opaquePixels(const QImage& image, QPoint at)
{
    // The result is the alpha of a single pixel, 0 to 255, and not a count of pixels; 0 means
    // nothing was drawn there.
    return qAlpha(image.pixel(at));
}

TEST(HealOutline, ThreeEmphasesAndOneOuterOutlineForOverlappingCircles)
{
    const auto drawn = [](const HealOutline& outline) {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        // A QImage made from a size has undefined contents, so without this fill the checks for
        // alpha 0 would read leftovers.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintHealOutline(painter, outline);
        return image;
    };
    HealOutline pair;
    // The circles have radius 40 around (80, 100) and (120, 100). The second one's left edge
    // therefore passes through (80, 100), the middle of the first, where a merged outline must
    // leave nothing.
    pair.circles = {QRectF(40, 60, 80, 80), QRectF(80, 60, 80, 80)};  // overlapping at x 80…120
    const QImage quiet = drawn(pair);
    EXPECT_GT(opaquePixels(quiet, {40, 100}), 0) << "the outer edge";
    EXPECT_EQ(opaquePixels(quiet, {80, 100}), 0) << "the second circle's edge inside the first is cleared";
    EXPECT_EQ(opaquePixels(quiet, {100, 100}), 0) << "no fill";
    EXPECT_LT(qAlpha(quiet.pixel(40, 100)), 200) << "quiet is translucent";

    pair.emphasis = HealOutline::Emphasis::lifted;
    const QImage lifted = drawn(pair);
    EXPECT_GT(opaquePixels(lifted, {100, 100}), 0) << "lifted fills with the accent";
    // Sampled where both circles overlap, so the fill has to cover the union and not leave the
    // shared part open.
    const QRgb inside = lifted.pixel(100, 100);
    EXPECT_GT(qBlue(inside), qRed(inside));

    HealOutline strong;
    strong.circles = {QRectF(40, 60, 80, 80)};
    strong.emphasis = HealOutline::Emphasis::strong;
    strong.lineStart = QPointF(120, 100);
    strong.lineEnd = QPointF(180, 100);
    const QImage line = drawn(strong);
    // The sample at x = 150 is past the circle's right edge at 120, so only the line can have
    // coloured it.
    EXPECT_GT(opaquePixels(line, {150, 100}), 0) << "the line";
    EXPECT_EQ(opaquePixels(line, {80, 100}), 0) << "strong does not fill";
    // Circle and line together cover (40, 60) to (180, 140). Growing that by 3 on each side gives
    // x 37, y 57, width 146 and height 86. The bounds must include the line, or a repaint limited
    // to them would cut it off.
    EXPECT_EQ(strong.bounds(), QRectF(37, 57, 146, 86)) << "grown by the dark stroke's width";
}

// --- The reveal rules ---

TEST(HealOverlayState, TheRevealFollowsTheFramesStrokes)
{
    const brisane::Uuid frame = brisane::Uuid::random();
    const HealStrokeID one = HealStrokeID::stroke(1);
    const HealStrokeID two = HealStrokeID::stroke(2);
    const HealStrokeID three = HealStrokeID::stroke(3);
    const HealStrokeID spot = HealStrokeID::unstrokedSpot(0);
    // The press point (5, 6) is the value the rows expect back as abortedPress whenever the change
    // ends the drag.
    const auto drag = [](HealStrokeID stroke) {
        return HealSourceDrag{stroke, 0, {}, {stroke, 0, std::nullopt}, QPointF(5, 6), QSizeF()};
    };
    const auto stateOf = [](std::optional<RevealedHealStroke> revealed, bool pending,
                            std::optional<HealSourceDrag> dragging = std::nullopt) {
        return HealOverlayState{std::move(revealed), pending, std::move(dragging), std::nullopt};
    };
    // before and now are the frame with its stroke list on either side of the change; the members
    // after pending are the state expected afterwards.
    struct Row {
        const char* label;
        HealOverlayState state;
        HealRevealKey before, now;
        int pending;
        std::optional<HealStrokeID> revealed;
        bool revealPending;
        bool dragging;
        std::optional<QPointF> abortedPress;
    };
    // An owed reveal picks the highest number among the strokes that are new: from one, three,
    // two, spot it takes three although two comes later. It is settled only once no stroke is
    // pending, and a drag holds it back. Losing the dragged stroke ends the drag, while losing the
    // revealed one clears just the reveal.
    const std::vector<Row> rows{
        {"another frame forgets everything and ends the drag",
         stateOf(RevealedHealStroke{frame, one}, true, drag(one)),
         {frame, {one}}, {brisane::Uuid::random(), {one}}, 0, std::nullopt, false, false, QPointF(5, 6)},
        {"a stroke appended keeps the reveal and the drag",
         stateOf(RevealedHealStroke{frame, one}, false, drag(one)),
         {frame, {one}}, {frame, {one, two}}, 0, one, false, true, std::nullopt},
        {"the revealed stroke went away", stateOf(RevealedHealStroke{frame, two}, false, drag(one)),
         {frame, {one, two}}, {frame, {one}}, 0, std::nullopt, false, true, std::nullopt},
        {"the dragged stroke went away", stateOf(RevealedHealStroke{frame, two}, false, drag(one)),
         {frame, {one, two}}, {frame, {two}}, 0, two, false, false, QPointF(5, 6)},
        {"an unstroked spot stays while strokes are only appended", stateOf(RevealedHealStroke{frame, spot}, false),
         {frame, {spot}}, {frame, {spot, one}}, 0, spot, false, false, std::nullopt},
        {"an unstroked spot goes when anything was removed", stateOf(RevealedHealStroke{frame, spot}, false),
         {frame, {one, spot}}, {frame, {spot}}, 0, std::nullopt, false, false, std::nullopt},
        {"an owed reveal goes to the newest stroke that appeared", stateOf(RevealedHealStroke{frame, one}, true),
         {frame, {one}}, {frame, {one, three, two, spot}}, 0, three, false, false, std::nullopt},
        {"and stays owed while strokes are pending", stateOf(std::nullopt, true), {frame, {one}}, {frame, {one, two}}, 1, two,
         true, false, std::nullopt},
        {"not during a drag", stateOf(std::nullopt, true, drag(one)), {frame, {one}}, {frame, {one, two}}, 0, std::nullopt,
         true, true, std::nullopt},
        {"unstroked spots are never revealed for it", stateOf(std::nullopt, true), {frame, {}}, {frame, {spot}}, 0,
         std::nullopt, true, false, std::nullopt},
    };
    // Each row is copied because healRevealKeyChanged changes the state it is given, and the table
    // is const.
    for (Row row : rows) {
        healRevealKeyChanged(row.state, row.before, row.now, row.pending);
        EXPECT_EQ(row.state.revealed ? std::optional(row.state.revealed->id) : std::nullopt, row.revealed) << row.label;
        EXPECT_EQ(row.state.revealPending, row.revealPending) << row.label;
        EXPECT_EQ(row.state.drag.has_value(), row.dragging) << row.label;
        EXPECT_EQ(row.state.abortedPress, row.abortedPress) << row.label;
    }
}

TEST(HealOverlayState, TheResetKeepsAnAbortedPressOnlyWhenAskedTo)
{
    const HealStrokeID one = HealStrokeID::stroke(1);
    HealOverlayState state{RevealedHealStroke{std::nullopt, one}, true,
                           HealSourceDrag{one, 0, {}, {one, 0, std::nullopt}, QPointF(1, 2), QSizeF()}, std::nullopt};
    // The copy leaves the original untouched, so both halves of the test start from the same
    // reveal and drag.
    HealOverlayState kept = state;
    resetHealOverlay(kept, true);
    // The drag's press point moves into abortedPress, so the button still held down can be ignored
    // until it is released.
    EXPECT_EQ(kept.abortedPress, QPointF(1, 2));
    EXPECT_FALSE(kept.drag || kept.revealed || kept.revealPending);
    // This half starts with a press already aborted and no drag; a reset without the flag must
    // clear that old press too.
    state.abortedPress = QPointF(9, 9);
    state.drag.reset();
    resetHealOverlay(state, false);
    EXPECT_EQ(state.abortedPress, std::nullopt);
}

}  // namespace
}  // namespace quessel
