// The one claim of the workspace per process: acquired, unavailable (the program runs on) or
// held by another copy (this copy quits), decided once and logged once.
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

#include <QTemporaryDir>

#include "app/shell/SingleCopyClaim.h"

namespace quessel {
namespace {

// Nothing here creates the "Quessel" folder, so a claim has to succeed starting from an empty
// temporary folder.
std::filesystem::path lockIn(const QTemporaryDir& folder)
{
    return std::filesystem::path(folder.path().toStdString()) / "Quessel" / "WorkspaceState.lock";
}

TEST(SingleCopyClaim, AFreeLockIsAcquiredSilentlyAndKeptForTheProcess)
{
    QTemporaryDir folder;
    const std::filesystem::path lockFile = lockIn(folder);
    SingleCopyClaim claim;
    std::ostringstream log;
    // claim() returns whether the program may run on: true here and for an unavailable lock, false
    // only when another copy holds it.
    EXPECT_TRUE(claim.claim([&] { return lockFile; }, SingleInstanceLock::SystemCalls::posix(), log));
    EXPECT_EQ(claim.state(), SingleCopyClaim::State::acquired);
    ASSERT_NE(claim.lock(), nullptr);
    EXPECT_EQ(claim.lock()->url(), lockFile);
    EXPECT_EQ(log.str(), "");

    // Another claim in the same place now finds the lock held.
    SingleCopyClaim second;
    // The first claim is still alive at this point, so its lock is held while the second one tries
    // the same file.
    std::ostringstream secondLog;
    EXPECT_FALSE(second.claim([&] { return lockFile; }, SingleInstanceLock::SystemCalls::posix(), secondLog));
    EXPECT_EQ(second.state(), SingleCopyClaim::State::heldByAnotherCopy);
    EXPECT_EQ(second.lock(), nullptr);
    EXPECT_EQ(secondLog.str(),
              "SingleInstance: another copy holds the workspace; this copy builds no workspace and quits\n");
}

TEST(SingleCopyClaim, IsMadeOnceAndLaterCallsAnswerWithoutAskingOrLoggingAgain)
{
    QTemporaryDir folder;
    const std::filesystem::path lockFile = lockIn(folder);
    // A holder takes the lock first, so the claim under test is refused and has a line to log; a
    // silent success could not show whether logging is repeated.
    SingleCopyClaim holder;
    std::ostringstream ignored;
    ASSERT_TRUE(holder.claim([&] { return lockFile; }, SingleInstanceLock::SystemCalls::posix(), ignored));

    SingleCopyClaim claim;
    std::ostringstream log;
    // Counts how often the claim asks for the lock's place. Two calls must leave it at 1, with the
    // log unchanged after the second.
    int located = 0;
    auto locate = [&] {
        ++located;
        return std::optional<std::filesystem::path>(lockFile);
    };
    EXPECT_FALSE(claim.claim(locate, SingleInstanceLock::SystemCalls::posix(), log));
    const std::string firstLog = log.str();
    EXPECT_FALSE(claim.claim(locate, SingleInstanceLock::SystemCalls::posix(), log));
    EXPECT_EQ(located, 1);
    EXPECT_EQ(log.str(), firstLog);
}

TEST(SingleCopyClaim, AnUnavailableLockIsLoggedWithItsReasonAndTheProgramRunsOn)
{
    struct Case {
        std::string name;
        std::optional<std::filesystem::path> lockFile;
        SingleInstanceLock::SystemCalls calls;
        std::string reasonStart;
    };
    // Takes the real system calls and replaces only open, which fails as the real one does: it
    // returns -1 with the cause in errno.
    SingleInstanceLock::SystemCalls refusingOpen = SingleInstanceLock::SystemCalls::posix();
    refusingOpen.open = [](const char*, int, unsigned) {
        errno = EACCES;
        return -1;
    };
    QTemporaryDir folder;
    const Case cases[] = {
        {"no data folder", std::nullopt, SingleInstanceLock::SystemCalls::posix(), "no data folder"},
        {"refused open", lockIn(folder), refusingOpen, "could not open "},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        SingleCopyClaim claim;
        std::ostringstream log;
        // The claim answers true although it has no lock, so that a missing folder or a refused
        // file does not keep the program from starting.
        EXPECT_TRUE(claim.claim([&] { return row.lockFile; }, row.calls, log));
        EXPECT_EQ(claim.state(), SingleCopyClaim::State::unavailable);
        EXPECT_EQ(claim.lock(), nullptr);
        EXPECT_TRUE(claim.unavailableReason().starts_with(row.reasonStart)) << claim.unavailableReason();
        // The table fixes only how the reason starts; the full log line is put together from the
        // reason the claim itself reports.
        EXPECT_EQ(log.str(), "SingleInstance: workspace lock unavailable (" + claim.unavailableReason()
                                 + "); continuing without single-copy protection\n");
    }
}

}  // namespace
}  // namespace quessel
