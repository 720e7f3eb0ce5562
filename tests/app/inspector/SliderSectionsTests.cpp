// The Tone, Colour and Presence sections in the inspector over the real model: their rows in
// order with their ranges, formats, defaults and tracks, the mirrored rows, the rows and the
// section that only colour negatives show, a drag as one undo step with its stream bracket.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/inspector/InspectorView.h"
#include "app/inspector/SliderSection.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using brisane::NegativeConversionRecipe;

class SliderSectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        view.resize(340, 2400);
        // Qt reports a widget as visible only when its ancestors are shown too, so the visibility
        // checks in these tests need the view on screen.
        view.show();
        // toggle() flips the state, so it is called only on a closed section; calling it on an
        // open one would close it.
        for (SliderSection* section : {view.toneSection(), view.colorSection(), view.presenceSection()})
            if (!section->isExpanded())
                section->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looks the job up on each call, so a test sees the recipe as the latest edit left it. The
    // frame must be in the model.
    const NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    void setFilmType(brisane::FilmType type)
    {
        // The model takes a whole recipe, so the current one is copied and one field changed. A
        // fresh recipe here would reset the values that the tests stored before.
        NegativeConversionRecipe edited = recipe();
        edited.filmType = type;
        // A fatal assertion ends only this helper; the test that called it goes on.
        ASSERT_TRUE(model().updateActiveRecipe(edited, true));
    }
    // Lists a section's rows whether or not they are showing, which lets the order be checked
    // while the film type hides some of them.
    static QStringList labels(const SliderSection& section)
    {
        QStringList shown;
        for (SliderRow* row : section.rows())
            shown << row->spec().label;
        return shown;
    }
    // Lists only the rows on screen. A row inside a hidden or closed section does not count as
    // visible, so the section must be open for this to say anything about single rows.
    static QStringList shownLabels(const SliderSection& section)
    {
        QStringList shown;
        for (SliderRow* row : section.rows())
            if (row->isVisible())
                shown << row->spec().label;
        return shown;
    }

    // The view is built from the bench's model and settings, so the bench is declared first:
    // members are made in this order and destroyed in the reverse one.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(SliderSectionsTest, EachSectionHasItsRowsInOrderWithTheirRangesFormatsDefaultsAndTracks)
{
    EXPECT_EQ(view.toneSection()->title(), "TONE");
    EXPECT_EQ(view.colorSection()->title(), "COLOR");
    EXPECT_EQ(view.presenceSection()->title(), "PRESENCE");
    EXPECT_EQ(labels(*view.toneSection()), QStringList({"Exposure", "Black point", "White point", "Midpoint", "Shadows",
                                                        "Darks", "Lights", "Highlights", "Contrast"}));
    // The fresh frame has no film type set, so this section is hidden at this point; its rows
    // exist all the same.
    EXPECT_EQ(labels(*view.colorSection()), QStringList({"Temperature", "Tint", "Red", "Green", "Blue"}));
    EXPECT_EQ(labels(*view.presenceSection()),
              QStringList({"Texture", "Clarity", "Dehaze", "Vibrance", "Saturation"}));

    struct Expected {
        SliderSection* section;
        const char* label;
        // Bounds and default are in the terms the user sees. For the mirrored rows the recipe
        // stores another number, which the next test covers.
        double lower, upper, defaultValue;
        const char* format;
        // The box drops what the format would add at the default: "%+.2f" alone would print 0 as
        // "+0.00" and "%.3f" would print 1 as "1.000", yet the boxes show "0" and "1".
        const char* boxAtDefault;
        SliderTrack track;
    };
    // Darks, Lights, Clarity and Vibrance are not in this table; only their place in the order is
    // checked, above.
    const Expected table[] = {
        {view.toneSection(), "Exposure", -4, 4, 0, "%+.2f", "0", SliderTrack::greyRamp},
        {view.toneSection(), "Black point", -0.25, 0.25, 0, "%+.3f", "0", SliderTrack::greyRamp},
        {view.toneSection(), "White point", 0.75, 1.25, 1, "%.3f", "1", SliderTrack::greyRamp},
        {view.toneSection(), "Midpoint", 0.5, 2, 1, "%.2f", "1", SliderTrack::greyRamp},
        {view.toneSection(), "Shadows", -200, 200, 0, "%+.0f", "0", SliderTrack::greyRamp},
        {view.toneSection(), "Highlights", -200, 200, 0, "%+.0f", "0", SliderTrack::greyRamp},
        {view.toneSection(), "Contrast", -100, 100, 0, "%+.0f", "0", SliderTrack::greyRamp},
        {view.colorSection(), "Temperature", -100, 100, 0, "%+.0f", "0", SliderTrack::temperature},
        {view.colorSection(), "Tint", -100, 100, 0, "%+.0f", "0", SliderTrack::tint},
        {view.colorSection(), "Red", -100, 100, 0, "%+.0f", "0", SliderTrack::red},
        {view.colorSection(), "Green", -100, 100, 0, "%+.0f", "0", SliderTrack::green},
        {view.colorSection(), "Blue", -100, 100, 0, "%+.0f", "0", SliderTrack::blue},
        {view.presenceSection(), "Texture", -100, 100, 0, "%+.0f", "0", SliderTrack::greyRamp},
        {view.presenceSection(), "Dehaze", -100, 100, 0, "%+.0f", "0", SliderTrack::greyRamp},
        {view.presenceSection(), "Saturation", -100, 100, 0, "%+.0f", "0", SliderTrack::greyRamp},
    };
    for (const Expected& expected : table) {
        SliderRow* row = expected.section->row(expected.label);
        // Stops the test on a label that finds no row, before the pointer is used below.
        ASSERT_NE(row, nullptr) << expected.label;
        EXPECT_EQ(row->slider().lowerBound(), expected.lower) << expected.label;
        EXPECT_EQ(row->slider().upperBound(), expected.upper) << expected.label;
        EXPECT_EQ(row->spec().defaultValue, expected.defaultValue) << expected.label;
        EXPECT_EQ(row->spec().track, expected.track) << expected.label;
        EXPECT_EQ(row->spec().format, expected.format) << expected.label;
        EXPECT_EQ(row->valueBox().text(), expected.boxAtDefault) << expected.label;
        EXPECT_FALSE(row->effectiveHelp().isEmpty()) << expected.label;
    }
}

TEST_F(SliderSectionsTest, MirroredRowsStoreTheValueSeenTheOtherWayRound)
{
    // Tint and Vibrance are shown only for colour film, so the type is set before their sliders
    // are used.
    setFilmType(brisane::FilmType::colorNegative);
    struct Case {
        SliderSection* section;
        const char* label;
        double shown;
        // A pointer to member lets each case name the recipe field it must change;
        // `recipe().*c.field` reads it after the edit.
        double NegativeConversionRecipe::* field;
        double stored;
    };
    // Mirrored rows reflect the value about their default. Around 0 the sign flips, so 0.25 is
    // stored as -0.25; the white point turns around 1, so 1.25 is stored as 2 − 1.25 = 0.75.
    // Exposure, Tint and Vibrance are stored as shown.
    const Case cases[] = {
        {view.toneSection(), "Black point", 0.25, &NegativeConversionRecipe::blackPoint, -0.25},
        {view.toneSection(), "White point", 1.25, &NegativeConversionRecipe::whitePoint, 0.75},
        {view.toneSection(), "Contrast", 40, &NegativeConversionRecipe::contrast, -40},
        {view.presenceSection(), "Dehaze", 30, &NegativeConversionRecipe::dehaze, -30},
        {view.toneSection(), "Exposure", 1.5, &NegativeConversionRecipe::exposure, 1.5},
        {view.colorSection(), "Tint", -20, &NegativeConversionRecipe::tint, -20},
        {view.presenceSection(), "Vibrance", 15, &NegativeConversionRecipe::vibrance, 15},
    };
    for (const Case& c : cases) {
        SliderRow* row = c.section->row(c.label);
        row->slider().onValueChosen(c.shown);
        EXPECT_DOUBLE_EQ(recipe().*c.field, c.stored) << c.label;
        // The value has been to the recipe and back by now, so a mirror applied in one direction
        // only would show up here.
        EXPECT_DOUBLE_EQ(row->slider().value(), c.shown) << c.label;
    }

    // A stored value from elsewhere shows mirrored too.
    NegativeConversionRecipe edited = recipe();
    // Shown as 2 − 1.1 = 0.9, and the dehaze of 12 below as -12.
    edited.whitePoint = 1.1;
    edited.dehaze = 12;
    ASSERT_TRUE(model().updateActiveRecipe(edited, true));
    EXPECT_EQ(view.toneSection()->row("White point")->valueBox().text(), "0.9");
    EXPECT_EQ(view.presenceSection()->row("Dehaze")->valueBox().text(), "-12");
}

TEST_F(SliderSectionsTest, TheColourSectionAndTheColourPresenceRowsFollowTheFilmType)
{
    struct Case {
        const char* what;
        std::function<void(NegativeConversionRecipe&)> change;
        bool colour;
    };
    // Colour negatives show the colour controls, and so does the identity stage, even with the
    // film type set to black and white. An automatic type with no analysis counts as not colour.
    const Case cases[] = {
        {"automatic without an analysis", [](NegativeConversionRecipe&) {}, false},
        {"black and white", [](NegativeConversionRecipe& r) { r.filmType = brisane::FilmType::blackAndWhite; }, false},
        {"colour negative", [](NegativeConversionRecipe& r) { r.filmType = brisane::FilmType::colorNegative; }, true},
        {"identity stage",
         [](NegativeConversionRecipe& r) {
             r.filmType = brisane::FilmType::blackAndWhite;
             r.conversionStage = brisane::ConversionStage::identity;
         },
         true},
    };
    for (const Case& c : cases) {
        // Each case edits a default recipe and not the one before it, so a film type or stage
        // cannot leak from case to case.
        NegativeConversionRecipe edited;
        c.change(edited);
        ASSERT_TRUE(model().updateActiveRecipe(edited, true)) << c.what;
        // The colour section goes as a whole, while Presence stays and loses only its last two
        // rows.
        EXPECT_EQ(view.slot(InspectorSlot::color).isVisible(), c.colour) << c.what;
        const QStringList expected = c.colour ? QStringList({"Texture", "Clarity", "Dehaze", "Vibrance", "Saturation"})
                                              : QStringList({"Texture", "Clarity", "Dehaze"});
        EXPECT_EQ(shownLabels(*view.presenceSection()), expected) << c.what;
    }
}

TEST_F(SliderSectionsTest, HiddenColourRowsKeepTheirStoredValues)
{
    setFilmType(brisane::FilmType::colorNegative);
    view.presenceSection()->row("Saturation")->slider().onValueChosen(25);
    view.colorSection()->row("Temperature")->slider().onValueChosen(-10);
    // The change to black and white hides both rows but must not reset them: the stored 25 and -10
    // are still there if the user goes back to colour.
    setFilmType(brisane::FilmType::blackAndWhite);
    EXPECT_FALSE(view.slot(InspectorSlot::color).isVisible());
    EXPECT_EQ(recipe().saturation, 25);
    EXPECT_EQ(recipe().temperature, -10);
}

TEST_F(SliderSectionsTest, ADragInASectionIsOneUndoStepWithOneStreamAndStampsTheModelsVersion)
{
    TrackSlider& slider = view.presenceSection()->row("Texture")->slider();
    const int y = slider.height() / 2;
    // Texture runs from -100 to 100 with 0 in the middle. Pressing just right of the centre and
    // dragging to the right end therefore leaves a value above 0.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2 + 4, y));
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    // Moves in steps of 15 pixels, so the slider reports several values during one drag; together
    // they must still make a single undo step.
    for (int x = slider.width() / 2 + 10; x < slider.width() - 10; x += 15)
        QTest::mouseMove(&slider, QPoint(x, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 10, y));
    // The press opened one stream and the release must close it; a count left at 1 would mean the
    // model still takes the drag to be running.
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    // Nothing before the drag edits the recipe, so the stack holds the drag's step alone.
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_GT(recipe().texture, 0);
    EXPECT_EQ(recipe().presenceAlgorithmVersion, "presence-v1") << "stamped by the model's commit";
}

TEST_F(SliderSectionsTest, WhileTheFrameAwaitsAFilmBaseTheColourRowsAreDisabled)
{
    setFilmType(brisane::FilmType::colorNegative);
    // The hold applies to the frames in this set; the empty set further down lifts it.
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(view.colorSection()->row("Temperature")->isEnabled());
    // The rows are disabled and not the section around them, because a disabled parent would
    // disable this button too.
    EXPECT_TRUE(view.colorSection()->headerButton().isEnabled()) << "the section still opens and closes";
    EXPECT_FALSE(view.toneSection()->row("Exposure")->isEnabled());
    EXPECT_FALSE(view.presenceSection()->row("Texture")->isEnabled());
    model().setFilmBaseApplyPendingIDs({});
    EXPECT_TRUE(view.colorSection()->row("Temperature")->isEnabled());
}

TEST_F(SliderSectionsTest, WhileMaskingTheRegularSectionsAreNotShown)
{
    model().setActiveTool(WorkspaceModel::Tool::mask);
    // Arming the mask tool takes the sections away instead of hiding them, and the accessor
    // returns null. Pointers to sections or rows must not be kept across this change.
    EXPECT_EQ(view.toneSection(), nullptr);
    EXPECT_FALSE(view.slot(InspectorSlot::tone).isVisible());
    model().setActiveTool(std::nullopt);
    QCoreApplication::processEvents();  // the fresh scroll view shows on the next turn
    ASSERT_NE(view.toneSection(), nullptr);
    EXPECT_TRUE(view.slot(InspectorSlot::tone).isVisible());
}

TEST_F(SliderSectionsTest, TheSectionsFollowTheActiveFrame)
{
    // Adding a frame does not select it, so the next slider edit still goes to the first frame.
    const brisane::Uuid other = bench.workspace.addFrame("/scans/b.tif");
    view.toneSection()->row("Exposure")->slider().onValueChosen(1.5);
    model().selectFrames({other});
    EXPECT_EQ(view.toneSection()->row("Exposure")->valueBox().text(), "0");
    view.toneSection()->row("Exposure")->slider().onValueChosen(-0.5);
    model().selectFrames({frame});
    EXPECT_EQ(view.toneSection()->row("Exposure")->valueBox().text(), "1.5");
    // The second frame keeps its own -0.5 after the selection has gone back to the first.
    EXPECT_EQ(model().job(other)->recipe.exposure, -0.5);
}

TEST_F(SliderSectionsTest, ANewTextSizeMakesTheSectionsAnewAtThatSize)
{
    QuesselStyle* style = QuesselStyle::ofApplication();
    ASSERT_NE(style, nullptr);
    const TextSizeStep before = style->textSize();
    // Kept as a number and not as a pointer to the box, because the sections are made anew below.
    const double smallPoints = view.toneSection()->row("Exposure")->valueBox().font().pointSizeF();
    style->setTextSize(TextSizeStep::extraLarge);  // what the main window does first
    bench.settings.setTextSize(TextSizeStep::extraLarge);
    // Runs the pending events before the sections are fetched again; anything fetched earlier
    // belongs to the old size.
    QCoreApplication::processEvents();
    ASSERT_NE(view.toneSection(), nullptr);
    EXPECT_GT(view.toneSection()->row("Exposure")->valueBox().font().pointSizeF(), smallPoints);
    // The style belongs to the application and outlasts this test, so the former size is put back
    // for the tests after it.
    style->setTextSize(before);
}

}  // namespace
}  // namespace quessel
