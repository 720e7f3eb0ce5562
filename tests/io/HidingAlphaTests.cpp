// An alpha channel that hides every pixel of a file is left out, so that the colours it covers are
// the picture that is converted; any other alpha is kept, however little it shows.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <tiffio.h>

#include "Brisane/io/ImageDecoding.h"
#include "Brisane/platform/ImageMat.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

namespace fs = std::filesystem;
using quessel::test::TemporaryDirectory;
namespace files = quessel::test;

// The pixels with their last channel, the alpha, set to `alpha` everywhere.
cv::Mat withAlpha(const cv::Mat& pixels, double alpha)
{
    std::vector<cv::Mat> channels;
    cv::split(pixels, channels);
    channels.back().setTo(alpha);
    cv::Mat result;
    cv::merge(channels, result);
    return result;
}

cv::Mat colourChannels(const cv::Mat& pixels)
{
    std::vector<cv::Mat> channels;
    cv::split(pixels, channels);
    channels.pop_back();
    cv::Mat result;
    cv::merge(channels, result);
    return result;
}

TEST(HidingAlpha, AnAlphaOfZeroEverywhereIsLeftOutAndAnyOtherIsKept)
{
    using Writer = std::function<void(const fs::path&, const cv::Mat&)>;
    const auto tiffWith = [](int extraSample) -> Writer {
        return [extraSample](const fs::path& path, const cv::Mat& pixels) {
            files::writeTiff(path, pixels, {.extraSample = extraSample});
        };
    };
    const Writer png = [](const fs::path& path, const cv::Mat& pixels) { files::writePng(path, pixels); };
    struct Row {
        const char* name;
        const char* fileName;
        int type;
        Writer write;
        AlphaMode keptAlpha;
        double leastVisibleAlpha;
    };
    const std::vector<Row> rows = {
        {"8-bit RGBA PNG", "a.png", CV_8UC4, png, AlphaMode::straight, 1},
        {"16-bit gray and alpha PNG", "a.png", CV_16UC2, png, AlphaMode::straight, 1},
        {"16-bit RGBA TIFF, associated alpha", "a.tif", CV_16UC4, tiffWith(EXTRASAMPLE_ASSOCALPHA),
         AlphaMode::premultiplied, 1},
        {"8-bit gray TIFF, unassociated alpha", "a.tif", CV_8UC2, tiffWith(EXTRASAMPLE_UNASSALPHA), AlphaMode::straight, 1},
        {"32-bit float RGBA TIFF, unassociated alpha", "a.tif", CV_32FC4, tiffWith(EXTRASAMPLE_UNASSALPHA),
         AlphaMode::straight, 1e-6},
    };
    TemporaryDirectory folder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / row.fileName;
        const cv::Mat hidden = withAlpha(files::patternImage(37, 23, row.type), 0);
        row.write(path, hidden);
        const Image colours = decodeFullResolution(path);
        EXPECT_EQ(colours.alphaMode(), AlphaMode::none);
        ASSERT_EQ(imagePixels(colours).type(), colourChannels(hidden).type());
        EXPECT_EQ(cv::norm(imagePixels(colours), colourChannels(hidden), cv::NORM_INF), 0.0);
        EXPECT_EQ(decodeThumbnail(path, 16).alphaMode(), AlphaMode::none);

        // One pixel, the last one looked at, barely shows: the alpha is the picture's.
        cv::Mat barelyShown = hidden.clone();
        const cv::Rect lastPixel(36, 22, 1, 1);
        withAlpha(barelyShown(lastPixel), row.leastVisibleAlpha).copyTo(barelyShown(lastPixel));
        row.write(path, barelyShown);
        const Image kept = decodeFullResolution(path);
        EXPECT_EQ(kept.alphaMode(), row.keptAlpha);
        ASSERT_EQ(imagePixels(kept).type(), barelyShown.type());
        EXPECT_EQ(cv::norm(imagePixels(kept), barelyShown, cv::NORM_INF), 0.0);
    }
}

// A one-bit palette PNG whose only entry, an orange film base, its tRNS chunk makes transparent.
TEST(HidingAlpha, APaletteWhoseOnlyEntryIsTransparentGivesThatEntrysColour)
{
    const Image image = decodeFullResolution(files::fixturePath("hostile/png-1bit-palette-transparent-entry-301x201-intact.png"));
    ASSERT_EQ(imagePixels(image).type(), CV_8UC3);
    EXPECT_EQ(image.width(), 301);
    EXPECT_EQ(image.height(), 201);
    EXPECT_EQ(image.alphaMode(), AlphaMode::none);
    const cv::Mat orange(201, 301, CV_8UC3, cv::Scalar(0xb3, 0x66, 0x37));
    EXPECT_EQ(cv::norm(imagePixels(image), orange, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace brisane
