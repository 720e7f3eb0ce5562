// The Conversion section in the inspector over the real model: the source rows and their
// menus, the automatic film-type line before and after the analysis, the profile row for
// colour negatives with its versions, pre-saturation's detents and custom value, the inset
// slider's drag bookkeeping, the groups held while the frame awaits a film base,
// "Reconvert and Start Fresh…", and a frame that cannot be read.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/DensityInsetControl.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"
#include "support/workspace/GreyImages.h"

namespace quessel {
namespace {

using brisane::FilmType;
using brisane::NegativeConversionRecipe;
using brisane::QSConversionProfile;

// A copy of what one menu entry showed. It holds plain values, so the checks can go on using it
// after the menu it came from is gone.
struct MenuItem {
    QString title;
    bool enabled;
    bool checked;
    QString hint;
};

// Each call builds a new menu and reads it without popping it up, so the list shows the row as it
// is at that moment. A list taken before a choice or an edit does not follow it; call again to see
// the change. Where an action has no tooltip of its own, Qt returns one made from its text, so
// hint is worth checking just for entries expected to carry one.
std::vector<MenuItem> itemsOf(const ConversionMenuRow& row)
{
    // No parent is passed, so the unique_ptr is what deletes the menu, and the menu's own actions
    // go with it.
    std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
    std::vector<MenuItem> items;
    // Each title as Qt shows it: its icon text drops the mnemonic markers ("&&" shows "&").
    for (QAction* action : menu->actions())
        items.push_back({action->iconText(), action->isEnabled(), action->isChecked(), action->toolTip()});
    return items;
}

QStringList titlesOf(const ConversionMenuRow& row)
{
    QStringList titles;
    for (const MenuItem& item : itemsOf(row))
        titles << item.title;
    return titles;
}

// Picks an entry as a user would, but by triggering its action directly, so no popup has to open.
// The title must match the text without mnemonic markers, as titlesOf gives it: "Black & White",
// with one ampersand.
void choose(const ConversionMenuRow& row, const QString& title)
{
    std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
    for (QAction* action : menu->actions())
        if (action->iconText() == title) {
            // The trigger runs the row's handler at once, while the local menu still owns the
            // action. Returning straight after it keeps the loop from going on through the actions
            // once the choice has been made.
            action->trigger();
            return;
        }
    // This failure is not fatal: the test goes on, and its later expectations then see a recipe
    // the choice did not change.
    ADD_FAILURE() << "no item " << title.toStdString();
}

// GoogleTest makes a new fixture for each test, so no frame, undo step or widget state passes from
// one test to the next. A test starts with open(): until then frame names no job, and recipe()
// dereferences the job it looks up.
class ConversionSectionTest : public ::testing::Test {
protected:
    // Brings the section on screen for one frame. Selecting the frame makes it the one the
    // inspector edits. The view has to be shown because isVisible() is false for every child of a
    // hidden window, which would make the visibility checks meaningless.
    void open(const std::filesystem::path& source, std::optional<std::filesystem::path> raw = std::nullopt)
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame(source, std::move(raw));
        model().selectFrames({frame});
        view.resize(340, 1600);
        view.show();
        // toggle() flips the state, so it is called just for a collapsed section; an unconditional
        // call would close one that is already open.
        if (!view.conversionFrame()->isExpanded())
            view.conversionFrame()->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    ConversionSection& section() { return *view.conversionSection(); }
    // Looks the job up again at each call, so an expectation written after a choice or an edit
    // reads the recipe as the model holds it then.
    const NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    // Changes a copy of the current recipe and hands the whole of it back through the model, so
    // fields the callback leaves alone keep their values and the section hears of the change as it
    // would of a real edit. A failed ASSERT here leaves this helper but not the calling test.
    void edit(const std::function<void(NegativeConversionRecipe&)>& change)
    {
        NegativeConversionRecipe edited = recipe();
        change(edited);
        ASSERT_TRUE(model().updateActiveRecipe(edited, true));
    }
    // Puts a detection into the model without running the detector, which lets a test set the
    // class and the score exactly. It replaces the analysis the frame had, so a second call stands
    // for a new result.
    void analyse(brisane::QSFilmTypeClassification classification, double confidence)
    {
        model().modifyAnalyses([&](auto& analyses) {
            brisane::NegativeAutoAnalysis analysis;
            analysis.filmTypeDetection.classification = classification;
            analysis.filmTypeDetection.confidence = confidence;
            analyses[frame] = analysis;
        });
    }

    // The view is built from the bench's model and settings, so the bench must be declared first.
    // Members are destroyed in reverse order, and the view is gone before what it refers to.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(ConversionSectionTest, AScanWithARawSiblingOffersItsSourcesAndTheHelpNamesTheFileRead)
{
    open("/scans/a.tif", "/scans/a.NEF");
    ConversionMenuRow& row = section().inputSourceRow();
    ASSERT_TRUE(row.isVisible());
    EXPECT_EQ(row.valueText(), "Automatic");
    // The model has both a TIFF and a RAW file for this frame, and Automatic prefers the RAW one.
    // The tooltip is compared by its ending because the general help comes before it.
    EXPECT_TRUE(row.face().toolTip().endsWith("Automatic: reading Camera RAW for this file."));
    const std::vector<MenuItem> items = itemsOf(row);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(titlesOf(row), QStringList({"Automatic", "Camera RAW", "RGB Scan"}));
    for (const MenuItem& item : items)
        EXPECT_TRUE(item.enabled) << item.title.toStdString();
    EXPECT_TRUE(items[0].checked);

    choose(row, "RGB Scan");
    EXPECT_EQ(recipe().qsInputSource, brisane::QSInputSource::rgbScan);
    EXPECT_EQ(row.valueText(), "RGB Scan");
    EXPECT_TRUE(row.face().toolTip().endsWith("Using RGB Scan for this file."));
    // The stack holds exactly one step, so the choice is one undoable edit and opening the frame
    // added none.
    EXPECT_EQ(model().undoStack().size(), 1u);
}

TEST_F(ConversionSectionTest, ARawFileAloneHasNoInputSourceRow)
{
    open("/scans/a.NEF");
    EXPECT_FALSE(section().inputSourceRow().isVisible());
    // The film-type row is checked as well, to show that the section is on screen and the
    // input-source row is hidden for its own reason: with a lone RAW file there is nothing to
    // choose between.
    EXPECT_TRUE(section().filmTypeRow().isVisible());
}

TEST_F(ConversionSectionTest, ASourceTheFrameCannotSupplyIsDisabledWithItsHint)
{
    // The same RAW path serves as source and as sibling, so there is no rendered file. The menu
    // keeps its three entries in the usual order, which puts Camera RAW at index 1 and RGB Scan at
    // index 2; the latter is disabled rather than left out.
    open("/scans/a.NEF", "/scans/a.NEF");
    const std::vector<MenuItem> items = itemsOf(section().inputSourceRow());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[1].enabled);
    EXPECT_FALSE(items[2].enabled);
    EXPECT_EQ(items[2].hint, "This file has no RGB Scan to read");
}

TEST_F(ConversionSectionTest, TheAutomaticLineWaitsForTheAnalysisThenShowsTheDetection)
{
    open("/scans/a.tif");
    QLabel& line = section().automaticFilmTypeLine();
    EXPECT_EQ(section().filmTypeRow().valueText(), "Auto");
    ASSERT_TRUE(line.isVisible());
    EXPECT_EQ(line.text(), "Analyzing the full-resolution source. Automatic conversion will wait for the film-type "
                           "analysis.");
    EXPECT_FALSE(section().profileRow().isVisible());
    EXPECT_FALSE(section().preSaturationRow().isVisible());

    // The score is printed with two decimals, so 0.37 stays as it is and the 0.9 below becomes
    // "0.90". The recipe's film type remains automatic throughout; the injected analysis alone
    // changes the line and the rows.
    analyse(brisane::QSFilmTypeClassification::uncertain, 0.37);
    EXPECT_EQ(line.text(), "Automatic: Black & White (guessed) \u00b7 confidence score 0.37");
    EXPECT_EQ(line.palette().color(QPalette::WindowText), toQColor(Palette::caution));
    EXPECT_TRUE(line.toolTip().startsWith("Auto could not tell"));
    EXPECT_FALSE(section().profileRow().isVisible()) << "uncertain converts as black and white";

    // The confident result replaces the uncertain one, so this also checks the way back: the
    // caution colour must be taken off again and the hidden colour rows must appear.
    analyse(brisane::QSFilmTypeClassification::colorNegative, 0.9);
    EXPECT_EQ(line.text(), "Automatic: Color Negative \u00b7 confidence score 0.90");
    EXPECT_EQ(line.palette().color(QPalette::WindowText), toQColor(Palette::labelText));
    EXPECT_TRUE(section().profileRow().isVisible()) << "an automatic frame found to be a colour negative";
    EXPECT_TRUE(section().preSaturationRow().isVisible());
}

TEST_F(ConversionSectionTest, TheFilmTypeDecidesTheAutomaticLineAndTheColourRows)
{
    open("/scans/a.tif");
    EXPECT_EQ(titlesOf(section().filmTypeRow()), QStringList({"Auto", "Black & White", "Color Negative"}));
    choose(section().filmTypeRow(), "Black & White");
    EXPECT_EQ(recipe().filmType, FilmType::blackAndWhite);
    EXPECT_FALSE(section().automaticFilmTypeLine().isVisible());
    EXPECT_FALSE(section().profileRow().isVisible());
    EXPECT_TRUE(section().densityInset().isVisible()) << "the inset is always there";

    choose(section().filmTypeRow(), "Color Negative");
    EXPECT_TRUE(section().profileRow().isVisible()) << "without waiting for an analysis";
    EXPECT_TRUE(section().preSaturationRow().isVisible());

    // Film type and stage change in a single edit. An automatic frame without an analysis normally
    // shows the waiting line, as it does right after opening; the identity stage must hide even
    // that.
    edit([](NegativeConversionRecipe& r) {
        r.filmType = FilmType::automatic;
        r.conversionStage = brisane::ConversionStage::identity;
    });
    EXPECT_FALSE(section().automaticFilmTypeLine().isVisible());
    EXPECT_FALSE(section().profileRow().isVisible()) << "the identity stage shows no colour controls";
}

TEST_F(ConversionSectionTest, TheProfileRowOffersTechnicalOnlyWhileCurrentAndStampsTheVersion)
{
    open("/scans/a.tif");
    // Technical is set through the recipe so that it is the current profile, which is what makes
    // the menu list it. Once Warm Lab is chosen it drops out, and the menu gives no way back to
    // it.
    edit([](NegativeConversionRecipe& r) {
        r.filmType = FilmType::colorNegative;
        r.qsConversionProfile = QSConversionProfile::technical;
    });
    ConversionMenuRow& row = section().profileRow();
    EXPECT_EQ(titlesOf(row), QStringList({"Neutral", "Warm Lab", "Clean Lab", "Technical"}));
    EXPECT_TRUE(row.face().toolTip().startsWith("Legacy Technical rendering"));
    choose(row, "Warm Lab");
    EXPECT_EQ(recipe().qsConversionProfile, QSConversionProfile::warmLab);
    EXPECT_EQ(recipe().qsConversionProfileVersion, "qs-profile-v4");
    EXPECT_EQ(titlesOf(row), QStringList({"Neutral", "Warm Lab", "Clean Lab"}));

    // Sets the stamp back by hand to stand for a photograph edited under an earlier profile
    // version. The steps after it follow the advice in the notice: Neutral clears the version, and
    // choosing Warm Lab again stamps "qs-profile-v4", which takes the notice away.
    edit([](NegativeConversionRecipe& r) { r.qsConversionProfileVersion = "qs-profile-v2"; });
    ASSERT_TRUE(section().olderRenderingNotice().isVisible());
    EXPECT_TRUE(section().olderRenderingNotice().text().startsWith("This photograph keeps its older v2 rendering."));
    choose(row, "Neutral");
    EXPECT_FALSE(recipe().qsConversionProfileVersion);
    choose(row, "Warm Lab");
    EXPECT_EQ(recipe().qsConversionProfileVersion, "qs-profile-v4");
    EXPECT_FALSE(section().olderRenderingNotice().isVisible());
}

TEST_F(ConversionSectionTest, PreSaturationShowsItsDetentsAndACustomFactor)
{
    open("/scans/a.tif");
    edit([](NegativeConversionRecipe& r) { r.filmType = FilmType::colorNegative; });
    ConversionMenuRow& row = section().preSaturationRow();
    struct Case {
        double factor;
        const char* value;
        std::size_t items;
        int checked;  // the index carrying the checkmark, -1 for none
    };
    // A factor of 1.1 matches no detent, so a sixth entry appears at index 5 and carries the
    // checkmark. A factor of 1.0 + 1e-10 is close enough to be titled Standard and to need no
    // custom entry, yet it is not exactly 1.0, so no entry is checked.
    const Case cases[] = {
        {1.0, "Standard", 5, 2},
        {1.1, "Custom (1.10\u00d7)", 6, 5},
        {1.0 + 1e-10, "Standard", 5, -1},
        {0.6, "Low", 5, 0},
    };
    for (const Case& c : cases) {
        edit([&](NegativeConversionRecipe& r) { r.qsPreSaturation = c.factor; });
        EXPECT_EQ(row.valueText(), c.value) << c.factor;
        const std::vector<MenuItem> items = itemsOf(row);
        ASSERT_EQ(items.size(), c.items) << c.factor;
        // Goes through every entry, not just the expected one, so a second checkmark left on
        // another entry fails too.
        for (std::size_t at = 0; at < items.size(); ++at)
            EXPECT_EQ(items[at].checked, int(at) == c.checked) << c.factor << " item " << at;
    }
    EXPECT_EQ(titlesOf(row).mid(0, 5), QStringList({"Low", "Gentle", "Standard", "Strong", "Maximum"}));
    // Goes back to a custom factor first, so that the sixth entry exists before Strong is chosen.
    // The choice writes exactly 1.2 and the menu returns to its five detents.
    edit([](NegativeConversionRecipe& r) { r.qsPreSaturation = 1.1; });
    choose(row, "Strong");
    EXPECT_EQ(recipe().qsPreSaturation, 1.2);
    EXPECT_EQ(itemsOf(row).size(), 5u) << "choosing a detent removes the custom option";
}

TEST_F(ConversionSectionTest, TheInsetSliderStepsByWholePercentsAndShowsThePercentage)
{
    open("/scans/a.tif");
    DensityInsetControl& inset = section().densityInset();
    EXPECT_EQ(inset.percentLabel().text(), "10%");
    EXPECT_EQ(inset.slider().lowerBound(), 0);
    EXPECT_EQ(inset.slider().upperBound(), 0.25);
    // Calls the slider's callback directly, so the value does not depend on pixel positions.
    // 0.1234 is 12.34 percent and is stored as 0.12, so the recipe and the label agree on 12%. The
    // two calls after it check the ends of the range.
    inset.slider().onValueChosen(0.1234);
    EXPECT_DOUBLE_EQ(recipe().qsAnalysisEdgeExclusion, 0.12);
    EXPECT_EQ(inset.percentLabel().text(), "12%");
    inset.slider().onValueChosen(0.25);
    EXPECT_EQ(inset.percentLabel().text(), "25%");
    inset.slider().onValueChosen(0);
    EXPECT_EQ(inset.percentLabel().text(), "0%");
}

TEST_F(ConversionSectionTest, AnInsetDragHoldsTheAreaAndOneStreamUntilItEndsOrTheStackLeaves)
{
    open("/scans/a.tif");
    TrackSlider& slider = section().densityInset().slider();
    const int y = slider.height() / 2;
    // The press alone must start the drag: the flag and the stream are checked before the mouse
    // has moved.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 4, y));
    EXPECT_TRUE(model().densityInsetDragActive());
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    QTest::mouseMove(&slider, QPoint(slider.width() / 3, y));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 3, y));
    EXPECT_FALSE(model().densityInsetDragActive());
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    // Press, move and release together leave one undo step, so a single undo takes back the whole
    // drag.
    EXPECT_EQ(model().undoStack().size(), 1u);

    // Collapsed in the middle of a drag: both are released all the same.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() / 2, y));
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    // The button is still down and no release is sent, so collapsing the section has to end the
    // drag by itself. Otherwise the model would go on counting an open stream and holding the area
    // for a slider that is no longer on screen.
    view.conversionFrame()->toggle();
    EXPECT_FALSE(model().densityInsetDragActive());
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_FALSE(section().densityInset().streamOpen());
}

TEST_F(ConversionSectionTest, WhileTheFrameAwaitsAFilmBaseItsGroupsAreHeld)
{
    open("/scans/a.tif");
    // The colour rows belong to a colour negative, so the film type is set first; pre-saturation
    // is then a row in use when it is held.
    edit([](NegativeConversionRecipe& r) { r.filmType = FilmType::colorNegative; });
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(section().sourceGroup().isEnabled());
    EXPECT_FALSE(section().preSaturationRow().isEnabled());
    EXPECT_FALSE(section().densityInset().isEnabled());
    EXPECT_FALSE(section().reconvertGroup().isEnabled());
    // isEnabledTo() also takes in the parents between the button and the view, so a control counts
    // as held when its group is disabled, whatever the state of the view itself.
    EXPECT_FALSE(section().reconvertButton().isEnabledTo(&view));
    EXPECT_FALSE(section().reconvertAndStartFreshButton().isEnabledTo(&view));
    EXPECT_FALSE(section().mirrorCheckBox().isEnabledTo(&view));
    EXPECT_TRUE(section().densityEndpointAreaCheckBox().isEnabledTo(&view)) << "showing the area edits nothing";
    // The header must stay usable, so that the section can still be opened and closed while its
    // groups are held.
    EXPECT_TRUE(view.conversionFrame()->headerButton().isEnabled());
    model().setFilmBaseApplyPendingIDs({});
    EXPECT_TRUE(section().sourceGroup().isEnabled());
    EXPECT_TRUE(section().densityInset().isEnabled());
}

TEST_F(ConversionSectionTest, ReconvertAndStartFreshAsksThroughTheModel)
{
    open("/scans/a.tif");
    QPushButton& button = section().reconvertAndStartFreshButton();
    EXPECT_EQ(button.text(), "Reconvert and Start Fresh…");
    QTest::mouseClick(&button, Qt::LeftButton);
    // The click is followed by a run of the queued work before the alert is looked for. The size
    // is then asserted, since reading alerts[0] from an empty list would be undefined.
    bench.workspace.scheduler.runUntilIdle();
    ASSERT_EQ(bench.workspace.host->alerts.size(), 1u);
    EXPECT_EQ(bench.workspace.host->alerts[0].message, "Reconvert and Start Fresh?");
}

// Mirror shows the recipe's flag and flips through the model (one undo step each click); it
// never writes the recipe through the binding, so the turn changes with the flag.
TEST_F(ConversionSectionTest, MirrorFlipsThroughTheModelOneStepPerClick)
{
    open("/scans/a.tif");
    // Starts from a quarter turn because it makes the flip visible in the angle: 90 becomes 270,
    // and the second click brings 90 back. A write of the flag alone would leave it at 90.
    edit([](NegativeConversionRecipe& r) { r.rotationDegrees = 90; });
    // Counted after the preparing edit, so that just the clicks are measured.
    const std::size_t stepsBefore = model().undoStack().size();
    QCheckBox& mirror = section().mirrorCheckBox();
    EXPECT_EQ(mirror.text(), "Mirror");
    EXPECT_EQ(mirror.accessibleName(), "Mirror");
    EXPECT_EQ(mirror.toolTip(), "Flips the picture left to right. Use it for film that was scanned emulsion side down, "
                                "so lettering reads correctly again. Export follows.");
    EXPECT_FALSE(mirror.isChecked());

    mirror.click();
    EXPECT_TRUE(recipe().mirrored);
    EXPECT_EQ(recipe().rotationDegrees, 270) << "the model's flip, not a write of the flag alone";
    EXPECT_TRUE(mirror.isChecked());
    EXPECT_EQ(model().undoStack().size(), stepsBefore + 1);

    mirror.click();
    EXPECT_FALSE(recipe().mirrored);
    EXPECT_EQ(recipe().rotationDegrees, 90);
    EXPECT_EQ(model().undoStack().size(), stepsBefore + 2);

    // Undoes the second click, which puts the recipe back to mirrored. The box was unchecked by
    // that click, so it has to be updated from the recipe here.
    model().undoOrRedo(false);
    EXPECT_TRUE(mirror.isChecked()) << "the box follows the recipe";
}

TEST_F(ConversionSectionTest, TheAreaSwitchShowsTheBoundaryAndFollowsTheActiveFrame)
{
    open("/scans/a.tif");
    QCheckBox& area = section().densityEndpointAreaCheckBox();
    EXPECT_EQ(area.text(), "Show density endpoint area");
    EXPECT_EQ(area.toolTip(), "Outlines the area used to measure density endpoints. Watch it resize as you move the slider.");
    // Opens the crop tool first, so that the click below has a tool to close.
    model().setActiveTool(WorkspaceModel::Tool::crop);

    area.click();
    EXPECT_TRUE(model().showsAnalysisBoundary());
    EXPECT_EQ(model().densityEndpointAreaJobIDs(), WorkspaceModel::FrameIDSet{frame});
    EXPECT_EQ(model().activeTool(), std::nullopt) << "showing the area closes the crop tool";

    // The switch is kept per frame, in a set of ids. Selecting a frame outside the set unchecks
    // the box, and coming back to the first one checks it again without another click.
    const brisane::Uuid other = bench.workspace.addFrame("/scans/b.tif");
    model().selectFrames({other});
    EXPECT_FALSE(section().densityEndpointAreaCheckBox().isChecked());
    model().selectFrames({frame});
    EXPECT_TRUE(section().densityEndpointAreaCheckBox().isChecked());
    section().densityEndpointAreaCheckBox().click();
    EXPECT_FALSE(model().showsAnalysisBoundary());
    EXPECT_TRUE(model().densityEndpointAreaJobIDs().empty());
}

TEST_F(ConversionSectionTest, ReconvertForgetsTheAnalysisKeepingTheEdits)
{
    open("/scans/a.tif");
    edit([](NegativeConversionRecipe& r) { r.exposure = 0.5; });
    // Writes straight to the job list, where the opened frame is the sole entry. Together with the
    // empty analysis on the next line it gives Reconvert a version and a result to forget.
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.qsAnalysisVersion = "10"; });
    model().modifyAnalyses([&](auto& analyses) { analyses[frame] = {}; });
    const std::size_t stepsBefore = model().undoStack().size();
    QPushButton& button = section().reconvertButton();
    EXPECT_EQ(button.toolTip(), "Runs the automatic conversion analysis again with the current settings. Your edits are kept.");

    QTest::mouseClick(&button, Qt::LeftButton);
    // No scheduler run follows the click, so these checks see the state right after the reset. The
    // exposure survives and the undo stack does not grow: reconverting is not recorded as an edit.
    EXPECT_FALSE(recipe().qsAnalysisVersion);
    EXPECT_FALSE(model().analyses().contains(frame));
    EXPECT_EQ(recipe().exposure, 0.5);
    EXPECT_EQ(model().undoStack().size(), stepsBefore);
}

// A frame whose source cannot be decoded is never analysed: the automatic line says why, as the
// canvas does, instead of waiting for the analysis for good; the rest of the section stays as it
// was. When the file is back and Reconvert succeeds, the line shows the detection.
TEST_F(ConversionSectionTest, AFrameThatCannotBeReadSaysSoAndTheLineFollowsItsRetry)
{
    const std::filesystem::path broken = "/scans/broken.jpg";
    // The error has to be in place before open(), because selecting the frame is what leads to its
    // file being read.
    bench.workspace.imageLoader->setError(broken, brisane::LoaderError::decodeFailed(broken));
    open(broken);
    test::ManualScheduler& scheduler = bench.workspace.scheduler;
    const auto settled = [&] { return !model().renderInFlight() && !model().isRendering(); };
    // Waits for the failure and for rendering to stop, so that the checks below do not catch a
    // state that is still changing.
    ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model().job(frame)->previewState.failure(); }));
    ASSERT_FALSE(model().analyses().contains(frame));

    QLabel& line = section().automaticFilmTypeLine();
    ASSERT_TRUE(line.isVisible());
    EXPECT_EQ(line.text(), "Cannot decode broken.jpg");
    EXPECT_EQ(line.palette().color(QPalette::WindowText), toQColor(Palette::caution));
    EXPECT_FALSE(line.font().bold());
    EXPECT_TRUE(line.toolTip().isEmpty());
    EXPECT_EQ(section().filmTypeRow().valueText(), "Auto");
    EXPECT_FALSE(section().profileRow().isVisible());
    EXPECT_TRUE(section().sourceGroup().isEnabled());
    EXPECT_TRUE(section().reconvertButton().isEnabled());

    // The same path now yields an image. It must be set before the click, or the retry would meet
    // the old error again.
    bench.workspace.imageLoader->setImage(broken, test::greyColourImage());
    QTest::mouseClick(&section().reconvertButton(), Qt::LeftButton);
    ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model().analyses().contains(frame); }));
    EXPECT_FALSE(model().job(frame)->previewState.failure());
    // Just the beginning is compared, so the test does not depend on which film type is detected
    // in the grey image. Bold type sets a detection apart from the plain failure text seen
    // earlier.
    EXPECT_TRUE(line.text().startsWith("Automatic: ")) << line.text().toStdString();
    EXPECT_TRUE(line.font().bold());
}

}  // namespace
}  // namespace quessel
