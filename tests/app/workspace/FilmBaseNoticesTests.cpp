// The film-base notice slot on the virtual clock: 4-second notices, the throttled waiting
// notice, the standing notice it falls back to, and resetting.

#include <chrono>

#include <gtest/gtest.h>

#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// Posts notices to a WorkspaceModel, moves the bench's clock by hand and reads the slot back. A
// notice in the slot has a title, a detail, a token that tells one posting from another, and a
// timer task. When the timer fires or the slot is reset, the standing notice takes its place, or
// nothing if none is set. Waiting notices also pass a throttle that looks at the title on show and
// the time since it was posted.
const std::string waiting = "This frame is waiting for the film base";
const std::string waitingDetail =
    "A film base is being applied to this frame and has not reached it yet. Edits to this frame resume when the "
    "film base reaches it.";

class FilmBaseNoticesTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }
    WorkspaceModel& model() { return bench.model(); }
    const std::optional<std::string>& notice() { return model().filmBaseApplyNotice(); }

    test::ModelTestBench bench;
};

TEST_F(FilmBaseNoticesTest, ATransientNoticeLasts4Seconds)
{
    model().postFilmBaseApplyNotice("Film base applied", "Portra 400 was applied.");
    EXPECT_EQ(model().filmBaseApplyNoticeDetail(), "Portra 400 was applied.");
    // One millisecond short of 4 s; the next step lands exactly on the limit, where title, detail,
    // token and task must all be gone.
    bench.scheduler.advance(3999ms);
    EXPECT_EQ(notice(), "Film base applied");
    bench.scheduler.advance(1ms);
    EXPECT_FALSE(notice());
    EXPECT_FALSE(model().filmBaseApplyNoticeDetail());
    EXPECT_FALSE(model().filmBaseApplyNoticeToken());
    EXPECT_FALSE(model().filmBaseApplyNoticeTask());
}

TEST_F(FilmBaseNoticesTest, ANewNoticeStaysAFull4SecondsFromItsOwnPosting)
{
    model().postFilmBaseApplyNotice("First", std::nullopt);
    bench.scheduler.advance(3s);
    model().postFilmBaseApplyNotice("Second", std::nullopt);
    // Now at 6.5 s. The first notice's timer was due at 4 s and must not have touched the second,
    // which is due at 3 + 4 = 7 s.
    bench.scheduler.advance(3500ms);
    EXPECT_EQ(notice(), "Second") << "the first notice's timer clears nothing";
    bench.scheduler.advance(500ms);
    EXPECT_FALSE(notice());
}

TEST_F(FilmBaseNoticesTest, TheStandingNoticeReturnsAfterATransientOne)
{
    model().setStandingWorkspaceNotice(WorkspaceModel::StandingWorkspaceNotice{"Read-only workspace", "detail"});
    model().postFilmBaseApplyNotice("Settings pasted", "Pasted onto 2 frames.");
    EXPECT_EQ(notice(), "Settings pasted");
    bench.scheduler.advance(4s);
    EXPECT_EQ(notice(), "Read-only workspace");
    EXPECT_EQ(model().filmBaseApplyNoticeDetail(), "detail");
}

TEST_F(FilmBaseNoticesTest, TheSameWaitingNoticeIsNotRepeatedWithinASecond)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds gap;
        bool shownAgain;
    };
    const Case cases[] = {{"0.5 seconds apart", 500ms, false}, {"1.5 seconds apart", 1500ms, true}};
    for (const Case& c : cases) {
        // The cases share one model, so the slot is emptied to keep the previous waiting notice
        // from throttling this one.
        model().resetFilmBaseApplyNotice();
        model().postFilmBaseAwaitingNotice(waiting, waitingDetail);
        // The token tells a new posting from a suppressed one, which the title cannot do as it is
        // the same in both.
        const auto firstToken = model().filmBaseApplyNoticeToken();
        bench.scheduler.advance(c.gap);
        model().postFilmBaseAwaitingNotice(waiting, "another detail");
        EXPECT_EQ(model().filmBaseApplyNoticeToken() != firstToken, c.shownAgain) << c.name;
        EXPECT_EQ(model().filmBaseApplyNoticeDetail(), c.shownAgain ? "another detail" : waitingDetail) << c.name;
        // This reaches 4 s after the first posting. With a gap of 0.5 s the second post was
        // ignored and the slot is empty; with 1.5 s it restarted the time, so the notice stays
        // until 5.5 s, which the last advance reaches.
        bench.scheduler.advance(4s - c.gap);
        EXPECT_EQ(notice().has_value(), c.shownAgain) << c.name << ": the 4 seconds restarted or not";
        bench.scheduler.advance(c.gap);
        EXPECT_FALSE(notice()) << c.name;
    }
}

TEST_F(FilmBaseNoticesTest, AWaitingNoticeWithAnotherTitleIsShownAtOnce)
{
    model().postFilmBaseAwaitingNotice(waiting, waitingDetail);
    bench.scheduler.advance(200ms);
    model().postFilmBaseAwaitingNotice("Some of these frames are waiting for the film base", std::nullopt);
    EXPECT_EQ(notice(), "Some of these frames are waiting for the film base");
    // Only 200 ms after the first posting of this title, yet it is shown: the throttle applies to
    // a title still in the slot, and another one has replaced it.
    model().postFilmBaseAwaitingNotice(waiting, waitingDetail);
    EXPECT_EQ(notice(), waiting) << "the slot no longer shows that title";
}

TEST_F(FilmBaseNoticesTest, ResettingBringsTheStandingNoticeBackAtOnce)
{
    model().setStandingWorkspaceNotice(WorkspaceModel::StandingWorkspaceNotice{"Kept untouched", "detail"});
    model().postFilmBaseApplyNotice("Film base applied", std::nullopt);
    // The handle is copied first because the reset empties the slot's own, and the test still has
    // to see that the task was cancelled.
    Task<void> timer = *model().filmBaseApplyNoticeTask();
    model().resetFilmBaseApplyNotice();
    EXPECT_EQ(notice(), "Kept untouched");
    EXPECT_TRUE(timer.isCancelled());
    EXPECT_FALSE(model().filmBaseApplyNoticeTask());
    EXPECT_FALSE(model().filmBaseApplyNoticeToken());

    // The standing notice is changed so that a late timer, due within these 5 s, would have
    // something to disturb.
    model().setStandingWorkspaceNotice(WorkspaceModel::StandingWorkspaceNotice{"Another standing notice", "d"});
    bench.scheduler.advance(5s);
    EXPECT_EQ(notice(), "Another standing notice") << "the cancelled timer cleared nothing";
}

}  // namespace
}  // namespace quessel
