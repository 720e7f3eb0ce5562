// The analysis's own area averaging against OpenCV's INTER_AREA resizing, which it stands in
// for: the same samples, on any number of threads.
#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>
#include <tbb/global_control.h>

#include "Brisane/analysis/AreaAveraging.h"
#include "SyntheticNegatives.h"

using namespace brisane;
using namespace brisane::test;

namespace {

// Builds a repeatable test picture of the given type. x runs over interleaved samples, not pixels,
// so the channels of one pixel differ and an average that mixed channels would show up.
cv::Mat noiseImage(cv::Size size, int type)
{
    cv::Mat image(size, type);
    const int channels = image.channels();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width * channels; ++x) {
            // Smooth gradients with noise on top, and hard edges every few pixels.
            const double n = 0.5 * noise(x, y, 1) + 0.25 * (x % 7 < 2) + 0.25 * double(y) / size.height;
            // The three weights add up to 1, which keeps the scaled value within the range of each
            // integer type. Depths other than 8 and 16 bits unsigned are written as float.
            switch (image.depth()) {
            case CV_8U: image.ptr<std::uint8_t>(y)[x] = static_cast<std::uint8_t>(n * 255); break;
            case CV_16U: image.ptr<std::uint16_t>(y)[x] = static_cast<std::uint16_t>(n * 65535); break;
            default: image.ptr<float>(y)[x] = static_cast<float>(n); break;
            }
        }
    return image;
}

// What OpenCV gives; an 8-bit source as its 16-bit copy (each sample times 257).
cv::Mat openCvShrunk(const cv::Mat& source, cv::Size size)
{
    // This copies only the header and shares the pixels. The conversion below has a different
    // type, so it allocates new memory and leaves the source untouched.
    cv::Mat wide = source;
    if (source.depth() == CV_8U)
        source.convertTo(wide, CV_MAKETYPE(CV_16U, source.channels()), 257.0);
    cv::Mat shrunk;
    cv::resize(wide, shrunk, size, 0, 0, cv::INTER_AREA);
    return shrunk;
}

}  // namespace

// Exact equality is required, for float samples too. The sizes include sides that keep their
// length or shrink by a whole factor while the other does not, and 1025 to 512, a factor of about
// 2.002 that must not be treated as 2.
TEST(AreaAveraging, AgreesWithOpenCvSampleForSample)
{
    struct Row {
        const char* name;
        cv::Size source;
        cv::Size shrunk;
    } rows[] = {
        {"a scan to the analysis raster", {1800, 1201}, {256, 170}},
        {"to the border raster", {1800, 1201}, {1024, 683}},
        {"portrait, odd sizes", {333, 517}, {97, 151}},
        {"one side kept", {300, 200}, {300, 77}},
        {"whole factor one way only", {600, 401}, {300, 100}},
        {"just below a whole factor", {1025, 513}, {512, 256}},
        {"to two pixels", {37, 23}, {2, 1}},
    };
    for (const Row& row : rows)
        for (int type : {CV_8UC3, CV_16UC3, CV_16UC1, CV_16UC4, CV_32FC3, CV_8UC2}) {
            const cv::Mat source = noiseImage(row.source, type);
            const std::optional<cv::Mat> ours = shrinkByAreaAveraging(source, row.shrunk);
            const std::string name = std::string(row.name) + ", type " + std::to_string(type);
            ASSERT_TRUE(ours) << name;
            const cv::Mat theirs = openCvShrunk(source, row.shrunk);
            // 8-bit sources must come back as 16-bit, so the average keeps precision that rounding
            // to 8 bits would lose.
            ASSERT_EQ(ours->type(), theirs.type()) << name;
            ASSERT_EQ(ours->size(), theirs.size()) << name;
            EXPECT_EQ(cv::norm(*ours, theirs, cv::NORM_INF), 0.0) << name;
        }
}

TEST(AreaAveraging, SameOnOneThread)
{
    const cv::Mat source = noiseImage({1200, 800}, CV_8UC3);
    const std::optional<cv::Mat> many = shrinkByAreaAveraging(source, {256, 170});
    std::optional<cv::Mat> one;
    {
        // The limit holds only while this object lives, so the inner block confines it to the
        // second run and keeps it from slowing later tests.
        tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
        one = shrinkByAreaAveraging(source, {256, 170});
    }
    ASSERT_TRUE(many && one);
    EXPECT_EQ(cv::norm(*many, *one, cv::NORM_INF), 0.0);
}

// An empty result means the request is not handled here, so a caller has to be ready to resize
// another way. Whole factors are declined only when both sides have them: 600 x 401 to 300 x 100
// above is accepted.
TEST(AreaAveraging, LeavesOtherResizingsToOpenCv)
{
    const cv::Mat source = noiseImage({400, 300}, CV_16UC3);
    EXPECT_FALSE(shrinkByAreaAveraging(source, {400, 300})) << "the same size";
    EXPECT_FALSE(shrinkByAreaAveraging(source, {200, 150})) << "whole factors both ways";
    EXPECT_FALSE(shrinkByAreaAveraging(source, {500, 100})) << "a side that grows";
    EXPECT_FALSE(shrinkByAreaAveraging(cv::Mat(), {10, 10})) << "no pixels";
    EXPECT_FALSE(shrinkByAreaAveraging(source, {0, 10})) << "no destination";
}
