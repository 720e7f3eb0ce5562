// The canvas's context menu: its table (no items without an active frame; busy disables the
// export items, waiting the edits with their tooltip; Reveal always available), the values read
// from the model, and the built menu acting on the active frame alone.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CanvasContextMenu.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/shell/CanvasToolLayers.h"
#include "shell/ShellTestBench.h"
#include "support/workspace/FakeModelHost.h"

namespace quessel {
namespace {

using Command = CanvasMenuCommand;
// Compared with the table's items and with the built action's tooltip, so a change of wording in
// the menu has to be made here too.
constexpr char waitingHelp[] = "Edits to this frame resume when the film base reaches it.";

struct Row {
    std::string title;
    bool enabled;
    std::optional<std::string> tooltip;
};

// The items without dividers, and where the dividers stand.
std::vector<Row> rowsOf(const std::vector<CanvasMenuItem>& items, std::vector<std::size_t>* dividers = nullptr)
{
    std::vector<Row> rows;
    for (std::size_t at = 0; at < items.size(); ++at) {
        if (items[at].divider) {
            // Positions count the full list, dividers included, so they are not indexes into the
            // returned rows. The menu's ten entries give dividers at 2, 4 and 8; "Export Items…"
            // stands at 3 in the list but at 2 among the rows.
            if (dividers)
                dividers->push_back(at);
            continue;
        }
        rows.push_back({items[at].title, items[at].enabled, items[at].tooltip});
    }
    return rows;
}

TEST(CanvasContextMenuTable, NoActiveFrameNoItems)
{
    EXPECT_TRUE(canvasContextMenu({}).empty());
    // Busy and waiting are both set to show that they bring up no disabled items when there is no
    // frame to act on.
    EXPECT_TRUE(canvasContextMenu({std::nullopt, true, true}).empty());
}

TEST(CanvasContextMenuTable, SevenItemsThreeDividersBusyAndWaitingApart)
{
    const brisane::Uuid frame = brisane::Uuid::random();
    struct Case {
        const char* what;
        bool busy;
        bool waiting;
    };
    for (const Case& test : {Case{"idle", false, false}, Case{"busy", true, false}, Case{"waiting", false, true},
                             Case{"busy and waiting", true, true}}) {
        SCOPED_TRACE(test.what);
        std::vector<std::size_t> dividers;
        const auto items = canvasContextMenu({frame, test.busy, test.waiting});
        const auto rows = rowsOf(items, &dividers);
        EXPECT_EQ(dividers, (std::vector<std::size_t>{2, 4, 8}));
        // Has to stop the test on a mismatch, since the loop below runs to rows.size() and uses
        // the same index on `expected`.
        ASSERT_EQ(rows.size(), 7u);
        const std::optional<std::string> help = test.waiting ? std::optional<std::string>(waitingHelp) : std::nullopt;
        const std::vector<std::tuple<std::string, bool, std::optional<std::string>>> expected = {
            {"Open Positive", !test.busy, std::nullopt},
            {"Open Positive With", !test.busy, std::nullopt},
            {"Export Items…", !test.busy, std::nullopt},
            {"Rotate Left", !test.waiting, help},
            {"Rotate Right", !test.waiting, help},
            {"Mirror", !test.waiting, help},
            {"Reveal in File Manager", true, std::nullopt},
        };
        for (std::size_t at = 0; at < rows.size(); ++at) {
            SCOPED_TRACE(rows[at].title);
            EXPECT_EQ(rows[at].title, std::get<0>(expected[at]));
            EXPECT_EQ(rows[at].enabled, std::get<1>(expected[at]));
            EXPECT_EQ(rows[at].tooltip, std::get<2>(expected[at]));
        }
        // This index is into `items`, not `rows`; the two agree here because the first divider
        // comes later, at 2.
        EXPECT_TRUE(items[1].submenu) << "Open Positive With lists the applications";
    }
}

// Two frames are selected and one of them is active, so a command that acted on the whole
// selection would show in `other`. The members are constructed before the constructor's body runs,
// so the view already exists when the frames are added.
class CanvasContextMenuTest : public ::testing::Test {
protected:
    CanvasContextMenuTest()
    {
        first = bench.workspace.addFrame("/scans/a.tif");
        second = bench.workspace.addFrame("/scans/b.tif");
        model().selectFrames({first, second});
        // Asks the model which frame became active and derives `other` from the answer, so the
        // tests hold whichever of the two it picks. The dereference relies on the selection made
        // just above.
        active = *model().activeJobID();
        other = active == first ? second : first;
    }

    WorkspaceModel& model() { return bench.model(); }
    QAction* actionTitled(QMenu& menu, const QString& title)
    {
        // Compares the whole text, so "Open Positive" does not find "Open Positive With". A title
        // that is not in the menu gives null.
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Has to stay above `view`, which takes its model: members are built in declaration order and
    // destroyed in reverse.
    test::ShellTestBench bench;
    PreviewView view{bench.model(), makeCanvasToolLayers};
    brisane::Uuid first;
    brisane::Uuid second;
    brisane::Uuid active;
    brisane::Uuid other;
};

TEST_F(CanvasContextMenuTest, ValuesComeFromTheModel)
{
    EXPECT_EQ(canvasMenuValues(model()), (CanvasMenuValues{active, false, false}));
    model().setFilmBaseApplyPendingIDs({other});
    EXPECT_FALSE(canvasMenuValues(model()).waiting) << "another frame waits";
    model().setFilmBaseApplyPendingIDs({active});
    EXPECT_TRUE(canvasMenuValues(model()).waiting);
    model().setFilmBaseApplyPendingIDs({});

    // The setters are wrapped in std::function because each lambda has a type of its own, while
    // the braced list needs tuples of one type. Each pair enters and leaves one busy state, so the
    // next pair starts from idle.
    for (auto [what, start, stop] :
         {std::tuple{"an export", std::function<void()>([&] { model().setActiveExportOperationCount(1); }),
                     std::function<void()>([&] { model().setActiveExportOperationCount(0); })},
          std::tuple{"a quit waiting for exports", std::function<void()>([&] { model().setDeferredTerminationRequested(true); }),
                     std::function<void()>([&] { model().setDeferredTerminationRequested(false); })},
          std::tuple{"a film-base apply",
                     std::function<void()>([&] { model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2}); }),
                     std::function<void()>([&] { model().setFilmBaseApplyProgress(std::nullopt); })}}) {
        SCOPED_TRACE(what);
        start();
        EXPECT_TRUE(canvasMenuValues(model()).busy);
        stop();
        EXPECT_FALSE(canvasMenuValues(model()).busy);
    }
}

TEST_F(CanvasContextMenuTest, TheBuiltMenuActsOnTheActiveFrameAloneWithSeveralSelected)
{
    auto menu = view.makeContextMenu();
    // QMenu does not show the tooltips of its actions unless told to; without this the waiting
    // help would not appear.
    EXPECT_TRUE(menu->toolTipsVisible());
    ASSERT_NE(actionTitled(*menu, "Open Positive With"), nullptr);
    EXPECT_NE(actionTitled(*menu, "Open Positive With")->menu(), nullptr);

    // A right turn takes 90 off and wraps, so 0 becomes 270. The two left turns that follow give
    // 360, stored as 0, and then 90.
    actionTitled(*menu, "Rotate Right")->trigger();
    EXPECT_EQ(model().job(active)->recipe.rotationDegrees, 270);
    EXPECT_EQ(model().job(other)->recipe.rotationDegrees, 0) << "the selection is not the target";
    actionTitled(*menu, "Rotate Left")->trigger();
    actionTitled(*menu, "Rotate Left")->trigger();
    EXPECT_EQ(model().job(active)->recipe.rotationDegrees, 90);

    actionTitled(*menu, "Reveal in File Manager")->trigger();
    ASSERT_EQ(bench.workspace.host->revealed.size(), 1u);
    EXPECT_EQ(bench.workspace.host->revealed[0], std::vector<std::filesystem::path>{model().job(active)->sourceURL()});

    actionTitled(*menu, "Export Items…")->trigger();
    EXPECT_EQ(model().exportItemsSheetSeed(), WorkspaceModel::FrameIDList{active});

    // The frame is the one active when the menu was built.
    model().selectFrames({other});
    // `other` is active now, yet the old menu still turns its own frame: 90 − 90 = 0, and `other`
    // stays at 0.
    actionTitled(*menu, "Rotate Right")->trigger();
    EXPECT_EQ(model().job(active)->recipe.rotationDegrees, 0);
    EXPECT_EQ(model().job(other)->recipe.rotationDegrees, 0);
}

TEST_F(CanvasContextMenuTest, OpenPositiveRunsTheOpenPositivesExportOfTheActiveFrame)
{
    auto menu = view.makeContextMenu();
    actionTitled(*menu, "Open Positive")->trigger();
    // The panel opens from scheduled work, so the scheduler is driven until it appears. Asserting
    // here guards `openPanels[0]` below.
    ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return !bench.workspace.host->openPanels.empty(); }));
    EXPECT_EQ(bench.workspace.host->openPanels[0].prompt, "Export Here") << "no writable folder is remembered";
    bench.workspace.scheduler.runUntilIdle();
}

TEST_F(CanvasContextMenuTest, BusyAndWaitingDisableTheirItemsInTheBuiltMenu)
{
    // Both states are set before the menu is built, and both are needed: waiting disables the
    // three edits, the deferred quit the three export items.
    model().setFilmBaseApplyPendingIDs({active});
    model().setDeferredTerminationRequested(true);
    auto menu = view.makeContextMenu();
    for (const char* title : {"Open Positive", "Open Positive With", "Export Items…", "Rotate Left", "Rotate Right", "Mirror"})
        EXPECT_FALSE(actionTitled(*menu, title)->isEnabled()) << title;
    EXPECT_EQ(actionTitled(*menu, "Mirror")->toolTip(), waitingHelp);
    EXPECT_TRUE(actionTitled(*menu, "Reveal in File Manager")->isEnabled());

    model().selectFrames({});
    EXPECT_TRUE(view.makeContextMenu()->isEmpty()) << "no active frame";
}

// A secondary click on the image layer reaches the canvas area, which opens the menu there.
TEST_F(CanvasContextMenuTest, ASecondaryClickOnTheImageOpensTheMenu)
{
    view.resize(800, 600);
    view.show();
    QStringList opened;
    // Queued before the click because sendEvent returns only once the menu has closed. `opened` is
    // checked straight after sendEvent, with no events processed in between, so the timer has to
    // fire in the event loop that the open menu runs. Closing the menu ends that loop.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                opened << action->text();
            menu->close();
        }
    });
    FittedCanvas& canvas = view.fittedCanvas();
    QContextMenuEvent event(QContextMenuEvent::Mouse, canvas.rect().center(), canvas.mapToGlobal(canvas.rect().center()));
    QApplication::sendEvent(&canvas, &event);
    EXPECT_TRUE(opened.contains("Mirror")) << opened.join(", ").toStdString();
    EXPECT_TRUE(opened.contains("Reveal in File Manager"));
}

}  // namespace
}  // namespace quessel
