// The Help image loader over images the tests write: cache hits without the queue, decoding at
// full size on its queue, the count and byte limits of its cache, failures not remembered and
// requests not merged. The queue is held with a gate where the order matters; nothing sleeps.
#include "app/help/HelpImageLoader.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "help/HelpTestSupport.h"
#include "support/Gate.h"
#include "support/ManualScheduler.h"

#include "Brisane/platform/SerialQueue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace quessel {
namespace {

using test::Gate;
using test::ManualScheduler;

// Where one request leaves its answer. The flag is separate from the box because a null box is
// itself an answer, given for a file that cannot be decoded.
struct Request {
    HelpImageBoxRef box;
    bool done = false;
};

// The file name is taken by value so that the coroutine's frame owns it across the suspension. The
// loader and the request are only referred to, so both must outlive the task.
Task<void> collect(HelpImageLoader& loader, QString file, Request* request)
{
    request->box = co_await loader.imageBox(std::move(file));
    request->done = true;
}

class HelpImageLoaderTest : public ::testing::Test {
protected:
    // Wraps the real decoder so that every decode is counted, which lets a test tell a cache hit
    // from a repeated decode. The lambda uses the fixture through this, so it must not run once
    // the fixture is gone.
    explicit HelpImageLoaderTest(HelpImageCache cache = HelpImageCache())
        : loader(queue, [this](const QString& file) {
              ++decodes;
              return decodeHelpImage(file);
          }, std::move(cache))
    {
    }
    // Waits for queued decodes, then runs what they resumed, while the members are still alive.
    // Members go in reverse order, requests first, so a task finishing later would write through a
    // dangling Request pointer.
    ~HelpImageLoaderTest() override
    {
        queue.sync([] {});
        scheduler.runUntilIdle();
    }

    QString image(const QString& name, QSize size)
    {
        test::writeImage(folder.path(), name, size);
        return folder.filePath(name);
    }
    // Starts a request; its first step runs when the scheduler runs.
    Request& start(const QString& file)
    {
        // Each request has its own allocation because the task keeps its address and the caller a
        // reference; growing the vector would move requests stored by value.
        requests.push_back(std::make_unique<Request>());
        (void)owner.start(collect(loader, file, requests.back().get()));
        return *requests.back();
    }
    // Drives the scheduler until the request has its answer. A file that is not cached cannot
    // finish here while a gate holds the queue.
    HelpImageBoxRef load(const QString& file)
    {
        Request& request = start(file);
        scheduler.runUntil([&request] { return request.done; });
        return request.box;
    }

    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    brisane::SerialQueue queue{"test.help-images"};
    // Atomic because the decoder counts on the queue while the tests read on their own thread.
    std::atomic<int> decodes = 0;
    // Declared after the queue and the counter, which its constructor arguments use, and so
    // destroyed before them.
    HelpImageLoader loader;
    TaskOwner owner{runtime};
    QTemporaryDir folder;
    std::vector<std::unique_ptr<Request>> requests;
};

TEST_F(HelpImageLoaderTest, DecodesAtFullSizeInPixelsAndAnswersTheNextRequestFromTheCacheWithoutTheQueue)
{
    const QString file = image("wide.jpg", {2400, 1600});
    const HelpImageBoxRef first = load(file);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, QSize(2400, 1600));
    EXPECT_EQ(first->raster.size(), QSize(2400, 1600));

    // With the queue held, a cached image still comes at once.
    Gate gate;
    queue.async([&gate] { gate.wait(); });
    // Once the item is known to be waiting, it occupies the serial queue and nothing queued later
    // can run until the gate opens.
    gate.awaitWaiters(1);
    Request& second = start(file);
    scheduler.runUntilIdle();
    EXPECT_TRUE(second.done);
    // Compares pointers: the second request gets the very same box, not an equal copy.
    EXPECT_EQ(second.box, first);
    EXPECT_EQ(decodes, 1);
    gate.open();
    queue.sync([] {});  // the held item is over before its gate goes
}

TEST_F(HelpImageLoaderTest, AFileThatIsNoImageGivesNoneAndIsTriedAgainNextTime)
{
    const QString file = folder.filePath("later.png");
    test::writeFile(folder.path(), "later.png", "not a picture");
    EXPECT_EQ(load(file), nullptr);
    EXPECT_EQ(load(folder.filePath("missing.png")), nullptr);
    EXPECT_FALSE(loader.cache().contains(file));
    // The same path now gets a real image. Had the first failure been remembered, the next load
    // would still give null.
    QFile::remove(file);
    image("later.png", {40, 30});
    const HelpImageBoxRef box = load(file);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, QSize(40, 30));
    // One decode each for the text file, the missing path and the rewritten image.
    EXPECT_EQ(decodes, 3);
}

TEST_F(HelpImageLoaderTest, TwoRequestsBeforeTheFirstEndsDecodeTwiceAndTheLaterResultStays)
{
    const QString file = image("twice.png", {20, 20});
    Gate gate;
    queue.async([&gate] { gate.wait(); });
    gate.awaitWaiters(1);
    Request& first = start(file);
    Request& second = start(file);
    // Both first steps run while the queue is held, so both miss the cache and each queues its own
    // decode.
    scheduler.runUntilIdle();
    gate.open();
    scheduler.runUntil([&] { return first.done && second.done; });
    EXPECT_EQ(decodes, 2);
    ASSERT_NE(first.box, nullptr);
    ASSERT_NE(second.box, nullptr);
    EXPECT_NE(first.box, second.box);
    // The queue is serial, so the second result is stored last and replaces the first under the
    // same name.
    EXPECT_EQ(loader.cache().find(file), second.box);
}

TEST(HelpImageCache, KeepsAtMostSixteenImagesDroppingTheLeastRecentlyUsed)
{
    HelpImageCache cache;
    std::vector<HelpImageBoxRef> boxes;
    for (int index = 0; index < 17; ++index) {
        QImage raster(4, 4, QImage::Format_ARGB32);
        boxes.push_back(std::make_shared<const HelpImageBox>(HelpImageBox{raster, raster.size()}));
    }
    for (int index = 0; index < 16; ++index)
        cache.insert(QString::number(index), boxes[index]);
    EXPECT_NE(cache.find(QStringLiteral("0")), nullptr);  // used again: now the most recent
    // The seventeenth image goes over the count limit. Looking up 0 moved it to the front, which
    // leaves 1 as the oldest and the one dropped.
    cache.insert(QStringLiteral("16"), boxes[16]);
    EXPECT_EQ(cache.count(), 16u);
    EXPECT_TRUE(cache.contains(QStringLiteral("0")));
    EXPECT_FALSE(cache.contains(QStringLiteral("1"))) << "the least recently used goes";
    // Each line is 4 pixels of 4 bytes, 16 bytes, so an image costs 16 × 4 = 64 and sixteen of
    // them 1,024.
    EXPECT_EQ(cache.totalCost(), 16 * 4 * 16);
}

TEST(HelpImageCache, CostsBytesPerLineTimesHeightAndNeverFreesAnImageInUse)
{
    const struct {
        QSize size;
        std::int64_t cost;
    } cases[] = {{{10, 5}, 10 * 4 * 5}, {{1, 1}, 4}, {{100, 3}, 400 * 3}};
    // ARGB32 takes 4 bytes a pixel, so lines need no padding: 10 × 5 has 40 bytes a line and costs
    // 200.
    for (const auto& each : cases) {
        QImage raster(each.size, QImage::Format_ARGB32);
        EXPECT_EQ(HelpImageCache::costOf(HelpImageBox{raster, each.size}), each.cost);
    }
    // A byte limit of 1,000: an image of 1,200 bytes is not kept; one held elsewhere survives
    // being dropped.
    HelpImageCache cache(16, 1000);
    QImage small(10, 10, QImage::Format_ARGB32);  // 400 bytes
    small.fill(Qt::red);
    auto held = std::make_shared<const HelpImageBox>(HelpImageBox{small, small.size()});
    cache.insert(QStringLiteral("small"), held);
    // The copy has pixels of its own, so the two entries really hold 400 bytes each.
    cache.insert(QStringLiteral("second"), std::make_shared<const HelpImageBox>(HelpImageBox{small.copy(), small.size()}));
    EXPECT_EQ(cache.totalCost(), 800);
    QImage big(10, 30, QImage::Format_ARGB32);
    // At 40 bytes a line and 30 lines this image alone exceeds the limit. Offering it also pushes
    // out the small one, although it is not kept itself.
    cache.insert(QStringLiteral("big"), std::make_shared<const HelpImageBox>(HelpImageBox{big, big.size()}));
    EXPECT_FALSE(cache.contains(QStringLiteral("big")));
    EXPECT_FALSE(cache.contains(QStringLiteral("small")));
    EXPECT_LE(cache.totalCost(), 1000);
    // The cache gave up only its own reference; the shared pointer held here keeps the pixels
    // alive.
    EXPECT_EQ(held->raster.pixelColor(5, 5), QColor(Qt::red)) << "the holder's image is intact";
}

class SmallCacheLoaderTest : public HelpImageLoaderTest {
protected:
    // Passes a 1,000 byte limit to the fixture's loader. Even at one byte a pixel, a 100 × 100
    // image would need 10,000.
    SmallCacheLoaderTest()
        : HelpImageLoaderTest(HelpImageCache(16, 1000))
    {
    }
};

TEST_F(SmallCacheLoaderTest, AnImageAboveTheByteLimitStillReachesItsCaller)
{
    const QString file = image("large.png", {100, 100});
    const HelpImageBoxRef box = load(file);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size, QSize(100, 100));
    // The caller has its box although the cache refused it, so delivery does not depend on the
    // image being stored.
    EXPECT_FALSE(loader.cache().contains(file));
}

}  // namespace
}  // namespace quessel
