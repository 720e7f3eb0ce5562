// Topics are read on the Help content queue and handed over on the main thread; an object that
// is gone before they are read receives nothing. The sanitizer builds run these too.
#include "HelpTestSupport.h"

#include "app/help/core/HelpContentLoader.h"

#include "support/Gate.h"
#include "support/ManualScheduler.h"

#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"

#include "Brisane/platform/SerialQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace quessel {
namespace {

using test::Gate;
using test::ManualScheduler;
using test::writeFile;

// What receives the topics: it owns the task that reads them, as the Help window model does.
class TopicsReceiver {
public:
    TopicsReceiver(TaskRuntime& runtime, HelpContentSource source, std::optional<std::vector<HelpTopic>>* received)
        : owner_(runtime)
    {
        (void)owner_.start(loadHelpTopicsInBackground(std::move(source), [this, received](std::vector<HelpTopic> topics) {
            receivedOnThread_ = std::this_thread::get_id();
            *received = std::move(topics);
        }));
    }

    std::thread::id receivedOnThread() const { return receivedOnThread_; }

private:
    TaskOwner owner_;
    std::thread::id receivedOnThread_;
};

TEST(HelpContentLoader, ReadsOnTheHelpQueueAndHandsTheSortedListOverOnTheMainThread)
{
    QTemporaryDir root;
    writeFile(root.path(), "second.md", "<!-- order: 2 -->\n![Scan](scan.png)");
    writeFile(root.path(), "first.md", "<!-- order: 1 -->");
    writeFile(root.path(), "scan.png", "x");
    std::atomic<bool> measuredOnHelpQueue = false;
    const HelpContentSource source{root.path(), [&](const QString&) {
                                       measuredOnHelpQueue = helpContentQueue().isCurrent();
                                       return QSize(4, 2);
                                   }};

    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    std::optional<std::vector<HelpTopic>> received;
    TopicsReceiver receiver(runtime, source, &received);
    EXPECT_FALSE(received) << "nothing is read inside the call that starts the load";

    ASSERT_TRUE(scheduler.runUntil([&] { return received.has_value(); }));
    ASSERT_EQ(received->size(), 2u);
    EXPECT_EQ((*received)[0].id, "first");
    EXPECT_EQ((*received)[1].id, "second");
    EXPECT_EQ((*received)[1].imageAspectRatios.at("scan.png"), 2.0);
    EXPECT_TRUE(measuredOnHelpQueue);
    EXPECT_EQ(helpContentQueue().label(), "com.quessel.help-content");
    EXPECT_EQ(receiver.receivedOnThread(), std::this_thread::get_id());
    test::drainHelpContentQueue();
}

TEST(HelpContentLoader, AReceiverGoneBeforeTheListIsReadGetsNothing)
{
    QTemporaryDir root;
    writeFile(root.path(), "topic.md", "![Scan](scan.png)");
    writeFile(root.path(), "scan.png", "x");
    auto gate = std::make_shared<Gate>();
    const HelpContentSource source{root.path(), [gate](const QString&) {
                                       gate->wait();
                                       return QSize(1, 1);
                                   }};

    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    std::optional<std::vector<HelpTopic>> received;
    auto receiver = std::make_unique<TopicsReceiver>(runtime, source, &received);
    scheduler.runUntilIdle();  // the load starts and waits for the queue
    gate->awaitWaiters(1);     // the queue is reading
    receiver.reset();
    gate->open();

    test::drainHelpContentQueue();  // the item has ended and posted its result
    scheduler.runUntilIdle();
    EXPECT_FALSE(received);
}

}  // namespace
}  // namespace quessel
