/*
 * Checks how decode work is spread over threads: how many light lanes there are, the order in
 * which they are taken, and which lane a file's job lands on. Jobs report to an EventLog from the
 * thread they run on; the test thread blocks in waitFor until enough events are in and then
 * compares their text. Gates hold chosen lanes busy, so that the moment of a cancellation or
 * hand-over is fixed and not left to timing. Logs and gates are declared before the lanes and so
 * are destroyed after them, since queued jobs refer to them.
 */
#include <gtest/gtest.h>

#include "Brisane/io/DecodeLanes.h"
#include "Brisane/io/HeavyLaneScheduler.h"
#include "Brisane/platform/SerialQueue.h"
#include "io/DecodeTestSupport.h"

namespace brisane {
namespace {

using test::EventLog;
using test::fakeJob;
using test::Gate;
using Events = std::vector<std::string>;

TEST(DecodeLanes, LightLaneCountIsAllButTwoProcessorsAndAtLeastFour)
{
    struct Row {
        int processors;
        int lanes;
    };
    // Six processors is where the two rules meet (6 - 2 = 4) and seven the first count above the
    // floor; one processor would give -1 without it.
    for (Row row : {Row{1, 4}, Row{4, 4}, Row{6, 4}, Row{7, 5}, Row{8, 6}, Row{64, 62}})
        EXPECT_EQ(lightLaneCount(row.processors), row.lanes) << row.processors << " processors";
}

TEST(DecodeLanes, LanesCarryTheirLabels)
{
    DecodeLanes lanes(5);
    EXPECT_EQ(lanes.lightLaneCount(), 5);
    EXPECT_EQ(lanes.heavyLane(0).label(), "com.orvel.Quessel.imageIO.heavy0");
    EXPECT_EQ(lanes.heavyLane(2).label(), "com.orvel.Quessel.imageIO.heavy2");
    EXPECT_EQ(lanes.lightLane(0).label(), "com.orvel.Quessel.imageIO.light0");
    EXPECT_EQ(lanes.lightLane(4).label(), "com.orvel.Quessel.imageIO.light4");
}

TEST(DecodeLanes, SharedLanesFollowTheProcessorCount)
{
    // The expected number depends on the machine, so it is computed by the function that the first
    // test pins down.
    EXPECT_EQ(DecodeLanes::shared().lightLaneCount(), lightLaneCount(activeProcessorCount()));
}

TEST(DecodeLanes, LightLanesAreTakenInTurnStartingWithLaneOne)
{
    DecodeLanes lanes(4);
    Events labels;
    // Six turns over four lanes go past lane 0 and begin to repeat. Tests below that block lane 1
    // rely on it being the first one taken.
    for (int call = 0; call < 6; ++call)
        labels.push_back(lanes.nextLightQueue().label());
    EXPECT_EQ(labels, (Events{"com.orvel.Quessel.imageIO.light1", "com.orvel.Quessel.imageIO.light2",
                              "com.orvel.Quessel.imageIO.light3", "com.orvel.Quessel.imageIO.light0",
                              "com.orvel.Quessel.imageIO.light1", "com.orvel.Quessel.imageIO.light2"}));
}

// Which kind of lane a job ran on, by asking every lane whether it is the current thread.
std::string currentLaneKind(DecodeLanes& lanes)
{
    for (int index = 0; index < DecodeLanes::heavyLaneCount; ++index)
        if (lanes.heavyLane(index).isCurrent())
            return "heavy";
    for (int index = 0; index < lanes.lightLaneCount(); ++index)
        if (lanes.lightLane(index).isCurrent())
            return "light";
    // No lane claims this thread, so the code runs on a thread outside the lanes, such as the
    // test's own.
    return "caller";
}

TEST(DecodeLanes, FilesGoToTheirLaneByExtensionWhateverThePriority)
{
    struct Row {
        const char* url;
        DecodePriority priority;
        const char* lane;
    };
    EventLog log;  // outlives the lanes
    DecodeLanes lanes(4);
    std::vector<Row> rows{{"/s/a.jpg", DecodePriority::fullResolution, "light"},
                          {"/s/b.png", DecodePriority::thumbnail, "light"},
                          {"/s/c.heic", DecodePriority::fullResolution, "light"},
                          {"/s/d.TIFF", DecodePriority::thumbnail, "heavy"},
                          {"/s/e.tif", DecodePriority::fullResolution, "heavy"},
                          {"/s/f.NEF", DecodePriority::thumbnail, "heavy"},
                          {"/s/g.dng", DecodePriority::fullResolution, "heavy"}};
    // The log keeps growing over the rows, so waitFor is given the running total. Each job is
    // waited for before the next is queued, which makes the last event this row's.
    std::size_t done = 0;
    for (const Row& row : rows) {
        DecodeJob job;
        job.start = [&log, &lanes, url = std::string(row.url)] { log.add(url + " " + currentLaneKind(lanes)); };
        // An abandoned job also logs, so it shows up as a wrong event instead of leaving waitFor
        // without one.
        job.abandon = [&log] { log.add("abandoned"); };
        lanes.enqueueDecode(row.url, row.priority, std::move(job));
        Events events = log.waitFor(++done);
        EXPECT_EQ(events.back(), std::string(row.url) + " " + row.lane);
    }
}

TEST(DecodeLanes, ALightJobCancelledBeforeHandOverIsAbandonedOnTheCallingThread)
{
    EventLog log;  // outlives the lanes
    DecodeLanes lanes(4);
    auto flag = std::make_shared<DecodeCancellationFlag>();
    flag->set();
    DecodeJob job = fakeJob(log, "jpeg", nullptr, flag);
    job.abandon = [&] { log.add("abandon on " + currentLaneKind(lanes)); };
    lanes.enqueueDecode("/s/a.jpg", DecodePriority::fullResolution, std::move(job));
    // The log is read without waiting: the abandon action has to have run before enqueueDecode
    // returned.
    EXPECT_EQ(log.events(), (Events{"abandon on caller"}));
}

TEST(DecodeLanes, ALightJobCancelledWhileQueuedIsAbandonedOnItsLane)
{
    EventLog log;  // outlives the lanes
    Gate laneBusy;
    DecodeLanes lanes(4);
    lanes.lightLane(1).async([&] { laneBusy.wait(); });  // the lane the first request takes
    auto flag = std::make_shared<DecodeCancellationFlag>();
    DecodeJob job = fakeJob(log, "jpeg", nullptr, flag);
    job.abandon = [&] { log.add("abandon on " + currentLaneKind(lanes)); };
    lanes.enqueueDecode("/s/a.jpg", DecodePriority::fullResolution, std::move(job));
    // The order matters: set after the hand-over, the flag is not yet seen by the calling thread,
    // and set before the gate opens, it is there when the lane reaches the job.
    flag->set();
    laneBusy.open();
    EXPECT_EQ(log.waitFor(1), (Events{"abandon on light"}));
}

// Blocking on another light lane from a lane could wait for itself, or for a lane that waits
// for it in turn: work asked for on any lane runs right there.
TEST(DecodeLanes, WorkAskedForOnALaneRunsOnThatLane)
{
    struct Row {
        const char* asker;
        SerialQueue& (*lane)(DecodeLanes&);
    };
    for (Row row : {Row{"light lane 1", [](DecodeLanes& lanes) -> SerialQueue& { return lanes.lightLane(1); }},
                    Row{"heavy lane 0", [](DecodeLanes& lanes) -> SerialQueue& { return lanes.heavyLane(0); }}}) {
        EventLog log;  // outlives the lanes
        Gate othersBusy;
        DecodeLanes lanes(4);
        // Every light lane but lane 1 is blocked, so work handed to another lane could not run
        // while the test waits.
        for (int index : {0, 2, 3})
            lanes.lightLane(index).async([&] { othersBusy.wait(); });
        lanes.nextLightQueue();  // lane 1: the next turn is the busy lane 2
        SerialQueue& asker = row.lane(lanes);
        // Work passed on to lane 2 would sit behind a gate that opens only after waitFor has
        // returned. The event can therefore arrive in time only if the work runs on the asking
        // lane.
        asker.async([&] {
            bool here = lanes.runOnNextLightLane([&] { return asker.isCurrent(); });
            log.add(here ? "on the asking lane" : "elsewhere");
        });
        EXPECT_EQ(log.waitFor(1), (Events{"on the asking lane"})) << row.asker;
        // Lets the three blocked lanes finish before this row's lanes and gate are destroyed.
        othersBusy.open();
    }
}

}  // namespace
}  // namespace brisane
