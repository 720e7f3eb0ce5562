// The COLOR GRADING section in the inspector over the real model: closed by default, shown
// only for colour negatives and held while the frame awaits a film base; a wheel drag is one
// stream bracket and one recipe write per move of its channel's two fields; the double-click
// reset and the row resets; in the 375-point column at every text size, every segment of the
// Adjust picker and every wheel whole, at their full sizes wherever they fit.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/inspector/ColorGradingSection.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "app/viewkit/SegmentedPicker.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "shell/WholeOnScreen.h"

namespace quessel {
namespace {

using brisane::NegativeConversionRecipe;
using C = ColorGradeWheelChannel;

// The pointer on `disc` at `hue` degrees and `amount` percent of its full-strength radius.
QPoint pointFor(const ColorGradeWheelDisc& disc, double hue, double amount)
{
    const double d = disc.diameter();
    // Full strength lies 7 inside the disc's edge. On a disc 110 across the radius is 48, so hue
    // 90 at 50 percent gives r = 24 and the point (55, 31), straight above the centre. Hue turns
    // anticlockwise from the right, and since y grows downwards on screen the sine is subtracted.
    const double r = (d / 2 - 7) * amount / 100;
    const double radians = hue * M_PI / 180;
    // The mouse works in whole pixels, so hue and amount read back from such a point are slightly
    // off. On that same disc half a pixel is about one percent of amount, which is why the tests
    // compare with a tolerance.
    return {int(std::lround(d / 2 + r * std::cos(radians))), int(std::lround(d / 2 - r * std::sin(radians)))};
}

// The ten grade fields of a recipe in their stored order.
std::array<double, 10> gradeFields(const NegativeConversionRecipe& r)
{
    // Turns the fields into one value that can be compared at once. The test of the double-click
    // on a wheel writes its expected numbers in this same order, so a change here has to be made
    // there too. Recipe fields outside grading are not covered.
    return {r.gradeShadowsHue,     r.gradeShadowsAmount, r.gradeMidtonesHue, r.gradeMidtonesAmount,
            r.gradeHighlightsHue,  r.gradeHighlightsAmount, r.gradeGlobalHue, r.gradeGlobalAmount,
            r.gradeBlending,       r.gradeBalance};
}

// Sets up an inspector on a model with one selected frame, a colour negative, and counts the
// model's announcements that its jobs changed. Tests act on the widgets and read the outcome from
// the recipe.
class ColorGradingSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        // The frame must be selected before the film type is set, because updateActiveRecipe() is
        // given no frame and writes to the active one.
        model().selectFrames({frame});
        setFilmType(brisane::FilmType::colorNegative);
        view.resize(360, 2600);
        // Needed for the visibility checks: isVisible() is false for a child as long as its window
        // has not been shown.
        view.show();
        // Connected last, so the changes made while setting up are not counted. The view is the
        // context object, which ends the connection when the view is destroyed.
        QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, &view,
                         [this](WorkspaceProperty property) {
                             if (property == WorkspaceProperty::jobs)
                                 ++jobsChanges;
                         });
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looks the job up anew on each call, so it reads the present state. A test that compares
    // before and after has to take a copy first.
    const NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    void setFilmType(brisane::FilmType type)
    {
        // Edits a copy and hands the whole recipe back, so the change passes through the model and
        // its announcements as any other edit does.
        NegativeConversionRecipe edited = recipe();
        edited.filmType = type;
        ASSERT_TRUE(model().updateActiveRecipe(edited, true));
    }
    // Opens the section if it is closed, so a call can change what is on screen. Tests about the
    // closed state ask the view directly instead. The section is fetched each time because a
    // change of text size replaces it.
    ColorGradingSection& section()
    {
        ColorGradingSection* shown = view.colorGradingSection();
        EXPECT_NE(shown, nullptr);
        if (!shown->isExpanded())
            shown->toggle();
        return *shown;
    }
    // Goes through section(), so the controls are reached with the section open.
    ColorGradingControls& controls() { return section().controls(); }

    // Declared before the view, which is built from this bench's model and settings and must be
    // destroyed before them.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
    int jobsChanges = 0;
};

TEST_F(ColorGradingSectionTest, ClosedByDefaultShownForColourNegativesOnlyAndHeldWhileAwaitingAFilmBase)
{
    // Taken from the view and not through section(), which would open it and spoil the check of
    // the closed state.
    ColorGradingSection* shown = view.colorGradingSection();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), "COLOR GRADING");
    EXPECT_EQ(shown->key(), "colorGrading");
    EXPECT_FALSE(shown->isExpanded());
    EXPECT_TRUE(view.slot(InspectorSlot::colorGrading).isVisible());

    setFilmType(brisane::FilmType::blackAndWhite);
    EXPECT_FALSE(view.slot(InspectorSlot::colorGrading).isVisible());
    setFilmType(brisane::FilmType::colorNegative);
    EXPECT_TRUE(view.slot(InspectorSlot::colorGrading).isVisible());

    // Fetched before the frame is put on hold, so the section is already open and the click below
    // meets a wheel that is on screen.
    ColorGradeWheel& wheel = controls().wheel(C::midtones);
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(view.slot(InspectorSlot::colorGrading).isEnabled());
    EXPECT_DOUBLE_EQ(wheel.drawnOpacity(), 0.7);
    // A copy, since recipe() would show the state after the click. The click aims well off the
    // centre, at hue 90 and amount 50, so a wheel that still reacted would change the fields
    // visibly.
    const NegativeConversionRecipe before = recipe();
    QTest::mouseClick(&wheel.disc(), Qt::LeftButton, {}, pointFor(wheel.disc(), 90, 50));
    EXPECT_EQ(gradeFields(recipe()), gradeFields(before));
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    model().setFilmBaseApplyPendingIDs({});
    EXPECT_EQ(wheel.drawnOpacity(), 1);
}

TEST_F(ColorGradingSectionTest, AFreshRecipeShowsTheWheelsAtZeroBlending50AndBalance0)
{
    // With no wheel picked out, the three tonal wheels show together and the global one stays
    // hidden until its segment is chosen.
    for (C channel : {C::shadows, C::midtones, C::highlights}) {
        EXPECT_TRUE(controls().wheel(channel).isVisible());
        EXPECT_EQ(controls().wheel(channel).readout().text(), "0");
    }
    EXPECT_FALSE(controls().wheel(C::global).isVisible());
    EXPECT_EQ(controls().blendingRow().valueBox().text(), "50");
    EXPECT_EQ(controls().balanceRow().valueBox().text(), "0");
}

TEST_F(ColorGradingSectionTest, AWheelDragIsOneBracketAndOneRecipeWritePerMoveOfItsTwoFields)
{
    // What one write through the recipe binding announces.
    jobsChanges = 0;
    // Measures how many announcements one write causes instead of assuming one; if it were two,
    // each move of the drag would have to cause two as well. The exposure set here also serves
    // below, to show that the drag leaves other fields alone.
    view.recipeBinding().edit([](NegativeConversionRecipe& r) { r.exposure = 0.25; });
    const int oneWrite = jobsChanges;
    // With zero announcements the comparison in the loop would hold even if a move wrote nothing.
    ASSERT_GT(oneWrite, 0);
    const std::size_t stepsBefore = model().undoStack().size();

    ColorGradeWheelDisc& disc = controls().wheel(C::highlights).disc();
    // The drag starts at the centre, where the amount is 0, and goes outwards while the hue turns,
    // so both fields change along the way. The press counts as the first write.
    const QPoint path[] = {pointFor(disc, 0, 0), pointFor(disc, 10, 20), pointFor(disc, 20, 30), pointFor(disc, 30, 40)};
    NegativeConversionRecipe previous = recipe();
    for (std::size_t at = 0; at < std::size(path); ++at) {
        jobsChanges = 0;
        if (at == 0)
            QTest::mousePress(&disc, Qt::LeftButton, {}, path[at]);
        else
            QTest::mouseMove(&disc, path[at]);
        EXPECT_EQ(jobsChanges, oneWrite) << "move " << at;
        EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
        // Only the highlights pair changed.
        NegativeConversionRecipe expected = previous;
        // The expected recipe is the previous one with just the highlights pair taken from the new
        // one. If it equals the new recipe, the other eight fields have not moved.
        expected.gradeHighlightsHue = recipe().gradeHighlightsHue;
        expected.gradeHighlightsAmount = recipe().gradeHighlightsAmount;
        EXPECT_EQ(gradeFields(recipe()), gradeFields(expected)) << "move " << at;
        EXPECT_EQ(recipe().exposure, 0.25);
        previous = recipe();
    }
    // Released where the last move ended, so the release only has to close the stream and brings
    // no new position.
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, path[3]);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_NEAR(recipe().gradeHighlightsHue, 30, 1.5);
    EXPECT_NEAR(recipe().gradeHighlightsAmount, 40, 1.5);
    EXPECT_EQ(controls().wheel(C::highlights).readout().text(),
              QString::number(std::lround(recipe().gradeHighlightsAmount)));
    // An upper bound: a drag that added a step per move would end at four or more.
    EXPECT_LE(model().undoStack().size(), stepsBefore + 1) << "the drag is at most one step";
}

TEST_F(ColorGradingSectionTest, ClosingTheSectionMidDragEndsTheStreamOnce)
{
    // The wheel is fetched while the section is open and is used again after closing, when
    // controls() would open the section once more.
    ColorGradeWheelDisc& disc = controls().wheel(C::shadows).disc();
    QTest::mousePress(&disc, Qt::LeftButton, {}, pointFor(disc, 200, 50));
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    // Called on the view's section directly, since section() may itself toggle. Hiding the disc
    // has to end its stream, as the button is still held and no release has come.
    view.colorGradingSection()->toggle();
    EXPECT_FALSE(disc.isVisible());
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    // The late release must not end the stream a second time; the count stays at 0 and does not
    // fall below it.
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, pointFor(disc, 200, 50));
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_NEAR(recipe().gradeShadowsHue, 200, 1.5);
}

TEST_F(ColorGradingSectionTest, ADoubleClickLeavesTheAmountAtZeroAndTheHueAtTheClickedAngle)
{
    // Shadows, midtones, blending and balance all start away from their defaults, with values that
    // differ from one another, so a reset reaching beyond the midtones amount would show in the
    // comparison at the end.
    NegativeConversionRecipe graded = recipe();
    graded.gradeShadowsHue = 12;
    graded.gradeShadowsAmount = 34;
    graded.gradeMidtonesHue = 56;
    graded.gradeMidtonesAmount = 78;
    graded.gradeBlending = 20;
    graded.gradeBalance = -30;
    ASSERT_TRUE(model().updateActiveRecipe(graded, true));

    ColorGradeWheelDisc& disc = controls().wheel(C::midtones).disc();
    const QPoint left = pointFor(disc, 180, 60);
    // The first press of the pair is an ordinary one and moves the wheel to hue 180; the
    // double-click then brings the amount to 0 and leaves that hue, so the old 56 does not return.
    QTest::mousePress(&disc, Qt::LeftButton, {}, left);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, left);
    QTest::mouseDClick(&disc, Qt::LeftButton, {}, left);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, left);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_NEAR(recipe().gradeMidtonesHue, 180, 1);
    EXPECT_EQ(recipe().gradeMidtonesAmount, 0);
    EXPECT_EQ(controls().wheel(C::midtones).readout().text(), "0");
    // The midtones hue is copied from the recipe because it was checked above with a tolerance and
    // need not be exactly 180. The remaining values must match exactly.
    const std::array<double, 10> others{12, 34, recipe().gradeMidtonesHue, 0, 0, 0, 0, 0, 20, -30};
    EXPECT_EQ(gradeFields(recipe()), others);
}

TEST_F(ColorGradingSectionTest, DoubleClickingARowsNameRestoresItsDefaultAsAStepOfItsOwn)
{
    NegativeConversionRecipe graded = recipe();
    graded.gradeBlending = 20;
    graded.gradeBalance = -30;
    ASSERT_TRUE(model().updateActiveRecipe(graded, true));
    // The pointer to member lets one loop read either field from the recipe while the row supplies
    // the label to double-click.
    struct Case {
        SliderRow* row;
        double NegativeConversionRecipe::* field;
        double restored;
    };
    const Case cases[] = {{&controls().blendingRow(), &NegativeConversionRecipe::gradeBlending, 50},
                          {&controls().balanceRow(), &NegativeConversionRecipe::gradeBalance, 0}};
    for (const Case& c : cases) {
        // Counted anew for each row, so each reset has to add exactly one step and two resets
        // cannot share one.
        const std::size_t steps = model().undoStack().size();
        QTest::mouseDClick(&c.row->nameLabel(), Qt::LeftButton);
        EXPECT_EQ(recipe().*c.field, c.restored) << c.row->spec().label.toStdString();
        EXPECT_EQ(model().undoStack().size(), steps + 1) << c.row->spec().label.toStdString();
    }
    EXPECT_EQ(controls().blendingRow().valueBox().text(), "50");
}

TEST_F(ColorGradingSectionTest, InTheInspectorColumnEverySegmentAndEveryWheelIsWholeAtEveryTextSize)
{
    // Diameters for the wheels: midtones alone in its row, tonal for shadows and highlights side
    // by side, focused for a wheel shown by itself.
    struct Case {
        TextSizeStep step;
        bool fullSizes;  // the specified diameters and the picker's ideal width all fit
        double midtones, tonal, focused;
    };
    // The three diameters in a row are 110, 96 and 168 times one factor: 1.15, 1.3, 1.5 and 1.75
    // from small to extra large. For small that is 126.5, 110.4 and 193.2. A changed base size or
    // factor has to be carried through the whole column or row.
    const Case cases[] = {
        {TextSizeStep::small, true, 126.5, 110.4, 193.2},
        {TextSizeStep::medium, true, 143, 124.8, 218.4},
        {TextSizeStep::large, false, 165, 144, 252},
        {TextSizeStep::extraLarge, false, 192.5, 168, 294},
    };
    view.setUsesLegacyScrollers(true);  // the scroll bar always takes its width, as on the desktop
    view.resize(375, 2600);
    for (const Case& c : cases) {
        test::StyleTextSizeKept kept;
        ASSERT_NE(kept.style(), nullptr);
        kept.style()->setTextSize(c.step);  // what the main window does first
        bench.settings.setTextSize(c.step);
        // The change of size makes the sections anew, so these events must run before the controls
        // are fetched. Fetching them opens the new section, whose layout then needs the second set
        // of rounds.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        ColorGradingControls& shown = controls();
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        const std::string size = std::to_string(int(c.step));

        SegmentedPicker& picker = shown.focusPicker();
        for (int i = 0; i < picker.count(); ++i)
            EXPECT_TRUE(test::wholeOnScreen(picker.segment(i))) << size << " segment " << picker.segment(i).text().toStdString();
        EXPECT_TRUE(test::wholeOnScreen(shown.adjustLabel())) << size;
        // At the two larger sizes the picker may be narrower than its ideal width; there the
        // segments still have to be whole, which is checked above.
        if (c.fullSizes) {
            EXPECT_EQ(picker.width(), picker.sizeHint().width()) << size << ": the full padding";
        }

        const ColorGradeWheel& midtones = shown.wheel(C::midtones);
        const ColorGradeWheel& shadows = shown.wheel(C::shadows);
        const ColorGradeWheel& highlights = shown.wheel(C::highlights);
        for (const ColorGradeWheel* wheel : {&midtones, &shadows, &highlights}) {
            EXPECT_TRUE(test::wholeOnScreen(wheel->disc())) << size << " " << wheel->title().toStdString();
            EXPECT_TRUE(test::wholeOnScreen(wheel->titleLabel())) << size << " " << wheel->title().toStdString();
            EXPECT_TRUE(test::wholeOnScreen(wheel->readout())) << size << " " << wheel->title().toStdString();
        }
        // right() is the last column that belongs to the wheel, so a smaller value means the two
        // do not overlap and shadows stands on the left.
        EXPECT_LT(shadows.geometry().right(), highlights.geometry().left()) << size;
        EXPECT_DOUBLE_EQ(midtones.diameter(), c.midtones) << size << ": alone in its row, it keeps its size";
        EXPECT_DOUBLE_EQ(shadows.diameter(), highlights.diameter()) << size;
        if (c.fullSizes) {
            EXPECT_DOUBLE_EQ(shadows.diameter(), c.tonal) << size;
        } else {
            EXPECT_LE(shadows.diameter(), c.tonal) << size << ": side by side they may give way";
        }
        // Bounds how far the pair may shrink: at the large size between 115.2 and 144, at extra
        // large between 134.4 and 168. For the smaller two sizes the equality above is stricter.
        EXPECT_GE(shadows.diameter(), 0.8 * c.tonal) << size << ": but no more than the column asks";

        QTest::mouseClick(&picker.segment(4), Qt::LeftButton);  // "Global"
        const ColorGradeWheel& global = shown.wheel(C::global);
        EXPECT_TRUE(test::wholeOnScreen(global.disc())) << size;
        EXPECT_DOUBLE_EQ(global.diameter(), c.focused) << size << ": alone in its row, it keeps its size";
        EXPECT_TRUE(test::wholeOnScreen(shown.globalNote())) << size;
        // Returns to the view with three wheels. The choice outlives a change of text size, so
        // without this the next round would start on the global wheel.
        QTest::mouseClick(&picker.segment(0), Qt::LeftButton);

        // Puts both the style and the settings back to small, so each round starts from the same
        // size.
        kept.style()->setTextSize(TextSizeStep::small);
        bench.settings.setTextSize(TextSizeStep::small);
        QCoreApplication::processEvents();
    }
}

// The sections are made anew when the text size changes; the wheel chosen stays chosen.
TEST_F(ColorGradingSectionTest, AChangeOfTextSizeKeepsTheChosenWheel)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    // The segment is found by the value of the enum, so the picker's segments must stand in the
    // order of ColorGradingFocus.
    QTest::mouseClick(&controls().focusPicker().segment(int(ColorGradingFocus::highlights)), Qt::LeftButton);
    // Two changes in a row show that the choice is carried over again from controls that were
    // themselves made anew.
    for (const TextSizeStep step : {TextSizeStep::extraLarge, TextSizeStep::medium}) {
        // Kept for its address alone; after the change of size the old controls must not be read
        // through it.
        const ColorGradingControls* before = &controls();
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        EXPECT_NE(&controls(), before) << int(step) << ": made anew";
        EXPECT_EQ(controls().gradingFocus(), ColorGradingFocus::highlights) << int(step);
        // The focus and the picker's index are checked separately, because the new picker could
        // show one segment while the wheels follow another.
        EXPECT_EQ(controls().focusPicker().currentIndex(), int(ColorGradingFocus::highlights)) << int(step);
    }
}

}  // namespace
}  // namespace quessel
