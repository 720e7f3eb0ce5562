// A bookmark through the real file system and the real loader: minted for a small synthetic
// negative, resolved and decoded; after the scan is replaced by a copy it resolves stale with
// fresh data, which then resolves as current.
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;

// A 16-bit colour negative with an orange base: the denser the scene, the darker the channel.
void writeSyntheticNegative(const fs::path& path)
{
    cv::Mat pixels(32, 48, CV_16UC3);
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x) {
            double density = 1.0 - 0.6 * x / (pixels.cols - 1);
            // OpenCV orders channels blue, green, red.
            pixels.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<std::uint16_t>(15000 * density),
                                                   cv::saturate_cast<std::uint16_t>(30000 * density),
                                                   cv::saturate_cast<std::uint16_t>(52000 * density));
        }
    ASSERT_TRUE(cv::imwrite(path.string(), pixels));
}

TEST(BookmarksEndToEnd, AMintedScanResolvesDecodesAndFollowsAReplacement)
{
    test::TemporaryDirectory folder;
    const fs::path scan = folder / "negative.tif";
    writeSyntheticNegative(scan);
    SecurityScopedBookmarks bookmarks;

    auto bookmark = bookmarks.mint(scan, true);
    ASSERT_TRUE(bookmark);
    auto resolved = bookmarks.resolveAndBeginAccess(*bookmark, true);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->bookmark, *bookmark);
    brisane::Image image = brisane::loadFullResolution(resolved->url, brisane::DecodePriority::fullResolution);
    EXPECT_EQ(image.width(), 48);
    EXPECT_EQ(image.height(), 32);

    const fs::path copy = folder / "copy.tif";
    fs::copy_file(scan, copy);
    fs::rename(copy, scan);
    auto stale = bookmarks.resolveAndBeginAccess(*bookmark, true);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->url, scan);
    EXPECT_NE(stale->bookmark, *bookmark);

    auto current = bookmarks.resolveAndBeginAccess(stale->bookmark, true);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->bookmark, stale->bookmark);
    EXPECT_EQ(brisane::loadFullResolution(current->url, brisane::DecodePriority::fullResolution).width(), 48);

    for (int started = 3; started > 0; --started)
        bookmarks.endAccess(scan);
    EXPECT_EQ(bookmarks.accessCount(scan), 0);
}

}  // namespace
}  // namespace quessel
