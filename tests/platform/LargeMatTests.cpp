#include <gtest/gtest.h>

#include <cstdint>

#include "Brisane/platform/LargeMat.h"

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
