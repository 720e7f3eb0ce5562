// The thumbnail-analysis cache with the real loader, the real engine and real files: a small
// synthetic negative decoded as a 256-pixel thumbnail and analysed, the analysis recorded and
// written, found again by a second store that reads the file, and no longer found once the
// scan's modification time changes.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "tests/app/workspace/persistence/ManualTime.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Store = QueueThumbnailAnalysisStore;

// A 16-bit colour negative on an orange base, larger than the thumbnail: a dense band of sky
// over a wedge of lighter scene densities.
void writeSyntheticNegative(const fs::path& path)
{
    cv::Mat pixels(320, 480, CV_16UC3);
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x) {
            const double density = y < 80 ? 0.3 : 1.0 - 0.6 * x / (pixels.cols - 1);
            // OpenCV orders channels blue, green, red.
            pixels.at<cv::Vec3w>(y, x) = cv::Vec3w(cv::saturate_cast<std::uint16_t>(14000 * density),
                                                   cv::saturate_cast<std::uint16_t>(29000 * density),
                                                   cv::saturate_cast<std::uint16_t>(52000 * density));
        }
    ASSERT_TRUE(cv::imwrite(path.string(), pixels));
}

TEST(QueueThumbnailAnalysesEndToEnd, AnAnalysedThumbnailIsFoundAgainAfterARestartUntilTheScanChanges)
{
    test::TemporaryDirectory folder;
    const fs::path scan = folder / "roll 3" / "frame 08.tif";
    const fs::path cacheFile = folder / "Quessel" / "QueueThumbnailAnalyses.json";
    fs::create_directories(scan.parent_path());
    writeSyntheticNegative(scan);
    test::ManualDelays delays;
    const Store::Seams seams{.clock = std::make_shared<SystemWallClock>(), .delayedSubmit = delays.submitter(),
                             .header = std::nullopt};
    const brisane::QSAnalysisOptions options;

    brisane::NegativeAutoAnalysis analysis;
    {
        Store store(cacheFile, 0, seams);
        store.load();
        Store::Lookup answer = store.lookup(scan, options);
        ASSERT_FALSE(answer.analysis);
        ASSERT_TRUE(answer.identity);

        const brisane::Image thumbnail = brisane::loadDownsampled(scan, 256);
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 256);
        brisane::CoreImageConversionEngine engine(false);
        analysis = engine.qsAnalyzeNegative(thumbnail, options);
        EXPECT_EQ(analysis.filmTypeDetection.detectorVersion, "qs-film-type-v2");

        store.recordAnalysis(scan, *answer.identity, answer.generation, options, analysis);
        store.enableWrites();
        store.queue().sync([] {});
        delays.elapse();
        store.queue().sync([] {});
    }
    ASSERT_TRUE(fs::exists(cacheFile));

    Store restarted(cacheFile, 0, seams);
    restarted.load();
    EXPECT_EQ(restarted.lookup(scan, options).analysis, analysis);

    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'650'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, scan.c_str(), times, 0), 0);
    Store::Lookup changed = restarted.lookup(scan, options);
    EXPECT_FALSE(changed.analysis);
    ASSERT_TRUE(changed.identity);
    EXPECT_EQ(changed.identity->modified, 1'650'000'000.0);
}

}  // namespace
}  // namespace quessel
