/*
 * Drives a shown QueueView over a test workspace and checks both directions of its link with the
 * model. Clicks, keys and row menu actions have to change the model, and changes made in the model
 * have to appear in the list, the empty hint, the tooltips and the painted rows. Frames are added
 * through the bench's workspace in row order, so ids[n] is the frame of row n. Changes that reach
 * the view through the event loop need QCoreApplication::processEvents() before the view is
 * examined. Positions for clicks and for pixel checks come from the list's own row rectangles, not
 * from fixed coordinates.
 */
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/queue/QueueListModel.h"
#include "app/queue/QueueListView.h"
#include "app/queue/QueueRowDelegate.h"
#include "app/queue/QueueRowMenu.h"
#include "app/queue/QueueView.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/QueueValueTypes.h"
#include "shell/ShellTestBench.h"
#include "support/PictureColours.h"
#include "support/PictureInk.h"

namespace quessel {
namespace {

using FrameIDSet = WorkspaceModel::FrameIDSet;

// Each test gets its own bench and its own view, so frames, selection and undo steps never carry
// over between tests.
class QueueViewTest : public testing::Test {
protected:
    QueueViewTest()
    {
        // The height limits how many rows fit at once; the scrolling test needs 40 rows to
        // overflow it.
        view.resize(320, 600);
        // Child widgets report isVisible() as false until their window is shown, so the visibility
        // checks depend on this.
        view.show();
    }

    // Adds count frames with distinct paths, frame-0.tif onwards, and returns their IDs in the
    // order added. The numbering restarts at 0 on each call, so a second call in one test would
    // repeat the paths.
    std::vector<brisane::Uuid> addFrames(int count)
    {
        std::vector<brisane::Uuid> ids;
        for (int index = 0; index < count; ++index)
            ids.push_back(bench.workspace.addFrame("/scans/frame-" + std::to_string(index) + ".tif"));
        // Lets the list take in the new rows before a test asks for their rectangles or clicks
        // them.
        QCoreApplication::processEvents();
        return ids;
    }

    // The point is in viewport coordinates, as visualRect() gives them, so it belongs in events
    // sent to the viewport and not to the list widget. A row scrolled out of view gives a point
    // outside the viewport.
    QPoint rowCentre(int row) const
    {
        return view.list().visualRect(view.listModel().index(row)).center();
    }

    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view.list().viewport(), Qt::LeftButton, modifiers, rowCentre(row));
    }

    // Matches the whole title, count included: "Remove from Queue" does not find "Remove from
    // Queue (3)". Only the menu's own actions are searched, not those of submenus, and the result
    // is null when none matches.
    QAction* actionTitled(QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    test::ShellTestBench bench;
    // Declared after the bench because it is built from the bench's model and settings; members
    // are destroyed in reverse order, so the view also goes first.
    QueueView view{bench.model(), bench.settings};
};

TEST_F(QueueViewTest, EmptyHintAndClearQueueFollowTheFrames)
{
    EXPECT_FALSE(view.showsList());
    EXPECT_TRUE(view.emptyHint().isVisible());
    EXPECT_FALSE(view.clearQueueButton().isVisible());

    addFrames(1);
    EXPECT_TRUE(view.showsList());
    EXPECT_TRUE(view.clearQueueButton().isVisible());
    EXPECT_EQ(view.clearQueueButton().toolTip(), "Remove every image from the queue");
    // No events are processed before the tooltip is read again, so the new text has to be in place
    // without a pass of the event loop.
    bench.model().setWorkspaceSavedByNewerVersion(7);
    EXPECT_EQ(view.clearQueueButton().toolTip(),
              "Remove every image from the queue and the workspace saved by the newer version");
}

// The empty queue shows the film symbol above "Open or drop negative scans", both in the tertiary
// grey (172), 6 points apart and centred in the column, at every text size (the text follows it,
// the symbol keeps its size).
TEST_F(QueueViewTest, TheEmptyQueueShowsTheFilmSymbolAboveItsText)
{
    const SRGBColor tertiary{172, 172, 172};
    QSize symbolSize;
    // Two sizes are needed: the second pass compares the symbol with the size kept from the first.
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        bench.settings.setTextSize(step);
        QCoreApplication::processEvents();
        const std::string size = std::to_string(int(step));
        QLabel& symbol = view.emptySymbol();
        QLabel& text = view.emptyText();
        ASSERT_TRUE(symbol.isVisible()) << size;
        ASSERT_TRUE(text.isVisible()) << size;
        EXPECT_EQ(text.text(), "Open or drop negative scans");
        const QRect symbolArea(symbol.mapTo(&view, QPoint(0, 0)), symbol.size());
        const QRect textArea(text.mapTo(&view, QPoint(0, 0)), text.size());
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a symbol ending
        // at row 99 and a text starting at row 106 have 106 - 99 - 1 = 6 rows between them.
        EXPECT_EQ(textArea.top() - symbolArea.bottom() - 1, 6) << size << ": a stack of spacing 6";
        EXPECT_NEAR(symbolArea.center().x(), view.width() / 2, 1) << size;

        const QImage picture = view.grab().toImage();
        // The pixel reads below use widget coordinates directly, which only fits a picture with
        // one pixel per point.
        ASSERT_EQ(picture.devicePixelRatio(), 1);
        // The symbol: a drawing in 172 on the panel, of the same size at every text size.
        const QRect drawn = QRect(symbolArea.center() - QPoint(10, 10), QSize(20, 20));
        // Counts the pixels near 172 in a square of 20 by 20, 400 in all; the bounds of 40 and 300
        // tell strokes from both an empty area and a solid block.
        int inked = 0;
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                inked += test::isNearColour(picture.pixelColor(x, y), tertiary, 6) ? 1 : 0;
        EXPECT_GT(inked, 40) << size << ": the symbol's strokes are drawn in 172";
        EXPECT_LT(inked, 300) << size << ": a drawing, not a filled square";
        EXPECT_TRUE(test::isNearColour(picture.pixelColor(symbolArea.left() + 1, symbolArea.top() + 1),
                                       Palette::raisedBackground, 2))
            << size << ": the panel around it";
        // A default QSize is invalid, so the first pass has nothing to compare and only stores its
        // size.
        if (symbolSize.isValid()) {
            EXPECT_EQ(symbol.pixmap().deviceIndependentSize().toSize(), symbolSize) << size;
        }
        symbolSize = symbol.pixmap().deviceIndependentSize().toSize();
        const QColor ink = test::inkOn(picture, textArea, Palette::raisedBackground);
        EXPECT_TRUE(test::isNearColour(ink, tertiary, 20)) << size << ": the text, " << ink.name().toStdString();
    }
    bench.settings.setTextSize(TextSizeStep::small);
}

TEST_F(QueueViewTest, ClicksReachSelectFramesAsTheWholeSet)
{
    const auto ids = addFrames(4);
    click(1);
    EXPECT_EQ(bench.model().selectedJobIDs(), FrameIDSet{ids[1]});
    click(3, Qt::ControlModifier);
    EXPECT_EQ(bench.model().selectedJobIDs(), (FrameIDSet{ids[1], ids[3]}));
    EXPECT_EQ(bench.model().activeJobID(), ids[3]);
    // The range runs from the last row clicked without Shift, row 3, to row 0, so all four rows
    // are selected. A range starting at row 1 would give only rows 0 and 1.
    click(0, Qt::ShiftModifier);
    EXPECT_EQ(bench.model().selectedJobIDs(), (FrameIDSet{ids[0], ids[1], ids[2], ids[3]}));
    click(2);
    // Extends from row 2, which the plain click just made the only selected row, to row 3.
    QTest::keyClick(view.list().viewport(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(bench.model().selectedJobIDs(), (FrameIDSet{ids[2], ids[3]}));
}

TEST_F(QueueViewTest, TheModelsSelectionIsShownAndNeverSentBack)
{
    const auto ids = addFrames(3);
    // Created after the frames are added, so only signals caused by the model's selection are
    // counted.
    QSignalSpy sent(view.list().selectionModel(), &QItemSelectionModel::selectionChanged);
    bench.model().selectFrames({ids[0], ids[2]});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.list().selectionModel()->isSelected(view.listModel().index(0)));
    EXPECT_FALSE(view.list().selectionModel()->isSelected(view.listModel().index(1)));
    EXPECT_TRUE(view.list().selectionModel()->isSelected(view.listModel().index(2)));
    // The active frame is the one the model chose, not one a round trip made.
    EXPECT_EQ(bench.model().activeJobID(), ids[2]);
    // Both rows arrive in one change. Selecting them one at a time, or a further selection coming
    // back through the model, would raise the count.
    EXPECT_EQ(sent.count(), 1);
}

TEST_F(QueueViewTest, ARightPressKeepsTheSelection)
{
    const auto ids = addFrames(3);
    click(0);
    // The press lands on an unselected row, where a left click would replace the selection.
    QTest::mousePress(view.list().viewport(), Qt::RightButton, {}, rowCentre(2));
    QTest::mouseRelease(view.list().viewport(), Qt::RightButton, {}, rowCentre(2));
    EXPECT_EQ(bench.model().selectedJobIDs(), FrameIDSet{ids[0]});
}

TEST_F(QueueViewTest, MenuKeepsItsTargetsAndShowsTooltips)
{
    const auto ids = addFrames(4);
    bench.model().selectFrames({ids[0], ids[1], ids[2]});
    // The clicked row is part of the selection, so the menu acts on all three selected frames and
    // its titles carry the count.
    auto menu = view.makeRowMenu(ids[1]);
    // QMenu does not show the tooltips of its actions unless this is turned on.
    EXPECT_TRUE(menu->toolTipsVisible());
    QAction* remove = actionTitled(*menu, "Remove from Queue (3)");
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(actionTitled(*menu, "Copy Settings"), nullptr);
    EXPECT_EQ(remove->toolTip(), QString::fromUtf8(removeFromQueueTooltip));
    for (const QAction* item : menu->actions())
        EXPECT_EQ(isMarkedDestructive(item), item == remove) << "only Remove from Queue: " << item->text().toStdString();
    // Row 3 is outside the selection, so this menu is for that frame alone, has no count in its
    // title, and leaves the selection as it was.
    auto clicked = view.makeRowMenu(ids[3]);
    EXPECT_NE(actionTitled(*clicked, "Remove from Queue"), nullptr);
    EXPECT_EQ(bench.model().selectedJobIDs(), (FrameIDSet{ids[0], ids[1], ids[2]}));

    // While a frame waits for its film base, its edit actions are disabled and their tooltip gives
    // the reason.
    bench.model().setFilmBaseApplyPendingIDs({ids[3]});
    auto waiting = view.makeRowMenu(ids[3]);
    QAction* rotate = actionTitled(*waiting, "Rotate Left");
    ASSERT_NE(rotate, nullptr);
    EXPECT_FALSE(rotate->isEnabled());
    EXPECT_EQ(rotate->toolTip(), "Edits to this frame resume when the film base reaches it.");
}

TEST_F(QueueViewTest, RemovalIsOneUndoStepAndUndoPutsTheRowsBackWithTheirPicturesAndSelection)
{
    const auto ids = addFrames(3);
    bench.model().selectFrames({ids[0], ids[1]});
    auto menu = view.makeRowMenu(ids[0]);
    // Taken after the frames are added and selected, so the difference below belongs to the
    // removal alone.
    const std::size_t stepsBefore = bench.model().undoStack().size();
    actionTitled(*menu, "Remove from Queue (2)")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.listModel().rowCount(), 1);
    EXPECT_EQ(bench.model().undoStack().size(), stepsBefore + 1);

    // The argument false asks for undo, which brings the two rows back.
    bench.model().undoOrRedo(false);
    QCoreApplication::processEvents();
    ASSERT_EQ(view.listModel().rowCount(), 3);
    // Rows have to return to their old places, not to the end of the queue.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(view.listModel().frameID(row), ids[static_cast<std::size_t>(row)]);
    EXPECT_EQ(bench.model().selectedJobIDs(), (FrameIDSet{ids[0], ids[1]}));
    EXPECT_TRUE(view.list().selectionModel()->isSelected(view.listModel().index(1)));
}

TEST_F(QueueViewTest, RotateRightReachesTheModelForEveryTarget)
{
    const auto ids = addFrames(3);
    bench.model().selectFrames({ids[0], ids[2]});
    auto menu = view.makeRowMenu(ids[2]);
    actionTitled(*menu, "Rotate Right (2)")->trigger();
    QCoreApplication::processEvents();
    const auto& jobs = bench.model().jobs();
    // Row 1 is no target and serves as the unturned reference; without it, the equality below
    // would also hold if nothing had turned.
    EXPECT_NE(jobs[0].recipe, jobs[1].recipe) << "the first target turned";
    EXPECT_EQ(jobs[0].recipe, jobs[2].recipe) << "both targets turned alike";
}

TEST_F(QueueViewTest, MirrorFlipsEveryTargetAsOneStep)
{
    const auto ids = addFrames(3);
    bench.model().selectFrames({ids[0], ids[2]});
    auto menu = view.makeRowMenu(ids[0]);
    actionTitled(*menu, "Mirror (2)")->trigger();
    const auto& jobs = bench.model().jobs();
    EXPECT_TRUE(jobs[0].recipe.mirrored);
    EXPECT_FALSE(jobs[1].recipe.mirrored);
    EXPECT_TRUE(jobs[2].recipe.mirrored);
    // Two frames flipped, yet one step in total, so adding and selecting frames leave none on the
    // stack.
    EXPECT_EQ(bench.model().undoStack().size(), 1u);
}

TEST_F(QueueViewTest, OpenPositiveAsksForAFolderWhenNoneIsWritable)
{
    const auto ids = addFrames(2);
    bench.model().selectFrames({ids[1]});
    auto menu = view.makeRowMenu(ids[1]);
    actionTitled(*menu, "Open Positive")->trigger();
    // The folder panel opens from scheduled work, so the scheduler has to run until it appears;
    // the assertion also guards the access to openPanels[0].
    ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return !bench.workspace.host->openPanels.empty(); }));
    EXPECT_EQ(bench.workspace.host->openPanels[0].prompt, "Export Here");
    bench.workspace.scheduler.runUntilIdle();
    EXPECT_EQ(bench.model().activeExportOperationCount(), 0) << "cancelled: nothing exports";
}

TEST_F(QueueViewTest, ANewlyActiveFrameChosenByTheModelScrollsIntoView)
{
    // As a restore or files handed over by a second copy choose it: not by a click.
    const auto ids = addFrames(40);
    // The whole row has to lie inside the viewport; a row cut off at the edge counts as not shown.
    const auto shown = [this](int row) {
        return view.list().viewport()->rect().contains(view.list().visualRect(view.listModel().index(row)));
    };
    // If the last row were visible from the start, the first pass below would prove nothing.
    ASSERT_FALSE(shown(39));
    // Goes to the end, back to the start and then to the middle, so scrolling is tested both ways.
    for (int row : {39, 0, 20}) {
        bench.model().selectFrames({ids[static_cast<std::size_t>(row)]});
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(row)) << "row " << row;
    }
}

TEST_F(QueueViewTest, RemovingTheLastFrameShowsTheHint)
{
    const auto ids = addFrames(1);
    auto menu = view.makeRowMenu(ids[0]);
    actionTitled(*menu, "Remove from Queue")->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.showsList());
    EXPECT_FALSE(view.clearQueueButton().isVisible());
}

TEST_F(QueueViewTest, TooltipsNameThePartUnderThePointerEscaped)
{
    const auto ids = addFrames(1);
    // The tooltips are rich text, so markup in a file name has to appear as &lt;b&gt; rather than
    // turn the text bold.
    bench.model().modifyJobs([](auto& jobs) { jobs[0].displayName = "<b>frame</b>.tif"; });
    bench.model().modifyAppliedFilmBaseNamesByJob([&](auto& names) { names[ids[0]] = "Portra"; });
    bench.model().modifyThumbnailUnavailableReasons(
        [&](auto& reasons) { reasons[ids[0]] = WorkspaceModel::QueueThumbnailUnavailableReason::decodeFailed; });
    QCoreApplication::processEvents();
    QueueRowDelegate& delegate = view.rowDelegate();
    const QRect rect = view.list().visualRect(view.listModel().index(0));
    const QueueRowSpec spec = delegate.specOf(0, false);
    // The parts are laid out in the same row rectangle that is passed to tooltipAt, so each centre
    // falls in the part it is meant for.
    const QueueRowParts parts = delegate.partsOf(spec, rect);
    EXPECT_EQ(delegate.tooltipAt(spec, rect, parts.box.center()),
              "<qt>This file could not be opened as an image, so it has no thumbnail.</qt>");
    EXPECT_EQ(delegate.tooltipAt(spec, rect, parts.badge.center()), "<qt>Applied film base: &quot;Portra&quot;</qt>");
    EXPECT_EQ(delegate.tooltipAt(spec, rect, parts.dot.center()),
              "<qt>Select &lt;b&gt;frame&lt;/b&gt;.tif; right-click for export, rotation, and queue actions</qt>");
    EXPECT_EQ(delegate.tooltipAt(spec, rect, parts.name.center()), delegate.tooltipAt(spec, rect, parts.dot.center()));
}

TEST_F(QueueViewTest, GrabShowsTheDotAndTheOutlineOnlyOnTheActiveRow)
{
    const auto ids = addFrames(3);
    bench.model().modifyJobs([](auto& jobs) { jobs[0].previewState = brisane::ConversionPreviewState::converted(); });
    // Both rows are selected but only the second is active, so a difference in their outlines
    // comes from being active and not from being selected.
    bench.model().selectFrames({ids[0], ids[1]});
    QCoreApplication::processEvents();
    const QImage shot = view.list().viewport()->grab().toImage();
    QueueRowDelegate& delegate = view.rowDelegate();
    const auto partsOf = [&](int row) {
        return delegate.partsOf(delegate.specOf(row, true), view.list().visualRect(view.listModel().index(row)));
    };
    const double ratio = shot.devicePixelRatio();
    // Scales from widget points to picture pixels: at a ratio of 2, the point (10, 5) is read at
    // pixel (20, 10).
    const auto pixel = [&](QPoint at) { return shot.pixelColor(QPoint(at.x() * ratio, at.y() * ratio)); };
    EXPECT_EQ(pixel(partsOf(0).dot.center()), QColor(127, 201, 127));
    // Row 1 is active (the last one added to the selection): its box has the accent outline.
    const QueueRowParts active = partsOf(1);
    const QueueRowParts other = partsOf(0);
    // The middle of the box's top edge lies on the outline and away from the corners.
    const QColor activeEdge = pixel(QPoint(active.box.center().x(), active.box.top()));
    const QColor otherEdge = pixel(QPoint(other.box.center().x(), other.box.top()));
    // The accent is told by its green exceeding red by more than 30; the other row's edge has to
    // keep the two closer than that.
    EXPECT_GT(activeEdge.green(), activeEdge.red() + 30) << activeEdge.name().toStdString();
    EXPECT_LT(std::abs(otherEdge.green() - otherEdge.red()), 30) << otherEdge.name().toStdString();
}

}  // namespace
}  // namespace quessel
