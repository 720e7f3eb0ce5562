#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include "Brisane/platform/LargeMat.h"
#include "Brisane/platform/PrefaultedLargeMat.h"

// The matrix comes whole and writable once taken, whatever the worker threads are doing meanwhile.
TEST(PrefaultedLargeMat, HandsOverAWholeWritableMatrix)
{
    struct Row {
        const char* name;
        int rows, cols;
        std::size_t hugePagesFrom;
    };
    // 12 MB on huge pages; 3 × 5 pixels, less than one small page.
    const Row rows[] = {{"huge pages", 1000, 1500, brisane::hugePageSize}, {"tiny", 3, 5, brisane::hugePageSize}};
    for (const Row& row : rows) {
        brisane::PrefaultedLargeMat prefaulted(row.rows, row.cols, CV_16UC4, row.hugePagesFrom);
        tbb::parallel_for(0, 64, [](int) {});  // the workers busy with other work too
        cv::Mat mat = prefaulted.take();
        ASSERT_EQ(mat.rows, row.rows) << row.name;
        ASSERT_EQ(mat.cols, row.cols) << row.name;
        ASSERT_EQ(mat.type(), CV_16UC4) << row.name;
        EXPECT_TRUE(mat.isContinuous()) << row.name;
        mat.setTo(cv::Scalar(1, 2, 3, 4));
        EXPECT_EQ(mat.at<cv::Vec4w>(row.rows - 1, row.cols - 1), cv::Vec4w(1, 2, 3, 4)) << row.name;
        EXPECT_TRUE(prefaulted.take().empty()) << row.name;
    }
}

// Dropped before it is taken (the development failed meanwhile): it waits for its faulting.
TEST(PrefaultedLargeMat, CanBeDroppedUntaken)
{
    for (int round = 0; round < 8; ++round)
        brisane::PrefaultedLargeMat prefaulted(2000, 1000, CV_16UC4, brisane::hugePageSize);
}
