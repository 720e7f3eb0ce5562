// The tone-curve editor over the real model under Qt Test: adding, moving and removing points on
// the graph with the undo steps they make, the Point Limit alert, the channel row's three forms
// (the last the borderless menu face) and the one stored mode every editor follows, the histogram's colour rule, the two resets and
// the TONE CURVE section around the editor.

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Brisane/engine/HistogramData.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/viewkit/FirstFittingRow.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "app/inspector/ToneCurveSection.h"
#include "app/workspace/ToneCurveAdjustModeChoices.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "shell/MenuFaceLook.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"

namespace quessel {
namespace {

using brisane::ToneCurveChannel;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;
using Mode = ToneCurveAdjustMode;

// Drives a tone-curve editor against the model held by the bench. Every test starts with one
// selected frame and an idle scheduler. Mouse events go into the graph widget at positions
// computed from curve coordinates, and results are read back from the frame's recipe in the model,
// so a check covers the whole way from gesture to stored curve and undo stack.
class ToneCurveEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        // Work queued by adding and selecting the frame runs out here, so it cannot interleave
        // with a test's own gestures.
        bench.workspace.scheduler.runUntilIdle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // Refers into the model's own job, so each call sees the latest edit; the frame must still
    // exist, since the lookup is dereferenced unchecked.
    const ToneCurveSettings& curve() { return model().job(frame)->recipe.toneCurve; }
    // Returns a copy that later edits leave alone. A curve nobody has touched still yields its two
    // end points here, which is why one added point makes three.
    std::vector<ToneCurvePoint> points(ToneCurveChannel channel = ToneCurveChannel::master)
    {
        return curve().points(channel);
    }
    void setCurve(const std::function<void(ToneCurveSettings&)>& change)
    {
        // Writes straight into the recipe, bypassing the editor, and leaves no undo step; the undo
        // counts in the tests rely on that. It edits jobs[0], which is the fixture's frame as long
        // as that is the only one added.
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { change(jobs[0].recipe.toneCurve); });
    }

    // The caller owns the editor, and as a local in the test body it is destroyed before the
    // fixture's model, binding and preferences that it was built on. A stored channel mode has to
    // be set before this call if the editor is to open in it.
    std::unique_ptr<ToneCurveEditor> makeEditor(bool blackAndWhite = false, int width = 340)
    {
        auto editor = std::make_unique<ToneCurveEditor>(model(), frameToneCurveBinding(recipe), std::nullopt,
                                                        ToneCurveEditScope::global(), blackAndWhite,
                                                        bench.preferences);
        editor->resize(width, 700);
        editor->show();
        // Lets the layout settle before returning, because at() reads the graph's side and origin
        // and would aim at the wrong pixels otherwise.
        QCoreApplication::processEvents();
        return editor;
    }

    // Where a curve point lies in the graph widget.
    static QPoint at(const ToneCurveGraph& graph, double x, double y)
    {
        // Curve y grows upwards and widget y downwards, hence 1 - y. With a side of 200, the curve
        // point (0.5, 0.75) lies 100 right of and 50 below the origin. Rounding to whole pixels
        // shifts the value slightly, so tests compare dragged or added points within 0.01.
        const double s = graph.side();
        return (graph.origin() + QPointF(s * x, s * (1 - y))).toPoint();
    }

    // Delivers one left-button event synchronously, so its effect can be checked on the next line
    // without running the event loop. The position is local to the widget and the global one is
    // derived from it. As in Qt, held is the button state after the event: the left button for a
    // press, none for a release.
    static void send(QWidget& widget, QEvent::Type type, QPoint where, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(where), widget.mapToGlobal(QPointF(where)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }
    static void press(QWidget& w, QPoint p) { send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
    static void move(QWidget& w, QPoint p) { send(w, QEvent::MouseMove, p, Qt::LeftButton); }
    static void release(QWidget& w, QPoint p) { send(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }
    // No move lies between press and release, so on an existing point this selects it without
    // dragging it.
    static void click(QWidget& w, QPoint p)
    {
        press(w, p);
        release(w, p);
    }
    // As Qt delivers a double-click: press, release, double-click, release.
    static void doubleClick(QWidget& w, QPoint p)
    {
        click(w, p);
        send(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        release(w, p);
    }

    test::ShellTestBench bench;
    // Built from the bench's model, so bench has to stay declared above it: members are
    // initialised in declaration order.
    RecipeBinding recipe{bench.model()};
    brisane::Uuid frame;
};

// The untouched curve has only its two ends, so the click makes three points and the new one sits
// between them at index 1. Adding the point and selecting it together cost a single undo step.
TEST_F(ToneCurveEditorTest, AClickOnAnEmptySpotAddsAndSelectsAPointAndShowsItsReadout)
{
    auto editor = makeEditor();
    ToneCurveGraph& graph = editor->graph();
    EXPECT_EQ(editor->readout().text(), "");
    EXPECT_EQ(graph.accessibleName(), "Tone curve graph");

    click(graph, at(graph, 0.5, 0.75));
    ASSERT_EQ(points().size(), 3u);
    EXPECT_NEAR(points()[1].x, 0.5, 0.01);
    EXPECT_NEAR(points()[1].y, 0.75, 0.01);
    EXPECT_EQ(editor->logic().selectedPointIndex(), 1);
    // The expected text is formatted from the stored point, not from 0.5 and 0.75, because the
    // click landed on a whole pixel and the stored values may differ in the third decimal.
    EXPECT_EQ(editor->readout().text(), QString::asprintf("Input %.3f   Output %.3f", points()[1].x, points()[1].y));
    EXPECT_TRUE(graph.hasFocus());
    EXPECT_EQ(model().undoStack().size(), 1u);
}

// The press adds the point at (0.5, 0.5) and the moves carry the same point to (0.45, 0.8). The
// whole gesture has to count as one step however long it takes.
TEST_F(ToneCurveEditorTest, APressAndDragThatAddsAPointIsOneUndoStep)
{
    auto editor = makeEditor();
    ToneCurveGraph& graph = editor->graph();
    press(graph, at(graph, 0.5, 0.5));
    for (double y : {0.6, 0.7, 0.8}) {
        move(graph, at(graph, 0.45, y));
        bench.workspace.scheduler.advance(std::chrono::seconds(1));  // slow enough to split a slider's drag
    }
    release(graph, at(graph, 0.45, 0.8));
    ASSERT_EQ(points().size(), 3u);
    EXPECT_NEAR(points()[1].y, 0.8, 0.01);
    EXPECT_EQ(model().undoStack().size(), 1u);

    // Passing false undoes. One undo must lead back to the default curve, not to the point as it
    // stood right after the press.
    model().undoOrRedo(false);
    EXPECT_EQ(curve(), ToneCurveSettings());
}

TEST_F(ToneCurveEditorTest, DeleteWithTheGraphFocusedAndADoubleClickRemoveAnInteriorPoint)
{
    setCurve([](ToneCurveSettings& c) { c.setPoints({{0, 0}, {0.25, 0.3}, {0.5, 0.6}, {0.75, 0.8}, {1, 1}},
                                                    ToneCurveChannel::master); });
    auto editor = makeEditor();
    ToneCurveGraph& graph = editor->graph();

    // Clicking an existing point only selects it; the later undo count shows that neither this nor
    // the seeding above is recorded.
    click(graph, at(graph, 0.25, 0.3));
    ASSERT_EQ(editor->logic().selectedPointIndex(), 1);
    QTest::keyClick(&graph, Qt::Key_Delete);
    ASSERT_EQ(points().size(), 4u);
    EXPECT_EQ(points()[1], (ToneCurvePoint{0.5, 0.6}));
    EXPECT_EQ(editor->logic().selectedPointIndex(), 1);  // the point that followed

    // Four points are left, and (0.75, 0.8) is now index 2. The first click of the pair selects it
    // and the double-click removes it, so index 2 then names the end point (1, 1).
    doubleClick(graph, at(graph, 0.75, 0.8));
    ASSERT_EQ(points().size(), 3u);
    EXPECT_EQ(points()[1], (ToneCurvePoint{0.5, 0.6}));
    EXPECT_EQ(editor->logic().selectedPointIndex(), 2);  // the end point took its place
    // One step for the Delete key and one for the double-click.
    EXPECT_EQ(model().undoStack().size(), 2u);

    // An end point is never removed.
    doubleClick(graph, at(graph, 1, 1));
    QTest::keyClick(&graph, Qt::Key_Delete);
    EXPECT_EQ(points().size(), 3u);
}

// The pointer's x is ignored for an end point: the left end is dragged to (0.9, 1) and stays at x
// = 0 while its y becomes 1. The second drag starts from that flat curve and takes the right end
// to 0, so an end may pass below the other.
TEST_F(ToneCurveEditorTest, EndPointsMoveOnlyVertically)
{
    auto editor = makeEditor();
    ToneCurveGraph& graph = editor->graph();
    press(graph, at(graph, 0, 0));
    move(graph, at(graph, 0.6, 0.5));
    move(graph, at(graph, 0.9, 1));
    release(graph, at(graph, 0.9, 1));
    EXPECT_EQ(points(), (std::vector<ToneCurvePoint>{{0, 1}, {1, 1}}));

    press(graph, at(graph, 1, 1));
    move(graph, at(graph, 0.2, 0));
    release(graph, at(graph, 0.2, 0));
    EXPECT_EQ(points(), (std::vector<ToneCurvePoint>{{0, 1}, {1, 0}}));  // inverted
}

// The limit counts both ends. A further click must leave the curve as it is and raise the message,
// and dismissing the alert must clear the message in the logic as well.
TEST_F(ToneCurveEditorTest, TheSixteenthPointRefusalOpensTheWindowModalPointLimitAlert)
{
    setCurve([](ToneCurveSettings& c) {
        std::vector<ToneCurvePoint> full{{0, 0}};
        // Fourteen interior points, evenly spaced on the diagonal from 1/15 to 14/15; with the two
        // ends the curve holds exactly 16.
        for (int k = 1; k <= 14; ++k)
            full.push_back({k / 15.0, k / 15.0});
        full.push_back({1, 1});
        c.setPoints(full, ToneCurveChannel::master);
    });
    QWidget window;
    window.resize(400, 800);
    // The window owns the editor, so it is created with a plain new. It needs a real parent here
    // because the alert is expected to belong to the top-level window, not to the editor.
    auto* editor = new ToneCurveEditor(model(), frameToneCurveBinding(recipe), std::nullopt,
                                       ToneCurveEditScope::global(), false, bench.preferences, &window);
    editor->resize(340, 700);
    window.show();
    ToneCurveGraph& graph = editor->graph();

    // Well away from the diagonal: the nearest point in x is 8/15, about 0.533, but its y is also
    // 0.533. The click therefore counts as an attempt to add a point, not as a hit on an existing
    // one.
    click(graph, at(graph, 0.55, 0.95));
    EXPECT_EQ(points().size(), 16u);
    QMessageBox* alert = editor->pointLimitAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_EQ(alert->windowTitle(), "Point Limit");
    EXPECT_EQ(alert->text(), "Point Limit");
    EXPECT_EQ(alert->informativeText(),
              "This curve already has 16 points. Delete an interior point before adding another.");
    ASSERT_EQ(alert->buttons().size(), 1);
    QAbstractButton* ok = alert->buttons().front();
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->toolTip(), "Dismiss this tone-curve message");

    ok->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->logic().pointLimitMessage());
    EXPECT_FALSE(editor->pointLimitAlert());
}

// The forms are tried in order: full titles, short titles, then the menu. The editor is narrowed
// step by step past each form's limit.
TEST_F(ToneCurveEditorTest, TheChannelRowShowsTheFirstOfItsThreeFormsThatFits)
{
    auto editor = makeEditor();
    FirstFittingRow& row = editor->channelRow();
    // The limits come from the forms' own size hints, so the test does not depend on the font or
    // style in use.
    const int fullWidth = row.form(0).sizeHint().width();
    const int shortWidth = row.form(1).sizeHint().width();
    ASSERT_GT(fullWidth, shortWidth);
    EXPECT_EQ(editor->fullTitlePicker().count(), 5);
    EXPECT_EQ(editor->fullTitlePicker().segment(1).text(), "Master RGB");
    EXPECT_EQ(editor->shortTitlePicker().segment(0).text(), "Lum");
    // No mode has been stored in this test, so the row opens on Master RGB, index 1 after
    // Luminance.
    EXPECT_EQ(editor->fullTitlePicker().currentIndex(), 1);
    const QString help = "Choose which tone curve to adjust. Luminance curves brightness only, leaving color untouched.";
    EXPECT_EQ(editor->fullTitlePicker().toolTip(), help);
    EXPECT_EQ(editor->channelMenuButton().toolTip(), help);

    editor->resize(fullWidth + 10, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.shownFormIndex(), 0);
    // One pixel less than the full titles need is enough to drop to the short ones; the same
    // margin below takes the short ones to the menu.
    editor->resize(fullWidth - 1, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.shownFormIndex(), 1);
    editor->resize(shortWidth - 1, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.shownFormIndex(), 2);
    EXPECT_TRUE(editor->channelMenuButton().isVisible());
    EXPECT_EQ(editor->channelMenuButton().text(), "Adjust · Master RGB");
    const QList<QAction*> entries = editor->channelMenuButton().menu()->actions();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[1]->text(), "Master RGB");
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->isChecked(), i == 1) << i;

    // Choosing from the menu has to change the editor's mode just as a picker segment does, and
    // the button's label follows it.
    entries[4]->trigger();  // Blue
    EXPECT_EQ(editor->currentMode(), Mode::blue);
    EXPECT_EQ(editor->channelMenuButton().text(), "Adjust · Blue");
    // The actions are read from the menu again instead of from entries, so the check does not rely
    // on the old actions outliving the choice.
    EXPECT_TRUE(editor->channelMenuButton().menu()->actions()[4]->isChecked());
}

// Narrow, the channel row's menu is the borderless menu face of the inspector's other menus at
// every text size: its label whole, flat and lit only while the pointer is over it, its chevron
// beside the label, and not lit once its menu closes away from it.
TEST_F(ToneCurveEditorTest, TheChannelMenuIsTheBorderlessMenuFaceAtEveryTextSize)
{
    test::StyleTextSizeKept kept;
    ASSERT_NE(kept.style(), nullptr);
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        SCOPED_TRACE(int(step));
        // Set before the editor is built, so that it is laid out at this size from the start.
        kept.style()->setTextSize(step);
        auto editor = makeEditor();
        // Measured anew in each round, since the short titles grow with the text; a fixed width
        // might not force the menu form at both sizes.
        editor->resize(editor->channelRow().form(1).sizeHint().width() - 1, 700);
        QCoreApplication::processEvents();
        ASSERT_EQ(editor->channelRow().shownFormIndex(), 2);
        BorderlessMenuButton& menu = editor->channelMenuButton();
        EXPECT_GE(menu.width(), menu.sizeHint().width()) << "the label whole";
        // QFontInfo gives the size actually resolved. QFont::pointSizeF would return -1 for a font
        // specified in pixels.
        EXPECT_NEAR(QFontInfo(menu.font()).pointSizeF(), QFontInfo(editor->hint().font()).pointSizeF(), 0.01)
            << "in the label size";
        test::expectMenuFaceDropsItsHoverLook(menu, Palette::panelBackground, Palette::textPrimary);
    }
}

// A black-and-white frame offers only Luminance and RGB, so a stored channel mode cannot be shown.
// The editor falls back to Master RGB for display but must not overwrite the preference, or the
// user's choice would be lost for colour frames.
TEST_F(ToneCurveEditorTest, ABlackAndWhiteFrameOffersTwoModesAndKeepsTheStoredOne)
{
    bench.preferences.set(std::string(toneCurveAdjustModeKey), std::string("red"));
    auto editor = makeEditor(true);
    ASSERT_EQ(editor->fullTitlePicker().count(), 2);
    EXPECT_EQ(editor->fullTitlePicker().segment(0).text(), "Luminance");
    EXPECT_EQ(editor->shortTitlePicker().segment(1).text(), "RGB");
    EXPECT_EQ(editor->currentMode(), Mode::master);
    EXPECT_EQ(editor->fullTitlePicker().currentIndex(), 1);
    EXPECT_FALSE(editor->graph().histogramShowsRGB());
    EXPECT_EQ(bench.preferences.string(toneCurveAdjustModeKey), "red");

    // The stored red mode comes back by itself. Its index is 2 because the row now runs Luminance,
    // Master RGB, Red, Green, Blue.
    editor->setBlackAndWhite(false);
    EXPECT_EQ(editor->currentMode(), Mode::red);
    EXPECT_EQ(editor->fullTitlePicker().count(), 5);
    EXPECT_EQ(editor->fullTitlePicker().currentIndex(), 2);
    EXPECT_TRUE(editor->graph().histogramShowsRGB());

    // A colour frame with Red chosen becoming black-and-white: Master RGB, the selection cleared.
    setCurve([](ToneCurveSettings& c) { c.setPoints({{0, 0}, {0.5, 0.4}, {1, 1}}, ToneCurveChannel::red); });
    click(editor->graph(), at(editor->graph(), 0.5, 0.4));
    ASSERT_EQ(editor->logic().selectedPointIndex(), 1);
    // The selected index 1 referred to the red curve; kept after the switch, it would point into
    // the master curve.
    editor->setBlackAndWhite(true);
    EXPECT_EQ(editor->currentMode(), Mode::master);
    EXPECT_EQ(editor->logic().selectedPointIndex(), std::nullopt);

    // An unknown stored value shows Master RGB and stays until the user picks a mode.
    bench.preferences.set(std::string(toneCurveAdjustModeKey), std::string("sepia"));
    auto other = makeEditor(false);
    EXPECT_EQ(other->currentMode(), Mode::master);
    EXPECT_EQ(bench.preferences.string(toneCurveAdjustModeKey), "sepia");
}

// The colour flag has to follow the chosen mode at once. The test sets no histogram data, so the
// flag is checked on its own.
TEST_F(ToneCurveEditorTest, TheHistogramShowsColourOnlyForAColourFrameOutsideLuminance)
{
    auto editor = makeEditor();
    EXPECT_TRUE(editor->graph().histogramShowsRGB());  // Master RGB
    QTest::mouseClick(&editor->fullTitlePicker().segment(0), Qt::LeftButton);  // Luminance
    EXPECT_EQ(editor->currentMode(), Mode::luminance);
    EXPECT_FALSE(editor->graph().histogramShowsRGB());
    QTest::mouseClick(&editor->fullTitlePicker().segment(3), Qt::LeftButton);  // Green
    EXPECT_TRUE(editor->graph().histogramShowsRGB());
}

// Two editors share one preferences store. A choice made in the first must reach the second
// without running the event loop, and must be found again by a store opened later on the same
// file.
TEST_F(ToneCurveEditorTest, ChoosingAModeInOneEditorChangesEveryOpenEditorAndSurvivesARestart)
{
    QTemporaryDir home;
    const std::filesystem::path file = std::filesystem::path(home.path().toStdString()) / "Preferences.json";
    // A store of its own on a temporary file, held by pointer so that it can be closed and
    // reopened within the test.
    auto stored = std::make_unique<PreferencesStore>(file);
    auto first = std::make_unique<ToneCurveEditor>(model(), frameToneCurveBinding(recipe), std::nullopt,
                                                   ToneCurveEditScope::global(), false, *stored);
    auto second = std::make_unique<ToneCurveEditor>(model(), frameToneCurveBinding(recipe), std::nullopt,
                                                    ToneCurveEditScope::global(), false, *stored);
    first->show();
    second->show();
    setCurve([](ToneCurveSettings& c) { c.setPoints({{0, 0}, {0.5, 0.6}, {1, 1}}, ToneCurveChannel::master); });
    // Selects a point in the second editor's master curve, so that there is a selection to lose
    // when the first editor changes the mode.
    click(second->graph(), at(second->graph(), 0.5, 0.6));
    ASSERT_EQ(second->logic().selectedPointIndex(), 1);

    QTest::mouseClick(&first->fullTitlePicker().segment(2), Qt::LeftButton);  // Red
    EXPECT_EQ(first->currentMode(), Mode::red);
    EXPECT_EQ(second->currentMode(), Mode::red);
    EXPECT_EQ(second->fullTitlePicker().currentIndex(), 2);
    EXPECT_EQ(second->logic().selectedPointIndex(), std::nullopt);
    EXPECT_EQ(stored->string(toneCurveAdjustModeKey), "red");

    // The order matters: the editors were given a reference to the store and go first, then the
    // store is flushed so the file holds the mode, and only then is it closed and the file read
    // again.
    first.reset();
    second.reset();
    ASSERT_TRUE(stored->flush());
    stored.reset();
    PreferencesStore restarted(file);
    ToneCurveEditor afterRestart(model(), frameToneCurveBinding(recipe), std::nullopt, ToneCurveEditScope::global(),
                                 false, restarted);
    EXPECT_EQ(afterRestart.currentMode(), Mode::red);
}

// Undo steps are counted after each reset: one that changes something adds exactly one step, and
// one with nothing to change adds none.
TEST_F(ToneCurveEditorTest, ResetSelectedAndResetAllCurvesAreOneUndoStepEachOrNone)
{
    setCurve([](ToneCurveSettings& c) {
        c.setPoints({{0, 0}, {0.5, 0.6}, {1, 1}}, ToneCurveChannel::master);
        c.setPoints({{0, 0}, {0.4, 0.2}, {1, 1}}, ToneCurveChannel::red);
    });
    bench.preferences.set(std::string(toneCurveAdjustModeKey), std::string("red"));
    auto editor = makeEditor();
    EXPECT_EQ(editor->resetSelectedButton().toolTip(), "Reset only the currently selected curve");
    EXPECT_EQ(editor->resetAllCurvesButton().toolTip(), "Reset every tone curve channel to a straight identity line");
    EXPECT_EQ(editor->hint().text(),
              "Click to add · drag to move · double-click or Delete removes an interior point · 16 points maximum");

    click(editor->graph(), at(editor->graph(), 0.4, 0.2));
    ASSERT_EQ(editor->logic().selectedPointIndex(), 1);
    editor->resetSelectedButton().click();
    // Looks at the raw stored list: resetting empties the channel instead of writing a straight
    // line into it.
    EXPECT_TRUE(curve().storedPoints(ToneCurveChannel::red).empty());
    EXPECT_EQ(points().size(), 3u);  // Master RGB kept
    EXPECT_EQ(editor->logic().selectedPointIndex(), std::nullopt);
    EXPECT_EQ(model().undoStack().size(), 1u);
    editor->resetSelectedButton().click();  // nothing left to reset
    EXPECT_EQ(model().undoStack().size(), 1u);

    // Selects the left end of the red curve, which the editor still shows, so that resetting
    // everything has a selection to clear. The click records nothing; the count goes from 1 to 2
    // through the reset alone.
    click(editor->graph(), at(editor->graph(), 0, 0));
    editor->resetAllCurvesButton().click();
    EXPECT_EQ(curve(), ToneCurveSettings());
    EXPECT_EQ(editor->logic().selectedPointIndex(), std::nullopt);
    EXPECT_EQ(model().undoStack().size(), 2u);
    editor->resetAllCurvesButton().click();  // already the default curve
    EXPECT_EQ(model().undoStack().size(), 2u);

    // A four-region identity curve (as a starting point writes) is not the default: it resets.
    setCurve([](ToneCurveSettings& c) { c.parametricModel = brisane::ToneCurveParametricModel::fourRegion; });
    editor->resetAllCurvesButton().click();
    EXPECT_EQ(curve(), ToneCurveSettings());
    EXPECT_EQ(model().undoStack().size(), 3u);
}

TEST_F(ToneCurveEditorTest, TheResetRowWrapsToAColumnWhenNarrow)
{
    auto editor = makeEditor();
    FirstFittingRow& row = editor->resetRow();
    const int rowWidth = row.form(0).sizeHint().width();
    editor->resize(rowWidth + 10, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.shownFormIndex(), 0);
    // The height is copied now, while the buttons share a line, for comparison after the row has
    // wrapped.
    const int oneLine = row.height();
    editor->resize(rowWidth - 10, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(row.shownFormIndex(), 1);
    EXPECT_GT(row.height(), oneLine);
    QPushButton& resetAll = editor->resetAllCurvesButton();
    EXPECT_TRUE(resetAll.isVisible());
    // Each button's own position is relative to its parent widget, so both are mapped into the row
    // before their heights are compared.
    EXPECT_GT(resetAll.mapTo(&row, QPoint()).y(), editor->resetSelectedButton().mapTo(&row, QPoint()).y());
}

// Puts 10 in every step-th bin of luminance and red and leaves the other channels at their
// defaults; a step of 4 fills bins 0, 4 and so on up to 252, 64 in all. Equal steps give equal
// data, so a test can build the expected value again. The step must be positive, or the loop never
// ends.
brisane::HistogramData combHistogram(std::int64_t step)
{
    brisane::HistogramData data;
    data.sampleCount = 1000;
    for (std::size_t bin = 0; bin < 256; bin += std::size_t(step))
        data.luminance[bin] = data.red[bin] = 10;
    return data;
}

// A histogram can arrive while the user is dragging. It must reach the graph without replacing the
// editor, ending the gesture or losing the selection.
TEST_F(ToneCurveEditorTest, TheSectionStartsClosedAndANewHistogramKeepsTheEditorsState)
{
    setCurve([](ToneCurveSettings& c) { c.setPoints({{0, 0}, {0.5, 0.6}, {1, 1}}, ToneCurveChannel::master); });
    ToneCurveSection section(model(), frameToneCurveBinding(recipe), ToneCurveEditScope::global(), false,
                             bench.preferences, nullptr);
    section.resize(340, 800);
    section.show();
    EXPECT_EQ(section.title(), "TONE CURVE");
    EXPECT_EQ(section.key(), "toneCurve");
    EXPECT_FALSE(section.isExpanded());
    section.toggle();
    // Gives the newly opened editor its geometry before at() is used on its graph.
    QCoreApplication::processEvents();
    ASSERT_TRUE(section.editor().isVisible());

    // Kept as a pointer so the check after the histogram change can tell the same object from a
    // rebuilt one.
    ToneCurveEditor* editor = &section.editor();
    ToneCurveGraph& graph = editor->graph();
    // Left pressed on purpose: the histogram is set in the middle of this gesture, and the move
    // and release that follow must still take the point from 0.6 to 0.7.
    press(graph, at(graph, 0.5, 0.6));
    model().setHistogram(combHistogram(4));
    EXPECT_EQ(&section.editor(), editor);
    EXPECT_EQ(graph.histogram(), combHistogram(4));
    EXPECT_TRUE(editor->logic().gestureStarted());
    move(graph, at(graph, 0.5, 0.7));
    release(graph, at(graph, 0.5, 0.7));
    EXPECT_NEAR(points()[1].y, 0.7, 0.01);
    EXPECT_EQ(editor->logic().selectedPointIndex(), 1);

    // A new section starts fresh, with the model's histogram of the moment.
    ToneCurveSection fresh(model(), frameToneCurveBinding(recipe), ToneCurveEditScope::global(), false,
                           bench.preferences, nullptr);
    EXPECT_EQ(fresh.editor().logic().selectedPointIndex(), std::nullopt);
    EXPECT_EQ(fresh.editor().graph().histogram(), combHistogram(4));
    EXPECT_TRUE(fresh.isExpanded());  // the stored open state carries over
}

}  // namespace
}  // namespace quessel
