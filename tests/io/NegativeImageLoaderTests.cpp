/*
 * Checks the image loader from the caller's side: sizes at full resolution and downsampled, the
 * error for unreadable files, and cancellation. The tests write small pattern images into a
 * temporary folder or name files that do not exist there, then call loadFullResolution() or
 * loadDownsampled().
 */
#include <gtest/gtest.h>

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/LoaderError.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "io/DecodeTestFiles.h"
#include "support/TestPaths.h"

namespace brisane {
namespace {

// GoogleTest builds a new fixture for each test, so no test sees files another one wrote.
class NegativeImageLoaderTest : public ::testing::Test {
protected:
    quessel::test::TemporaryDirectory folder;
};

TEST_F(NegativeImageLoaderTest, LoadsFullResolutionOnEveryKindOfLane)
{
    quessel::test::writeJpeg(folder / "scan.jpg", quessel::test::patternImage(40, 30, CV_8UC3));
    quessel::test::writeTiff(folder / "scan.TIF", quessel::test::patternImage(40, 30, CV_16UC3));
    // The upper-case extension also requires the file type to be recognised regardless of case.
    for (const char* name : {"scan.jpg", "scan.TIF"})
        for (DecodePriority priority : {DecodePriority::fullResolution, DecodePriority::thumbnail}) {
            Image image = loadFullResolution(folder / name, priority);
            EXPECT_EQ(image.width(), 40) << name;
            EXPECT_EQ(image.height(), 30) << name;
        }
}

TEST_F(NegativeImageLoaderTest, LoadsDownsampledThumbnails)
{
    quessel::test::writeTiff(folder / "scan.tiff", quessel::test::patternImage(64, 32, CV_16UC3));
    quessel::test::writePng(folder / "scan.png", quessel::test::patternImage(64, 32, CV_8UC3));
    for (const char* name : {"scan.tiff", "scan.png"}) {
        Image thumbnail = loadDownsampled(folder / name, 16);
        // The limit applies to the longer side: 64 × 32 with a limit of 16 must come out 16 wide.
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 16) << name;
    }
}

TEST_F(NegativeImageLoaderTest, DecodeErrorsReachTheCaller)
{
    for (const char* name : {"missing.jpg", "missing.nef"}) {
        try {
            loadFullResolution(folder / name, DecodePriority::fullResolution);
            // FAIL() records the failure and returns from the test; it is reached only if the load
            // did not throw.
            FAIL() << "expected LoaderError for " << name;
        } catch (const LoaderError& error) {
            // The message carries the bare file name, "Cannot read missing.jpg", without the
            // folder.
            EXPECT_EQ(error.message(), std::string("Cannot read ") + name);
        }
    }
    EXPECT_THROW(loadDownsampled(folder / "missing.tif", 64), LoaderError);
}

TEST_F(NegativeImageLoaderTest, AnAlreadyCancelledRequestOpensNoFile)
{
    // The file does not exist: a decode would fail with LoaderError, so the cancellation
    // error shows that nothing was opened.
    CancellationToken token;
    token.cancel();
    for (const char* name : {"missing.jpg", "missing.cr3"})
        EXPECT_THROW(loadFullResolution(folder / name, DecodePriority::fullResolution, token), CancellationError)
            << name;
}

}  // namespace
}  // namespace brisane
