// The clipped-channel notice on the virtual clock: its texts, its 4 seconds, once per visit of
// a frame, and a timer that a newer notice made stale.

#include <chrono>

#include <gtest/gtest.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::QSColorChannel;

// Stores analyses with or without a rebuilt channel in the model and checks what notice the active
// frame then shows. A notice comes up when a frame with such an analysis becomes active, or when
// the active frame's analysis begins to report a rebuilt channel. The text, detail, token, timer
// task and remembered presence are separate pieces of model state, and expiry, replacement and
// dismissal treat them differently. Time moves through the bench's scheduler, so the end of a
// notice can be pinned to the millisecond.
brisane::NegativeAutoAnalysis analysisRebuilding(std::optional<std::pair<QSColorChannel, QSColorChannel>> channel)
{
    brisane::NegativeAutoAnalysis analysis;
    if (channel) {
        brisane::ClippedChannelReconstruction reconstruction;
        reconstruction.channel = channel->first;
        reconstruction.donor = channel->second;
        analysis.clippedChannelReconstruction = reconstruction;
    }
    return analysis;
}

// The tests rely on no frame being active after SetUp: each one decides itself when a visit
// begins.
class ClippedChannelNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        first = bench.addFrame("/scans/a.tif");
        second = bench.addFrame("/scans/b.tif");
    }

    WorkspaceModel& model() { return bench.model(); }

    void storeAnalysis(const brisane::Uuid& frame, const brisane::NegativeAutoAnalysis& analysis)
    {
        // Going through modifyAnalyses is what makes the model look at the notice again; no test
        // refreshes it by hand after storing for the active frame.
        model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses[frame] = analysis; });
    }

    test::ModelTestBench bench;
    brisane::Uuid first;
    brisane::Uuid second;
};

TEST_F(ClippedChannelNoticeTest, NamesTheClippedChannelAndItsDonor)
{
    struct Case {
        QSColorChannel channel, donor;
        const char* notice;
        const char* detail;
    };
    const Case cases[] = {
        {QSColorChannel::red, QSColorChannel::green, "Red was clipped. Its highlights were rebuilt from green.",
         "Red was clipped in this scan. Its highlights are rebuilt from green."},
        {QSColorChannel::blue, QSColorChannel::green, "Blue was clipped. Its highlights were rebuilt from green.",
         "Blue was clipped in this scan. Its highlights are rebuilt from green."},
        {QSColorChannel::green, QSColorChannel::red, "Green was clipped. Its highlights were rebuilt from red.",
         "Green was clipped in this scan. Its highlights are rebuilt from red."},
    };
    for (const Case& c : cases) {
        // Ends the previous case's visit. Otherwise the blue analysis would arrive during the
        // visit that already announced red, and a repeated announcement within one visit is
        // suppressed.
        model().setActiveJobID(std::nullopt);
        storeAnalysis(first, analysisRebuilding({{c.channel, c.donor}}));
        model().setActiveJobID(first);
        EXPECT_EQ(model().clippedChannelNotice(), c.notice);
        EXPECT_EQ(model().clippedChannelNoticeDetail(), c.detail);
    }
}

TEST_F(ClippedChannelNoticeTest, ShowsFor4SecondsOncePerVisit)
{
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));
    model().setActiveJobID(first);
    ASSERT_TRUE(model().clippedChannelNotice());

    bench.scheduler.advance(3s);
    // If this second analysis restarted the timer at 3 s, the notice would last until 7 s. Instead
    // 3 s + 999 ms still shows it and the next millisecond ends it.
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));  // rendered again
    EXPECT_EQ(model().clippedChannelNotice(), "Red was clipped. Its highlights were rebuilt from green.");
    bench.scheduler.advance(999ms);
    EXPECT_TRUE(model().clippedChannelNotice()) << "the timer was not restarted…";
    bench.scheduler.advance(1ms);
    EXPECT_FALSE(model().clippedChannelNotice()) << "…and ends 4 seconds after the notice was shown";
    EXPECT_FALSE(model().clippedChannelNoticeDetail());
    EXPECT_FALSE(model().clippedChannelNoticeToken());
    EXPECT_FALSE(model().clippedChannelNoticeTask());

    // Expiry cleared the notice but not the memory that this visit has announced it, so an equal
    // analysis stays silent.
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));
    EXPECT_FALSE(model().clippedChannelNotice()) << "an expired notice does not come back";

    model().setActiveJobID(second);
    model().setActiveJobID(first);
    EXPECT_TRUE(model().clippedChannelNotice()) << "switching away and back shows it again";
}

TEST_F(ClippedChannelNoticeTest, AnAnalysisWithoutARebuiltChannelHidesItAtOnce)
{
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));
    model().setActiveJobID(first);
    // Taken while the notice is up, because the cancellation has to be checked on this very timer
    // after the model has hidden the notice.
    Task<void> timer = *model().clippedChannelNoticeTask();

    model().modifyAnalyses([&](WorkspaceModel::AnalysesByFrame& analyses) { analyses.erase(first); });
    EXPECT_TRUE(model().clippedChannelNotice()) << "no analysis: nothing changes";
    storeAnalysis(first, analysisRebuilding(std::nullopt));
    EXPECT_FALSE(model().clippedChannelNotice());
    EXPECT_TRUE(timer.isCancelled());
    // The presence now says that this frame was looked at and had no rebuilt channel. The change
    // from false to true is what lets the blue analysis below be announced within the same visit.
    EXPECT_EQ(model().clippedChannelPresence(), (WorkspaceModel::ClippedChannelPresence{first, false}));

    storeAnalysis(first, analysisRebuilding({{QSColorChannel::blue, QSColorChannel::green}}));
    EXPECT_EQ(model().clippedChannelNotice(), "Blue was clipped. Its highlights were rebuilt from green.")
        << "a later analysis of the frame that does rebuild a channel is announced";
}

TEST_F(ClippedChannelNoticeTest, ASupersededTimerNeverClearsANewerNotice)
{
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));
    storeAnalysis(second, analysisRebuilding({{QSColorChannel::blue, QSColorChannel::green}}));
    model().setActiveJobID(first);
    bench.scheduler.advance(3s);
    model().setActiveJobID(second);  // the first timer is cancelled, a new one starts
    // The clock is now at 5 s, past the first timer's end at 4 s. The blue notice began at 3 s, so
    // it has to survive this and end at 7 s, after the next 2 s.
    bench.scheduler.advance(2s);
    EXPECT_EQ(model().clippedChannelNotice(), "Blue was clipped. Its highlights were rebuilt from green.");
    bench.scheduler.advance(2s);
    EXPECT_FALSE(model().clippedChannelNotice());
}

TEST_F(ClippedChannelNoticeTest, WithoutAnActiveFrameARefreshChangesNothing)
{
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));
    const WorkspaceModel::ClippedChannelPresence presence{first, true};
    // The setters plant a notice without starting a timer, so a task found afterwards could only
    // have come from the refresh.
    model().setClippedChannelNotice("Red was clipped. Its highlights were rebuilt from green.");
    model().setClippedChannelPresence(presence);
    model().refreshClippedChannelNotice();
    EXPECT_EQ(model().clippedChannelNotice(), "Red was clipped. Its highlights were rebuilt from green.");
    EXPECT_EQ(model().clippedChannelPresence(), presence);
    EXPECT_FALSE(model().clippedChannelNoticeTask());
}

TEST_F(ClippedChannelNoticeTest, DismissingForgetsThePresence)
{
    storeAnalysis(first, analysisRebuilding({{QSColorChannel::red, QSColorChannel::green}}));
    model().setActiveJobID(first);
    Task<void> timer = *model().clippedChannelNoticeTask();
    model().dismissClippedChannelNotice();
    EXPECT_FALSE(model().clippedChannelNotice());
    EXPECT_FALSE(model().clippedChannelPresence());
    EXPECT_TRUE(timer.isCancelled());
    // Unlike expiry, dismissal empties the presence, so a refresh in the same visit counts as the
    // first look at the frame.
    model().refreshClippedChannelNotice();
    EXPECT_TRUE(model().clippedChannelNotice()) << "the same frame is announced again after a dismissal";
}

}  // namespace
}  // namespace quessel
