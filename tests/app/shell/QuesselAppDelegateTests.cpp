// Files opened from outside: they wait until the main window is attached and then go to the
// queue in one call with focus; later ones raise the window and go at once; during a shutdown,
// and when they are no local files, nothing happens.
#include <gtest/gtest.h>

#include <QWidget>

#include "ShellTestBench.h"
#include "app/viewkit/ValueBoxEditEnding.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/shell/QuesselAppDelegate.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {
namespace {

using test::ShellTestBench;

// fromLocalFile gives the URL the file scheme, which makes it count as a local file; the bare
// QUrl("a.tif") in a later test has no scheme and does not.
QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

using Paths = std::vector<std::filesystem::path>;

// What the delegate handed to the model's queue, call by call, with the focus flag.
class HandedToQueue {
public:
    // The lambda keeps this object's address, so the object must stay where it was built and must
    // still exist whenever the delegate emits.
    explicit HandedToQueue(QuesselAppDelegate& delegate)
    {
        QObject::connect(&delegate, &QuesselAppDelegate::filesHandedToQueue, &delegate,
                         [this](const Paths& files, bool focus) { calls.emplace_back(files, focus); });
    }
    // One entry per emission, so files handed over in two calls can be told from the same files in
    // one.
    std::vector<std::pair<Paths, bool>> calls;
};

TEST(QuesselAppDelegate, FilesOpenedBeforeTheWindowWaitAndArriveInOneCallInOrder)
{
    ShellTestBench bench;
    QuesselAppDelegate delegate;
    HandedToQueue handed(delegate);
    delegate.receiveOpenedURLs({file("/scans/b.tif"), file("/scans/a.tif")});
    // The web link is dropped without taking its neighbour with it, and the space in the folder's
    // name survives. Two calls thus leave three paths, in order of arrival rather than sorted.
    delegate.receiveOpenedURLs({QUrl("https://example.com/c.tif"), file("/scans/roll 3")});
    EXPECT_EQ(delegate.pendingOpenURLs(),
              (std::vector<std::filesystem::path>{"/scans/b.tif", "/scans/a.tif", "/scans/roll 3"}));
    EXPECT_TRUE(handed.calls.empty());

    QWidget window;
    // No event loop runs between this call and the check below, so the waiting files must be
    // emitted before attachMainWindow returns.
    delegate.attachMainWindow(&window, bench.sharedModel());
    EXPECT_EQ(handed.calls, (std::vector<std::pair<Paths, bool>>{
                                {{"/scans/b.tif", "/scans/a.tif", "/scans/roll 3"}, true}}));
    EXPECT_TRUE(delegate.pendingOpenURLs().empty());
    EXPECT_EQ(window.objectName(), "quessel-main-window");
    EXPECT_EQ(delegate.mainWindow(), &window);
    EXPECT_EQ(delegate.model(), bench.sharedModel());

    // Attaching the same window and model again changes nothing.
    delegate.attachMainWindow(&window, bench.sharedModel());
    // Still 1: a repeated attach must not emit again, not even with an empty list.
    EXPECT_EQ(handed.calls.size(), 1u);
}

TEST(QuesselAppDelegate, LaterFilesGoToTheQueueAtOnceWithFocus)
{
    ShellTestBench bench;
    QuesselAppDelegate delegate;
    HandedToQueue handed(delegate);
    QWidget window;
    window.show();
    delegate.attachMainWindow(&window, bench.sharedModel());
    // With nothing waiting there must be no emission at all, rather than one with an empty list.
    EXPECT_TRUE(handed.calls.empty()) << "nothing waited";

    delegate.receiveOpenedURLs({file("/scans/folder"), file("/scans/d.nef")});
    // The folder is passed on as a single path; its contents are not listed here.
    EXPECT_EQ(handed.calls, (std::vector<std::pair<Paths, bool>>{{{"/scans/folder", "/scans/d.nef"}, true}}));
    EXPECT_TRUE(delegate.pendingOpenURLs().empty());
}

TEST(QuesselAppDelegate, NothingHappensForLinksAloneOrDuringAShutdown)
{
    // Each row has one reason to be refused: the first three have no local file while the state is
    // running, the last two have a good file in a state other than running.
    struct Case {
        std::string name;
        ShutdownState state;
        QList<QUrl> urls;
    };
    const Case cases[] = {
        {"a web link", ShutdownState::running, {QUrl("https://example.com/a.tif")}},
        {"a relative path", ShutdownState::running, {QUrl("a.tif")}},
        {"no files", ShutdownState::running, {}},
        {"asking about exports", ShutdownState::askingAboutExports, {file("/scans/a.tif")}},
        {"waiting for exports", ShutdownState::waitingForExports, {file("/scans/a.tif")}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ShellTestBench bench;
        QuesselAppDelegate before;  // no window yet: nothing may wait either
        before.setShutdownState(row.state);
        before.receiveOpenedURLs(row.urls);
        EXPECT_TRUE(before.pendingOpenURLs().empty());

        QuesselAppDelegate delegate;
        HandedToQueue handed(delegate);
        QWidget window;
        // Attached while the state is still the initial one, so that in the last two rows only the
        // state set afterwards can hold the files back.
        delegate.attachMainWindow(&window, bench.sharedModel());
        delegate.setShutdownState(row.state);
        delegate.receiveOpenedURLs(row.urls);
        EXPECT_TRUE(handed.calls.empty());
    }
}

TEST(QuesselAppDelegate, OpensWorkAgainWhenAShutdownIsCancelled)
{
    ShellTestBench bench;
    QuesselAppDelegate delegate;
    HandedToQueue handed(delegate);
    QWidget window;
    delegate.attachMainWindow(&window, bench.sharedModel());
    delegate.setShutdownState(ShutdownState::askingAboutExports);
    delegate.receiveOpenedURLs({file("/scans/a.tif")});
    delegate.setShutdownState(ShutdownState::running);  // "Keep Working"
    delegate.receiveOpenedURLs({file("/scans/b.tif")});
    // Only b.tif arrives: a.tif, opened while the question was up, was dropped and not kept for
    // later.
    EXPECT_EQ(handed.calls, (std::vector<std::pair<Paths, bool>>{{{"/scans/b.tif"}, true}}));
}

// The delegate with its shutdown over the bench's model and host; terminations are counted.
struct QuittingDelegate {
    // The bench's runtime and host are used by reference, so the bench must be declared first and
    // outlive this object. Both lambdas hold its address, so it must not be moved.
    explicit QuittingDelegate(ShellTestBench& bench)
    {
        delegate.prepareShutdown(bench.workspace.runtime, *bench.workspace.host, [this] { ++terminations; });
        // The sender is a shared instance that outlives the test. With the delegate as context, Qt
        // drops the connection when the delegate is destroyed, so a later test's signal cannot
        // reach a dead object.
        QObject::connect(&ValueBoxEditEnding::instance(), &ValueBoxEditEnding::endEditingForTermination, &delegate,
                         [this] { statesWhenEditsEnded.push_back(delegate.shutdownState()); });
    }

    QuesselAppDelegate delegate;
    int terminations = 0;
    // The state is copied at the moment of each signal, so the order of steps can still be checked
    // after the shutdown has moved on.
    std::vector<ShutdownState> statesWhenEditsEnded;
};

TEST(QuesselAppDelegate, ClosingTheMainWindowRunsTheOrderedShutdownAndTheWindowNeverJustCloses)
{
    ShellTestBench bench;
    Task<void> restore = bench.model().tasks().start(bench.model().restoreWorkspace());
    ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return restore.isDone(); }));
    bench.workspace.addFrame("/scans/a.tif");
    // Counted after the restore and the added frame, so that a higher count later can only come
    // from a save made since.
    const std::size_t savesBefore = bench.workspace.workspaceStore->saves().size();
    QuittingDelegate quitting(bench);
    QWidget window;
    window.show();
    quitting.delegate.attachMainWindow(&window, bench.sharedModel());

    // close() returns false when the window's close event is refused. Nothing else in this test
    // starts the shutdown before the termination is awaited, so the refused close must have done
    // it.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(bench.workspace.scheduler.runUntil([&] { return quitting.terminations > 0; }));
    EXPECT_EQ(quitting.delegate.shutdownState(), ShutdownState::approved);
    // Typed values were committed before the settle and the last save, which wrote the frame.
    EXPECT_EQ(quitting.statesWhenEditsEnded, std::vector<ShutdownState>{ShutdownState::running});
    // An ASSERT, because back() below needs a save: even if savesBefore is 0, passing means at
    // least one exists.
    ASSERT_GT(bench.workspace.workspaceStore->saves().size(), savesBefore);
    EXPECT_EQ(bench.workspace.workspaceStore->saves().back().jobs.size(), 1u);

    quitting.delegate.startShutdown();  // a later Quit: nothing more
    // Lets anything the second start may have queued run, so that the count of 1 is final.
    bench.workspace.scheduler.runUntilIdle();
    EXPECT_EQ(quitting.terminations, 1);
    EXPECT_TRUE(window.close());  // approved: the application ends, its window with it
}

TEST(QuesselAppDelegate, QuitBeforeAModelIsKnownTerminatesAtOnce)
{
    ShellTestBench bench;
    QuittingDelegate quitting(bench);
    // No window or model was attached, so there is nothing to settle or save: the edit-ending
    // signal is skipped, yet the termination callback still runs once.
    quitting.delegate.startShutdown();
    bench.workspace.scheduler.runUntilIdle();
    EXPECT_EQ(quitting.terminations, 1);
    EXPECT_EQ(quitting.delegate.shutdownState(), ShutdownState::approved);
    EXPECT_TRUE(quitting.statesWhenEditsEnded.empty());

    QuesselAppDelegate unprepared;  // before the runtime exists
    // Without prepareShutdown there is no callback to run; the state must still reach approved,
    // and before the call returns, since no scheduler is run here.
    unprepared.startShutdown();
    EXPECT_EQ(unprepared.shutdownState(), ShutdownState::approved);
}

}  // namespace
}  // namespace quessel
