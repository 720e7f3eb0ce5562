/*
 * Checks a decode request from the caller's side: runDecodeRequest blocks until the image, the
 * decoder's error or a cancellation comes back, whichever lane does the work. The tests cancel
 * before the request, while it waits for a heavy lane, while it decodes and after it has ended,
 * and they ask for decodes from the lanes themselves. Gates and atomic flags bring the threads to
 * a known point before each cancellation. Two further tests cover the cancellation token alone,
 * because a request depends on when its actions run and when dropping a registration returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/DecodeLanes.h"
#include "Brisane/io/DecodeRequest.h"
#include "Brisane/io/HeavyLaneScheduler.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/SerialQueue.h"
#include "io/DecodeTestSupport.h"

namespace brisane {
namespace {

using test::EventLog;
using test::fakeJob;
using test::Gate;

Image smallDecodedImage()
{
    return makeImage(cv::Mat(4, 6, CV_8UC3, cv::Scalar(10, 20, 30)), ColorSpace::sRGB());
}

// Members are destroyed in reverse order, so the lanes go first, while the log and the gates their
// jobs use still exist.
class DecodeRequestTest : public ::testing::Test {
protected:
    EventLog log;  // outlives the lanes
    Gate gates[3];
    DecodeLanes lanes{4};

    // Fills the three heavy lanes with jobs that each wait at a gate of their own. It returns once
    // three events are logged with the gates still closed, so the next heavy job has to queue.
    void occupyHeavyLanes()
    {
        for (int index = 0; index < 3; ++index)
            lanes.heavyScheduler().enqueue(fakeJob(log, "busy" + std::to_string(index), &gates[index]),
                                           DecodePriority::thumbnail);
        log.waitFor(3);
    }

    // Opens the gates a test left closed, so that blocked lanes can finish before the fixture is
    // destroyed.
    void TearDown() override
    {
        for (Gate& gate : gates)
            try {
                // A gate that the test has already opened throws on the second opening. The try
                // stands inside the loop, so the remaining gates are still opened.
                gate.open();
            } catch (const std::future_error&) {
            }
    }
};

TEST_F(DecodeRequestTest, DeliversTheDecodedImage)
{
    Image decoded = smallDecodedImage();
    // One file for a light lane and one for a heavy lane, as the two take different ways to their
    // thread.
    for (const char* url : {"/s/a.jpg", "/s/b.tif"}) {
        Image result = runDecodeRequest(lanes, url, DecodePriority::fullResolution, CancellationToken(),
                                        [&] { return decoded; });
        EXPECT_TRUE(result.isSameImage(decoded)) << url;
    }
}

TEST_F(DecodeRequestTest, PassesTheDecodersErrorOn)
{
    try {
        // The request is made without any token here. The decoder throws on a heavy lane, and the
        // exception has to surface on the calling thread.
        runDecodeRequest(lanes, "/s/b.tif", DecodePriority::thumbnail, std::nullopt,
                         []() -> Image { throw LoaderError::decodeFailed("/s/b.tif"); });
        FAIL() << "expected LoaderError";
    } catch (const LoaderError& error) {
        EXPECT_STREQ(error.what(), "Cannot decode b.tif");
    }
}

TEST_F(DecodeRequestTest, AnAlreadyCancelledRequestDecodesNothing)
{
    CancellationToken token;
    token.cancel();
    for (const char* url : {"/s/a.jpg", "/s/b.nef"}) {
        std::atomic<bool> decoded = false;
        EXPECT_THROW(runDecodeRequest(lanes, url, DecodePriority::fullResolution, token,
                                      [&] {
                                          decoded = true;
                                          return smallDecodedImage();
                                      }),
                     CancellationError)
            << url;
        EXPECT_FALSE(decoded) << url;
    }
    // The cancelled heavy request must not stay behind in the scheduler's queue.
    EXPECT_EQ(lanes.heavyScheduler().waitingJobCount(), 0u);
}

TEST_F(DecodeRequestTest, CancellingARequestWaitingForAHeavyLaneEndsItAtOnce)
{
    occupyHeavyLanes();
    CancellationToken token;
    std::atomic<bool> decoded = false;
    std::atomic<bool> cancelled = false;
    // The request blocks its caller, so it needs a thread of its own while the test thread
    // cancels.
    std::thread caller([&] {
        try {
            runDecodeRequest(lanes, "/s/frame.CR2", DecodePriority::fullResolution, token, [&] {
                decoded = true;
                return smallDecodedImage();
            });
        } catch (const CancellationError&) {
            cancelled = true;
        }
    });
    // Cancelling before the job is queued would only repeat the case of an already cancelled
    // request, so the test waits until the scheduler counts it as waiting.
    while (lanes.heavyScheduler().waitingJobCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    token.cancel();
    caller.join();  // returns while every heavy lane is still busy
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(decoded);
    EXPECT_EQ(lanes.heavyScheduler().waitingJobCount(), 0u);
}

TEST_F(DecodeRequestTest, CancellingARunningDecodeStillDeliversItsImage)
{
    CancellationToken token;
    Gate decodeMayFinish;
    std::atomic<bool> decodeStarted = false;
    Image decoded = smallDecodedImage();
    Image result;
    std::thread caller([&] {
        result = runDecodeRequest(lanes, "/s/frame.tif", DecodePriority::fullResolution, token, [&] {
            decodeStarted = true;
            decodeMayFinish.wait();
            return decoded;
        });
    });
    // From here on the decoder is running and held at its gate, so the cancellation comes too late
    // to stop it.
    while (!decodeStarted)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    token.cancel();
    decodeMayFinish.open();
    // The join also makes it right to read result, which the other thread writes.
    caller.join();
    EXPECT_TRUE(result.isSameImage(decoded));
}

TEST_F(DecodeRequestTest, AFinishedRequestLeavesNoCancellationActionBehind)
{
    CancellationToken token;
    runDecodeRequest(lanes, "/s/a.jpg", DecodePriority::fullResolution, token, [] { return smallDecodedImage(); });
    // The token outlives the request. An action still registered would now refer to a request that
    // has returned.
    EXPECT_NO_THROW(token.cancel());
}

TEST(CancellationToken, RunsActionsOnceAndAtOnceWhenAlreadyCancelled)
{
    CancellationToken token;
    CancellationToken copy = token;
    int runs = 0;
    auto registration = token.onCancel([&] { ++runs; });
    {
        // This registration ends with its block, before the cancellation. Had its action survived,
        // runs would be 101 and not 1.
        auto dropped = token.onCancel([&] { runs += 100; });
    }
    copy.cancel();
    // Copies share one state, so cancelling through the copy reaches the original's actions; the
    // second call must not run them again.
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(runs, 1);
    // Registering on a token that is already cancelled runs the action within the call, taking
    // runs from 1 to 2.
    auto late = token.onCancel([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(CancellationToken().isCancelled());
}

TEST(CancellationToken, DroppingARegistrationWaitsForItsRunningAction)
{
    // A request's cancellation action touches the lanes' scheduler; the request must not
    // return (and its lanes must not go) while the action still runs on the cancelling thread.
    CancellationToken token;
    EventLog log;
    Gate actionMayEnd;
    std::promise<void> actionStarted;
    // Held by pointer so that another thread can destroy it at a chosen moment.
    auto registration = std::make_unique<CancellationRegistration>(token.onCancel([&] {
        actionStarted.set_value();
        actionMayEnd.wait();
        log.add("action ended");
    }));
    std::thread canceller([&] { token.cancel(); });
    // The registration must not be dropped before its action has begun, or the action might never
    // run.
    actionStarted.get_future().wait();
    std::thread dropper([&] {
        registration.reset();
        log.add("registration dropped");
    });
    // Gives the dropping thread time to reach reset. If reset did not wait for the action,
    // "registration dropped" would be logged first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    actionMayEnd.open();
    dropper.join();
    canceller.join();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"action ended", "registration dropped"}));

    // Dropped on the cancelling thread itself (from inside the action), it does not wait.
    CancellationToken other;
    std::unique_ptr<CancellationRegistration> own;
    // The action destroys its own registration, on the thread that runs it. Waiting for the action
    // to end would here mean waiting for itself.
    own = std::make_unique<CancellationRegistration>(other.onCancel([&] { own.reset(); }));
    other.cancel();
    EXPECT_EQ(own, nullptr);
}

TEST_F(DecodeRequestTest, ALightDecodeAskedForOnALaneRunsThere)
{
    Gate& lightLaneBusy = gates[0];  // outlives the lanes, like every gate a lane waits at
    // A decode handed to lane 1 would stay behind this gate, which opens only after the event has
    // arrived.
    lanes.lightLane(1).async([&] { lightLaneBusy.wait(); });  // the lane the first turn takes
    lanes.heavyLane(0).async([&] {
        bool here = false;
        runDecodeRequest(lanes, "/s/a.jpg", DecodePriority::fullResolution, CancellationToken(), [&] {
            here = lanes.heavyLane(0).isCurrent();
            return smallDecodedImage();
        });
        log.add(here ? "decoded on the asking lane" : "decoded elsewhere");
    });
    EXPECT_EQ(log.waitFor(1), (std::vector<std::string>{"decoded on the asking lane"}));
    lightLaneBusy.open();
}

TEST_F(DecodeRequestTest, AHeavyDecodeAskedForOnAHeavyLaneIsRefused)
{
    // Three heavy jobs each waiting for another heavy decode would wait for ever.
    bool refused = lanes.heavyLane(0).sync([&] {
        try {
            runDecodeRequest(lanes, "/s/b.tif", DecodePriority::thumbnail, std::nullopt, [] { return smallDecodedImage(); });
            return false;
        } catch (const std::logic_error&) {
            return true;
        }
    });
    EXPECT_TRUE(refused);
    // The refusal must leave neither a queued nor a running job in the scheduler.
    EXPECT_TRUE(lanes.heavyScheduler().isIdle());
}

}  // namespace
}  // namespace brisane
