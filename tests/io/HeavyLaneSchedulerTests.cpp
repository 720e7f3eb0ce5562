/*
 * Tests how the scheduler shares three serial lanes among decode jobs: which job starts next, on
 * which lane, and when a job is abandoned instead of started. Fake jobs write their starts, ends
 * and abandonments to one shared log, and gates keep lanes busy. A typical test fills the lanes,
 * queues more jobs, opens one gate and compares the log. Because a single gate frees a single
 * lane, the waiting jobs run there one after another and their order is fixed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Brisane/io/HeavyLaneScheduler.h"
#include "Brisane/platform/SerialQueue.h"
#include "io/DecodeTestSupport.h"

namespace brisane {
namespace {

using test::EventLog;
using test::fakeJob;
using test::Gate;
using Events = std::vector<std::string>;

// Three lanes of its own, so every test starts from idle lanes.
class HeavyLaneSchedulerTest : public ::testing::Test {
protected:
    EventLog log;  // outlives the lanes
    // Jobs hold pointers to these gates, so they too are declared before the lanes and destroyed
    // after them.
    Gate gates[3];
    SerialQueue lane0{"test.heavy0"}, lane1{"test.heavy1"}, lane2{"test.heavy2"};
    // Declared last and so destroyed first, while the lanes it points to still exist.
    HeavyLaneScheduler scheduler{{&lane0, &lane1, &lane2}};

    // Occupies all three lanes with jobs run0…run2 that hold their lane until their gate opens.
    void fillLanes()
    {
        for (int index = 0; index < 3; ++index)
            scheduler.enqueue(fakeJob(log, "run" + std::to_string(index), &gates[index]), DecodePriority::thumbnail);
        // The three starts come from different lanes, so their order in the log is not fixed;
        // tests count them but compare only what comes later.
        log.waitFor(3);
    }

    void TearDown() override
    {
        // Open whatever is still closed so that the lanes can drain before they are destroyed.
        for (Gate& gate : gates)
            try {
                // A gate the test has already opened throws here, as a promise takes its value
                // only once; that is expected and ignored.
                gate.open();
            } catch (const std::future_error&) {
            }
        // A finishing job may hand a waiting one to another lane: drain until nothing waits
        // or runs, then once more so that the last finishing item has returned.
        while (!scheduler.isIdle()) {
            lane0.sync([] {});
            lane1.sync([] {});
            lane2.sync([] {});
        }
        lane0.sync([] {});
        lane1.sync([] {});
        lane2.sync([] {});
    }
};

TEST_F(HeavyLaneSchedulerTest, FullResolutionOvertakesWaitingThumbnailsWhichStartInOrder)
{
    fillLanes();
    for (int index = 1; index <= 5; ++index)
        scheduler.enqueue(fakeJob(log, "thumb" + std::to_string(index)), DecodePriority::thumbnail);
    scheduler.enqueue(fakeJob(log, "full"), DecodePriority::fullResolution);
    EXPECT_EQ(scheduler.waitingJobCount(), 6u);

    gates[0].open();
    // Three starts, then "end run0", then the six waiting jobs: the part to compare begins at
    // index 4.
    Events events = log.waitFor(3 + 1 + 6);
    Events afterFirstEnd(events.begin() + 4, events.end());
    EXPECT_EQ(afterFirstEnd, (Events{"start full", "start thumb1", "start thumb2", "start thumb3", "start thumb4",
                                     "start thumb5"}));
    EXPECT_EQ(scheduler.waitingJobCount(), 0u);
}

TEST_F(HeavyLaneSchedulerTest, FullResolutionJobsOfEqualPriorityStartFirstInFirstOut)
{
    fillLanes();
    scheduler.enqueue(fakeJob(log, "thumb"), DecodePriority::thumbnail);
    for (const char* name : {"a", "b", "c"})
        scheduler.enqueue(fakeJob(log, name), DecodePriority::fullResolution);
    gates[1].open();
    Events events = log.waitFor(3 + 1 + 4);
    EXPECT_EQ(Events(events.begin() + 4, events.end()), (Events{"start a", "start b", "start c", "start thumb"}));
}

TEST_F(HeavyLaneSchedulerTest, TheLaneFreedMostRecentlyIsReusedFirst)
{
    SerialQueue* lanes[] = {&lane0, &lane1, &lane2};
    auto currentLane = [&]() -> SerialQueue* {
        for (SerialQueue* lane : lanes)
            if (lane->isCurrent())
                return lane;
        return nullptr;
    };
    SerialQueue* laneOf[3] = {};
    for (int index = 0; index < 3; ++index) {
        DecodeJob job = fakeJob(log, "run" + std::to_string(index), &gates[index]);
        job.start = [&, index] {
            // Recorded before the event is logged, so that once three events are seen every entry
            // is filled in and visible to the test's thread.
            laneOf[index] = currentLane();
            log.add("start run" + std::to_string(index));
            gates[index].wait();
        };
        scheduler.enqueue(std::move(job), DecodePriority::thumbnail);
    }
    log.waitFor(3);
    gates[0].open();
    // An empty item queued behind the job returns only when the job's own item has finished, which
    // fixes the order in which the two lanes become free.
    laneOf[0]->sync([] {});  // its lane is free again
    gates[1].open();
    laneOf[1]->sync([] {});  // then this one
    SerialQueue* ranOn = nullptr;
    DecodeJob next = fakeJob(log, "next");
    next.start = [&] {
        ranOn = currentLane();
        log.add("start next");
    };
    scheduler.enqueue(std::move(next), DecodePriority::thumbnail);
    log.waitFor(4);
    EXPECT_EQ(ranOn, laneOf[1]);
}

TEST_F(HeavyLaneSchedulerTest, AtMostThreeJobsRunAtOnce)
{
    fillLanes();
    scheduler.enqueue(fakeJob(log, "fourth"), DecodePriority::fullResolution);
    // A fourth job that started wrongly would do so on another thread, so it gets a moment to show
    // up in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(log.events().size(), 3u);
    EXPECT_EQ(scheduler.waitingJobCount(), 1u);
}

TEST_F(HeavyLaneSchedulerTest, CancellingAWaitingJobAbandonsItAtOnceOnTheCallingThread)
{
    fillLanes();
    auto flag = std::make_shared<DecodeCancellationFlag>();
    std::thread::id abandonedOn;
    DecodeJob job = fakeJob(log, "cancelled", nullptr, flag);
    job.abandon = [&] {
        abandonedOn = std::this_thread::get_id();
        log.add("abandon cancelled");
    };
    scheduler.enqueue(std::move(job), DecodePriority::fullResolution);
    scheduler.enqueue(fakeJob(log, "next"), DecodePriority::thumbnail);

    flag->set();
    scheduler.cancel(flag);
    // Read without waiting: the abandonment must already be logged when cancel returns.
    EXPECT_EQ(log.events().back(), "abandon cancelled");
    EXPECT_EQ(abandonedOn, std::this_thread::get_id());
    EXPECT_EQ(scheduler.waitingJobCount(), 1u);

    gates[2].open();
    Events events = log.waitFor(3 + 1 + 2);
    // Indexes 0 to 2 are the starts, 3 is the abandonment, 4 is "end run2", so the next job's
    // start is at 5.
    EXPECT_EQ(events[5], "start next");
}

TEST_F(HeavyLaneSchedulerTest, CancellingMatchesTheFlagByIdentity)
{
    fillLanes();
    auto flag = std::make_shared<DecodeCancellationFlag>();
    auto otherFlag = std::make_shared<DecodeCancellationFlag>();
    scheduler.enqueue(fakeJob(log, "kept", nullptr, flag), DecodePriority::thumbnail);
    otherFlag->set();
    scheduler.cancel(otherFlag);
    // A null flag must match no waiting job either.
    scheduler.cancel(nullptr);
    EXPECT_EQ(scheduler.waitingJobCount(), 1u);
}

TEST_F(HeavyLaneSchedulerTest, CancellingARunningJobLetsItFinish)
{
    auto flag = std::make_shared<DecodeCancellationFlag>();
    scheduler.enqueue(fakeJob(log, "running", &gates[0], flag), DecodePriority::fullResolution);
    log.waitFor(1);
    flag->set();
    scheduler.cancel(flag);
    gates[0].open();
    // Exactly two events: the cancelled job ends normally and is not abandoned as well.
    EXPECT_EQ(log.waitFor(2), (Events{"start running", "end running"}));
}

TEST_F(HeavyLaneSchedulerTest, AJobCancelledBeforeHandOverNeverWaits)
{
    auto flag = std::make_shared<DecodeCancellationFlag>();
    flag->set();
    scheduler.enqueue(fakeJob(log, "late", nullptr, flag), DecodePriority::fullResolution);
    // All lanes are idle here, so only the flag keeps the job from starting; it is abandoned
    // before enqueue returns.
    EXPECT_EQ(log.events(), (Events{"abandon late"}));
    EXPECT_EQ(scheduler.waitingJobCount(), 0u);
}

TEST_F(HeavyLaneSchedulerTest, AJobCancelledWhileWaitingInItsLaneIsAbandonedThere)
{
    // The lane most recently freed is used first: at the start that is the last lane.
    Gate laneBusy;
    // Put on the lane directly, behind the scheduler's back: the scheduler still takes the lane
    // for free and hands it the job, which then waits in the lane's own queue and no longer counts
    // as waiting.
    lane2.async([&] { laneBusy.wait(); });
    auto flag = std::make_shared<DecodeCancellationFlag>();
    DecodeJob job = fakeJob(log, "paired", nullptr, flag);
    job.abandon = [&] { log.add(lane2.isCurrent() ? "abandon on lane2" : "abandon elsewhere"); };
    scheduler.enqueue(std::move(job), DecodePriority::fullResolution);
    EXPECT_EQ(scheduler.waitingJobCount(), 0u);
    flag->set();
    scheduler.cancel(flag);  // no longer waiting: nothing to withdraw
    EXPECT_TRUE(log.events().empty());
    laneBusy.open();
    // This wait also ensures that the blocking item has left `laneBusy` before that local gate is
    // destroyed.
    EXPECT_EQ(log.waitFor(1), (Events{"abandon on lane2"}));
}

TEST_F(HeavyLaneSchedulerTest, AJobCancelledWhileOthersHoldTheLanesIsSkippedWhenALaneFrees)
{
    fillLanes();
    auto flag = std::make_shared<DecodeCancellationFlag>();
    scheduler.enqueue(fakeJob(log, "skipped", nullptr, flag), DecodePriority::fullResolution);
    scheduler.enqueue(fakeJob(log, "after"), DecodePriority::fullResolution);
    flag->set();  // set without withdrawing: the scheduler sees it when a lane frees
    gates[0].open();
    Events events = log.waitFor(3 + 1 + 2);
    // The skipped job does not use up the freed lane: the same lane goes on to start the next one.
    EXPECT_EQ(Events(events.begin() + 4, events.end()), (Events{"abandon skipped", "start after"}));
}

TEST_F(HeavyLaneSchedulerTest, AJobThatThrowsStillFreesItsLane)
{
    DecodeJob throwing;
    throwing.start = [] { throw std::runtime_error("escaped"); };
    throwing.abandon = [] {};
    // As many throwing jobs as lanes: if each kept its lane, none would be left for the fourth
    // job. They log nothing, so its start is the first event.
    for (int index = 0; index < 3; ++index)
        scheduler.enqueue(throwing, DecodePriority::thumbnail);
    scheduler.enqueue(fakeJob(log, "afterwards"), DecodePriority::thumbnail);
    EXPECT_EQ(log.waitFor(1), (Events{"start afterwards"}));
}

}  // namespace
}  // namespace brisane
