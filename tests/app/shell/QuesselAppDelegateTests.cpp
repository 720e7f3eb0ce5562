// Files opened from outside: they wait until the main window is attached and then go to the
// queue in one call with focus; later ones raise the window and go at once; during a shutdown,
// and when they are no local files, nothing happens.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "ShellTestBench.h"
#include "app/shell/QuesselAppDelegate.h"

namespace quessel {
namespace {

using test::ShellTestBench;

QUrl file(const char* path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

TEST(QuesselAppDelegate, FilesOpenedBeforeTheWindowWaitAndArriveInOneCallInOrder)
{
    ShellTestBench bench;
    QuesselAppDelegate delegate;
    QSignalSpy handed(&delegate, &QuesselAppDelegate::filesHandedToQueue);
    delegate.receiveOpenedURLs({file("/scans/b.tif"), file("/scans/a.tif")});
    delegate.receiveOpenedURLs({QUrl("https://example.com/c.tif"), file("/scans/roll 3")});
    EXPECT_EQ(delegate.pendingOpenURLs(),
              (std::vector<std::filesystem::path>{"/scans/b.tif", "/scans/a.tif", "/scans/roll 3"}));
    EXPECT_FALSE(bench.modelNoted("addToQueue"));

    QWidget window;
    delegate.attachMainWindow(&window, bench.sharedModel());
    EXPECT_EQ(bench.notedCalls("addToQueue"),
              std::vector<std::string>{"addToQueue(urls: [/scans/b.tif, /scans/a.tif, /scans/roll 3], focus: true)"});
    EXPECT_TRUE(delegate.pendingOpenURLs().empty());
    EXPECT_EQ(handed.count(), 1);
    EXPECT_EQ(window.objectName(), "quessel-main-window");
    EXPECT_EQ(delegate.mainWindow(), &window);
    EXPECT_EQ(delegate.model(), bench.sharedModel());

    // Attaching the same window and model again changes nothing.
    delegate.attachMainWindow(&window, bench.sharedModel());
    EXPECT_EQ(bench.notedCalls("addToQueue").size(), 1u);
}

TEST(QuesselAppDelegate, LaterFilesGoToTheQueueAtOnceWithFocus)
{
    ShellTestBench bench;
    QuesselAppDelegate delegate;
    QWidget window;
    window.show();
    delegate.attachMainWindow(&window, bench.sharedModel());
    EXPECT_FALSE(bench.modelNoted("addToQueue")) << "nothing waited";

    delegate.receiveOpenedURLs({file("/scans/folder"), file("/scans/d.nef")});
    EXPECT_EQ(bench.notedCalls("addToQueue"),
              std::vector<std::string>{"addToQueue(urls: [/scans/folder, /scans/d.nef], focus: true)"});
    EXPECT_TRUE(delegate.pendingOpenURLs().empty());
}

TEST(QuesselAppDelegate, NothingHappensForLinksAloneOrDuringAShutdown)
{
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
        QWidget window;
        delegate.attachMainWindow(&window, bench.sharedModel());
        delegate.setShutdownState(row.state);
        delegate.receiveOpenedURLs(row.urls);
        EXPECT_FALSE(bench.modelNoted("addToQueue"));
    }
}

TEST(QuesselAppDelegate, OpensWorkAgainWhenAShutdownIsCancelled)
{
    ShellTestBench bench;
    QuesselAppDelegate delegate;
    QWidget window;
    delegate.attachMainWindow(&window, bench.sharedModel());
    delegate.setShutdownState(ShutdownState::askingAboutExports);
    delegate.receiveOpenedURLs({file("/scans/a.tif")});
    delegate.setShutdownState(ShutdownState::running);  // "Keep Working"
    delegate.receiveOpenedURLs({file("/scans/b.tif")});
    EXPECT_EQ(bench.notedCalls("addToQueue"),
              std::vector<std::string>{"addToQueue(urls: [/scans/b.tif], focus: true)"});
}

}  // namespace
}  // namespace quessel
