/*
 * Runs a RAW file through both demosaicking paths of developRawFile and reports the outcome as
 * gtest expectations. The pixel comparison returns text instead of a bool, so a failed expectation
 * shows where the two images part. Each helper opens or develops the file afresh from its path,
 * and no state passes between them.
 */
#include "io/RawDevelopmentComparison.h"

#include <cstdint>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include "Brisane/io/BayerDevelopment.h"
#include "Brisane/io/RawDeveloper.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane::test {

std::string firstDifference(const cv::Mat& a, const cv::Mat& b)
{
    // Equal types alone do not make the samples 16-bit: the caller must pass such images, since
    // the loop reads them as such. Two empty images of one type give "none".
    if (a.size() != b.size() || a.type() != b.type())
        return "sizes or types differ";
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols * a.channels(); ++x)
            if (a.ptr<std::uint16_t>(y)[x] != b.ptr<std::uint16_t>(y)[x]) {
                // x counts samples, not pixels, and four channels are taken for granted: x = 9 is
                // column 2, channel 1.
                std::ostringstream where;
                where << "row " << y << " column " << x / 4 << " channel " << x % 4 << ": " << a.ptr<std::uint16_t>(y)[x]
                      << " instead of " << b.ptr<std::uint16_t>(y)[x];
                return where.str();
            }
    return "none";
}

bool unpacksAsPlainBayerMosaic(const std::filesystem::path& path)
{
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // The order matters: && stops at the first failure, so the mosaic is examined only once
    // unpacked, and an unreadable file gives false.
    return processor->open_file(path.c_str()) == LIBRAW_SUCCESS && processor->unpack() == LIBRAW_SUCCESS
        && isPlainBayerMosaic(*processor);
}

void expectTheSameDevelopment(const std::filesystem::path& path)
{
    RawDevelopment bands = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::parallelBands);
    RawDevelopment reference = developRawFile(path, RawDevelopmentScale::full, RawDemosaicking::libRaw);
    // A failed ASSERT leaves this function before the images are touched, but the calling test
    // runs on.
    ASSERT_EQ(bands.outcome, RawDevelopment::Outcome::developed);
    ASSERT_EQ(reference.outcome, RawDevelopment::Outcome::developed);
    const cv::Mat& developed = imagePixels(bands.image);
    const cv::Mat& expected = imagePixels(reference.image);
    ASSERT_EQ(developed.size(), expected.size());
    ASSERT_EQ(developed.type(), expected.type());
    EXPECT_EQ(firstDifference(developed, expected), "none");
}

void expectEveryDevelopmentFails(const std::filesystem::path& path)
{
    // EXPECT lets the remaining combinations run after one has failed.
    for (RawDemosaicking demosaicking : {RawDemosaicking::parallelBands, RawDemosaicking::libRaw}) {
        EXPECT_EQ(developRawFile(path, RawDevelopmentScale::full, demosaicking).outcome,
                  RawDevelopment::Outcome::failed);
        EXPECT_EQ(developRawFile(path, RawDevelopmentScale::half, demosaicking).outcome,
                  RawDevelopment::Outcome::failed);
    }
    EXPECT_FALSE(developRaw(path).has_value());
}

}  // namespace brisane::test
