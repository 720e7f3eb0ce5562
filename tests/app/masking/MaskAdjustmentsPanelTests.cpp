// The selected layer's own adjustments: the row table and the header texts without Qt, the
// layer binding and its writers over the real model, and the panel in the real main window
// (groups, rows, curve editor, grading, eyedropper) under Qt Test.

#include <cmath>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/ContextualHelpButton.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/inspector/ColorSectionControls.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "app/inspector/ToneCurveSection.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/WhiteBalancePickerButton.h"
#include "app/masking/MaskAdjustmentRows.h"
#include "app/masking/MaskAdjustmentsPanel.h"
#include "app/masking/MaskLayerBinding.h"
#include "app/masking/MaskingSection.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceProperty.h"
#include "shell/ShellTestBench.h"
#include "support/ScreenshotFile.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using G = MaskAdjustmentGroup;
using Tool = WorkspaceModel::Tool;

// --- Without Qt: the table and the texts ---

TEST(MaskAdjustmentRows, TheTableHoldsEveryRowInOrderWithItsFieldRangeFormatDefaultTrackAndMirror)
{
    // One row of the table as the panel must present it. The pointer to member ties a label to the
    // layer field it edits, and an empty mirror means the shown value is stored unchanged.
    struct Expected {
        G group;
        const char* label;
        double MaskLayer::* field;
        double lower, upper;
        const char* format;
        double defaultValue;
        SliderTrack track;
        std::optional<double> mirror;
        bool colourOnly;
    };
    const SliderTrack grey = SliderTrack::greyRamp;
    // The order matters as much as the values, because the loop below pairs each entry with the
    // row at the same index. Only Black point, White point and Contrast carry a mirror centre: 0,
    // 1 and 0.
    const Expected table[] = {
        {G::tone, "Exposure", &MaskLayer::exposure, -4, 4, "%+.2f", 0, grey, {}, false},
        {G::tone, "Black point", &MaskLayer::blackPoint, -0.25, 0.25, "%+.3f", 0, grey, 0.0, false},
        {G::tone, "White point", &MaskLayer::whitePoint, 0.75, 1.25, "%.3f", 1, grey, 1.0, false},
        {G::tone, "Midpoint", &MaskLayer::midpoint, 0.5, 2, "%.2f", 1, grey, {}, false},
        {G::tone, "Shadows", &MaskLayer::shadows, -200, 200, "%+.0f", 0, grey, {}, false},
        {G::tone, "Darks", &MaskLayer::darks, -200, 200, "%+.0f", 0, grey, {}, false},
        {G::tone, "Lights", &MaskLayer::lights, -200, 200, "%+.0f", 0, grey, {}, false},
        {G::tone, "Highlights", &MaskLayer::highlights, -200, 200, "%+.0f", 0, grey, {}, false},
        {G::tone, "Contrast", &MaskLayer::contrast, -100, 100, "%+.0f", 0, grey, 0.0, false},
        {G::color, "Temperature", &MaskLayer::temperature, -100, 100, "%+.0f", 0, SliderTrack::temperature, {}, false},
        {G::color, "Tint", &MaskLayer::tint, -100, 100, "%+.0f", 0, SliderTrack::tint, {}, false},
        {G::color, "Red", &MaskLayer::redBalance, -100, 100, "%+.0f", 0, SliderTrack::red, {}, false},
        {G::color, "Green", &MaskLayer::greenBalance, -100, 100, "%+.0f", 0, SliderTrack::green, {}, false},
        {G::color, "Blue", &MaskLayer::blueBalance, -100, 100, "%+.0f", 0, SliderTrack::blue, {}, false},
        {G::presence, "Texture", &MaskLayer::texture, -100, 100, "%+.0f", 0, grey, {}, false},
        {G::presence, "Clarity", &MaskLayer::clarity, -100, 100, "%+.0f", 0, grey, {}, false},
        {G::presence, "Dehaze", &MaskLayer::dehaze, -100, 100, "%+.0f", 0, grey, {}, false},
        {G::presence, "Vibrance", &MaskLayer::vibrance, -100, 100, "%+.0f", 0, grey, {}, true},
        {G::presence, "Saturation", &MaskLayer::saturation, -100, 100, "%+.0f", 0, grey, {}, true},
    };
    const std::vector<MaskAdjustmentRow>& rows = maskAdjustmentRows();
    // This has to stop the test on a mismatch, since the loop uses one index for both the rows and
    // the table.
    ASSERT_EQ(rows.size(), std::size(table));
    // A default-constructed layer supplies the neutral value of each field for the reset check at
    // the end of the loop.
    const MaskLayer identity;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        const MaskAdjustmentRow& row = rows[at];
        const Expected& expected = table[at];
        EXPECT_EQ(row.group, expected.group) << expected.label;
        EXPECT_EQ(row.label, expected.label);
        EXPECT_EQ(row.field, expected.field) << expected.label;
        EXPECT_EQ(row.lower, expected.lower) << expected.label;
        EXPECT_EQ(row.upper, expected.upper) << expected.label;
        EXPECT_EQ(row.format, expected.format) << expected.label;
        EXPECT_EQ(row.defaultValue, expected.defaultValue) << expected.label;
        EXPECT_EQ(row.track, expected.track) << expected.label;
        EXPECT_EQ(row.mirrorCentre, expected.mirror) << expected.label;
        EXPECT_EQ(row.colourOnly, expected.colourOnly) << expected.label;
        // The default is a shown value, so it goes through the mirror before it is compared. For
        // White point, 1 reflected about 1 is 1 again, which is why its reset still lands on the
        // neutral field value.
        EXPECT_EQ(maskRowStoredValue(row, row.defaultValue), identity.*row.field)
            << expected.label << ": a reset leaves the layer at identity";
    }
}

TEST(MaskAdjustmentRows, MirroredRowsShowAndStoreTheValueSeenTheOtherWayRound)
{
    // The label must be one from the table, as the find result is dereferenced at once. The row is
    // returned as a copy.
    const auto rowNamed = [](const std::string& label) {
        return *std::ranges::find(maskAdjustmentRows(), label, &MaskAdjustmentRow::label);
    };
    struct Case {
        const char* label;
        double shown;
        double stored;
    };
    // A mirrored row stores twice its centre minus the shown value: Contrast 50 about 0 gives -50,
    // and White point 1.1 about 1 gives 2 - 1.1 = 0.9. Exposure and Midpoint have no mirror and
    // must pass through untouched.
    for (const Case& c : {Case{"Contrast", 50, -50}, Case{"Black point", 0.1, -0.1}, Case{"White point", 1.1, 0.9},
                          Case{"Exposure", 1.5, 1.5}, Case{"Midpoint", 1.2, 1.2}}) {
        EXPECT_NEAR(maskRowStoredValue(rowNamed(c.label), c.shown), c.stored, 1e-12) << c.label;
        // The same pair is checked in the other direction, because a reflection undoes itself. The
        // small tolerance absorbs floating-point rounding in sums such as 2 - 1.1.
        EXPECT_NEAR(maskRowShownValue(rowNamed(c.label), c.stored), c.shown, 1e-12) << c.label;
    }
}

TEST(MaskAdjustmentRows, AFrameThatIsNotColourShowsNeitherColourGroupNorVibranceAndSaturation)
{
    // Collects the labels in the order the rows come back, so the comparisons below check order as
    // well as membership.
    const auto labels = [](G group, bool colour) {
        std::vector<std::string> shown;
        for (const MaskAdjustmentRow* row : maskAdjustmentRowsShown(group, colour))
            shown.push_back(row->label);
        return shown;
    };
    EXPECT_EQ(labels(G::presence, false), (std::vector<std::string>{"Texture", "Clarity", "Dehaze"}));
    EXPECT_EQ(labels(G::presence, true),
              (std::vector<std::string>{"Texture", "Clarity", "Dehaze", "Vibrance", "Saturation"}));
    EXPECT_TRUE(labels(G::color, false).empty());
    EXPECT_EQ(labels(G::color, true).size(), 5u);
    std::vector<std::string> present;
    for (G group : maskAdjustmentGroups)
        if (maskAdjustmentGroupPresent(group, false))
            present.push_back(maskAdjustmentGroupTitle(group));
    // TONE CURVE is present although the row table has no entry for it, so a group's presence
    // can't be judged by whether it has rows. Both colour groups, COLOR and COLOR GRADING, drop
    // out.
    EXPECT_EQ(present, (std::vector<std::string>{"TONE", "TONE CURVE", "PRESENCE"}));
    for (G group : maskAdjustmentGroups)
        EXPECT_TRUE(maskAdjustmentGroupPresent(group, true));
}

TEST(MaskAdjustmentsHeader, TheTwoLinesCaseTheNameAsItStands)
{
    // The name is upper-cased for the title and lower-cased inside the sentence, so one layer name
    // yields two different spellings.
    EXPECT_EQ(maskAdjustmentsTitle("Sky"), "SKY ADJUSTMENTS");
    EXPECT_EQ(maskAdjustmentsExplanation("Sky"), "These controls affect only the sky mask.");
    // Upper-casing ß yields two letters, so the text grows and a character-by-character conversion
    // would not do. The angle brackets must come through as ordinary characters.
    EXPECT_EQ(maskAdjustmentsTitle("Straße <b>"), "STRASSE <B> ADJUSTMENTS");
    // The accented capital must be lowered too, which an ASCII-only conversion would leave as it
    // is.
    EXPECT_EQ(maskAdjustmentsExplanation("Évening Sky"), "These controls affect only the évening sky mask.");
}

// --- The panel in the main window over the real model ---

MaskLayer layerNamed(const std::string& name)
{
    MaskLayer layer(name);
    layer.components = {MaskComponent(MaskKind::radialGradient)};
    return layer;
}

// Gives each test a shown main window over a real model with one colour negative frame and two
// mask layers, Sky and Water. The mask tool is active and Sky is selected, so Water and the
// frame's own recipe serve as the controls that an edit must leave alone.
class MaskAdjustmentsPanelTest : public ::testing::Test {
protected:
    MaskAdjustmentsPanelTest()
    {
        window.resize(1400, 1000);
        window.show();
        // Qt gives keyboard focus only to widgets in the active window, and the typed-value test
        // depends on focus in a value box.
        QApplication::setActiveWindow(&window);
        frame = bench.workspace.addFrame("/scans/a.tif");
        // The film type is set to colour negative because black-and-white and automatic frames
        // hide the colour groups. The layers are copied into the job, so the fixture's sky and
        // water keep serving as sources of ids but don't reflect later edits.
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.filmType = brisane::FilmType::colorNegative;
            jobs[0].recipe.maskLayers = {sky, water};
        });
        model().selectFrames({frame});
        bench.workspace.scheduler.runUntilIdle();
        model().setActiveTool(Tool::mask);
        // Sky is selected once the mask tool is active, so the adjustments panel is bound to it
        // when a test begins.
        model().selectMaskLayer(sky.id);
        QCoreApplication::processEvents();  // the masking panel's scroll view lays out on the next turns
        QCoreApplication::processEvents();
        // Clears the edit date that the setup may have left, so a test's first edit starts with no
        // earlier edit on record.
        model().setLastRecipeEditDate(std::nullopt);
        // Connected last, so overlay changes during the setup are not counted and overlayChanges
        // starts each test at 0.
        connect();
    }
    ~MaskAdjustmentsPanelTest() override
    {
        // Leaves the tool and drains the scheduler while the window and the bench still exist; the
        // members are destroyed only after this body has run.
        model().exitMaskTool();
        bench.workspace.scheduler.runUntilIdle();
    }

    void connect()
    {
        // Counts announcements of the overlay property, not its value. The window is the context
        // object, so the connection ends with it.
        QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, &window,
                         [this](WorkspaceProperty property) {
                             if (property == WorkspaceProperty::maskOverlayVisible)
                                 ++overlayChanges;
                         });
    }

    WorkspaceModel& model() { return bench.model(); }
    InspectorView& inspector() { return *window.findChild<InspectorView*>(); }
    MaskAdjustmentsPanel& panel()
    {
        // The section is looked up on each call because leaving and re-entering the mask tool
        // creates a new one, so a reference kept across that would be stale. EXPECT is used since
        // the ASSERT macros can't stand in a function that returns a value.
        MaskingSection* section = inspector().maskingSection();
        EXPECT_NE(section, nullptr);
        EXPECT_NE(section->adjustmentsPanel(), nullptr);
        return *section->adjustmentsPanel();
    }
    const MaskLayer& layer(const brisane::Uuid& id)
    {
        // Reads the layer out of the active job's recipe, where edits land, rather than from the
        // fixture's own copies. The id must belong to a layer still in the recipe. Call it again
        // after an edit instead of keeping the reference.
        const auto& layers = model().activeJob()->recipe.maskLayers;
        return *std::ranges::find(layers, id, &MaskLayer::id);
    }
    void open(G group)
    {
        // A toggle would close a group that is already open, so the state is checked first. That
        // lets a test call this repeatedly for the same group.
        if (!panel().group(group).isExpanded())
            panel().group(group).toggle();
    }
    // Tests compare this with a count taken before the edit, because the setup may have left steps
    // of its own.
    std::size_t steps() { return model().undoStack().size(); }

    // The bench must stay declared before the window: the window is built from its model and
    // settings, and is destroyed before them.
    test::ShellTestBench bench;
    WorkspaceView window{bench.model(), bench.settings};
    brisane::Uuid frame;
    MaskLayer sky = layerNamed("Sky");
    MaskLayer water = layerNamed("Water");
    int overlayChanges = 0;
};

TEST_F(MaskAdjustmentsPanelTest, EveryGroupStartsClosedStaysOpenForAnotherLayerAndStartsClosedInANewPanel)
{
    ASSERT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().titleLine().text(), "SKY ADJUSTMENTS");
    EXPECT_EQ(panel().explanationLine().text(), "These controls affect only the sky mask.");
    QStringList titles;
    for (G group : maskAdjustmentGroups) {
        titles << panel().group(group).title();
        EXPECT_FALSE(panel().group(group).isExpanded());
        EXPECT_TRUE(panel().group(group).isVisible());
    }
    EXPECT_EQ(titles, QStringList({"TONE", "TONE CURVE", "COLOR", "PRESENCE", "COLOR GRADING"}));
    EXPECT_EQ(panel().toneHelpButton().toolTip(), "Help with local tone controls");
    EXPECT_EQ(panel().toneHelpButton().topicId(), "local-tone-controls");

    // Clicks the real header button instead of calling toggle(), so the path from the mouse to the
    // group is covered as well.
    QTest::mouseClick(&panel().group(G::tone).headerButton(), Qt::LeftButton);
    EXPECT_TRUE(panel().group(G::tone).isExpanded());
    EXPECT_TRUE(panel().row("Exposure")->isVisible());
    model().selectMaskLayer(water.id);
    EXPECT_EQ(panel().titleLine().text(), "WATER ADJUSTMENTS");
    EXPECT_TRUE(panel().group(G::tone).isExpanded()) << "the open groups hold for every layer";

    // Leaving the tool and coming back replaces the masking panel, unlike the change of layer
    // above, which keeps it. The open groups are therefore state of the panel and not of the
    // model.
    model().exitMaskTool();
    model().setActiveTool(Tool::mask);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel().expandedGroups().empty()) << "a new masking panel starts with every group closed";
    EXPECT_FALSE(panel().group(G::tone).isExpanded());
}

TEST_F(MaskAdjustmentsPanelTest, TheHeaderFollowsARenameAtOnceAndNoSelectionShowsNoPanel)
{
    model().renameMaskLayer(sky.id, "Evening <i>Sky</i>");
    EXPECT_EQ(panel().titleLine().text(), "EVENING <I>SKY</I> ADJUSTMENTS");
    EXPECT_EQ(panel().explanationLine().text(), "These controls affect only the evening <i>sky</i> mask.");
    // Plain text format is what keeps the tags in the name visible as typed; a rich text label
    // would interpret them as markup.
    EXPECT_EQ(panel().titleLine().textFormat(), Qt::PlainText);
    model().selectMaskLayer(water.id);
    // Renaming to the same name must not bring back the text of the layer selected before.
    model().renameMaskLayer(water.id, "Water");
    EXPECT_EQ(panel().explanationLine().text(), "These controls affect only the water mask.");
    // The tool stays active here, so the panel still exists and can be asked for its visibility;
    // it is merely hidden.
    model().setSelectedMaskLayerID(std::nullopt);
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(MaskAdjustmentsPanelTest, AnExposureDragChangesOnlyTheSelectedLayerAsOneStepWithOneStream)
{
    open(G::tone);
    // The overlay has to be visible at the start, or the check that the first write hides it would
    // prove nothing.
    ASSERT_TRUE(model().maskOverlayVisible());
    const std::size_t before = steps();
    TrackSlider& slider = panel().row("Exposure")->slider();
    const int y = slider.height() / 2;
    // The range -4 to 4 puts zero at the middle of the track, so a press 4 pixels to the right and
    // a drag further right give a positive exposure.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2 + 4, y));
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    // Steps of 15 pixels produce a series of moves within one press, which is what the single undo
    // step and the single overlay change below are measured against.
    for (int x = slider.width() / 2 + 10; x < slider.width() - 10; x += 15)
        QTest::mouseMove(&slider, QPoint(x, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 10, y));
    // The stream opens on the press and must be closed by the release; the count is back at 0
    // before the undo steps are compared.
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_GT(layer(sky.id).exposure, 0);
    EXPECT_EQ(layer(water.id).exposure, 0);
    EXPECT_EQ(model().activeJob()->recipe.exposure, 0) << "the frame's own exposure stays";
    EXPECT_FALSE(model().maskOverlayVisible()) << "the first write hides the overlay";
    EXPECT_EQ(overlayChanges, 1) << "later writes leave the overlay alone";

    // A single undo has to take back the whole drag, returning to 0 and not to some value along
    // the way.
    model().undoOrRedo(false);
    EXPECT_EQ(layer(sky.id).exposure, 0);
}

TEST_F(MaskAdjustmentsPanelTest, TypedValuesAndResetsOfMirroredRowsStoreTheMirrorInTheScopedLayer)
{
    open(G::tone);
    model().setMaskOverlayVisible(false);
    // Hiding the overlay may itself have been announced, so the counter is reset before the writes
    // under test.
    overlayChanges = 0;
    SliderRow& black = *panel().row("Black point");
    black.valueBox().setFocus();
    // Selecting the old text makes the typed characters replace it instead of being inserted into
    // it.
    black.valueBox().selectAll();
    QTest::keyClicks(&black.valueBox(), "+0.100");
    QTest::keyClick(&black.valueBox(), Qt::Key_Return);
    EXPECT_NEAR(layer(sky.id).blackPoint, -0.1, 1e-12);
    EXPECT_EQ(layer(water.id).blackPoint, 0);
    EXPECT_EQ(overlayChanges, 0) << "a hidden overlay is left alone";

    SliderRow& contrast = *panel().row("Contrast");
    // The callback receives the shown value, so the row does the mirroring: 50 goes in, -50 is
    // stored, and the box goes on showing 50. The box text has no plus sign although the row's
    // format is "%+.0f".
    contrast.slider().onValueChosen(50);
    EXPECT_EQ(layer(sky.id).contrast, -50);
    EXPECT_EQ(contrast.valueBox().text(), "50");

    SliderRow& white = *panel().row("White point");
    white.slider().onValueChosen(1.1);
    EXPECT_NEAR(layer(sky.id).whitePoint, 0.9, 1e-12);
    // A double click on the name resets the row. The stored 0.9 becomes 1, the neutral value,
    // which reads the same on both sides of the mirror.
    QTest::mouseDClick(&white.nameLabel(), Qt::LeftButton);
    EXPECT_EQ(layer(sky.id).whitePoint, 1);
    EXPECT_EQ(white.valueBox().text(), "1");
}

TEST_F(MaskAdjustmentsPanelTest, ALayerThatIsGoneReadsAsAFreshMaskAndTakesNoWrites)
{
    // The binding is made while the layer exists and is kept past its removal. It finds the layer
    // by id at the time of use, so the same object can report that the layer has gone.
    MaskLayerBinding binding(model(), sky.id);
    ASSERT_TRUE(writeLayerValue(model(), binding, &MaskLayer::exposure, 0.5));
    EXPECT_EQ(binding.read().exposure, 0.5);
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {water}; });
    EXPECT_EQ(binding.find(), nullptr);
    EXPECT_EQ(binding.read().name, "Mask");
    EXPECT_EQ(binding.read().exposure, 0);
    const std::size_t before = steps();
    // A full copy of the recipe is kept, so the comparison would show a write that landed in any
    // of its compared fields, including those of the remaining layer.
    const brisane::NegativeConversionRecipe recipe = model().activeJob()->recipe;
    // The refused write reports false and adds no undo step, so a late change from a control can't
    // end up in another layer.
    EXPECT_FALSE(writeLayerValue(model(), binding, &MaskLayer::exposure, 1));
    EXPECT_EQ(model().activeJob()->recipe, recipe);
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(selectedLayerBinding(model()).has_value()) << "the selection names no layer now";
}

TEST_F(MaskAdjustmentsPanelTest, AWheelMoveWritesItsHueAndAmountInOneRecipeUpdate)
{
    open(G::colorGrading);
    int jobsChanges = 0;
    QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, &window,
                     [&](WorkspaceProperty property) { jobsChanges += property == WorkspaceProperty::jobs; });
    // What one write of the layer announces.
    ASSERT_TRUE(writeLayerValue(model(), MaskLayerBinding(model(), water.id), &MaskLayer::exposure, 0.1));
    // The number of announcements for one write is measured instead of assumed to be 1. The sample
    // write goes to Water, which leaves Sky's values neutral for the wheel.
    const int oneWrite = jobsChanges;
    jobsChanges = 0;
    // The sample write counts as an edit too, so its date is cleared before the wheel's own undo
    // step is counted.
    model().setLastRecipeEditDate(std::nullopt);
    ColorGradeWheelDisc& disc = panel().gradingControls().wheel(ColorGradeWheelChannel::highlights).disc();
    const double d = disc.diameter();
    // The point lies straight right of the centre, at 40 percent of the radius less 7 pixels,
    // which stands for hue 0 and amount 40. With a diameter of 114 that is 57 + 50 * 0.4 = 77
    // across and 57 down.
    const QPoint at(int(std::lround(d / 2 + (d / 2 - 7) * 0.4)), int(std::lround(d / 2)));
    const std::size_t before = steps();
    QTest::mousePress(&disc, Qt::LeftButton, {}, at);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    QTest::mouseRelease(&disc, Qt::LeftButton, {}, at);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    // Two separate writes, one for hue and one for amount, would announce more than the measured
    // count.
    EXPECT_EQ(jobsChanges, oneWrite) << "hue and amount in one write";
    EXPECT_EQ(steps(), before + 1);
    // The tolerance covers rounding the position to whole pixels: on a usable radius of 50 pixels,
    // half a pixel already shifts the amount by 1.
    EXPECT_NEAR(layer(sky.id).gradeHighlightsAmount, 40, 1.5);
    EXPECT_NEAR(layer(sky.id).gradeHighlightsHue, 0, 1.5);
    EXPECT_EQ(model().activeJob()->recipe.gradeHighlightsAmount, 0);
}

TEST_F(MaskAdjustmentsPanelTest, ABlackAndWhiteFrameShowsToneCurveAndThreePresenceRows)
{
    // An automatic film type must give the same reduced panel as an explicit black-and-white one,
    // so both go through identical checks on the same panel.
    for (brisane::FilmType type : {brisane::FilmType::blackAndWhite, brisane::FilmType::automatic}) {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = type; });
        QStringList shown;
        for (G group : maskAdjustmentGroups) {
            // Groups are opened even when they are hidden, so a row found invisible below is
            // hidden because of the film type and not because its group is closed.
            open(group);
            if (panel().group(group).isVisible())
                shown << panel().group(group).title();
        }
        EXPECT_EQ(shown, QStringList({"TONE", "TONE CURVE", "PRESENCE"}));
        EXPECT_TRUE(panel().row("Dehaze")->isVisible());
        EXPECT_FALSE(panel().row("Vibrance")->isVisible());
        EXPECT_FALSE(panel().row("Saturation")->isVisible());
        EXPECT_FALSE(panel().toneCurveEditor()->graph().histogramShowsRGB()) << "the curve is in its B&W mode";
    }
}

TEST_F(MaskAdjustmentsPanelTest, TheCurveEditorEditsTheLayersCurveAndSharesItsChannelWithTheFramesEditor)
{
    open(G::toneCurve);
    ToneCurveEditor& editor = *panel().toneCurveEditor();
    ToneCurveGraph& graph = editor.graph();
    const double s = graph.side();
    // Halfway across and 30 percent down from the top of the graph, which is above the diagonal of
    // an untouched curve, so the click adds a point instead of hitting an existing one.
    const QPoint middle = (graph.origin() + QPointF(s * 0.5, s * 0.3)).toPoint();
    const std::size_t before = steps();
    QTest::mouseClick(&graph, Qt::LeftButton, {}, middle);
    // The layer's curve gains a third point between its two end points, while the frame's own
    // curve keeps its two.
    EXPECT_EQ(layer(sky.id).toneCurve.points(brisane::ToneCurveChannel::master).size(), 3u);
    EXPECT_EQ(model().activeJob()->recipe.toneCurve.points(brisane::ToneCurveChannel::master).size(), 2u);
    EXPECT_EQ(steps(), before + 1);

    QTest::mouseClick(&editor.fullTitlePicker().segment(2), Qt::LeftButton);  // Red
    // Leaving the mask tool brings back the frame's curve section, which must open on the channel
    // chosen in the layer's editor. The second half repeats this in the other direction with
    // Green.
    model().exitMaskTool();
    QCoreApplication::processEvents();
    ToneCurveSection* frameCurve = inspector().toneCurveSection();
    ASSERT_NE(frameCurve, nullptr);
    EXPECT_EQ(frameCurve->editor().currentMode(), ToneCurveAdjustMode::red);
    QTest::mouseClick(&frameCurve->editor().fullTitlePicker().segment(3), Qt::LeftButton);  // Green
    model().setActiveTool(Tool::mask);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel().toneCurveEditor()->currentMode(), ToneCurveAdjustMode::green);
}

TEST_F(MaskAdjustmentsPanelTest, TheEyedropperArmsAMaskPickAndTheSpinnerShowsWhileSampling)
{
    open(G::color);
    WhiteBalancePickerButton* eyedropper = panel().whiteBalanceButton();
    ASSERT_NE(eyedropper, nullptr);
    EXPECT_EQ(eyedropper->toolTip(), "Pick neutral white balance for this mask");
    EXPECT_FALSE(panel().whiteBalanceSpinner().isVisible());
    // The spinner follows the model's sampling flag directly, so it can be checked without running
    // a pick. The flag is cleared again before the eyedropper is clicked.
    model().setWhiteBalanceSampling(true);
    EXPECT_TRUE(panel().whiteBalanceSpinner().isVisible());
    model().setWhiteBalanceSampling(false);

    QTest::mouseClick(eyedropper, Qt::LeftButton);
    // The target carries the layer's id, which is how the pick stays tied to this mask after the
    // active tool has changed from mask to white balance.
    EXPECT_EQ(model().whiteBalanceTarget(), WhiteBalanceEditScope::mask(sky.id));
    EXPECT_EQ(model().activeTool(), Tool::whiteBalance);
    QCoreApplication::processEvents();
    // The line is found by its object name, so renaming that object in the inspector would make
    // this lookup return null.
    QLabel* line = inspector().findChild<QLabel*>("whiteBalanceMaskLine");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Sampling white balance for mask “Sky”"));
}

TEST_F(MaskAdjustmentsPanelTest, ScreenshotOfThePanelWithToneAndColorGradingOpen)
{
    // A value other than zero is written straight into the recipe, so the picture shows a slider
    // away from its neutral position.
    model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers[0].exposure = 0.4; });
    open(G::tone);
    open(G::colorGrading);
    // Lets the newly opened groups be laid out before the window is grabbed.
    QCoreApplication::processEvents();
    const test::ScreenshotFile picture("mask-adjustments.png");
    // The check covers only that the image could be saved; its content is not compared with
    // anything.
    EXPECT_TRUE(window.grab().save(picture.path()));
}

}  // namespace
}  // namespace quessel
