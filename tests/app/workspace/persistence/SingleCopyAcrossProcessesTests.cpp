// Two real processes: a child holds the workspace lock and listens; this process finds the lock
// held and hands it files. After the child is killed, this process takes the lock at once and
// listens although the child's socket file was left behind.
#include <variant>

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include "app/workspace/persistence/OpenFilesHandOver.h"
#include "app/workspace/persistence/OpenFilesListener.h"
#include "app/workspace/persistence/SingleInstanceLock.h"
#include "tests/app/workspace/persistence/HandOverTestSupport.h"
#include "tests/support/HangBackstop.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A loaded machine may take seconds to start a program: the backstop only ends a hang.
constexpr int backstopMs = int(std::chrono::milliseconds(test::hangBackstop).count());

// Reads the child's output until it holds `text`; false when the child stops talking first.
bool waitForOutput(QProcess& process, QByteArray& seen, const QByteArray& text)
{
    while (!seen.contains(text)) {
        if (!process.waitForReadyRead(backstopMs))
            return false;
        seen += process.readAllStandardOutput();
    }
    return true;
}

TEST(SingleCopyAcrossProcesses, TheSecondCopyHandsItsFilesToTheHolderWhoseDeathFreesTheLock)
{
    test::TemporaryDirectory home;
    const fs::path lockFile = home / "Quessel" / "WorkspaceState.lock";
    QProcess holder;
    holder.start(QUESSEL_LOCK_HOLDER, {QString::fromStdString(lockFile.string())});
    ASSERT_TRUE(holder.waitForStarted(backstopMs)) << holder.errorString().toStdString();
    QByteArray output;
    ASSERT_TRUE(waitForOutput(holder, output, "listening\n")) << output.toStdString();

    EXPECT_TRUE(std::holds_alternative<SingleInstanceLock::HeldByAnotherCopy>(SingleInstanceLock::acquire(lockFile)));
    EXPECT_NO_THROW(handOverOpenFiles(lockFile, {"/scans/roll 7/12.tif", "/scans/roll 7/03.tif"}, 10s));
    EXPECT_TRUE(waitForOutput(holder, output, "file /scans/roll 7/12.tif\nfile /scans/roll 7/03.tif\n"))
        << output.toStdString();

    holder.kill();  // SIGKILL: no clean-up runs in the child
    ASSERT_TRUE(holder.waitForFinished(backstopMs));
    ASSERT_TRUE(fs::exists(fs::symlink_status(home / "Quessel" / "WorkspaceState.socket")));

    auto outcome = SingleInstanceLock::acquire(lockFile);
    auto* acquired = std::get_if<SingleInstanceLock::Acquired>(&outcome);
    ASSERT_TRUE(acquired);
    auto listener = OpenFilesListener::listen(*acquired->lock);
    std::vector<fs::path> received;
    QObject::connect(listener.get(), &OpenFilesListener::filesHandedOver,
                     [&](const std::vector<fs::path>& files) { received = files; });
    test::whileServing([&] { handOverOpenFiles(lockFile, {"/scans/a.tif"}, 10s); return 0; });
    EXPECT_EQ(received, std::vector<fs::path>{"/scans/a.tif"});
}

}  // namespace
}  // namespace quessel
