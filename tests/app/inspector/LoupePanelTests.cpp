// The detail loupe's panel in the inspector over the real model, with a denoise runtime the test
// controls: the header and its tile meter, the tile drawn without smoothing and "Sampling…"
// before it, the Denoise row and the chroma switch or the preparation row by the model's state,
// the summary, Reset, Cancel, OK, Escape and leaving by another tool; and the Detail square of
// the tool row.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/viewkit/ContextualHelpButton.h"
#include "app/viewkit/EstimatedProgressBar.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/LoupePanel.h"
#include "app/inspector/MLPreparingRow.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/inspector/ToolButtonRow.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Tool = WorkspaceModel::Tool;
using Recipe = brisane::NegativeConversionRecipe;

// How the denoise model stands when the inspector is made.
enum class DenoiseModel { loaded, notShipped, failed };

// The model over fakes with the settings the inspector reads; the denoise model ships unless
// the test says otherwise, and loads when it has a runtime.
struct InspectorBench {
    // The model's loading is arranged through two separate facts, whether it is bundled and
    // whether it has a runtime. "failed" is bundled without a runtime, "notShipped" has neither.
    explicit InspectorBench(DenoiseModel denoise)
    {
        workspace.retouchModels->denoiseBundled = denoise != DenoiseModel::notShipped;
        if (denoise == DenoiseModel::loaded)
            workspace.retouchModels->denoiseRuntime = test::makeIdleTileRuntime("scunet-test");
        // Comes after the fakes are set up, so that the workspace model is built with the chosen
        // denoise state in place.
        workspace.makeModel();
    }

    // The order of these members matters: settings is constructed from the preferences, the
    // bookmarks and the workspace's runtime, so it must be declared after them. It is also
    // destroyed before them.
    test::ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, workspace.runtime};
};

// One row of two opaque pixels, black on the left and white on the right. Black and white read the
// same in whatever order the colour channels stand, so the drawn result depends on scaling alone.
brisane::Image twoColumns()
{
    cv::Mat pixels(1, 2, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    pixels.at<cv::Vec4b>(0, 1) = cv::Vec4b(255, 255, 255, 255);
    return brisane::makeImage(pixels, brisane::ColorSpace::sRGB());
}

// Each test starts with one selected frame whose recipe has amount 20 with chroma only on. These
// differ from what Reset writes, 0 and off, so a test can tell restored values from reset ones.
class LoupePanelTest : public ::testing::Test {
protected:
    explicit LoupePanelTest(DenoiseModel denoise = DenoiseModel::loaded)
        : bench(denoise)
    {
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        // The recipe is filled in before the inspector is made, so its controls start from these
        // values and no loupe session has begun yet.
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[0].recipe.denoiseAmount = 20;
            jobs[0].recipe.denoiseChromaOnly = true;
        });
        view = std::make_unique<InspectorView>(model(), bench.settings, makeMaskingPanel);
        view->resize(340, 1400);
        view->show();
    }
    ~LoupePanelTest() override
    {
        // The view refers to the model and must go first. Resetting it here, before the scheduler
        // is drained, means that the remaining tasks run with no inspector left to update.
        view.reset();
        bench.workspace.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.workspace.model(); }
    // Dereferences the active job, so a frame must be active; the constructor selects one.
    const Recipe& recipe() { return model().activeJob()->recipe; }
    // Searches again on every call and gives null when there is no panel. A pointer kept from an
    // earlier session may refer to a deleted panel.
    LoupePanel* panel() { return view->findChild<LoupePanel*>(); }
    // Call this only while the detail tool is off, because it toggles: with the tool already
    // active it would close the loupe. It returns void because the ASSERT macros need that.
    void enterDetail()
    {
        model().toggleTool(Tool::detail);
        ASSERT_EQ(model().activeTool(), Tool::detail);
        ASSERT_TRUE(panel());
        ASSERT_TRUE(view->slot(InspectorSlot::loupePanel).isVisible());
    }
    // Writes through the inspector's own recipe binding instead of modifyJobs, which leaves an
    // edit that a later undo can take back.
    void setAmount(double amount) { view->recipeBinding().number(&Recipe::denoiseAmount).write(amount); }

    InspectorBench bench;
    std::unique_ptr<InspectorView> view;
    brisane::Uuid frame;
};

// Runs a whole session: no panel at first, the fixed texts while the tool is active, and no panel
// or visible slot once the same toggle has switched the tool off.
TEST_F(LoupePanelTest, ThePanelShowsOnlyWhileTheDetailToolIsActive)
{
    EXPECT_FALSE(panel());
    enterDetail();
    LoupePanel& shown = *panel();
    EXPECT_EQ(shown.title().text(), "DETAIL (1:1)");
    auto& help = static_cast<ContextualHelpButton&>(shown.helpButton());
    EXPECT_EQ(help.topicId(), "reduce-noise-preserve-detail");
    EXPECT_EQ(help.toolTip(), "Help with denoise");
    EXPECT_EQ(shown.hint().text(), "Click or drag on the image to move the sample point.");
    EXPECT_EQ(shown.resetButton().toolTip(), "Return the loupe's denoise controls to their defaults");
    EXPECT_EQ(shown.cancelButton().toolTip(), "Discard changes made during this loupe session");
    EXPECT_EQ(shown.okButton().toolTip(), "Apply these denoise settings to the complete photograph");
    model().toggleTool(Tool::detail);
    EXPECT_FALSE(model().activeTool());
    bench.workspace.scheduler.runUntilIdle();
    // Deferred deletions wait for an event loop, which is not running here. Unless they are
    // delivered by hand, findChild could still find the closed panel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel());
    EXPECT_FALSE(view->slot(InspectorSlot::loupePanel).isVisible());
}

// The images are handed to the model directly, so the test controls what the tile draws.
TEST_F(LoupePanelTest, TheTileIsSampledFirstThenDrawnWithItsPixelsKeptSharp)
{
    enterDetail();
    // Lets the sampling started by entering the tool finish first; a late result could otherwise
    // replace the images set below.
    bench.workspace.scheduler.runUntilIdle();
    model().setLoupeImage({});
    EXPECT_TRUE(panel()->samplingIndicator().isVisible()) << "Sampling… until a tile exists";

    model().setLoupeImage(twoColumns());
    EXPECT_FALSE(panel()->samplingIndicator().isVisible());
    QWidget& tile = panel()->tile();
    const QImage drawn = tile.grab().toImage();
    const int side = std::min(tile.width(), tile.height());
    // Makes sure that the sample points below, 2 pixels from the middle and a quarter of the way
    // in, lie well inside the two halves.
    ASSERT_GT(side, 100);
    // The grabbed image is addressed in device pixels while the widget's size is in logical ones.
    // A side of 300 at a ratio of 2 has its middle at pixel 300, not 150.
    const double ratio = drawn.devicePixelRatio();
    const int middle = int(side * ratio / 2);
    const int row = int(side * ratio / 2);
    // Two source pixels stretched over the square: each half is one flat colour, with no blend
    // between them where they meet.
    EXPECT_EQ(qGray(drawn.pixel(middle - 2, row)), 0);
    // Two pixels from the boundary leaves room for rounding of the edge, yet smoothing would still
    // show, because a blend between two pixels stretched this far would give middle greys here.
    EXPECT_EQ(qGray(drawn.pixel(middle + 2, row)), 255);
    EXPECT_EQ(qGray(drawn.pixel(int(side * ratio / 4), row)), 0);
}

// The estimate rises evenly to 90 % over 200 ms and then holds. After 100 ms it is 0.9 × 100 / 200
// = 0.45; after 250 ms it is still 90 %.
TEST_F(LoupePanelTest, TheHeaderMeterShowsWhileTheModelComputesATileAndStartsAgainEachTime)
{
    enterDetail();
    bench.workspace.scheduler.runUntilIdle();
    EstimatedProgressBar& meter = panel()->tileMeter();
    MeterClock::time_point now = MeterClock::time_point(500h);
    // The meter reads this variable by reference, so adding to it moves time on without waiting.
    // The clock is replaced before the run starts, so that the start time comes from it too.
    meter.setClock([&] { return now; });
    // Puts the model in a known idle state, so that the following true is a real change that
    // starts the meter.
    model().setLoupeModelRunning(false);
    EXPECT_FALSE(meter.isVisible());
    model().setLoupeModelRunning(true);
    ASSERT_TRUE(meter.isVisible());
    EXPECT_TRUE(meter.isTicking());
    EXPECT_EQ(meter.accessibleName(), "Detail preview");
    now += 100ms;
    EXPECT_NEAR(meter.fraction(), 0.45, 1e-9);
    now += 150ms;
    EXPECT_EQ(meter.percentText(), "90 percent") << "it holds at 90 % after a fifth of a second";
    model().setLoupeModelRunning(false);
    EXPECT_FALSE(meter.isTicking());
    // Time passes while the meter is stopped. If the earlier start time were kept, the next run
    // would open at 90 %.
    now += 5s;
    model().setLoupeModelRunning(true);
    EXPECT_EQ(meter.fraction(), 0) << "the next tile's estimate starts at 0";
    // Ends the run while the variable behind the clock still exists; the panel outlives the test
    // body and is destroyed with the fixture.
    model().setLoupeModelRunning(false);
}

// The row, the switch and the summary follow the same recipe in both directions: a click on the
// switch changes the recipe, and a write to the recipe changes the texts.
TEST_F(LoupePanelTest, TheDenoiseRowAndTheChromaSwitchEditTheFrame)
{
    enterDetail();
    LoupePanel& shown = *panel();
    ASSERT_TRUE(shown.denoiseControls().isVisible());
    EXPECT_FALSE(shown.preparationRow().isVisible());
    EXPECT_EQ(shown.denoiseRow().valueBox().text(), "20");
    EXPECT_TRUE(shown.chromaOnlyBox().isChecked());
    EXPECT_EQ(shown.chromaOnlyBox().toolTip(), "Reduce color noise only while preserving luminance grain");
    EXPECT_EQ(shown.summary().text(), "Amount 20 · Chroma only");

    shown.chromaOnlyBox().click();
    EXPECT_FALSE(recipe().denoiseChromaOnly);
    // One fraction separates the two displays: the value box rounds 35.9 to 36, while the summary
    // cuts it to 35.
    setAmount(35.9);
    EXPECT_EQ(shown.denoiseRow().valueBox().text(), "36");
    EXPECT_EQ(shown.summary().text(), "Amount 35") << "the fraction is cut, not rounded";

    setAmount(0);
    EXPECT_EQ(shown.summary().text(), "Off");
    EXPECT_FALSE(shown.chromaOnlyBox().isEnabled()) << "no amount: the switch is disabled";
    // The summary is drawn in a slightly darker grey while it reads "Off" and returns to the
    // lighter one with an amount.
    EXPECT_EQ(shown.summary().palette().color(QPalette::WindowText), QColor(172, 172, 172));
    setAmount(10);
    EXPECT_TRUE(shown.chromaOnlyBox().isEnabled());
    EXPECT_EQ(shown.summary().palette().color(QPalette::WindowText), QColor(181, 181, 181));
}

// Whether denoise counts as off is decided on the amount before its fraction is cut, so 0.4 reads
// "Amount 0" and not "Off". Zero, negative, NaN and infinite amounts all read "Off", whatever the
// chroma mode.
TEST(LoupeSummary, ReadsTheWholeAmountAndTheChromaMode)
{
    struct Row {
        double amount;
        bool chroma;
        const char* text;
    };
    const Row rows[] = {
        {0, true, "Off"},
        {-3, false, "Off"},
        {std::nan(""), false, "Off"},
        {INFINITY, true, "Off"},
        {35.9, true, "Amount 35 · Chroma only"},
        {0.4, false, "Amount 0"},
        {100, false, "Amount 100"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(loupeSummaryText(row.amount, row.chroma), row.text) << row.amount;
}

// Reset edits the recipe but leaves the session open, and the values Cancel restores are those
// from when the tool was entered. Cancel therefore undoes the Reset as well.
TEST_F(LoupePanelTest, ResetThenCancelBringsTheSessionsFirstValuesBack)
{
    enterDetail();
    panel()->resetButton().click();
    EXPECT_EQ(recipe().denoiseAmount, 0);
    EXPECT_FALSE(recipe().denoiseChromaOnly);
    EXPECT_EQ(panel()->summary().text(), "Off");

    panel()->cancelButton().click();
    EXPECT_FALSE(model().activeTool());
    EXPECT_EQ(recipe().denoiseAmount, 20) << "the baseline, not zero";
    EXPECT_TRUE(recipe().denoiseChromaOnly);
}

// OK closes the tool and drops the session's baseline without touching the recipe.
TEST_F(LoupePanelTest, OKKeepsTheEditsAsOrdinaryUndoSteps)
{
    enterDetail();
    setAmount(60);
    panel()->okButton().click();
    EXPECT_FALSE(model().activeTool());
    EXPECT_FALSE(model().loupeSessionBaseline());
    EXPECT_EQ(recipe().denoiseAmount, 60);
    // False asks for undo. The single step goes back from 60 to 20, the value before the edit made
    // in the loupe.
    model().undoOrRedo(false);
    EXPECT_EQ(recipe().denoiseAmount, 20);
}

// Two sessions on the same frame, each with an amount of 70 that must not survive the way it ends.
TEST_F(LoupePanelTest, EscapeInThePanelAndAnotherToolEndTheSessionLikeCancel)
{
    enterDetail();
    setAmount(70);
    view->activateWindow();
    // The button can take the keyboard focus only in an active window, and activation may take a
    // moment to arrive.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    panel()->resetButton().setFocus();
    // The key goes to a button inside the panel, not to the panel itself, and still ends the
    // session.
    QTest::keyClick(&panel()->resetButton(), Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool());
    EXPECT_EQ(recipe().denoiseAmount, 20);

    // Settles the work left by the first session before the tool is entered again.
    bench.workspace.scheduler.runUntilIdle();
    enterDetail();
    setAmount(70);
    // Goes straight from one tool to the other. The loupe's edit must be rolled back although no
    // button of its panel was used.
    model().toggleTool(Tool::crop);
    EXPECT_EQ(model().activeTool(), Tool::crop);
    EXPECT_EQ(recipe().denoiseAmount, 20) << "choosing the crop tool ends the loupe as Cancel does";
}

// Escape has two meanings here, in a fixed order: while typed text is pending it discards that
// text, and only without pending text does it close the loupe.
TEST_F(LoupePanelTest, EscapeOverATypedAmountDropsTheValueAndKeepsTheLoupe)
{
    enterDetail();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    SliderValueBox& box = panel()->denoiseRow().valueBox();
    box.setFocus();
    // Selects the "20" already in the box, so that the typed digits replace it instead of joining
    // it.
    box.selectAll();
    QTest::keyClicks(&box, "55");
    // The typed text is held as a pending edit. The recipe still has 20 at this point, which is
    // why the first Escape has no recipe change to take back.
    ASSERT_TRUE(panel()->denoiseRow().hasPendingEdit());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(panel()->denoiseRow().hasPendingEdit());
    EXPECT_EQ(model().activeTool(), Tool::detail) << "the first Escape is the typed value's";
    EXPECT_EQ(recipe().denoiseAmount, 20);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool()) << "the next one cancels the loupe";
}

// A pending film base blocks edits but not leaving: Cancel stays enabled, and the tooltip of Reset
// gives the reason for the wait until the frame is no longer in the pending set.
TEST_F(LoupePanelTest, WhileTheFrameWaitsForAFilmBaseItsControlsAndResetAreDisabled)
{
    enterDetail();
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_FALSE(panel()->denoiseControls().isEnabled());
    EXPECT_FALSE(panel()->resetButton().isEnabled());
    EXPECT_EQ(panel()->resetButton().toolTip(), "Edits to this frame resume when the film base reaches it.");
    EXPECT_TRUE(panel()->cancelButton().isEnabled());
    model().setFilmBaseApplyPendingIDs({});
    EXPECT_TRUE(panel()->denoiseControls().isEnabled());
    EXPECT_EQ(panel()->resetButton().toolTip(), "Return the loupe's denoise controls to their defaults");
}

// The square both opens and closes the loupe, and its selected look follows the model's active
// tool.
TEST_F(LoupePanelTest, TheDetailSquareTogglesTheLoupe)
{
    ToolSquareButton& detail = view->toolButtonRow()->detailButton();
    EXPECT_TRUE(detail.isVisible());
    EXPECT_EQ(detail.toolTip(), "Detail loupe: judge denoise at 1:1 on the real pixels");
    EXPECT_EQ(detail.accessibleName(), "Detail");
    EXPECT_FALSE(detail.isSelected());
    QTest::mouseClick(&detail, Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_EQ(model().activeTool(), Tool::detail);
    // The button is fetched from the view again after the click, so the check does not rely on the
    // row keeping the same button object.
    EXPECT_TRUE(view->toolButtonRow()->detailButton().isSelected());
    QTest::mouseClick(&view->toolButtonRow()->detailButton(), Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_FALSE(model().activeTool());
}

// The denoise model ships but is not loaded: the preparation row stands in for the controls, in
// its failed form once the load has ended without the model.
class LoupePanelWithoutTheModelTest : public LoupePanelTest {
protected:
    LoupePanelWithoutTheModelTest()
        : LoupePanelTest(DenoiseModel::failed)
    {
    }
};

// Walks the row through its states by setting the model's two flags, load finished and available.
// Finished without the model shows the failure, unfinished shows the running bar, and available
// hides the row in favour of the controls.
TEST_F(LoupePanelWithoutTheModelTest, ThePreparationRowStandsInForTheControls)
{
    enterDetail();
    LoupePanel& shown = *panel();
    EXPECT_FALSE(shown.denoiseControls().isVisible());
    ASSERT_TRUE(shown.preparationRow().isVisible());
    EXPECT_EQ(shown.preparationRow().name(), "denoise");
    EXPECT_TRUE(shown.preparationRow().showsFailure()) << "the load ended without the model";

    model().setDenoiseModelLoadFinished(false);
    EXPECT_FALSE(shown.preparationRow().showsFailure()) << "still loading: the estimated bar";
    EXPECT_TRUE(shown.preparationRow().bar().isTicking());
    model().setDenoiseAvailable(true);
    EXPECT_TRUE(shown.denoiseControls().isVisible());
    EXPECT_FALSE(shown.preparationRow().isVisible());
    EXPECT_FALSE(shown.preparationRow().bar().isTicking()) << "its timer stops with it";
    // Returns the flags to the failed state in which the test began.
    model().setDenoiseAvailable(false);
    model().setDenoiseModelLoadFinished(true);
}

class LoupePanelWithoutAShippedModelTest : public LoupePanelTest {
protected:
    LoupePanelWithoutAShippedModelTest()
        : LoupePanelTest(DenoiseModel::notShipped)
    {
    }
};

// Without a shipped model there is nothing to prepare, so neither the controls nor the preparation
// row appears.
TEST_F(LoupePanelWithoutAShippedModelTest, NoControlsAndNoDetailSquare)
{
    EXPECT_FALSE(view->toolButtonRow()->detailButton().isVisible()) << "the square needs a shipped model";
    // Sets the tool directly, since there is no visible square to click. The panel still opens.
    model().setActiveTool(Tool::detail);
    ASSERT_TRUE(panel());
    EXPECT_FALSE(panel()->denoiseControls().isVisible());
    EXPECT_FALSE(panel()->preparationRow().isVisible());
    // The summary reads the frame's recipe alone, so it names the stored settings even when no
    // model can apply them.
    EXPECT_EQ(panel()->summary().text(), "Amount 20 · Chroma only");
}

}  // namespace
}  // namespace quessel
