#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "Brisane/platform/LargeMat.h"
#include "tests/support/HangBackstop.h"

TEST(LargeMat, AllocatesWritableMatricesOnEitherSideOfTheHugePageThreshold)
{
    struct Row {
        const char* name;
        std::size_t hugePagesFrom;
    };
    // A 1000 × 1000 4-channel 16-bit matrix is 8 MB.
    const Row rows[] = {{"small pages", std::size_t(128) << 20}, {"huge pages", std::size_t(2) << 20}};
    for (const Row& row : rows) {
        cv::Mat mat = brisane::allocateLargeMat(1000, 1000, CV_16UC4, row.hugePagesFrom);
        ASSERT_EQ(mat.rows, 1000) << row.name;
        ASSERT_EQ(mat.cols, 1000) << row.name;
        EXPECT_TRUE(mat.isContinuous()) << row.name;
        mat.setTo(cv::Scalar(1, 2, 3, 4));
        EXPECT_EQ(mat.at<cv::Vec4w>(999, 999), cv::Vec4w(1, 2, 3, 4)) << row.name;
        if (row.hugePagesFrom <= mat.total() * mat.elemSize()) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mat.data) % (std::uintptr_t(2) << 20), 0u) << row.name;
        }
        cv::Mat shared = mat;  // released through the same allocator, once
        mat.release();
        EXPECT_EQ(shared.at<cv::Vec4w>(0, 0), cv::Vec4w(1, 2, 3, 4)) << row.name;
    }
}

TEST(LargeMat, CopyHasPixelsOfItsOwn)
{
    cv::Mat source(300, 200, CV_8UC3);
    cv::randu(source, 0, 256);
    cv::Mat roi = source(cv::Rect(10, 20, 150, 100));  // not continuous
    const cv::Mat copy = brisane::copyOfLargeMat(roi);
    EXPECT_EQ(cv::norm(copy, roi, cv::NORM_INF), 0);
    EXPECT_NE(copy.data, roi.data);
    EXPECT_TRUE(copy.isContinuous());
}

// The watch counts blocks from its size on, each once however many matrices share it, until freed;
// the peak keeps the most alive at once until reset.
TEST(LargeMat, TheWatchCountsEachLargeBlockWhileItLives)
{
    brisane::watchLargeMats(8'000'000);
    {
        cv::Mat large = brisane::allocateLargeMat(1000, 1000, CV_16UC4);  // 8 000 000 bytes
        cv::Mat small = brisane::allocateLargeMat(500, 500, CV_16UC4);    // 2 MB: not counted
        const cv::Mat shared = large;
        EXPECT_EQ(brisane::largeMatCount().alive, 1);
        {
            const cv::Mat copy = brisane::copyOfLargeMat(large);
            EXPECT_EQ(brisane::largeMatCount().alive, 2);
        }
        large.release();
        EXPECT_EQ(brisane::largeMatCount().alive, 1);  // `shared` still holds it
    }
    EXPECT_EQ(brisane::largeMatCount().alive, 0);
    EXPECT_EQ(brisane::largeMatCount().peak, 2);
    brisane::resetLargeMatPeak();
    EXPECT_EQ(brisane::largeMatCount().peak, 0);

    cv::Mat counted = brisane::allocateLargeMat(1000, 1000, CV_16UC4);
    brisane::stopWatchingLargeMats();
    const cv::Mat unwatched = brisane::allocateLargeMat(1000, 1000, CV_16UC4);
    EXPECT_EQ(brisane::largeMatCount().alive, 1);
    counted.release();  // counted while watched: uncounted when freed
    EXPECT_EQ(brisane::largeMatCount().alive, 0);
}

namespace {

constexpr std::size_t eightMegabytes = 8'000'000;  // a 1000 × 1000 4-channel 16-bit matrix
constexpr std::size_t keptSize = std::size_t(8) << 20;  // its block, rounded to huge pages

// The recycling rules of frame-sized blocks applied from 2 MB on, for the length of a test; the
// defaults (and nothing kept) afterwards.
class SmallBlockRecycling {
public:
    explicit SmallBlockRecycling(std::size_t maximumBytes = std::size_t(64) << 20,
                                 std::chrono::milliseconds maximumAge = std::chrono::minutes(1))
    {
        brisane::setLargeMatRecycling({std::size_t(2) << 20, maximumBytes, maximumAge, std::size_t(2) << 20});
    }
    ~SmallBlockRecycling() { brisane::setLargeMatRecycling({}); }
};

// Makes one 8 MB matrix per value, each filled with its value, all alive at once, then frees them
// in their order.
void freeMatricesOf(std::initializer_list<int> values)
{
    std::vector<cv::Mat> matrices;
    for (const int value : values) {
        matrices.push_back(brisane::allocateLargeMat(1000, 1000, CV_16UC4, brisane::hugePageSize));
        matrices.back().setTo(cv::Scalar::all(value));
    }
    for (cv::Mat& mat : matrices)
        mat.release();
}

// Whether every value of `mat` is `value`: a freed matrix's when `value` is what it was filled
// with; a block new to the process holds zeros.
bool allOf(const cv::Mat& mat, int value)
{
    cv::Mat difference;
    cv::absdiff(mat.reshape(1), cv::Scalar::all(value), difference);
    return cv::countNonZero(difference) == 0;
}

// Frees three 8 MB matrices where the rules leave room for two: the two newest are kept and taken
// newest first; the oldest was given back, so a third matrix gets a block new to the process.
void expectOnlyTheNewestTwoOfThreeKept()
{
    freeMatricesOf({1, 2, 3});
    EXPECT_EQ(brisane::recycledLargeMatBytes(), 2 * keptSize);
    const cv::Mat newest = brisane::allocateLargeMatToOverwrite(1000, 1000, CV_16UC4);
    const cv::Mat older = brisane::allocateLargeMatToOverwrite(1000, 1000, CV_16UC4);
    const cv::Mat fresh = brisane::allocateLargeMatToOverwrite(1000, 1000, CV_16UC4);
    EXPECT_TRUE(allOf(newest, 3));
    EXPECT_TRUE(allOf(older, 2));
    EXPECT_TRUE(allOf(fresh, 0)) << "the oldest block was given back";
}

}  // namespace

// A freed block is kept, and only a matrix to overwrite of the same size takes it: any other
// allocation gets memory of its own, zeroed by the system, and a new mapping gives the kept
// blocks back first (kept and alive blocks never exceed what was alive before).
TEST(LargeMat, OnlyAMatrixToOverwriteOfTheSameSizeTakesAFreedBlock)
{
    struct Row {
        const char* name;
        std::function<cv::Mat()> allocate;
        bool reuses;
    };
    const Row rows[] = {
        {"a matrix to overwrite of the same size", [] { return brisane::allocateLargeMatToOverwrite(1000, 1000, CV_16UC4); },
         true},
        {"the same size, the same type, in another shape",
         [] { return brisane::allocateLargeMatToOverwrite(500, 2000, CV_16UC4); }, true},
        {"an ordinary matrix of the same size",
         [] { return brisane::allocateLargeMat(1000, 1000, CV_16UC4, brisane::hugePageSize); }, false},
        {"a matrix to overwrite of another size",
         [] { return brisane::allocateLargeMatToOverwrite(1500, 1000, CV_16UC4); }, false},
    };
    for (const Row& row : rows) {
        SmallBlockRecycling recycling;
        freeMatricesOf({7});
        EXPECT_EQ(brisane::recycledLargeMatBytes(), keptSize) << row.name;
        const cv::Mat mat = row.allocate();
        EXPECT_EQ(brisane::recycledLargeMatBytes(), 0u) << row.name;
        EXPECT_TRUE(allOf(mat, row.reuses ? 7 : 0)) << row.name;
    }
}

// At most the maximum is kept (the oldest blocks go first), blocks outside the bounds are given
// back at once, and a kept block is given back once it reached the maximum age.
TEST(LargeMat, KeptBlocksStayWithinTheirBoundsAndAge)
{
    {
        SmallBlockRecycling recycling(std::size_t(20) << 20);  // room for two blocks of 8 MB
        expectOnlyTheNewestTwoOfThreeKept();
    }
    {
        SmallBlockRecycling recycling;
        freeMatricesOf({1});
        const cv::Mat small = brisane::allocateLargeMat(100, 100, CV_16UC4, brisane::hugePageSize);
        EXPECT_EQ(brisane::recycledLargeMatBytes(), keptSize) << "a small block maps nothing large";
    }
    {
        SmallBlockRecycling recycling(std::size_t(6) << 20);
        freeMatricesOf({1});
        EXPECT_EQ(brisane::recycledLargeMatBytes(), 0u) << "larger than everything that may be kept";
        brisane::setLargeMatRecycling({std::size_t(16) << 20, std::size_t(64) << 20, std::chrono::minutes(1)});
        freeMatricesOf({1});
        EXPECT_EQ(brisane::recycledLargeMatBytes(), 0u) << "smaller than the smallest block kept";
    }
    {
        SmallBlockRecycling recycling(std::size_t(64) << 20, std::chrono::milliseconds(20));
        freeMatricesOf({1});
        const auto deadline = std::chrono::steady_clock::now() + quessel::test::hangBackstop;
        while (brisane::recycledLargeMatBytes() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(brisane::recycledLargeMatBytes(), 0u) << "given back by age";
    }
    brisane::setLargeMatRecycling({});
    EXPECT_EQ(brisane::largeMatRecycling().maximumBytes, std::size_t(640) << 20);
}

// Blocks below the frame size (a tile's) are a class of their own: a new frame-sized mapping gives
// back only the kept frame-sized blocks, a new small mapping gives back nothing, and at most the
// small class's maximum of them is kept (the oldest given back first).
TEST(LargeMat, SmallBlocksOutliveAFrameSizedMappingWithinTheirOwnBound)
{
    const std::size_t frameBytes = std::size_t(16) << 20;
    brisane::setLargeMatRecycling({std::size_t(2) << 20, std::size_t(640) << 20, std::chrono::minutes(1), frameBytes,
                                   std::size_t(20) << 20});
    const auto frameSized = [] { return brisane::allocateLargeMat(2000, 1250, CV_16UC4, brisane::hugePageSize); };
    {
        cv::Mat frame = frameSized();  // 20 MB
        frame.setTo(cv::Scalar::all(9));
        frame.release();
        freeMatricesOf({7});
        EXPECT_EQ(brisane::recycledLargeMatBytes(), (std::size_t(20) << 20) + keptSize);
        const cv::Mat small = brisane::allocateLargeMat(1500, 1000, CV_16UC4, brisane::hugePageSize);  // 12 MB
        EXPECT_EQ(brisane::recycledLargeMatBytes(), (std::size_t(20) << 20) + keptSize) << "a small mapping gives nothing back";
        const cv::Mat another = frameSized();
        EXPECT_EQ(brisane::recycledLargeMatBytes(), keptSize) << "a frame-sized mapping gives back only frame-sized blocks";
        EXPECT_TRUE(allOf(brisane::allocateLargeMatToOverwrite(1000, 1000, CV_16UC4), 7));
    }
    {
        brisane::releaseRecycledLargeMats();
        expectOnlyTheNewestTwoOfThreeKept();  // small blocks within their own bound
    }
    brisane::setLargeMatRecycling({});
    EXPECT_EQ(brisane::largeMatRecycling().minimumBytes, brisane::hugePageSize);
}

// A kept block is no matrix: the watch counts it from when it is handed out again.
TEST(LargeMat, AKeptBlockCountsOnlyOnceItIsHandedOutAgain)
{
    SmallBlockRecycling recycling;
    brisane::watchLargeMats(eightMegabytes);
    freeMatricesOf({7});
    EXPECT_EQ(brisane::largeMatCount().alive, 0);
    EXPECT_EQ(brisane::largeMatCount().peak, 1);
    {
        const cv::Mat reused = brisane::allocateLargeMatToOverwrite(1000, 1000, CV_16UC4);
        ASSERT_TRUE(allOf(reused, 7));
        EXPECT_EQ(brisane::largeMatCount().alive, 1);
    }
    EXPECT_EQ(brisane::largeMatCount().alive, 0);
    brisane::stopWatchingLargeMats();
}
